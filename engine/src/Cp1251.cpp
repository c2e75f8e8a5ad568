// The Windows-1251 code page as a table of its upper 128 bytes.
#include "Cp1251.h"

#include <array>

namespace zelv {
namespace {

// Holds the code points for bytes 0x80 to 0xBF only, indexed by byte minus 0x80; bytes from 0xC0
// up are computed by decodeByte instead, and the one kNoCharacter entry marks a byte with no
// character.
constexpr std::array<char32_t, 64> kHighTable = {
    // 0x80
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, //
    // 0x90
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,       //
    kNoCharacter, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, //
    // 0xA0
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, //
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, //
    // 0xB0
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, //
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, //
};

// Writes at most three bytes, enough here because every code point toUtf8 passes in, the table's
// and U+FFFD alike, is below 0x10000.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Reads one UTF-8 sequence at pos; nothing when it is malformed, overlong or a surrogate.
std::optional<char32_t> readUtf8(std::string_view in, std::size_t& pos) {
    // Expects pos inside in; on any failure pos is left where it was, and callers stop at the
    // first failure.
    const auto lead = static_cast<unsigned char>(in[pos]);
    int extra = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
    } else {
        return std::nullopt;
    }
    // The lead byte and its continuation bytes must all remain: a two-byte lead as the last byte
    // leaves 1 byte, 1 <= 1, so nothing.
    if (in.size() - pos <= static_cast<std::size_t>(extra)) {
        return std::nullopt;
    }
    for (int i = 1; i <= extra; ++i) {
        const auto next = static_cast<unsigned char>(in[pos + i]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    // Refuses overlong forms: C0 80 decodes to 0, below the 0x80 a two-byte sequence must reach.
    constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return std::nullopt;
    }
    pos += static_cast<std::size_t>(extra) + 1;
    return cp;
}

} // namespace

char32_t decodeByte(unsigned char byte) {
    if (byte < 0x80) {
        return byte;
    }
    // Bytes 0xC0 to 0xFF run in one block from U+0410: 0xC5 gives 0x0415.
    if (byte >= 0xC0) {
        return 0x0410 + (byte - 0xC0);
    }
    return kHighTable[byte - 0x80];
}

std::optional<unsigned char> encodeCodePoint(char32_t codePoint) {
    if (codePoint < 0x80) {
        return static_cast<unsigned char>(codePoint);
    }
    if (codePoint >= 0x0410 && codePoint <= 0x044F) {
        return static_cast<unsigned char>(0xC0 + (codePoint - 0x0410));
    }
    // Outside the block and ASCII, a linear search of the 64 table entries, the first match giving
    // the byte.
    for (std::size_t i = 0; i < kHighTable.size(); ++i) {
        if (kHighTable[i] == codePoint) {
            return static_cast<unsigned char>(0x80 + i);
        }
    }
    return std::nullopt;
}

std::string toUtf8(std::string_view cp1251) {
    std::string out;
    out.reserve(cp1251.size() * 2);
    for (char c : cp1251) {
        const char32_t cp = decodeByte(static_cast<unsigned char>(c));
        // A byte with no character becomes U+FFFD, so the output is always valid UTF-8.
        appendUtf8(out, cp == kNoCharacter ? U'\uFFFD' : cp);
    }
    return out;
}

bool isUtf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        // readUtf8 advances pos on every success, so the loop ends.
        if (!readUtf8(text, pos)) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> fromUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const auto cp = readUtf8(utf8, pos);
        // One bad sequence or one character the code page lacks makes the whole text nothing,
        // never a partial result.
        if (!cp) {
            return std::nullopt;
        }
        const auto byte = encodeCodePoint(*cp);
        if (!byte) {
            return std::nullopt;
        }
        out += static_cast<char>(*byte);
    }
    return out;
}

} // namespace zelv
