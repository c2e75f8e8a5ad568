// Character rules of Windows-1251 text: separators, case folding, equality and taking pieces.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace zelv {

// Text is a byte string in the Windows-1251 code page; lengths and positions count bytes.
using Text = std::string;

namespace detail {
extern const std::array<unsigned char, 256> kLowerCase;
extern const std::array<bool, 256> kSeparator;
extern const std::array<bool, 256> kLeadingBlank;
} // namespace detail

// The ten bytes that cut words: space . , - ( ) : ; ? !
inline bool isSeparator(unsigned char byte) {
    return detail::kSeparator[byte];
}
// A one-byte text that is a separator; the empty text and longer texts are not.
bool isSeparator(std::string_view text);

// Bytes 0x00-0x20 other than Ctrl-Z: what a reader of a phrase file skips before each line.
inline bool isLeadingBlank(unsigned char byte) {
    return detail::kLeadingBlank[byte];
}
std::string_view withoutLeadingBlanks(std::string_view text);

inline unsigned char lowerByte(unsigned char byte) {
    return detail::kLowerCase[byte];
}
Text lowerCase(std::string_view text);
// Every byte that lower-cases to this small letter (or other byte): itself and its capitals.
const std::vector<char>& spellingsOf(char lower);
inline bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerByte(static_cast<unsigned char>(a[i])) !=
            lowerByte(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The one-byte text at the last position; empty for an empty text.
inline std::string_view lastByte(std::string_view text) {
    return text.empty() ? text : text.substr(text.size() - 1);
}
// The first length - 1 bytes; empty for an empty or one-byte text.
inline std::string_view withoutLastByte(std::string_view text) {
    return text.empty() ? text : text.substr(0, text.size() - 1);
}

} // namespace zelv
