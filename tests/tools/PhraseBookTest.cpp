// The phrase book's operations on small files: reading, explaining a reply, forgetting, teaching.
#include "PhraseBook.h"

#include "ChanceSource.h"
#include "TestSupport.h"
#include "Turn.h"

#include <gtest/gtest.h>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace zelv::test;
using namespace zelv::book;

// ---------------------------------------------------------------------------------------------
// Reading

struct ReadCase {
    const char* name;
    // The whole file as written to disk, including any Ctrl-Z and whatever follows it.
    std::string bytes;
    // The texts readLines is expected to hand over, in order, with their leading blanks already
    // dropped.
    std::vector<std::string> lines;
    // Byte offset of the Ctrl-Z that ends the data, or nullopt when the file has none.
    std::optional<std::uint64_t> ctrlZ;
    // Bytes from the Ctrl-Z to the end of the file, the Ctrl-Z itself included: in
    // "CtrlZEndsTheData" the file is 11 bytes and the mark sits at 4, so 7 are unreadable.
    std::uint64_t unreadable;
};

// gtest picks up this overload for the parameter, so a failure prints only the case name and not
// the raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadingLines : public testing::TestWithParam<ReadCase> {};

// Writes a fresh file and reads it through the callback form of readLines, checking every line it
// yields, then what DataEnd says about where the data stops.
TEST_P(ReadingLines, GivesTheLinesATurnReadsAndWhereTheDataEnds) {
    const ReadCase& c = GetParam();
    TempFolder folder;
    writeBytes(folder.file("Zelv1.dat"), c.bytes);
    zelv::PhraseFileReader file(folder.file("Zelv1.dat"));
    std::vector<std::string> lines;
    std::uint64_t expectedNumber = 1;
    const DataEnd end = readLines(file, [&](const BookLine& line) {
        EXPECT_EQ(line.number, expectedNumber++);
        // The offset must point at the text itself in the raw bytes, past any leading blanks: for
        // "  a \r\n" the text "a " starts at offset 2.
        EXPECT_EQ(c.bytes.substr(line.offset, line.text.size()), line.text) << "offset";
        lines.push_back(line.text);
    });
    EXPECT_EQ(lines, c.lines);
    // fileSize counts every byte of the file, including the unread ones after a Ctrl-Z.
    EXPECT_EQ(end.fileSize, c.bytes.size());
    EXPECT_EQ(end.ctrlZ, c.ctrlZ);
    EXPECT_EQ(end.unreadable(), c.unreadable);
}

// The naming lambda titles each instance after its case. CR, LF and CR LF all end a line, and a
// last line with no ending still counts. In "CtrlZAfterBlanks" the mark at byte 5 follows only
// blanks, so no line is made of them, and 1 byte is left unread.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadingLines,
    testing::Values(
        ReadCase{"Empty", "", {}, std::nullopt, 0},
        ReadCase{"AllLineEnds", "a\r\nb\rc\nd", {"a", "b", "c", "d"}, std::nullopt, 0},
        ReadCase{"BlanksBeforeLinesSkipped", "  a \r\n\r\n\t b\r\n", {"a ", "b"}, std::nullopt, 0},
        ReadCase{"CtrlZEndsTheData",
                 "a\r\nb\x1A"
                 "c\r\nd\r\n",
                 {"a", "b"},
                 4,
                 7},
        ReadCase{"CtrlZAfterBlanks", "a\r\n  \x1A", {"a"}, 5, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Explaining a reply

// Scores against «кошка собака»: line 1 scores 1, lines 2, 3 and 5 score 2 with 9 letters
// each, line 4 nothing; line 5 is a question; line 6 is the phrase itself.
const std::vector<std::string> kPets = {
    cp("Кошка."), cp("Кошка, собака!"), cp("Собака, кошка!"),
    cp("Мышь."),  cp("Кошка, собака?"), cp("КОШКА СОБАКА."),
};

// Joins the lines into file bytes, each followed by CR LF, the last one too.
std::string fileOf(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line + "\r\n";
    }
    return bytes;
}

struct ExplainCase {
    const char* name;
    // The phrase exactly as passed to explainTypedPhrase.
    std::string typed;
    // The phrase as the explanation reports it. A full stop is added to "кошка собака", but not to
    // a phrase that already ends in "?".
    std::string completed;
    std::vector<std::uint64_t> ranked; // competitors, best first
    std::vector<std::uint64_t> possible;
    bool stored;
    // Set only in "NameQuestion", which also has no competitors at all.
    bool nameQuestion;
};

void PrintTo(const ExplainCase& c, std::ostream* os) {
    *os << c.name;
}

class ExplainingAReply : public testing::TestWithParam<ExplainCase> {};

// Checks each competitor against kPets by its 1-based number. Its score must be the sum of its
// matched words' pairs, and for this data each of those pairs is 1.
TEST_P(ExplainingAReply, RanksTheCompetitorsAndNamesTheLinesTheReplyCanBe) {
    const ExplainCase& c = GetParam();
    TempFolder folder;
    writeBytes(folder.file("Zelv1.dat"), fileOf(kPets));
    zelv::PhraseFileReader file(folder.file("Zelv1.dat"));
    // A limit of 0 keeps every competitor, which is why competitorCount must equal the full ranked
    // list here; KeepsTheBestAndCountsTheRest passes 2 instead.
    const Explanation explanation = explainTypedPhrase(file, c.typed, 0);

    EXPECT_EQ(explanation.phrase, c.completed);
    std::vector<std::uint64_t> ranked;
    for (const zelv::ExplainedLine& competitor : explanation.competitors) {
        ranked.push_back(competitor.number);
        EXPECT_EQ(competitor.text, kPets[competitor.number - 1]);
        std::int64_t pairs = 0;
        for (const zelv::MatchedWord& matched : competitor.matchedWords) {
            EXPECT_EQ(matched.pairs, 1) << zelv::toUtf8(matched.word);
            pairs += matched.pairs;
        }
        EXPECT_EQ(pairs, competitor.score);
    }
    EXPECT_EQ(ranked, c.ranked);
    EXPECT_EQ(explanation.competitorCount, c.ranked.size());
    std::vector<std::uint64_t> possible;
    for (const zelv::ExplainedLine& line : explanation.possibleReplies) {
        possible.push_back(line.number);
    }
    EXPECT_EQ(possible, c.possible);
    EXPECT_EQ(explanation.stored, c.stored);
    EXPECT_EQ(explanation.nameQuestion, c.nameQuestion);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExplainingAReply,
    testing::Values(
        ExplainCase{"TiesGoToCoinFlips",
                    cp("кошка собака"),
                    cp("кошка собака."),
                    {2, 3, 5, 1},
                    {2, 3, 5},
                    true,
                    false},
        // A question never gets a stored question: line 5 drops out.
        ExplainCase{"QuestionSkipsStoredQuestions",
                    cp("кошка собака?"),
                    cp("кошка собака?"),
                    {2, 3, 1},
                    {2, 3},
                    false,
                    false},
        ExplainCase{"OneWordInFourLines",
                    cp("Собака"),
                    cp("Собака."),
                    {2, 3, 5, 6},
                    {2, 3, 5, 6},
                    false,
                    false},
        ExplainCase{"NothingScores", cp("Привет"), cp("Привет."), {}, {}, false, false},
        ExplainCase{
            "NameQuestion", cp("Как тебя зовут?"), cp("Как тебя зовут?"), {}, {}, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// What a turn answers, whatever its clock, is always one of the lines the explanation names.
TEST(ExplainingAReply, EveryReplyATurnGivesIsAPossibleReply) {
    // Runs real turns for 64 clock values, 0 to 63, and checks that each reply is among the lines
    // the explanation names as possible.
    TempFolder folder;
    writeBytes(folder.file("Zelv1.dat"), fileOf(kPets));
    std::set<std::string> possible;
    {
        zelv::PhraseFileReader file(folder.file("Zelv1.dat"));
        // The reader lives in its own block, so it is gone before the turns open the file.
        for (const zelv::ExplainedLine& line :
             explainTypedPhrase(file, cp("кошка собака"), 0).possibleReplies) {
            possible.insert(line.text);
        }
    }
    std::set<std::string> given;
    for (std::uint32_t clock = 0; clock < 64; ++clock) {
        // Each clock value gets a fresh folder and a fresh copy of the file, so no turn sees what
        // an earlier turn may have written.
        TempFolder copy;
        writeBytes(copy.file("Zelv1.dat"), fileOf(kPets));
        // ChanceSource draws from this lambda, which here is fixed to the loop's clock value.
        zelv::ChanceSource chance([clock] { return clock; });
        zelv::Conversation conversation(1, chance, copy.path().string());
        // The phrase is sent already completed with a full stop, the same form the explanation
        // reported.
        conversation.Answer(cp("кошка собака."));
        given.insert(conversation.lastReply());
    }
    for (const std::string& reply : given) {
        EXPECT_TRUE(possible.count(reply)) << zelv::toUtf8(reply);
    }
    // With one clock every flip of a turn comes out alike: the first or the last of the ties.
    EXPECT_EQ(given, (std::set<std::string>{kPets[1], kPets[4]}));
}

TEST(ExplainingAReply, KeepsTheBestAndCountsTheRest) {
    TempFolder folder;
    writeBytes(folder.file("Zelv1.dat"), fileOf(kPets));
    zelv::PhraseFileReader file(folder.file("Zelv1.dat"));
    const Explanation explanation = explainTypedPhrase(file, cp("кошка собака"), 2);
    ASSERT_EQ(explanation.competitors.size(), 2u);
    EXPECT_EQ(explanation.competitors[0].number, 2u);
    EXPECT_EQ(explanation.competitors[1].number, 3u);
    EXPECT_EQ(explanation.competitorCount, 4u);
    // scoringWords holds the typed words in the shortened forms that get compared, "кошк" and
    // "собак" here.
    EXPECT_EQ(explanation.scoringWords, (std::vector<std::string>{cp("кошк"), cp("собак")}));
}

// ---------------------------------------------------------------------------------------------
// Forgetting

struct ForgetCase {
    const char* name;
    std::string before;
    // Texts and line numbers to remove, built with texts(), numbers() or both in braces.
    Forgetting which;
    // Removed line numbers come back ascending, whatever order they were asked in: numbers({3, 1})
    // gives {1, 3}.
    std::vector<std::uint64_t> removed;
    // The file's bytes afterwards; only the removed lines and their own line ends are gone.
    std::string after;
};

void PrintTo(const ForgetCase& c, std::ostream* os) {
    *os << c.name;
}

class ForgettingLines : public testing::TestWithParam<ForgetCase> {};

TEST_P(ForgettingLines, RemovesJustThoseLinesAndKeepsTheOldFileAsBackup) {
    const ForgetCase& c = GetParam();
    TempFolder folder;
    const std::string path = folder.file("Zelv1.dat");
    writeBytes(path, c.before);
    ::chmod(path.c_str(), 0640);
    std::vector<std::uint64_t> removed;
    {
        // The writer lives in a block of its own, so it is gone before the file and the folder are
        // inspected.
        zelv::PhraseFileWriter file(path);
        // false asks for a real removal; DryRunAndANumberPastTheEndChangeNothing passes true
        // instead.
        for (const BookLine& line : forgetLines(file, c.which, false).lines) {
            removed.push_back(line.number);
        }
    }
    EXPECT_EQ(removed, c.removed);
    EXPECT_EQ(escaped(readBytes(path)), escaped(c.after));
    // A backup exists only when something was removed, and it holds the old bytes exactly.
    if (!removed.empty()) {
        EXPECT_EQ(readBytes(path + ".bak"), c.before);
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u) << "the new file keeps the old one's mode";
    }
    std::vector<std::string> left;
    // Listing the folder shows that no temporary file is left next to the phrase file and its
    // backup.
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    const std::vector<std::string> expected =
        removed.empty() ? std::vector<std::string>{"Zelv1.dat"}
                        : std::vector<std::string>{"Zelv1.dat", "Zelv1.dat.bak"};
    EXPECT_EQ(left, expected) << "nothing passing is left beside the file";
}

// Builds a Forgetting from texts only; the second member, the numbers, stays empty.
Forgetting texts(std::vector<std::string> texts) {
    return {std::move(texts), {}};
}
// Builds a Forgetting from line numbers only; the first member, the texts, stays empty.
Forgetting numbers(std::vector<std::uint64_t> numbers) {
    return {{}, std::move(numbers)};
}

INSTANTIATE_TEST_SUITE_P(
    Table, ForgettingLines,
    testing::Values(
        ForgetCase{"ByTextIgnoringCase",
                   cp("Раз.\r\nДва.\r\nтри.\r\nДВА.\r\n"),
                   texts({cp("два.")}),
                   {2, 4},
                   cp("Раз.\r\nтри.\r\n")},
        ForgetCase{
            "ByNumber", cp("Раз.\r\nДва.\r\nТри.\r\n"), numbers({3, 1}), {1, 3}, cp("Два.\r\n")},
        ForgetCase{"OtherLineEndsKept", "a\rb\nc\r\nd", numbers({2}), {2}, "a\rc\r\nd"},
        ForgetCase{"LastLineWithoutLineEnd", "a\r\nb", numbers({2}), {2}, "a\r\n"},
        ForgetCase{"BlanksBeforeALineStay",
                   "a\r\n  b\r\n\r\nc\r\n",
                   numbers({2}),
                   {2},
                   "a\r\n  \r\nc\r\n"},
        ForgetCase{"TrailingBlanksGoWithTheLine", "a \r\nb\r\n", texts({"a "}), {1}, "b\r\n"},
        ForgetCase{"WhatFollowsACtrlZStays",
                   "a\r\nb\x1A"
                   "b\r\nb\r\n",
                   texts({"b"}),
                   {2},
                   "a\r\n\x1A"
                   "b\r\nb\r\n"},
        ForgetCase{"NothingMatchesNothingChanges", "a\r\nb\r\n", texts({"c"}), {}, "a\r\nb\r\n"},
        ForgetCase{"TextAndNumberTogether", "a\r\nb\r\nc\r\n", {{"C"}, {1}}, {1, 3}, "b\r\n"},
        // The window stores a phrase completed with "." and reads it back without its leading
        // blanks: the text as the user typed it finds the line either way.
        ForgetCase{"TheTextAsTypedInTheWindow",
                   cp("Я обожаю пельмени.\r\nЯ обожаю пельмени\r\nЯ обожаю.\r\n"),
                   texts({cp("  я обожаю пельмени")}),
                   {1, 2},
                   cp("Я обожаю.\r\n")},
        ForgetCase{"ATextEndingInASeparatorIsNotCompleted",
                   "a?\r\na?.\r\n",
                   texts({"A?"}),
                   {1},
                   "a?.\r\n"},
        ForgetCase{"ManyNumbersAndTextsAtOnce",
                   "a\r\nb\r\nc\r\nd\r\ne\r\n",
                   {{"E", "x", "b."}, {4, 2, 4}},
                   {2, 4, 5},
                   "a\r\nc\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ForgettingLines, DryRunAndANumberPastTheEndChangeNothing) {
    TempFolder folder;
    const std::string path = folder.file("Zelv1.dat");
    writeBytes(path, "a\r\nb\r\n");
    {
        zelv::PhraseFileWriter file(path);
        EXPECT_EQ(forgetLines(file, texts({"b"}), true).lines.size(), 1u);
    }
    {
        zelv::PhraseFileWriter file(path);
        EXPECT_THROW(forgetLines(file, numbers({1, 3}), false), std::out_of_range);
    }
    EXPECT_EQ(readBytes(path), "a\r\nb\r\n");
    EXPECT_FALSE(fs::exists(path + ".bak"));
}

// Each forget moves the current content to the same .bak path. After removing "a" and then "b",
// the backup holds the state between the two forgets, not the first file.
TEST(ForgettingLines, ASecondForgetReplacesTheBackup) {
    TempFolder folder;
    const std::string path = folder.file("Zelv1.dat");
    writeBytes(path, "a\r\nb\r\nc\r\n");
    for (const char* text : {"a", "b"}) {
        zelv::PhraseFileWriter file(path);
        EXPECT_EQ(forgetLines(file, texts({text}), false).backupPath, path + ".bak");
    }
    EXPECT_EQ(readBytes(path), "c\r\n");
    EXPECT_EQ(readBytes(path + ".bak"), "b\r\nc\r\n");
}

// ---------------------------------------------------------------------------------------------
// Teaching

struct ParseCase {
    const char* name;
    // The text to teach, as UTF-8 bytes.
    std::string utf8;
    // Each accepted line carries its number, counted over every input line including blank ones,
    // and its text converted with cp.
    std::vector<TaughtLine> lines;
    // Numbers of the refused lines, ascending.
    std::vector<std::uint64_t> refused;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class ParsingATaughtText : public testing::TestWithParam<ParseCase> {};

// parseTaughtText splits and checks the text without touching any phrase file.
TEST_P(ParsingATaughtText, TakesEachLineOrSaysWhichCannotBeTaught) {
    const ParseCase& c = GetParam();
    const TaughtText text = parseTaughtText(c.utf8);
    ASSERT_EQ(text.lines.size(), c.lines.size());
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
        EXPECT_EQ(text.lines[i].number, c.lines[i].number);
        EXPECT_EQ(text.lines[i].text, c.lines[i].text);
    }
    std::vector<std::uint64_t> refused;
    for (const RefusedLine& line : text.refused) {
        refused.push_back(line.number);
    }
    EXPECT_EQ(refused, c.refused);
}

// A final line end adds no empty line. Text is kept as written, blanks and all, with no full stop
// added. A byte order mark is dropped only at the very start; anywhere later it makes a refused
// line. A CR or Ctrl-Z inside a line refuses the whole line. "ё" is one byte in Windows-1251, so
// kLongestPhrase "x" plus "ё" is one byte over the limit, while kLongestPhrase "x" alone is taken.
INSTANTIATE_TEST_SUITE_P(
    Table, ParsingATaughtText,
    testing::Values(
        ParseCase{"LfAndCrLfEnds",
                  "Раз\nДва\r\nТри",
                  {{1, cp("Раз")}, {2, cp("Два")}, {3, cp("Три")}},
                  {}},
        ParseCase{"EmptyAndBlankLinesPassedOver", "\n  \r\nРаз.\n\n", {{3, cp("Раз.")}}, {}},
        ParseCase{"AsWrittenNoFullStopAdded", "  с пробелами ", {{1, cp("  с пробелами ")}}, {}},
        ParseCase{"NotUtf8", "Раз\nbad\xFF\nТри", {{1, cp("Раз")}, {3, cp("Три")}}, {2}},
        ParseCase{"OutsideTheCodePage", "Раз\nä\n", {{1, cp("Раз")}}, {2}},
        ParseCase{"CrInside", "a\rb\nc", {{2, "c"}}, {1}},
        ParseCase{"CtrlZInside",
                  "a\x1A"
                  "b\nc",
                  {{2, "c"}},
                  {1}},
        ParseCase{
            "ByteOrderMarkDropped", "\xEF\xBB\xBFРаз\nДва", {{1, cp("Раз")}, {2, cp("Два")}}, {}},
        ParseCase{"ByteOrderMarkAlone", "\xEF\xBB\xBF", {}, {}},
        ParseCase{"ByteOrderMarkOnlyAtTheStart", "a\n\xEF\xBB\xBF", {{1, "a"}}, {2}},
        ParseCase{"LongestPhraseTaken",
                  "a\n" + std::string(kLongestPhrase, 'x') + "\n",
                  {{1, "a"}, {2, std::string(kLongestPhrase, 'x')}},
                  {}},
        ParseCase{"LongerLineRefusedByNumber",
                  "a\n" + std::string(kLongestPhrase + 1, 'x') + "\nb",
                  {{1, "a"}, {3, "b"}},
                  {2}},
        ParseCase{"LongerInWindows1251Refused",
                  std::string(kLongestPhrase, 'x') + "ё\nb",
                  {{2, "b"}},
                  {1}}),
    [](const auto& info) { return std::string(info.param.name); });

struct TeachCase {
    const char* name;
    std::string before;
    // The lines to teach, which the test numbers 1, 2, ... in this order.
    std::vector<std::string> lines;
    // The texts expected to be learned, in the text's order, with repeats and already known lines
    // left out.
    std::vector<std::string> learned;
    std::string after;
    // True when the new lines end up after a Ctrl-Z that stays in the file, where no turn reads
    // them.
    bool unread = false;
};

void PrintTo(const TeachCase& c, std::ostream* os) {
    *os << c.name;
}

class TeachingLines : public testing::TestWithParam<TeachCase> {};

// Plans with a reader first, then teaches with a writer on the same file, and requires both to
// pick the same lines.
TEST_P(TeachingLines, AppendsTheNewLinesByTheWritingRule) {
    const TeachCase& c = GetParam();
    TempFolder folder;
    const std::string path = folder.file("Zelv1.dat");
    writeBytes(path, c.before);
    std::vector<TaughtLine> lines;
    for (const std::string& line : c.lines) {
        // lines.size() + 1, taken before the push, gives the next 1-based number.
        lines.push_back({lines.size() + 1, line});
    }
    {
        // The plan, made first, learns what the teaching will learn and knows every other line
        // of the text, each once, in the text's order.
        zelv::PhraseFileReader file(path);
        const TeachingPlan plan = planTeaching(file, lines);
        // The reader is closed before the writer below opens the same path.
        file.close();
        std::vector<std::string> planned;
        for (const TaughtLine& line : plan.learned) {
            planned.push_back(line.text);
        }
        EXPECT_EQ(planned, c.learned) << "the plan";
        std::set<std::uint64_t> numbers;
        // Within learned and within known the numbers must rise strictly, and gathered into one
        // set they must cover every line of the text.
        for (const auto* part : {&plan.learned, &plan.known}) {
            std::uint64_t previous = 0;
            for (const TaughtLine& line : *part) {
                EXPECT_GT(line.number, previous) << "in the text's order";
                previous = line.number;
                numbers.insert(line.number);
            }
        }
        EXPECT_EQ(numbers.size(), lines.size()) << "each line of the text learned or known";
        // appendsUnread matters only when something is to be learned: "NothingNewLandsNowhere" has
        // a far Ctrl-Z yet expects false.
        EXPECT_EQ(!plan.learned.empty() && plan.data.appendsUnread(), c.unread);
    }
    std::vector<std::string> learned;
    {
        zelv::PhraseFileWriter file(path);
        const Taught taught = teachLines(file, lines);
        for (const TaughtLine& line : taught.learned) {
            learned.push_back(line.text);
        }
        EXPECT_EQ(taught.unread, c.unread) << "whether they land where no turn reads";
        // Closed before the bytes are read back for the comparison below.
        file.close();
    }
    EXPECT_EQ(learned, c.learned);
    EXPECT_EQ(escaped(readBytes(path)), escaped(c.after));
}

// "  a" counts as known because the existing "a" reads back without leading blanks, while " b" is
// stored with its blank. A Ctrl-Z is cut before appending when it and everything after it fit in
// 128 bytes. At byte 3 with 127 "x" after it, 128 bytes from the end, it is cut. With 128 "x" it
// stays, and the new line lands after it, unread. A "b" after a far Ctrl-Z is not known, so it is
// appended again.
INSTANTIATE_TEST_SUITE_P(
    Table, TeachingLines,
    testing::Values(TeachCase{"IntoAnEmptyFile", "", {"a", "b"}, {"a", "b"}, "a\r\nb\r\n"},
                    TeachCase{"KnownLinesPassedOverIgnoringCase",
                              cp("Раз.\r\n"),
                              {cp("РАЗ."), cp("Два.")},
                              {cp("Два.")},
                              cp("Раз.\r\nДва.\r\n")},
                    TeachCase{"RepeatsInTheTextLearnedOnce", "", {"a", "A", "a"}, {"a"}, "a\r\n"},
                    TeachCase{
                        "ComparedAsItWillReadBack", "a\r\n", {"  a", " b"}, {" b"}, "a\r\n b\r\n"},
                    TeachCase{"CtrlZNearTheEndCutFirst",
                              "a\r\n\x1A"
                              "tail",
                              {"b"},
                              {"b"},
                              "a\r\nb\r\n"},
                    TeachCase{"LineWithoutLineEndGetsOne", "a", {"b"}, {"b"}, "a\r\nb\r\n"},
                    TeachCase{"LinesAfterAFarCtrlZAreNotKnown",
                              "a\r\n\x1A" + std::string(200, 'x') + "\r\nb\r\n",
                              {"b"},
                              {"b"},
                              "a\r\n\x1A" + std::string(200, 'x') + "\r\nb\r\nb\r\n",
                              true},
                    TeachCase{"CtrlZJustWithinTheCutWindow",
                              "a\r\n\x1A" + std::string(127, 'x'),
                              {"b"},
                              {"b"},
                              "a\r\nb\r\n"},
                    TeachCase{"CtrlZJustPastTheCutWindow",
                              "a\r\n\x1A" + std::string(128, 'x'),
                              {"b"},
                              {"b"},
                              "a\r\n\x1A" + std::string(128, 'x') + "\r\nb\r\n",
                              true},
                    TeachCase{"NothingNewLandsNowhere",
                              "a\r\n\x1A" + std::string(200, 'x'),
                              {"a"},
                              {},
                              "a\r\n\x1A" + std::string(200, 'x')}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
