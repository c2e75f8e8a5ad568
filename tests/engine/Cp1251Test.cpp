// Windows-1251 <-> UTF-8 conversion, checked against glibc's own CP1251 converter.
#include "Cp1251.h"

#include <cerrno>
#include <cstdint>
#include <gtest/gtest.h>
#include <iconv.h>
#include <optional>
#include <string>
#include <string_view>

namespace {

// glibc's converter is the independent authority: the engine's table is written by hand.
std::optional<std::string> viaIconv(const char* to, const char* from, std::string_view in) {
    // iconv_open signals failure by returning (iconv_t)-1 rather than a null handle.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv_open(" << to << ", " << from << ") failed";
        return std::nullopt;
    }
    std::string inCopy(in);
    // Allows four output bytes per input byte plus slack. That covers UTF-32 output and UTF-8
    // output of up to three bytes per character.
    std::string out(in.size() * 4 + 16, '\0');
    char* inPtr = inCopy.data();
    std::size_t inLeft = inCopy.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    // iconv advances both pointers and decrements both counts. It returns the number of
    // irreversible conversions, or (size_t)-1 when a byte cannot be converted.
    const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1) || rc != 0) {
        // rc > 0 means glibc substituted something irreversibly: not a faithful conversion.
        return std::nullopt;
    }
    // outLeft is the unused tail of the buffer, so trimming it leaves exactly the bytes written.
    out.resize(out.size() - outLeft);
    return out;
}

std::string byteText(int b) {
    return std::string(1, static_cast<char>(b));
}

// Reassembles the four UTF-32LE bytes, least significant byte first, into one code point.
std::optional<char32_t> codePointViaIconv(int b) {
    const auto utf32 = viaIconv("UTF-32LE", "CP1251", byteText(b));
    if (!utf32) {
        return std::nullopt;
    }
    // One input byte must yield exactly one code point, which is four bytes in UTF-32.
    EXPECT_EQ(utf32->size(), 4u);
    const auto* u = reinterpret_cast<const unsigned char*>(utf32->data());
    return static_cast<char32_t>(u[0] | (u[1] << 8) | (u[2] << 16) |
                                 (static_cast<std::uint32_t>(u[3]) << 24));
}

// The only byte this file expects to hold no character. The byte sweep asserts that glibc refuses
// it too.
constexpr int kUndefinedByte = 0x98;
const std::string kReplacementUtf8 = "\xEF\xBF\xBD"; // U+FFFD

// For each byte, decoding, encoding back, and text conversion both ways must all match glibc, so
// the hand-written table is checked in both directions.
TEST(Cp1251, EveryByteDecodesAsGlibcDecodesIt) {
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << b);
        const auto expectedUtf8 = viaIconv("UTF-8", "CP1251", byteText(b));
        const auto expectedCodePoint = codePointViaIconv(b);
        if (b == kUndefinedByte) {
            // The expectations below rest on glibc agreeing that this byte holds nothing.
            ASSERT_FALSE(expectedUtf8.has_value());
            EXPECT_EQ(zelv::decodeByte(static_cast<unsigned char>(b)), zelv::kNoCharacter);
            // toUtf8 does not fail on the undefined byte. It emits the replacement character in
            // its place.
            EXPECT_EQ(zelv::toUtf8(byteText(b)), kReplacementUtf8);
            continue;
        }
        ASSERT_TRUE(expectedUtf8.has_value());
        ASSERT_TRUE(expectedCodePoint.has_value());
        EXPECT_EQ(zelv::decodeByte(static_cast<unsigned char>(b)), *expectedCodePoint);
        EXPECT_EQ(zelv::encodeCodePoint(*expectedCodePoint), std::optional<unsigned char>(b));
        EXPECT_EQ(zelv::toUtf8(byteText(b)), *expectedUtf8);
        EXPECT_EQ(zelv::fromUtf8(*expectedUtf8), std::optional<std::string>(byteText(b)));
    }
}

// Puts every defined byte into one text, in order, to check that conversion keeps each character
// in its place across a multi-character string.
TEST(Cp1251, WholeCodePageRoundTripsInOneText) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        if (b != kUndefinedByte) {
            all += static_cast<char>(b);
        }
    }
    const auto expectedUtf8 = viaIconv("UTF-8", "CP1251", all);
    ASSERT_TRUE(expectedUtf8.has_value());
    EXPECT_EQ(zelv::toUtf8(all), *expectedUtf8);
    EXPECT_EQ(zelv::fromUtf8(*expectedUtf8), std::optional<std::string>(all));
}

TEST(Cp1251, UndefinedByteShowsInPlaceWithoutSwallowingNeighbours) {
    EXPECT_EQ(zelv::toUtf8("a\x98z"), "a" + kReplacementUtf8 + "z");
    // The replacement character is not in the code page, so it cannot sneak back in as 0x98.
    EXPECT_EQ(zelv::fromUtf8(kReplacementUtf8), std::nullopt);
}

// Every code point glibc cannot put into CP1251 must be refused, and every one it can must land
// on the same byte: this sweeps the whole Unicode range, not just the characters we thought of.
TEST(Cp1251, EncodeAgreesWithGlibcOverAllOfUnicode) {
    // A single UTF-32LE-to-CP1251 converter is reused for every code point in the sweep.
    iconv_t cd = iconv_open("CP1251", "UTF-32LE");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    int mismatches = 0;
    // The sweep stops after 10 mismatches to bound the failure output. Surrogates are skipped
    // because they are not scalar values that UTF-32 may carry.
    for (char32_t cp = 0; cp <= 0x10FFFF && mismatches < 10; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            continue;
        }
        // Writes little-endian bytes. The top byte is always 0 because code points up to 0x10FFFF
        // fit in 21 bits.
        unsigned char in[4] = {static_cast<unsigned char>(cp), static_cast<unsigned char>(cp >> 8),
                               static_cast<unsigned char>(cp >> 16), 0};
        char out[8];
        char* inPtr = reinterpret_cast<char*>(in);
        std::size_t inLeft = 4;
        char* outPtr = out;
        std::size_t outLeft = sizeof out;
        // Resets the converter's state before each code point, so a refused one cannot affect the
        // next.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        std::optional<unsigned char> expected;
        // glibc's answer counts only when it converted without substitution and wrote exactly one
        // byte. Anything else means the code page lacks the character.
        if (rc == 0 && sizeof out - outLeft == 1) {
            expected = static_cast<unsigned char>(out[0]);
        }
        const auto actual = zelv::encodeCodePoint(cp);
        if (actual != expected) {
            ++mismatches;
            ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(cp) << ": engine "
                          << (actual ? static_cast<int>(*actual) : -1) << ", glibc "
                          << (expected ? static_cast<int>(*expected) : -1);
        }
    }
    iconv_close(cd);
    EXPECT_EQ(mismatches, 0);
}

// fromUtf8 and isUtf8 can disagree. A valid emoji is well-formed but refused, while malformed
// input is both refused and not well-formed.
struct Utf8Case {
    const char* name;
    std::string utf8;
    std::optional<std::string> cp1251;
    bool wellFormed; // UTF-8 without a fault, whether or not the code page holds it
};
// Makes gtest print a row by its name instead of dumping the raw bytes.
void PrintTo(const Utf8Case& row, std::ostream* out) {
    *out << row.name;
}

class FromUtf8 : public testing::TestWithParam<Utf8Case> {};

// A single refused or malformed character turns the whole result into nullopt; no partial text is
// returned.
TEST_P(FromUtf8, ConvertsOrRefusesWhole) {
    EXPECT_EQ(zelv::fromUtf8(GetParam().utf8), GetParam().cp1251);
    EXPECT_EQ(zelv::isUtf8(GetParam().utf8), GetParam().wellFormed);
}

// The name generator turns each row's name into the test name, so names must be unique and valid
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, FromUtf8,
    testing::Values(Utf8Case{"Empty", "", std::string(), true},
                    Utf8Case{"NulByteKept", std::string("a\0b", 3), std::string("a\0b", 3), true},
                    Utf8Case{"RussianWord", "Привет", std::string("\xCF\xF0\xE8\xE2\xE5\xF2"),
                             true},
                    Utf8Case{"YoBothCases", "Ёё", std::string("\xA8\xB8"), true},
                    Utf8Case{"EuroSign", "€", std::string("\x88"), true},
                    Utf8Case{"ShortU", "ў", std::string("\xA2"), true},
                    Utf8Case{"NumeroSign", "№", std::string("\xB9"), true},
                    Utf8Case{"LatinAUmlautRefused", "ä", std::nullopt, true},
                    Utf8Case{"RefusalAnywhereRefusesAll", "Привет ä", std::nullopt, true},
                    Utf8Case{"EmojiRefused", "\xF0\x9F\x98\x80", std::nullopt, true},
                    Utf8Case{"TruncatedTwoByte", "\xD0", std::nullopt, false},
                    Utf8Case{"TruncatedThreeByteAtEnd", "ok\xE2\x82", std::nullopt, false},
                    Utf8Case{"LeadFollowedByAscii",
                             "\xD0"
                             "A",
                             std::nullopt, false},
                    Utf8Case{"OverlongSlash", "\xC0\xAF", std::nullopt, false},
                    Utf8Case{"OverlongThreeByteSlash", "\xE0\x80\xAF", std::nullopt, false},
                    Utf8Case{"OverlongFourByteCyrillic", "\xF0\x80\x90\x90", std::nullopt, false},
                    Utf8Case{"LoneContinuation", "\x80", std::nullopt, false},
                    Utf8Case{"Surrogate", "\xED\xA0\x80", std::nullopt, false},
                    Utf8Case{"BeyondUnicode", "\xF4\x90\x80\x80", std::nullopt, false},
                    Utf8Case{"InvalidLeadByte", "\xFF", std::nullopt, false}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

} // namespace
