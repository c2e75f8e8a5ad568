// Judgement files: the rows to complete, reading them, and holding them against today's replies.
#include "Judgements.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace zelv::evaluation;
using zelv::test::TempFolder;
using zelv::test::writeBytes;

// This builds a result with only the three fields that the judgement code reads.
PhraseResult result(const char* phrase, const char* reply, bool fallback) {
    PhraseResult r;
    r.phrase = phrase;
    r.reply = reply;
    r.fallback = fallback;
    return r;
}

TEST(PairRow, LeavesTheVerdictToTheReaderUnlessAFallback) {
    // The trailing tab leaves the third column empty for the reader to fill.
    EXPECT_EQ(pairRow(result("я устала", "Отдохни!", false)), "я устала\tОтдохни!\t");
    EXPECT_EQ(pairRow(result("да", "Что-что?", true)), "да\tЧто-что?\tfallback");
}

TEST(PairRow, RefusesATabThatWouldShiftTheColumns) {
    EXPECT_THROW(pairRow(result("да", "Что\tчто?", false)), std::runtime_error);
}

std::vector<Judgement> readText(const std::string& text) {
    // The file is read back while the folder is still in scope.
    TempFolder folder;
    writeBytes(folder.path() / "judged.tsv", text);
    return readJudgements(folder.file("judged.tsv"));
}

TEST(ReadJudgements, GivesEachRowWithItsLine) {
    const std::vector<Judgement> judged =
        readText("phrase\treply\tverdict\r\nя устала\tОтдохни!\tfit\r\nкошка\tЛюблю собак.\tno\n"
                 "да\tЧто-что?\tfallback\n");
    ASSERT_EQ(judged.size(), 3u);
    EXPECT_EQ(judged[0].line, 2u);
    EXPECT_EQ(judged[0].phrase, "я устала");
    EXPECT_EQ(judged[0].reply, "Отдохни!");
    EXPECT_EQ(judged[0].verdict, Verdict::Fit);
    EXPECT_EQ(judged[1].verdict, Verdict::No);
    EXPECT_EQ(judged[2].line, 4u);
    EXPECT_EQ(judged[2].verdict, Verdict::Fallback);
}

struct BadFileCase {
    const char* name;
    std::string text;
    // This is a fragment the error message must contain, not the whole message.
    const char* message;
};

class BadJudgementFile : public testing::TestWithParam<BadFileCase> {};

TEST_P(BadJudgementFile, IsRefusedNamingTheLine) {
    try {
        readText(GetParam().text);
        // This is reached only when the file was accepted. An exception of any type other than
        // runtime_error is not caught here.
        FAIL() << "accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos)
            << error.what();
    }
}

// Each case breaks one rule: empty file, no header, too few or too many columns, an empty verdict,
// or an unknown verdict. The name becomes the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Files, BadJudgementFile,
    testing::Values(BadFileCase{"Empty", "", "empty, not even the header"},
                    BadFileCase{"NoHeader", "я устала\tОтдохни!\tfit\n",
                                "judged.tsv:1: the first line"},
                    BadFileCase{"TwoColumns", "phrase\treply\tverdict\nя устала\tfit\n",
                                "judged.tsv:2: three tab-separated columns expected, found 2"},
                    BadFileCase{"FourColumns", "phrase\treply\tverdict\nя\tустала\tОтдохни!\tfit\n",
                                "judged.tsv:2: three"},
                    BadFileCase{"NoVerdictYet", "phrase\treply\tverdict\nя устала\tОтдохни!\t\n",
                                "judged.tsv:2: the verdict must be fit, no or fallback"},
                    BadFileCase{"OtherVerdict", "phrase\treply\tverdict\nя устала\tОтдохни!\tyes\n",
                                "not \"yes\""}),
    [](const testing::TestParamInfo<BadFileCase>& info) { return info.param.name; });

TEST(ReadJudgements, MissingFileIsRefused) {
    // The missing file's error must arrive as runtime_error like the others.
    EXPECT_THROW(readJudgements("/nonexistent/judged.tsv"), std::runtime_error);
}

// Today's replies to three phrases.
const std::vector<PhraseResult> kToday = {
    result("я устала", "Отдохни!", false),
    result("кошка", "Люблю собак.", false),
    result("да", "Что-что?", true),
};

Judgement judged(std::size_t line, const char* phrase, const char* reply, Verdict verdict) {
    return {line, phrase, reply, verdict};
}

TEST(CheckJudgements, CountsTheFitsWhenEveryPhraseIsJudgedOnTodaysReply) {
    const JudgementCheck check = checkJudgements({judged(2, "я устала", "Отдохни!", Verdict::Fit),
                                                  judged(3, "кошка", "Люблю собак.", Verdict::No),
                                                  judged(4, "да", "Что-что?", Verdict::Fallback)},
                                                 kToday);
    // The streamed message is evaluated only on failure, when problems is non-empty, so front()
    // always has an element to read.
    EXPECT_TRUE(check.problems.empty()) << check.problems.front();
    EXPECT_EQ(check.judged, 3u);
    EXPECT_EQ(check.fits, 1u);
    // One fit among three judged gives 100 / 3; the fallback counts as judged but not as a fit.
    EXPECT_NEAR(check.fitShare(), 100.0 / 3, 1e-9);
}

struct ProblemCase {
    const char* name;
    std::vector<Judgement> judgements;
    // Problems must appear in exactly this order.
    std::vector<std::string> problems; // each a part of one problem, in order
};

class JudgementProblems : public testing::TestWithParam<ProblemCase> {};

TEST_P(JudgementProblems, AreAllReported) {
    const JudgementCheck check = checkJudgements(GetParam().judgements, kToday);
    std::string all;
    for (const std::string& problem : check.problems) {
        all += problem + "\n";
    }
    // The count must match exactly, and each problem must contain the fragment at the same
    // position, so the order of reports is tested too.
    ASSERT_EQ(check.problems.size(), GetParam().problems.size()) << all;
    for (std::size_t i = 0; i < check.problems.size(); ++i) {
        EXPECT_NE(check.problems[i].find(GetParam().problems[i]), std::string::npos) << all;
    }
}

// These three agree with kToday exactly; each case below changes one of them.
const Judgement kFit = judged(2, "я устала", "Отдохни!", Verdict::Fit);
const Judgement kNo = judged(3, "кошка", "Люблю собак.", Verdict::No);
const Judgement kFallback = judged(4, "да", "Что-что?", Verdict::Fallback);

INSTANTIATE_TEST_SUITE_P(
    Stale, JudgementProblems,
    testing::Values(
        ProblemCase{"ReplyChanged",
                    {judged(2, "я устала", "Иди спать.", Verdict::Fit), kNo, kFallback},
                    {"line 2: я устала: the reply is now \"Отдохни!\", judged \"Иди спать.\""}},
        ProblemCase{"NotJudged", {kFit, kFallback}, {"not judged: кошка"}},
        ProblemCase{"JudgedTwice",
                    {kFit, kNo, kFallback, judged(5, "кошка", "Люблю собак.", Verdict::Fit)},
                    {"line 5: judged before on line 3"}},
        ProblemCase{"NotInTheList",
                    {kFit, kNo, kFallback, judged(5, "собака", "Гав.", Verdict::Fit)},
                    {"line 5: not a phrase of the list: собака"}},
        ProblemCase{"FallbackJudgedAsAStoredLine",
                    {kFit, kNo, judged(4, "да", "Что-что?", Verdict::No)},
                    {"line 4: да: a fallback reply judged as a stored line"}},
        ProblemCase{"StoredLineJudgedAsAFallback",
                    {kFit, judged(3, "кошка", "Люблю собак.", Verdict::Fallback), kFallback},
                    {"line 3: кошка: a stored line judged as a fallback"}}),
    [](const testing::TestParamInfo<ProblemCase>& info) { return info.param.name; });

} // namespace
