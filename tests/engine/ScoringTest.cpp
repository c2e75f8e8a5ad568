// Scoring candidate lines against the user's phrase and choosing the reply among them.
#include "Scoring.h"

#include "ChanceSource.h"
#include "Cp1251.h"
#include "WordSlots.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Tests write their texts as UTF-8; the engine sees them as code-page bytes after fromUtf8.
std::string cp(const char* utf8) {
    return zelv::fromUtf8(utf8).value();
}

struct ScoreCase {
    const char* name;
    std::string utterance;
    std::string line;
    std::int64_t score;
};
void PrintTo(const ScoreCase& row, std::ostream* out) {
    *out << row.name;
}

class LineScore : public testing::TestWithParam<ScoreCase> {};

// The score counts pairs: each word of the line scores once for every equal word of the utterance,
// so two дела against three gives 2 × 3 = 6.
TEST_P(LineScore, CountsMatchingWordPairs) {
    const zelv::Utterance utterance(GetParam().utterance);
    EXPECT_EQ(zelv::lineScore(utterance, GetParam().line), GetParam().score);
}

// Each space takes a slot, so the word lands in slot count + 1. For example, 29 gives slot thirty,
// the last one compared, and 30 gives slot thirty-one, which is never compared.
std::string separatorsThen(int count, const char* utf8) {
    return std::string(static_cast<std::size_t>(count), ' ') + cp(utf8);
}

// Rows fix the rules around the words. A line equal to the phrase but for case and its last byte
// scores nothing, as does a question against a question. Words of three bytes never score, and
// folding joins Ё with ё but never with е. An open last word of the line, with no separator after
// it, is not shortened, so машина misses машины; a closed one is shortened and matches.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineScore,
    testing::Values(
        ScoreCase{"EachRepeatOfTheUtteranceCounts", cp("мама мама."), cp("мама."), 2},
        ScoreCase{"TwiceAgainstThriceIsSix", cp("дела, дела."), cp("дела дела дела!"), 6},
        ScoreCase{"SamePhraseButLastByteScoresNothing", cp("Привет!"), cp("привет."), 0},
        ScoreCase{"SamePhraseButLastByteWithWordsScoresNothing", cp("Привет, мама."),
                  cp("привет, МАМА?"), 0},
        ScoreCase{"DifferentInsideStillScores", cp("Привет, мама."), cp("Привет; мама."), 2},
        ScoreCase{"QuestionAgainstQuestionScoresNothing", cp("Как твои дела?"),
                  cp("Какие у тебя дела?"), 0},
        ScoreCase{"QuestionAgainstStatementScores", cp("Как твои дела?"), cp("Какие у тебя дела."),
                  1},
        ScoreCase{"StatementAgainstQuestionScores", cp("Как твои дела."), cp("Какие у тебя дела?"),
                  1},
        ScoreCase{"ThreeByteWordsNeverScore", cp("как ты, кот?"), cp("Кот, как ты."), 0},
        ScoreCase{"CyrillicCaseAndYo", cp("ЁЛКА стоит."), cp("ёлка!"), 1},
        ScoreCase{"OtherCyrillicCapitals", cp("ЇЖАК і ЄНОТ."), cp("їжак, єнот!"), 2},
        ScoreCase{"YoIsNotYe", cp("ёлка стоит."), cp("елка!"), 0},
        ScoreCase{"LatinCase", cp("HELLO world."), cp("hello!"), 1},
        ScoreCase{"OpenLastWordOfLineIsNotShortened", cp("машины."), cp("Красная машина"), 0},
        ScoreCase{"ClosedLastWordOfLineIsShortened", cp("машины."), cp("Красная машина."), 1},
        ScoreCase{"LeadingBlanksOfLineJustMoveSlots", cp("дела."), cp(" дела."), 1},
        ScoreCase{"LineWordInSlotThirtyCounts", cp("дела."), separatorsThen(29, "дела."), 1},
        ScoreCase{"LineWordPastSlotThirtyNeverCompared", cp("дела."), separatorsThen(30, "дела."),
                  0},
        ScoreCase{"UtteranceWordInSlotThirtyCounts", separatorsThen(29, "дела."), cp("дела."), 1},
        ScoreCase{"UtteranceWordPastSlotThirtyNeverCompared", separatorsThen(30, "дела."),
                  cp("дела."), 0},
        ScoreCase{"OneByteUtteranceAgainstEmptyLine", ".", "", 0},
        ScoreCase{"OneByteUtteranceAgainstOneByteLine", ".", "!", 0},
        ScoreCase{"EmptyUtteranceAgainstLine", "", cp("дела."), 0}),
    [](const testing::TestParamInfo<ScoreCase>& info) { return std::string(info.param.name); });

TEST(Utterance, KeepsTextSlotsAndScoringWords) {
    const std::string text = cp("Как дела, подруга? ДЕЛА!");
    const zelv::Utterance utterance(text);
    EXPECT_EQ(utterance.text(), text);
    EXPECT_EQ(utterance.slots().slots, zelv::splitIntoSlots(text).slots);
    EXPECT_FALSE(utterance.endsInQuestion());
    EXPECT_TRUE(zelv::Utterance(cp("Как дела?")).endsInQuestion());
    // The empty text has no last byte and so does not end in a question.
    EXPECT_FALSE(zelv::Utterance("").endsInQuestion());
    EXPECT_EQ(utterance.longestWord(), 6u); // «подруг»
    // Folding makes ДЕЛА! count with дела, giving two pairs.
    EXPECT_EQ(utterance.pairsWith(cp("дела")), 2);
    EXPECT_EQ(utterance.pairsWith(cp("ПОДРУГ")), 1);
    EXPECT_EQ(utterance.pairsWith(cp("Как")), 0); // too short to score
    // The full word pairs with nothing: the utterance keeps подруг, as longestWord shows, and
    // pairsWith compares with the kept words as given.
    EXPECT_EQ(utterance.pairsWith(cp("подруга")), 0);
    // Да and ты are too short to score, so the longest scoring word has length zero.
    EXPECT_EQ(zelv::Utterance(cp("Да, ты.")).longestWord(), 0u);
}

// One row for a Candidate: the phrase, the line, the previous reply, whether the line is taken as
// read from the file, and the expected verdicts.
struct CandidateCase {
    const char* name;
    std::string utterance;
    std::string line;
    std::string previousReply;
    bool asRead;
    std::int64_t score;
    std::optional<std::int64_t> letters; // nothing: the phrase has no word that could score
    bool equalsPhrase;
    bool equalsPreviousReply;
};
void PrintTo(const CandidateCase& row, std::ostream* out) {
    *out << row.name;
}

// The verdicts of one fed line, compared in one step through the defaulted equality.
struct CandidateResult {
    std::int64_t length;
    std::int64_t score;
    std::int64_t letters;
    bool equalsPhrase;
    bool equalsPreviousReply;
    bool operator==(const CandidateResult&) const = default;
};

// Lets gtest print both sides of a failed comparison of results.
std::ostream& operator<<(std::ostream& out, const CandidateResult& r) {
    return out << "{length " << r.length << ", score " << r.score << ", letters " << r.letters
               << ", phrase " << r.equalsPhrase << ", previous " << r.equalsPreviousReply << "}";
}

// Starts the candidate, feeds the line in slices of size bytes (the last one possibly shorter),
// and ends it. An empty line gets begin and end and no feed at all.
CandidateResult feedInPieces(zelv::Candidate& candidate, std::string_view line, bool asRead,
                             std::size_t size) {
    candidate.begin(asRead);
    for (std::size_t at = 0; at < line.size(); at += size) {
        candidate.feed(line.substr(at, size));
    }
    candidate.end();
    return {candidate.length(), candidate.lineScore(), candidate.lineLetters(),
            candidate.equalsPhrase(), candidate.equalsPreviousReply()};
}

// The quick path reads past the end of the line; the bytes there are separators, so any of
// them taken for part of the line would change the words, the letters or the last byte.
CandidateResult feedWhole(zelv::Candidate& candidate, std::string_view line, bool asRead) {
    std::string buffer(line);
    for (std::size_t i = 0; i < zelv::Candidate::kWholeLineSlack; ++i) {
        buffer += " .?"[i % 3];
    }
    candidate.whole(std::string_view(buffer).substr(0, line.size()), asRead);
    return {candidate.length(), candidate.lineScore(), candidate.lineLetters(),
            candidate.equalsPhrase(), candidate.equalsPreviousReply()};
}

class CandidateFeeds : public testing::TestWithParam<CandidateCase> {};

// A line arrives in pieces of any size or whole on the quick path, and the verdicts must not
// depend on which; one candidate is reused throughout, so each start must forget the last line.
TEST_P(CandidateFeeds, SameVerdictWholeOrInPieces) {
    const CandidateCase& c = GetParam();
    const zelv::Utterance utterance(c.utterance);
    zelv::Candidate candidate(utterance, c.previousReply);
    // The first feed puts the whole line in one piece; the size is at least one so an empty line
    // still gives a nonzero step.
    const CandidateResult whole =
        feedInPieces(candidate, c.line, c.asRead, std::max<std::size_t>(c.line.size(), 1));
    // Length counts every byte of the line, leading blanks included.
    EXPECT_EQ(whole.length, static_cast<std::int64_t>(c.line.size()));
    EXPECT_EQ(whole.score, c.score);
    if (c.letters) {
        EXPECT_EQ(whole.letters, *c.letters);
    }
    EXPECT_EQ(whole.equalsPhrase, c.equalsPhrase);
    EXPECT_EQ(whole.equalsPreviousReply, c.equalsPreviousReply);
    // Pieces of one to five bytes cut words and separators at every place. The same candidate is
    // reused, so anything kept from the previous feed would show up as a mismatch.
    for (std::size_t size = 1; size <= 5; ++size) {
        EXPECT_EQ(feedInPieces(candidate, c.line, c.asRead, size), whole) << "pieces of " << size;
    }
    EXPECT_EQ(feedWhole(candidate, c.line, c.asRead), whole) << "the whole-line path";
}

// Equality with the phrase ignores case and the phrase's leading blanks, while equality with the
// previous reply takes exact bytes, as the second row shows. The line's own leading blanks are
// dropped for the phrase only when the line is as read, and Ctrl-Z is never a blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, CandidateFeeds,
    testing::Values(
        CandidateCase{"OwnPhrase", cp("Как дела, подруга?"), cp("Как дела, подруга?"), "", false, 0,
                      13, true, false},
        CandidateCase{"OwnPhraseOtherCaseVersusPreviousReplyExactBytes", cp("Как дела, подруга?"),
                      cp("как ДЕЛА, подруга?"), cp("Как дела, подруга?"), false, 0, 13, true,
                      false},
        CandidateCase{"PreviousReply", cp("Привет, подруга."), cp("Подруга, привет!"),
                      cp("Подруга, привет!"), false, 2, 11, false, true},
        CandidateCase{"PreviousReplyPrefixIsNotIt", cp("Привет, подруга."), cp("Подруга, привет!"),
                      cp("Подруга, привет"), false, 2, 11, false, false},
        CandidateCase{"LongWordsAroundAMatch", cp("дела."), cp("делами дела, делать."), "", false,
                      1, 14, false, false},
        CandidateCase{"OpenWordNeitherShortenedNorCounted", cp("подруга."), cp("подруга"), "",
                      false, 0, 0, false, false},
        CandidateCase{"QuestionToQuestion", cp("Как дела, подруга?"), cp("Дела, подруга?"), "",
                      false, 0, 10, false, false},
        CandidateCase{"PhraseWithoutScoringWord", cp("Да."), cp("Да, да."), "", false, 0,
                      std::nullopt, false, false},
        CandidateCase{"PhraseBlanksIgnoredForEquality", cp("  Привет."), cp("привет."), "", false,
                      1, 5, true, false},
        CandidateCase{"LineBlanksCountWhenNotAsRead", cp("Привет."), cp(" \t привет."), "", false,
                      1, 6, false, false},
        CandidateCase{"LineBlanksIgnoredAsReadForPhraseOnly", cp("Привет."), cp(" \t привет."),
                      cp(" \t привет."), true, 1, 6, true, true},
        CandidateCase{"CtrlZIsNotABlank", cp("Привет."), cp("\x1Aпривет."), "", true, 0, 6, false,
                      false},
        CandidateCase{"LongLineAcrossBlocksAndPastSlotThirty", cp("Дела, дела."),
                      separatorsThen(28, "дела ДЕЛА дела делами!"), "", false, 4, 4 + 4 + 4 + 5,
                      false, false},
        CandidateCase{"LongOpenLastWordInSlotThirty", cp("Дела, дела."), separatorsThen(29, "дела"),
                      "", false, 2, 0, false, false},
        CandidateCase{"EmptyLine", cp("Привет."), "", cp("Привет."), false, 0, 0, false, false},
        CandidateCase{"EmptyLineIsTheEmptyPreviousReply", cp("Привет."), "", "", true, 0, 0, false,
                      true}),
    [](const testing::TestParamInfo<CandidateCase>& info) { return std::string(info.param.name); });

// The tie coin: search the clock for a value whose first stepped seed has the wanted top bit,
// using the recurrence written out here rather than the generator under test.
std::uint32_t stepped(std::uint32_t seed) {
    // One step of the recurrence: multiply and add one, wrapping modulo 2^32 as unsigned
    // arithmetic does. The coin's face is the top bit of the result.
    return seed * 134775813u + 1u;
}

// Tries clock values from 1 upward and returns the first whose stepped seed has face as its top
// bit, e.g. the first clock giving heads for face 1.
std::uint32_t clockGiving(std::uint32_t face) {
    for (std::uint32_t ms = 1;; ++ms) {
        if ((stepped(ms) >> 31) == face) {
            return ms;
        }
    }
}

// now is read through the lambda at every call, so a test can move the clock between offers.
// chance is declared before choice, which is built from it.
class ChoiceTest : public testing::Test {
protected:
    std::uint32_t now = 0;
    zelv::ChanceSource chance{[this] { return now; }};
    zelv::Choice choice{chance};
};

// A tie on score is measured against bestLetters, not against the letters of the line that set the
// score.
TEST_F(ChoiceTest, LaterTieNeedsMoreLettersThanTheKeptBest) {
    now = clockGiving(0);
    EXPECT_TRUE(choice.offer(1, 20)); // A
    EXPECT_EQ(choice.bestScore(), 1);
    EXPECT_EQ(choice.bestLetters(), 20);
    EXPECT_TRUE(choice.offer(2, 10)); // B raises the score; 20 letters stay from A
    EXPECT_EQ(choice.bestScore(), 2);
    EXPECT_EQ(choice.bestLetters(), 20);
    const std::uint32_t seedAfterB = chance.seed();
    EXPECT_FALSE(choice.offer(2, 15)); // C: more letters than B, fewer than bestLetters
    EXPECT_EQ(choice.bestLetters(), 20);
    EXPECT_EQ(chance.seed(), seedAfterB) << "no flip below bestLetters";
    EXPECT_TRUE(choice.offer(2, 21)); // more letters: taken outright
    EXPECT_EQ(choice.bestLetters(), 21);
}

// The steps before any coin, for the lines A to D of the rules and two more.
TEST_F(ChoiceTest, ConsiderTellsWhatIsKeptForSureAndWhereACoinIsThrown) {
    struct Row {
        const char* line;
        std::int64_t score;
        std::int64_t letters;
        bool taken;
        bool flips;
    };
    // Taken means kept for sure; flips means a coin is thrown. In these rows a coin comes where
    // the score is at least the best and the letters at least bestLetters, so D is left to the
    // coin while A and E flip though already taken.
    const Row rows[] = {
        {"A raises the score and sets the letters", 1, 20, true, true},
        {"B raises the score; A's letters stay", 2, 10, true, false},
        {"C below bestLetters", 2, 15, false, false},
        {"D ties score and letters", 2, 20, false, true},
        {"E more letters", 2, 21, true, true},
        {"F lower score", 1, 99, false, false},
    };
    for (const Row& row : rows) {
        const zelv::Choice::Step step = choice.consider(row.score, row.letters);
        EXPECT_EQ(step.taken, row.taken) << row.line;
        EXPECT_EQ(step.flips, row.flips) << row.line;
    }
    // consider only reports: the seed stays at the 0 it starts from while bestScore and
    // bestLetters still move.
    EXPECT_EQ(chance.seed(), 0u) << "considering throws no coin";
    EXPECT_EQ(choice.bestScore(), 2);
    EXPECT_EQ(choice.bestLetters(), 21);
}

struct FlipCase {
    const char* name;
    std::uint32_t face;
};
void PrintTo(const FlipCase& row, std::ostream* out) {
    *out << row.name;
}

class TieFlip : public ChoiceTest, public testing::WithParamInterface<FlipCase> {};

// D ties B's score and A's letters, so only the coin decides: offer reseeds from the clock, steps
// once, takes D on heads (top bit 1) and keeps B on tails.
TEST_P(TieFlip, EqualLettersReplaceOnTheCoinReseededFromTheClock) {
    now = clockGiving(1 - GetParam().face); // A and B flip under the other face
    ASSERT_TRUE(choice.offer(1, 20));
    ASSERT_TRUE(choice.offer(2, 10));
    now = clockGiving(GetParam().face);
    chance.draw(4); // moves the seed away from anything the clock gives
    EXPECT_EQ(choice.offer(2, 20), GetParam().face == 1); // D
    EXPECT_EQ(chance.seed(), stepped(now)) << "reseeded, then drawn once";
    EXPECT_EQ(choice.bestScore(), 2);
    EXPECT_EQ(choice.bestLetters(), 20);
}

INSTANTIATE_TEST_SUITE_P(Faces, TieFlip,
                         testing::Values(FlipCase{"HeadsReplaces", 1}, FlipCase{"TailsKeeps", 0}),
                         [](const testing::TestParamInfo<FlipCase>& info) {
                             return std::string(info.param.name);
                         });

// A rising score is taken even when the coin says keep, yet equal letters still throw one. Here
// the first line, whose letters of 0 equal the starting bestLetters, reseeds from the clock.
TEST_F(ChoiceTest, RaisedScoreWithEqualLettersFlipsButIsTakenAnyway) {
    now = clockGiving(0);
    // The first scoring line: its letters equal the starting bestLetters of 0.
    EXPECT_TRUE(choice.offer(1, 0));
    EXPECT_EQ(chance.seed(), stepped(now));
    // The search starts one past the first tails clock, so the second reseed uses a new clock
    // value whose coin again says keep, and score 3 is still taken.
    now = clockGiving(0) + 1;
    while ((stepped(now) >> 31) != 0) {
        ++now;
    }
    EXPECT_TRUE(choice.offer(3, 0));
    EXPECT_EQ(chance.seed(), stepped(now));
    EXPECT_EQ(choice.bestScore(), 3);
}

// Letters above bestLetters take the line for sure, and once they become bestLetters the coin is
// thrown too, reseeding from the clock.
TEST_F(ChoiceTest, MoreLettersAlsoFlipOnceTheyBecomeBestLetters) {
    now = clockGiving(0);
    ASSERT_TRUE(choice.offer(2, 10));
    chance.draw(2);
    const std::uint32_t drifted = chance.seed();
    EXPECT_TRUE(choice.offer(2, 30));
    EXPECT_EQ(choice.bestLetters(), 30);
    // The drift must differ from the clock's seed, or the check below could pass without any
    // reseed.
    EXPECT_NE(drifted, stepped(now));
    EXPECT_EQ(chance.seed(), stepped(now));
}

// A score of zero, or below the best, is refused without a coin even with many letters, so a scan
// with no scoring line leaves the seed at 0.
TEST_F(ChoiceTest, ZeroOrLowerScoresAreNeverTakenAndNeverFlip) {
    now = clockGiving(1);
    EXPECT_FALSE(choice.offer(0, 0));
    EXPECT_FALSE(choice.offer(0, 50));
    EXPECT_EQ(chance.seed(), 0u) << "a scan with no score makes no flip";
    EXPECT_EQ(choice.bestScore(), 0);
    EXPECT_EQ(choice.bestLetters(), 0);

    ASSERT_TRUE(choice.offer(2, 10));
    const std::uint32_t seed = chance.seed();
    EXPECT_FALSE(choice.offer(1, 10));
    EXPECT_FALSE(choice.offer(1, 99));
    EXPECT_FALSE(choice.offer(0, 10));
    EXPECT_EQ(chance.seed(), seed);
    EXPECT_EQ(choice.bestScore(), 2);
    EXPECT_EQ(choice.bestLetters(), 10);
}

} // namespace
