// Tables behind the Windows-1251 character rules.
#include "TextRules.h"

#include <algorithm>
#include <utility>

namespace zelv::detail {
namespace {

constexpr std::array<unsigned char, 256> makeLowerCase() {
    std::array<unsigned char, 256> table{};
    for (int b = 0; b < 256; ++b) {
        table[b] = static_cast<unsigned char>(b);
    }
    for (int b = 'A'; b <= 'Z'; ++b) {
        table[b] = static_cast<unsigned char>(b + 0x20);
    }
    for (int b = 0xC0; b <= 0xDF; ++b) { // А..Я
        table[b] = static_cast<unsigned char>(b + 0x20);
    }
    // The Cyrillic capitals outside А..Я, each with its small letter (Unicode simple mapping).
    constexpr std::pair<int, int> kOtherCapitals[] = {
        {0x80, 0x90}, // Ђ ђ
        {0x81, 0x83}, // Ѓ ѓ
        {0x8A, 0x9A}, // Љ љ
        {0x8C, 0x9C}, // Њ њ
        {0x8D, 0x9D}, // Ќ ќ
        {0x8E, 0x9E}, // Ћ ћ
        {0x8F, 0x9F}, // Џ џ
        {0xA1, 0xA2}, // Ў ў
        {0xA3, 0xBC}, // Ј ј
        {0xA5, 0xB4}, // Ґ ґ
        {0xA8, 0xB8}, // Ё ё
        {0xAA, 0xBA}, // Є є
        {0xAF, 0xBF}, // Ї ї
        {0xB2, 0xB3}, // І і
        {0xBD, 0xBE}, // Ѕ ѕ
    };
    for (auto [capital, small] : kOtherCapitals) {
        table[capital] = static_cast<unsigned char>(small);
    }
    return table;
}

constexpr std::array<bool, 256> makeSeparators() {
    std::array<bool, 256> table{};
    for (unsigned char b : std::string_view(" .,-():;?!")) {
        table[b] = true;
    }
    return table;
}

constexpr std::array<bool, 256> makeLeadingBlanks() {
    std::array<bool, 256> table{};
    for (int b = 0; b <= 0x20; ++b) {
        table[b] = b != 0x1A;
    }
    return table;
}

} // namespace

const std::array<unsigned char, 256> kLowerCase = makeLowerCase();
const std::array<bool, 256> kSeparator = makeSeparators();
const std::array<bool, 256> kLeadingBlank = makeLeadingBlanks();

} // namespace zelv::detail

namespace zelv {

const std::vector<char>& spellingsOf(char lower) {
    // Every turn asks for the spellings of the first letters of each word, so they are found
    // once for all bytes.
    static const std::array<std::vector<char>, 256> kSpellings = [] {
        std::array<std::vector<char>, 256> spellings;
        for (int b = 0; b < 256; ++b) {
            spellings[lowerByte(static_cast<unsigned char>(b))].push_back(static_cast<char>(b));
        }
        return spellings;
    }();
    return kSpellings[static_cast<unsigned char>(lower)];
}

bool isSeparator(std::string_view text) {
    return text.size() == 1 && isSeparator(static_cast<unsigned char>(text[0]));
}

std::string_view withoutLeadingBlanks(std::string_view text) {
    auto first = std::find_if(text.begin(), text.end(), [](char c) {
        return !isLeadingBlank(static_cast<unsigned char>(c));
    });
    return text.substr(static_cast<std::size_t>(first - text.begin()));
}

Text lowerCase(std::string_view text) {
    Text lower(text);
    for (char& c : lower) {
        c = static_cast<char>(lowerByte(static_cast<unsigned char>(c)));
    }
    return lower;
}

} // namespace zelv
