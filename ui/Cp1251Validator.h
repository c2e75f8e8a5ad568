// Keeps out of the input box every character the phrase files cannot hold.
#pragma once

#include <QValidator>

// The phrase files are Windows-1251, so a character outside it could only be stored mangled or
// dropped; the input box refuses it instead, typed or pasted. A line break is refused as well:
// stored, it would split the phrase into two lines of the file.
class Cp1251Validator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& position) const override;
};

// What the user is told when the input box refuses a character.
QString refusedCharacterHint();
