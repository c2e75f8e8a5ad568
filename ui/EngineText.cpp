// Carries text between the window, which speaks Unicode, and the engine's Windows-1251 bytes.
#include "EngineText.h"

#include "Cp1251.h"
#include "Cp1251Validator.h"

#include <stdexcept>

zelv::Text engineText(const QString& text) {
    std::optional<std::string> bytes = zelv::fromUtf8(text.toStdString());
    if (!bytes) {
        const char32_t unstorable = firstUnstorable(text).value_or(U'\uFFFD');
        throw std::invalid_argument(refusedCharacterHint(unstorable).toStdString());
    }
    return std::move(*bytes);
}

QString windowText(std::string_view engineText) {
    return QString::fromStdString(zelv::toUtf8(engineText));
}
