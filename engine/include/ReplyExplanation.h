// Why a phrase gets the reply it gets: the turn's own scan and choice, told line by line.
#pragma once

#include "PhraseFile.h"
#include "TextRules.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zelv {

// A word of a line, as split, that pairs with words of the phrase, and how many pairs it makes.
struct MatchedWord {
    Text word;
    std::int64_t pairs;
};

// A line that scores: where it stands (numbered from 1 in file order), its `lineScore` and
// letter total, and its words that made the score, in the line's order.
struct ExplainedLine {
    std::uint64_t number;
    std::uint64_t offset;
    Text text;
    std::int64_t score;
    std::int64_t letters;
    std::vector<MatchedWord> matchedWords;
};

struct ReplyExplanation {
    Text phrase; // completed, as the turn takes it
    // The phrase's distinct lower-cased words that can score; none when no line can score.
    std::vector<Text> scoringWords;
    // The best `most` of the lines that score, best first: score, then letters, then file
    // order; and how many score in all.
    std::vector<ExplainedLine> competitors;
    std::uint64_t competitorCount = 0;
    // The lines the reply can be: the one the choice keeps for sure, or several between which
    // its coin flips decide; none when no line scores and a fallback reply is drawn.
    std::vector<ExplainedLine> possibleReplies;
    // The choice state the scan ends with, as Conversation::bestScore and bestLetters give it.
    std::int64_t bestScore = 0;
    std::int64_t bestLetters = 0;
    bool stored = false;       // a line equal to the phrase is there: it is not learned again
    bool nameQuestion = false; // answered with her name line whatever the file holds
    // Where the readable data ends: at a Ctrl-Z, or at the end of the file.
    std::uint64_t dataEnd = 0;
};

// Explains the reply a turn gives to `completedPhrase` as the first phrase of a run (no
// previous reply), from one pass over the file with the turn's scoring and choice, throwing no
// coin. most: how many competitors to keep, 0 for all. Throws FileError when the file fails.
ReplyExplanation explainReply(PhraseFileReader& file, std::string_view completedPhrase,
                              std::size_t most);

} // namespace zelv
