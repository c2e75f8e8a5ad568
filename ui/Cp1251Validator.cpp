// Keeps out of the input box every character the phrase files cannot hold.
#include "Cp1251Validator.h"

#include "Cp1251.h"

QValidator::State Cp1251Validator::validate(QString& input, int&) const {
    if (input.contains(QLatin1Char('\r')) || input.contains(QLatin1Char('\n')))
        return Invalid;
    return zelv::fromUtf8(input.toStdString()) ? Acceptable : Invalid;
}

QString refusedCharacterHint() {
    return QStringLiteral("Этот символ не поддерживается");
}
