// Keeps out of the input box every character the phrase files cannot hold.
#include "Cp1251Validator.h"

#include "Cp1251.h"

QValidator::State Cp1251Validator::validate(QString& input, int&) const {
    // CR, LF and Ctrl-Z end a line of the phrase file, Ctrl-Z all that follows too: stored in a
    // phrase they would split it, or hide every phrase learned after it.
    for (QChar ending : {QChar(u'\r'), QChar(u'\n'), QChar(u'\x1A')}) {
        if (input.contains(ending))
            return Invalid;
    }
    return zelv::fromUtf8(input.toStdString()) ? Acceptable : Invalid;
}

QString refusedCharacterHint() {
    return QStringLiteral("Этот символ не поддерживается");
}
