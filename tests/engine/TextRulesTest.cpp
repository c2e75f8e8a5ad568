// Byte-level text rules: case folding, separators, equality and taking pieces of a text.
#include "TextRules.h"

#include "Cp1251.h"

#include <clocale>
#include <cstdint>
#include <cwctype>
#include <gtest/gtest.h>
#include <iconv.h>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Turns a UTF-8 literal into the code-page bytes the rules work on.
std::string cp(const char* utf8) {
    return zelv::fromUtf8(utf8).value();
}

// One character through glibc's converter, so the expected folding owes nothing to the engine.
std::optional<std::string> convert(const char* to, const char* from, const std::string& in) {
    // Converts the whole input with one iconv call into a 16-byte buffer, room enough for one
    // character in UTF-32. Any nonzero result, whether an error or an irreversible conversion,
    // yields nothing.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv_open failed";
        return std::nullopt;
    }
    std::string inCopy(in);
    std::string out(16, '\0');
    char* inPtr = inCopy.data();
    std::size_t inLeft = inCopy.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc != 0) {
        return std::nullopt;
    }
    // Keeps only the bytes iconv wrote.
    out.resize(out.size() - outLeft);
    return out;
}

// A byte that CP1251 does not define, or that does not give exactly four UTF-32 bytes, yields
// nothing. Otherwise the four little-endian bytes are assembled into the code point.
std::optional<char32_t> decode(unsigned char b) {
    const auto utf32 = convert("UTF-32LE", "CP1251", std::string(1, static_cast<char>(b)));
    if (!utf32 || utf32->size() != 4) {
        return std::nullopt;
    }
    const auto* u = reinterpret_cast<const unsigned char*>(utf32->data());
    return static_cast<char32_t>(u[0] | (u[1] << 8) | (u[2] << 16) |
                                 (static_cast<std::uint32_t>(u[3]) << 24));
}

// The reverse: a character with no single CP1251 byte yields nothing.
std::optional<unsigned char> encode(char32_t c) {
    const std::string utf32{static_cast<char>(c & 0xFF), static_cast<char>((c >> 8) & 0xFF),
                            static_cast<char>((c >> 16) & 0xFF),
                            static_cast<char>((c >> 24) & 0xFF)};
    const auto bytes = convert("CP1251", "UTF-32LE", utf32);
    if (!bytes || bytes->size() != 1) {
        return std::nullopt;
    }
    return static_cast<unsigned char>((*bytes)[0]);
}

// For every byte the expected fold goes byte to character, through towlower, and back to a byte. A
// byte is expected to stay as it is where any of those steps fails, for example a lower case with
// no CP1251 byte.
TEST(LowerCase, EveryByteFoldsAsUnicodeSimpleLowerCaseMappingSays) {
    // towlower follows LC_CTYPE, so the test needs a UTF-8 locale and puts C back afterwards.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr) << "the C.UTF-8 locale is needed";
    int changed = 0;
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << b);
        unsigned char expected = static_cast<unsigned char>(b);
        if (const auto c = decode(static_cast<unsigned char>(b))) {
            const auto lowered = static_cast<char32_t>(std::towlower(static_cast<wint_t>(*c)));
            if (const auto back = encode(lowered)) {
                expected = *back;
            }
        }
        changed += expected != b;
        EXPECT_EQ(zelv::lowerByte(static_cast<unsigned char>(b)), expected);
    }
    std::setlocale(LC_CTYPE, "C");
    // 26 Latin, 32 Russian, Ё and the 14 other Cyrillic capitals: guards against a locale that
    // folds nothing, which would make the comparison above pass for an identity table.
    EXPECT_EQ(changed, 26 + 32 + 1 + 14);
}

// The whole text keeps its length, and digits, spaces and punctuation pass through. An inner NUL
// neither ends the text nor is lost; the strings with NUL are built with explicit lengths.
TEST(LowerCase, WholeTextKeepsLengthAndNonLetters) {
    EXPECT_EQ(zelv::lowerCase(cp("ЁЛКА Tree")), cp("ёлка tree"));
    EXPECT_EQ(zelv::lowerCase(cp("Я, 42 ДНЯ!")), cp("я, 42 дня!"));
    EXPECT_EQ(zelv::lowerCase(""), "");
    const std::string withNul("A\0B", 3);
    EXPECT_EQ(zelv::lowerCase(withNul), std::string("a\0b", 3));
}

struct EqualCase {
    const char* name;
    const char* a;
    const char* b;
    bool equal;
};
void PrintTo(const EqualCase& row, std::ostream* out) {
    *out << row.name;
}

class EqualIgnoringCase : public testing::TestWithParam<EqualCase> {};

// Both orders are checked, so the comparison must be symmetric.
TEST_P(EqualIgnoringCase, ComparesFoldedBytes) {
    const std::string a = cp(GetParam().a);
    const std::string b = cp(GetParam().b);
    EXPECT_EQ(zelv::equalIgnoringCase(a, b), GetParam().equal);
    EXPECT_EQ(zelv::equalIgnoringCase(b, a), GetParam().equal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EqualIgnoringCase,
    testing::Values(EqualCase{"BothEmpty", "", "", true},
                    EqualCase{"SameBytes", "дела", "дела", true},
                    EqualCase{"CyrillicCase", "ПРИВЕТ", "привет", true},
                    EqualCase{"YoCase", "Ёлка", "ёлКА", true},
                    EqualCase{"LatinCase", "Tree", "tREE", true},
                    EqualCase{"YoIsNotYe", "ёлка", "елка", false},
                    EqualCase{"PrefixIsNotEqual", "дела", "дел", false},
                    EqualCase{"EmptyAgainstText", "", "a", false},
                    EqualCase{"SeparatorMatters", "дела.", "дела!", false},
                    EqualCase{"LatinLookalikeIsNotCyrillic", "Ok", "Ок", false}),
    [](const testing::TestParamInfo<EqualCase>& info) { return std::string(info.param.name); });

// Every byte is tried against both overloads, the byte and the one-byte text, and they must agree
// with the list of ten.
TEST(Separators, ExactlyTheTenBytes) {
    const std::string_view ten = " .,-():;?!";
    int count = 0;
    for (int b = 0; b < 256; ++b) {
        const bool expected = ten.find(static_cast<char>(b)) != std::string_view::npos;
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(zelv::isSeparator(static_cast<unsigned char>(b)), expected) << "byte " << b;
        EXPECT_EQ(zelv::isSeparator(std::string_view(one)), expected) << "byte " << b;
        count += zelv::isSeparator(static_cast<unsigned char>(b));
    }
    EXPECT_EQ(count, 10);
    // Bytes that look like punctuation but belong to words.
    for (const char* notOne : {"\t", "0", "9", "\"", "'", "\xAB", "\xBB", "\x96", "\x85", "_"}) {
        EXPECT_FALSE(zelv::isSeparator(std::string_view(notOne))) << static_cast<int>(*notOne);
    }
}

// A text is a separator only when it is exactly one separator byte; the empty text and longer
// texts, even all separators, are not.
TEST(Separators, OnlyOneByteTextsCanBeSeparators) {
    EXPECT_FALSE(zelv::isSeparator(std::string_view()));
    EXPECT_FALSE(zelv::isSeparator(std::string_view("..")));
    EXPECT_FALSE(zelv::isSeparator(std::string_view(" ?")));
    EXPECT_FALSE(zelv::isSeparator(std::string_view("a.")));
    // The empty text must not be read as the NUL byte behind a string_view's data.
    EXPECT_FALSE(zelv::isSeparator(std::string_view(".", 0)));
}

struct PieceCase {
    const char* name;
    std::string text;
    std::string last;
    std::string withoutLast;
};
void PrintTo(const PieceCase& row, std::ostream* out) {
    *out << row.name;
}

class Pieces : public testing::TestWithParam<PieceCase> {};

// lastByte returns a text, empty for the empty input, and withoutLastByte returns the rest, so the
// two joined give the input back. A final NUL counts as a byte like any other.
TEST_P(Pieces, LastByteAndTheRest) {
    EXPECT_EQ(zelv::lastByte(GetParam().text), GetParam().last);
    EXPECT_EQ(zelv::withoutLastByte(GetParam().text), GetParam().withoutLast);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Pieces,
    testing::Values(PieceCase{"Empty", "", "", ""}, PieceCase{"OneByte", "?", "?", ""},
                    PieceCase{"OneCyrillicByte", cp("Я"), cp("Я"), ""},
                    PieceCase{"TwoBytes", "ab", "b", "a"},
                    PieceCase{"Phrase", cp("Привет!"), "!", cp("Привет")},
                    PieceCase{"EndsInNul", std::string("ab\0", 3), std::string(1, '\0'), "ab"}),
    [](const testing::TestParamInfo<PieceCase>& info) { return std::string(info.param.name); });

// Blanks are the control bytes and the space, 0x00 to 0x20, all but Ctrl-Z, 0x1A.
TEST(LeadingBlanks, ControlBytesAndSpaceButNotCtrlZ) {
    for (int b = 0; b < 256; ++b) {
        const bool expected = b <= 0x20 && b != 0x1A;
        EXPECT_EQ(zelv::isLeadingBlank(static_cast<unsigned char>(b)), expected) << "byte " << b;
    }
}

struct BlankCase {
    const char* name;
    std::string text;
    std::string stripped;
};
void PrintTo(const BlankCase& row, std::ostream* out) {
    *out << row.name;
}

class WithoutLeadingBlanks : public testing::TestWithParam<BlankCase> {};

// Only the run at the front is removed. It ends at the first byte that is not a blank, be it
// Ctrl-Z, the non-breaking space, DEL or a separator other than space, and a text of blanks alone
// becomes empty.
TEST_P(WithoutLeadingBlanks, StripsOnlyTheFront) {
    EXPECT_EQ(zelv::withoutLeadingBlanks(GetParam().text), GetParam().stripped);
}

// Texts holding NUL are built with explicit lengths, since a literal would stop at the first NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, WithoutLeadingBlanks,
    testing::Values(BlankCase{"Empty", "", ""},
                    BlankCase{"AllBlanks", std::string(" \t\r\n\0 ", 6), ""},
                    BlankCase{"NothingToStrip", "a b ", "a b "},
                    BlankCase{"MixedControls", std::string("\0\x01\x1F \tword. ", 11), "word. "},
                    BlankCase{"StopsAtCtrlZ", " \x1A x", "\x1A x"},
                    BlankCase{"StopsAtNonBreakingSpace", " \xA0x", "\xA0x"},
                    BlankCase{"StopsAtDel", " \x7Fx", "\x7Fx"},
                    BlankCase{"StopsAtSeparator", "  - Ok", "- Ok"}),
    [](const testing::TestParamInfo<BlankCase>& info) { return std::string(info.param.name); });

} // namespace
