// Keeps the input box to one line of characters the phrase files can hold.
#pragma once

#include <QValidator>
#include <optional>

// The phrase files are Windows-1251, so a character outside it could only be stored mangled or
// dropped; the input box refuses it instead, typed or pasted, and remembers which it was.
// Text with line breaks is cut to its first line, as one-line edit boxes paste it: a line copied
// from the transcript or a browser carries its line break, which the user cannot see.
class Cp1251Validator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& position) const override;

    // The character of the last refusal.
    char32_t refused() const { return m_refused; }

private:
    mutable char32_t m_refused = 0;
};

// The first character of the text that a phrase file cannot hold: one outside Windows-1251, or
// Ctrl-Z, which ends the file for its readers.
std::optional<char32_t> firstUnstorable(const QString& text);

// What the user is told when the input box refuses a character, naming it.
QString refusedCharacterHint(char32_t character);
