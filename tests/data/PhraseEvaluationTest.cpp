// Answering phrases from a small phrase file, each on a fresh copy, and explaining the replies.
#include "PhraseEvaluation.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace zelv::evaluation;
using zelv::test::cp;
using zelv::test::readBytes;
using zelv::test::TempFolder;
using zelv::test::writeBytes;

// Line 3 holds every word of line 2 and has more letters; line 4 is a stored question.
const char* const kLines[] = {
    "Кошки спят весь день.",
    "Собаки любят гулять.",
    "Собаки любят гулять и играть.",
    "Какие у тебя дела?",
};

class SmallFile : public testing::Test {
protected:
    SmallFile() {
        std::string bytes;
        for (const char* line : kLines) {
            bytes += cp(line) + "\r\n";
        }
        writeBytes(m_folder.path() / "Zelv1.dat", bytes);
    }
    std::string file() const { return m_folder.file("Zelv1.dat"); }

    TempFolder m_folder;
};

// One expected first-turn outcome per row. name is also the generated test name.
struct ReplyCase {
    const char* name;
    const char* phrase;
    const char* reply;
    std::int64_t score;
    bool fallback;
    bool nameQuestion;
    bool unanswerable;
};

// Makes gtest print only the case name when a parameterized test fails.
void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.name;
}

class EvaluatedPhrase : public SmallFile, public testing::WithParamInterface<ReplyCase> {};

// evaluate is called without explain, so both explanation lists must stay empty.
TEST_P(EvaluatedPhrase, GetsTheReplyOfAFirstTurn) {
    const ReplyCase& c = GetParam();
    const PhraseResult result = PhraseEvaluator(file(), 1).evaluate(c.phrase);
    EXPECT_EQ(result.phrase, c.phrase);
    EXPECT_EQ(result.reply, c.reply);
    EXPECT_EQ(result.score, c.score);
    EXPECT_EQ(result.fallback, c.fallback);
    EXPECT_EQ(result.nameQuestion, c.nameQuestion);
    EXPECT_EQ(result.unanswerable, c.unanswerable);
    EXPECT_TRUE(result.matched.empty() && result.runnersUp.empty()) << "explained unasked";
}

// With no line scoring, no coin is flipped: the fallback draw comes from the seed 0, which
// gives the first of the four fallbacks.
INSTANTIATE_TEST_SUITE_P(
    Replies, EvaluatedPhrase,
    testing::Values(
        ReplyCase{"SharedWord", "мои кошки", "Кошки спят весь день.", 1, false, false, false},
        ReplyCase{"MoreLettersWinsATie", "наши собаки любят гулять",
                  "Собаки любят гулять и играть.", 3, false, false, false},
        ReplyCase{"OwnPhraseNeverComesBack", "кошки спят весь день", "Немного непонятно...", 0,
                  true, false, false},
        ReplyCase{"NoFourByteWord", "да", "Немного непонятно...", 0, true, false, true},
        ReplyCase{"NoSharedWord", "сегодня пятница", "Немного непонятно...", 0, true, false, false},
        ReplyCase{"QuestionNotAnsweredByAStoredQuestion", "а дела как?", "Немного непонятно...", 0,
                  true, false, false},
        ReplyCase{"StatementAnsweredByAStoredQuestion", "дела идут", "Какие у тебя дела?", 1, false,
                  false, false},
        ReplyCase{"NameQuestion", "как тебя зовут?", "Меня зовут Вика.", 0, false, true, false}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return info.param.name; });

// Companion 3 on the same file gets a different name line than companion 1 would.
TEST_F(SmallFile, NameLineIsTheCompanionsOwn) {
    EXPECT_EQ(PhraseEvaluator(file(), 3).evaluate("как твое имя?").reply, "Меня зовут Саманта.");
}

// The first phrase is learned into the copy it ran on; were the copy kept, the second phrase
// would be answered with the first.
TEST_F(SmallFile, EachPhraseRunsOnAFreshCopy) {
    // Kept to prove afterwards that learning wrote only into the copies.
    const std::string before = readBytes(file());
    // "мышки" is in none of kLines, so on fresh copies both phrases can only fall back.
    const std::vector<PhraseResult> results =
        PhraseEvaluator(file(), 1).evaluateAll({"мышки бегают", "мышки бегают быстро"});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[0].fallback);
    EXPECT_TRUE(results[1].fallback) << results[1].reply;
    EXPECT_EQ(readBytes(file()), before) << "the phrase file itself was written";
}

TEST_F(SmallFile, ExplanationGivesMatchedWordsAndTheNextLines) {
    const PhraseResult result =
        PhraseEvaluator(file(), 1).evaluate("наши собаки любят гулять", true);
    ASSERT_EQ(result.matched.size(), 3u);
    EXPECT_EQ(result.matched[0].word, "собак");
    EXPECT_EQ(result.matched[1].word, "любя");
    EXPECT_EQ(result.matched[2].word, "гулят");
    ASSERT_EQ(result.runnersUp.size(), 1u);
    EXPECT_EQ(result.runnersUp[0].number, 2u);
    EXPECT_EQ(result.runnersUp[0].text, "Собаки любят гулять.");
    EXPECT_EQ(result.runnersUp[0].score, 3);
    EXPECT_EQ(result.runnersUp[0].letters, 5 + 4 + 5);
}

TEST_F(SmallFile, ExplanationCountsEveryPairOfARepeatedWord) {
    const PhraseResult result = PhraseEvaluator(file(), 1).evaluate("кошки, кошки", true);
    EXPECT_EQ(result.score, 2);
    ASSERT_EQ(result.matched.size(), 1u);
    EXPECT_EQ(result.matched[0].word, "кошк");
    EXPECT_EQ(result.matched[0].pairs, 2);
}

// A fallback has no chosen line and no scoring line, so both lists stay empty even with explain
// on.
TEST_F(SmallFile, ExplanationOfAFallbackHasNoMatchedWords) {
    const PhraseResult result = PhraseEvaluator(file(), 1).evaluate("сегодня пятница", true);
    EXPECT_TRUE(result.matched.empty());
    EXPECT_TRUE(result.runnersUp.empty());
}

// The emoji has no Windows-1251 character, so the conversion throws before any copy is made.
TEST_F(SmallFile, PhraseOutsideWindows1251IsRefused) {
    EXPECT_THROW(PhraseEvaluator(file(), 1).evaluate("привет 🙂"), std::runtime_error);
}

// The first call fails on the missing file; the second has the file but companion 4 is out of
// range.
TEST(PhraseEvaluator, NeedsAnExistingFileAndACompanion) {
    TempFolder folder;
    EXPECT_THROW(PhraseEvaluator(folder.file("Zelv1.dat"), 1), std::runtime_error);
    writeBytes(folder.path() / "Zelv1.dat", "");
    EXPECT_THROW(PhraseEvaluator(folder.file("Zelv1.dat"), 4), std::out_of_range);
}

// Three fallbacks of eight phrases give 37.5 percent, and an empty list gives 0 rather than a
// division by zero.
TEST(Summary, CountsFallbacksAndPhrasesNoFileCanAnswer) {
    std::vector<PhraseResult> results(8);
    results[0].fallback = results[1].fallback = results[2].fallback = true;
    results[0].unanswerable = true;
    const Summary summary = summarize(results);
    EXPECT_EQ(summary.phrases, 8u);
    EXPECT_EQ(summary.fallbacks, 3u);
    EXPECT_EQ(summary.unanswerable, 1u);
    EXPECT_DOUBLE_EQ(summary.fallbackShare(), 37.5);
    EXPECT_DOUBLE_EQ(summarize({}).fallbackShare(), 0.0);
}

// An empty phrases vector marks a list that must be refused with message inside the error text.
struct ListCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> phrases; // empty: refused
    const char* message;
};

class PhraseList : public testing::TestWithParam<ListCase> {};

// A substring is enough, so the message may carry the temp folder's path in front of "list.txt".
TEST_P(PhraseList, IsReadOrRefusedNamingTheLine) {
    TempFolder folder;
    writeBytes(folder.path() / "list.txt", GetParam().bytes);
    if (GetParam().phrases.empty()) {
        try {
            readPhraseList(folder.file("list.txt"));
            // Reached only when readPhraseList returned without throwing.
            FAIL() << "accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos)
                << error.what();
        }
    } else {
        EXPECT_EQ(readPhraseList(folder.file("list.txt")), GetParam().phrases);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, PhraseList,
    testing::Values(
        ListCase{"LfLines", "привет\nкак дела?\n", {"привет", "как дела?"}, ""},
        ListCase{"CrLfLinesAndNoLastLineEnd", "привет\r\nпока", {"привет", "пока"}, ""},
        ListCase{"EmptyLine", "привет\n\nпока\n", {}, "list.txt:2: an empty line"},
        ListCase{"NotWindows1251", "привет\nпока 🙂\n", {}, "list.txt:2: not UTF-8"},
        ListCase{"NotUtf8", "привет\n" + cp("пока") + "\n", {}, "list.txt:2: not UTF-8"}),
    [](const testing::TestParamInfo<ListCase>& info) { return info.param.name; });

TEST(PhraseList, MissingFileIsRefused) {
    EXPECT_THROW(readPhraseList("/nonexistent/list.txt"), std::runtime_error);
}

// Case and the full file name both count: lower-case "zelv1.dat" and a ".bak" suffix give nothing,
// as does companion 4.
TEST(CompanionOfFileName, IsTheNumberOfAZelvFile) {
    EXPECT_EQ(companionOfFileName("data/Zelv1.dat"), 1);
    EXPECT_EQ(companionOfFileName("/tmp/x/Zelv3.dat"), 3);
    EXPECT_EQ(companionOfFileName("Zelv2.dat"), 2);
    EXPECT_EQ(companionOfFileName("data/Zelv4.dat"), std::nullopt);
    EXPECT_EQ(companionOfFileName("data/zelv1.dat"), std::nullopt);
    EXPECT_EQ(companionOfFileName("data/Zelv1.dat.bak"), std::nullopt);
}

} // namespace
