// Conversion between Windows-1251 bytes and Unicode (UTF-8), for showing and taking text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelv {

// Marks the one byte (0x98) that stands for no character in Windows-1251.
inline constexpr char32_t kNoCharacter = 0xFFFFFFFF;

char32_t decodeByte(unsigned char byte);
// The byte that holds a code point, or nothing when Windows-1251 has no such character.
std::optional<unsigned char> encodeCodePoint(char32_t codePoint);

// Bytes with no character become U+FFFD, so they show instead of vanishing.
std::string toUtf8(std::string_view cp1251);
// Well-formed UTF-8: no stray or missing continuation byte, overlong form or surrogate.
bool isUtf8(std::string_view text);
// Nothing when the UTF-8 is malformed or holds a character Windows-1251 cannot hold:
// such text is refused whole rather than stored mangled.
std::optional<std::string> fromUtf8(std::string_view utf8);

} // namespace zelv
