// The explanation of a reply against real turns: the same lines, the same choice, on small files.
#include "ReplyExplanation.h"

#include "ChanceSource.h"
#include "TestSupport.h"
#include "Turn.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace zelv::test;

// One row of the table: the file's lines, the phrase, the numbers of the lines the explanation
// must name as possible replies (counted from one, as the check against c.lines shows), the best
// score and letters it must report, and whether the phrase is already stored in the file.
struct ExplainCase {
    const char* name;
    std::vector<std::string> lines; // UTF-8, one a line of the file
    std::string phrase;             // UTF-8, completed
    std::vector<std::uint64_t> possible;
    std::int64_t bestScore;
    std::int64_t bestLetters;
    bool stored;
};

// Lets gtest print a failing row by its name alone instead of dumping its fields.
void PrintTo(const ExplainCase& c, std::ostream* os) {
    *os << c.name;
}

// Each line goes through cp, as the phrase does, and ends in CR LF, so the explanation and the
// turns read exactly these bytes.
std::string fileOf(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += cp(line) + "\r\n";
    }
    return bytes;
}

// One turn, as the first of a run, on a fresh copy of the file.
struct TurnOutcome {
    std::string reply;
    std::int64_t bestScore;
    std::int64_t bestLetters;
    bool learned;
};

// Runs a single Answer in a folder of its own, with a ChanceSource whose clock returns the given
// value, so any tie coin depends on that value alone. Learning is judged by whether the file's
// bytes changed. The folder is removed on return, so every call starts from the same bytes.
TurnOutcome turnOn(const std::string& bytes, const std::string& phrase, std::uint32_t clock,
                   const zelv::ScanOptions& options) {
    TempFolder folder;
    writeBytes(folder.file("Zelv1.dat"), bytes);
    zelv::ChanceSource chance([clock] { return clock; });
    zelv::Conversation conversation(1, chance, folder.path().string(), options);
    conversation.Answer(phrase);
    return {conversation.lastReply(), conversation.bestScore(), conversation.bestLetters(),
            readBytes(folder.file("Zelv1.dat")) != bytes};
}

// The turn on one thread, and on two over parts of a few bytes.
zelv::ScanOptions twoThreads() {
    zelv::ScanOptions options;
    options.parallelFrom = 2;
    options.partSize = 16;
    return options;
}

class ExplainingAgainstTurns : public testing::TestWithParam<ExplainCase> {};

TEST_P(ExplainingAgainstTurns, TheTurnAnswersWithALineTheExplanationNames) {
    const ExplainCase& c = GetParam();
    const std::string bytes = fileOf(c.lines);
    const std::string phrase = cp(c.phrase);
    TempFolder folder;
    writeBytes(folder.file("Zelv1.dat"), bytes);
    zelv::PhraseFileReader file(folder.file("Zelv1.dat"));
    const zelv::ReplyExplanation explanation = zelv::explainReply(file, phrase, 0);
    file.close();

    std::vector<std::uint64_t> possible;
    std::set<std::string> possibleTexts;
    for (const zelv::ExplainedLine& line : explanation.possibleReplies) {
        possible.push_back(line.number);
        possibleTexts.insert(line.text);
        // Each named line must carry the text of the file's line at its number, so a wrong number
        // or a text read across a line end fails here.
        EXPECT_EQ(line.text, cp(c.lines.at(line.number - 1)));
    }
    EXPECT_EQ(possible, c.possible);
    EXPECT_EQ(explanation.bestScore, c.bestScore);
    EXPECT_EQ(explanation.bestLetters, c.bestLetters);
    EXPECT_EQ(explanation.stored, c.stored);

    // The same explanation must hold for the default scan and for the split one, so the verdict
    // may not depend on how the file is scanned.
    for (const zelv::ScanOptions& options : {zelv::ScanOptions{}, twoThreads()}) {
        std::set<std::string> given;
        // Sixty-four clock values give sixty-four tie coins; in EqualTieGoesToTheCoin both lines
        // must come up among them for the sets to match.
        for (std::uint32_t clock = 0; clock < 64; ++clock) {
            const TurnOutcome turn = turnOn(bytes, phrase, clock, options);
            EXPECT_EQ(turn.bestScore, explanation.bestScore) << clock;
            EXPECT_EQ(turn.bestLetters, explanation.bestLetters) << clock;
            // A turn writes the phrase into the file exactly when the explanation says it is not
            // stored yet, even when nothing scores, as in NothingScores.
            EXPECT_EQ(turn.learned, !explanation.stored) << clock;
            // With a best score of zero the reply is no line of the file, so nothing is collected
            // and the set stays empty, matching the empty list of NothingScores.
            if (explanation.bestScore > 0) {
                given.insert(turn.reply);
            }
        }
        // Every line the explanation names is given by some clock, and no other line is.
        EXPECT_EQ(given, possibleTexts);
    }
}

// In the tie rows a later line with the same score wins only with more letters than the kept best.
// Equal letters, as in EqualTieGoesToTheCoin, leave both lines possible and the coin decides.
INSTANTIATE_TEST_SUITE_P(
    Table, ExplainingAgainstTurns,
    testing::Values(ExplainCase{"HigherScoreWins",
                                {"Кошка спит.", "Кошка и собака дружат.", "Собака лает."},
                                "кошка и собака.",
                                {2},
                                2,
                                4 + 1 + 5 + 5,
                                false},
                    ExplainCase{"TieDecidedByMoreLettersLater",
                                {"Кошка дома.", "Кошка гуляет во дворе."},
                                "кошка.",
                                {2},
                                1,
                                4 + 5 + 2 + 4,
                                false},
                    ExplainCase{"TieKeptByMoreLettersEarlier",
                                {"Кошка гуляет во дворе.", "Кошка дома."},
                                "кошка.",
                                {1},
                                1,
                                4 + 5 + 2 + 4,
                                false},
                    ExplainCase{"EqualTieGoesToTheCoin",
                                {"Кошка дома.", "Кошка тута."},
                                "кошка.",
                                {1, 2},
                                1,
                                4 + 4,
                                false},
                    ExplainCase{"QuestionLineScoresNothingAgainstAQuestion",
                                {"Кошка спит?", "Кошка спит."},
                                "кошка?",
                                {2},
                                1,
                                4 + 4,
                                false},
                    ExplainCase{
                        "NothingScores", {"Привет.", "Как дела?"}, "ну да.", {}, 0, 0, false},
                    // The line equal to the phrase scores nothing; the phrase is not learned again.
                    ExplainCase{"PhraseStoredAlready",
                                {"Кошка спит.", "кошка дома."},
                                "кошка дома.",
                                {1},
                                1,
                                4 + 4,
                                true}),
    [](const testing::TestParamInfo<ExplainCase>& info) { return std::string(info.param.name); });

TEST(ExplainingAReply, NamesTheMatchedWordsWithTheirPairs) {
    TempFolder folder;
    writeBytes(folder.file("Zelv1.dat"), fileOf({"Кошка, кошка и собака.", "Ничего."}));
    zelv::PhraseFileReader file(folder.file("Zelv1.dat"));
    const zelv::ReplyExplanation explanation =
        zelv::explainReply(file, cp("кошка собака кошка."), 0);
    // Ничего. shares no word with the phrase, so only the first line is expected among the
    // competitors.
    ASSERT_EQ(explanation.competitors.size(), 1u);
    const zelv::ExplainedLine& line = explanation.competitors[0];
    EXPECT_EQ(line.number, 1u);
    std::vector<std::pair<std::string, std::int64_t>> matched;
    for (const zelv::MatchedWord& word : line.matchedWords) {
        // Words come back through toUtf8 so they compare with UTF-8 literals; each occurrence
        // keeps the case it has in the line, hence both Кошк and кошк.
        matched.emplace_back(zelv::toUtf8(word.word), word.pairs);
    }
    // Each "кошк" of the line pairs with both of the phrase's; "собак" with its one.
    EXPECT_EQ(matched, (std::vector<std::pair<std::string, std::int64_t>>{
                           {"Кошк", 2}, {"кошк", 2}, {"собак", 1}}));
    // The line's score is the sum of its words' pairs: 2 + 2 + 1 = 5.
    EXPECT_EQ(line.score, 5);
    EXPECT_EQ(explanation.competitorCount, 1u);
}

} // namespace
