// Keeps the input box to one line of characters the phrase files can hold.
#include "Cp1251Validator.h"

#include "Cp1251.h"

#include <algorithm>

namespace {

// CR and LF end a line of a phrase file; the rest are Unicode's own line ends, which a copy from a
// rich text can carry.
bool isLineBreak(QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar(0x0085) || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
}

qsizetype firstLineBreak(const QString& text) {
    const auto found = std::find_if(text.cbegin(), text.cend(), isLineBreak);
    return found == text.cend() ? -1 : found - text.cbegin();
}

// Inserted text ends at the cursor, and what follows the cursor was in the box before, so it has
// no line break: of the inserted text only the part before its first line break stays.
void keepFirstLine(QString& input, int& position) {
    const qsizetype lineEnd = firstLineBreak(input);
    if (lineEnd < 0)
        return;
    QString after = position > lineEnd ? input.mid(position) : QString();
    // Only text set as a whole could have a break after the cursor; it keeps its first line.
    if (firstLineBreak(after) >= 0)
        after.clear();
    input = input.left(lineEnd) + after;
    position = int(std::min<qsizetype>(position, lineEnd));
}

} // namespace

QValidator::State Cp1251Validator::validate(QString& input, int& position) const {
    keepFirstLine(input, position);
    if (const std::optional<char32_t> unstorable = firstUnstorable(input)) {
        m_refused = *unstorable;
        return Invalid;
    }
    return Acceptable;
}

std::optional<char32_t> firstUnstorable(const QString& text) {
    for (const char32_t character : text.toUcs4()) {
        // A stray surrogate comes out as U+FFFD, which Windows-1251 has not either.
        if (character == U'\x1A' || !zelv::encodeCodePoint(character))
            return character;
    }
    return std::nullopt;
}

QString refusedCharacterHint(char32_t character) {
    QString name = QStringLiteral("U+%1").arg(uint(character), 4, 16, QLatin1Char('0')).toUpper();
    // An invisible character is named by its code alone.
    if (QChar::isPrint(character))
        name = QStringLiteral("«%1» (%2)").arg(QString::fromUcs4(&character, 1), name);
    return QStringLiteral("Этот символ не поддерживается: %1").arg(name);
}
