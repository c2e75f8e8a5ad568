// The checks of a phrase file, each shown on a small file that has the fault or just avoids it.
#include "PhraseLint.h"

#include "TestSupport.h"
#include "TextRules.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace zelv::evaluation;
using zelv::test::cp;
using zelv::test::TempFolder;
using zelv::test::writeBytes;

// Each expected finding is matched by position against the lint's output, so a case must list its
// findings in file order.
struct Expected {
    LintKind kind;
    std::size_t line;
    std::string detail; // a part of the detail that must show; empty to skip
};

struct LintCase {
    const char* name;
    std::string bytes; // Windows-1251
    std::vector<Expected> findings;
};

// Lets gtest show a failing case by its name instead of dumping the raw Windows-1251 bytes.
void PrintTo(const LintCase& c, std::ostream* os) {
    *os << c.name;
}

// The lines, each ended by CR LF, in Windows-1251.
std::string crlf(std::initializer_list<const char*> lines) {
    // Each line is converted with cp and closed by CR LF, so a case built this way has no Form
    // finding unless the test splices extra bytes in between.
    std::string bytes;
    for (const char* line : lines) {
        bytes += cp(line) + "\r\n";
    }
    return bytes;
}

class PhraseFileLint : public testing::TestWithParam<LintCase> {};

TEST_P(PhraseFileLint, FindsExactlyTheseLines) {
    TempFolder folder;
    // The bytes are written exactly as given, so any blanks, lone CRs or Ctrl-Z bytes a case adds
    // reach the lint unchanged.
    writeBytes(folder.path() / "Zelv1.dat", GetParam().bytes);
    const std::vector<LintFinding> found = lintPhraseFile(folder.file("Zelv1.dat"));
    // Every finding is collected into one text so that any failed expectation prints the whole
    // list the lint produced, not just the mismatched entry.
    std::string all;
    for (const LintFinding& f : found) {
        all += std::string(lintKindName(f.kind)) + " " + std::to_string(f.line) + ": " + f.text +
               " / " + f.detail + "\n";
    }
    // ASSERT rather than EXPECT: with a different count the loop below could index past the
    // expected list.
    ASSERT_EQ(found.size(), GetParam().findings.size()) << all;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const Expected& expected = GetParam().findings[i];
        EXPECT_EQ(found[i].kind, expected.kind) << all;
        EXPECT_EQ(found[i].line, expected.line) << all;
        // An empty expected detail passes, because find of an empty string returns 0, not npos.
        EXPECT_NE(found[i].detail.find(expected.detail), std::string::npos) << all;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Words, PhraseFileLint,
    testing::Values(
        LintCase{"CleanFile", crlf({"Кошки спят весь день.", "Собаки любят гулять."}), {}},
        LintCase{"EmptyFile", "", {}},
        LintCase{"NoWordOfFourBytes",
                 crlf({"Да!", "Нет, нет и еще раз нет!", "Кошки спят."}),
                 {{LintKind::NeverScores, 1, ""}, {LintKind::NeverScores, 2, ""}}},
        // The last word with no separator after it keeps all its bytes and scores.
        LintCase{"UnclosedLastWordScores", crlf({"Ну да, кошки"}), {}},
        LintCase{"OutscoredByALongerLineWithAllItsWords",
                 crlf({"Люблю кошек.", "Я люблю кошек и собак."}),
                 {{LintKind::Unreachable, 1, "line 2 has all its words"}}},
        LintCase{"OutscoredLaterInTheFile",
                 crlf({"Я люблю кошек и собак.", "Люблю кошек."}),
                 {{LintKind::Unreachable, 2, "line 1"}}},
        LintCase{"EqualLettersAreACoinFlip", crlf({"Люблю кошек.", "Кошек люблю!"}), {}},
        LintCase{"WordTwiceNeedsItTwice", crlf({"Кошки, кошки!", "Кошки спят весь день."}), {}},
        LintCase{"AStoredQuestionLeavesQuestionsToTheOther",
                 crlf({"Люблю кошек.", "Кошек люблю, а ты?"}),
                 {}},
        LintCase{"AQuestionOutscoredByAStatement",
                 crlf({"Кошек любишь?", "Кошек любишь, я знаю."}),
                 {{LintKind::Unreachable, 1, "line 2"}}},
        LintCase{
            "OnlyEmptyWords",
            crlf({"Меня тоже!", "Может быть! А может и нет!", "Меня кошки любят!"}),
            {{LintKind::EmptyWords, 1, "меня, тоже"}, {LintKind::EmptyWords, 2, "быть, може"}}},
        LintCase{"RepeatIgnoringCase",
                 crlf({"Привет, кошки!", "привет, КОШКИ!"}),
                 {{LintKind::Repeat, 2, "same as line 1"}}}),
    [](const testing::TestParamInfo<LintCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Form, PhraseFileLint,
    testing::Values(
        LintCase{"LeadingBlanks",
                 "  " + crlf({"Кошки спят."}) + "\t" + crlf({"Собаки лают."}),
                 {{LintKind::LeadingBlank, 1, "2 blank"}, {LintKind::LeadingBlank, 2, "1 blank"}}},
        LintCase{"EmptyLine",
                 crlf({"Кошки спят.", "", "Собаки лают."}),
                 {{LintKind::LeadingBlank, 3, "an empty line"}}},
        LintCase{"LfLineEnds",
                 cp("Кошки спят.\nСобаки лают.\n"),
                 {{LintKind::Form, 1, "LF, not CR LF"}, {LintKind::Form, 2, "LF, not CR LF"}}},
        LintCase{
            "LoneCr", cp("Кошки спят.\rСобаки лают.\r\n"), {{LintKind::Form, 1, "CR without LF"}}},
        LintCase{"NoLastLineEnd",
                 cp("Кошки спят.\r\nСобаки лают."),
                 {{LintKind::Form, 2, "no CR LF after the last line"}}},
        LintCase{"BlanksAfterTheLastLine",
                 crlf({"Кошки спят.", ""}),
                 {{LintKind::Form, 1, "blank bytes after the last line"}}},
        LintCase{"OnlyBlanks", "\r\n \r\n", {{LintKind::Form, 1, "no line"}}},
        LintCase{"CtrlZ",
                 crlf({"Кошки спят."}) + "\x1A" + crlf({"Собаки лают."}),
                 {{LintKind::Form, 1, "Ctrl-Z"}}},
        LintCase{"ControlByte", cp("Кошки\tспят.\r\n"), {{LintKind::Form, 1, "control byte 0x09"}}},
        LintCase{"ByteWithNoCharacter",
                 cp("Кошки спят.") + "\x98\r\n",
                 {{LintKind::Form, 1, "byte 0x98 has no character"}}},
        LintCase{"SavedAsUtf8",
                 std::string("Кошки спят.\r\n") + crlf({"Собаки лают."}),
                 {{LintKind::Form, 1, "reads as UTF-8"}}}),
    [](const testing::TestParamInfo<LintCase>& info) { return info.param.name; });

// The folder is new and nothing is written to it, so the file does not exist when the lint opens
// it.
TEST(PhraseFileLint, MissingFileIsAFileError) {
    TempFolder folder;
    EXPECT_THROW(lintPhraseFile(folder.file("Zelv1.dat")), zelv::FileError);
}

// The names label findings in the program's output and the test rows of the starter files.
TEST(LintKindNames, AreDistinct) {
    // Names are collected from kLintKinds, so a kind missing from that array is not checked here.
    std::vector<std::string_view> names;
    for (LintKind kind : kLintKinds) {
        names.push_back(lintKindName(kind));
    }
    // After sorting, equal names sit side by side, so adjacent_find returning end means no two
    // kinds share a name.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    EXPECT_EQ(std::count(names.begin(), names.end(), "unknown"), 0);
}

// A word under 4 bytes can never score and a word with a Latin look-alike never matches; the
// list holds neither.
TEST(EmptyWords, AreLowerCaseRussianWordsOfFourBytesOrMore) {
    ASSERT_FALSE(emptyWords().empty());
    for (std::string_view word : emptyWords()) {
        // fromUtf8 gives the Windows-1251 bytes, one per letter, so size() counts letters and a
        // failed conversion means the word has a letter outside that encoding.
        const std::optional<std::string> text = zelv::fromUtf8(word);
        ASSERT_TRUE(text.has_value()) << word;
        EXPECT_GE(text->size(), 4u) << word;
        EXPECT_EQ(zelv::lowerCase(*text), *text) << word;
        // Bytes 0xE0 and above and 0xB8 are the only bytes accepted, so a Latin letter or an
        // upper-case Cyrillic letter fails.
        EXPECT_TRUE(std::all_of(text->begin(), text->end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte >= 0xE0 || byte == 0xB8; // а-я and ё
        })) << word;
    }
}

} // namespace
