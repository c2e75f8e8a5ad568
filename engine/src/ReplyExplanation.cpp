// The explanation of a reply, from the turn's own scan with the choice's steps watched.
#include "ReplyExplanation.h"

#include "FixedTexts.h"
#include "Scoring.h"
#include "TurnScan.h"
#include "WordSlots.h"

#include <algorithm>

namespace zelv {
namespace {

// Splits the line into slots as the phrase is split and keeps each slot that pairs with the
// phrase, with its pair count; slots under 4 bytes never pair, and a repeated slot is listed once
// per place.
std::vector<MatchedWord> matchedWords(const Utterance& utterance, std::string_view line) {
    std::vector<MatchedWord> words;
    for (const Text& slot : splitIntoSlots(line).slots) {
        if (const std::int64_t pairs = utterance.pairsWith(slot); pairs > 0) {
            words.push_back({slot, pairs});
        }
    }
    return words;
}

} // namespace

// The Choice here has no coin, so only consider() may be used on it, since offer() throws without
// one. A most of 0 keeps every competitor.
ReplyExplanation explainReply(PhraseFileReader& file, std::string_view completedPhrase,
                              std::size_t most) {
    ReplyExplanation explanation;
    explanation.phrase = Text(completedPhrase);
    const Utterance utterance(completedPhrase);
    for (const std::string_view word : utterance.scoringWords()) {
        explanation.scoringWords.emplace_back(word);
    }
    explanation.nameQuestion = isNameQuestion(completedPhrase);

    // Where each scoring line stands, not its text, so that a large file costs little memory.
    struct Scored {
        std::uint64_t number;
        Offer offer;
    };
    std::vector<Scored> scored;
    std::vector<Scored> possible;
    // A line kept for sure starts the list of possible replies afresh; a line a coin would be
    // thrown for joins it.
    Choice choice;
    TurnScan scan(utterance, {}, choice,
                  [&](const Offer& offer, std::uint64_t number, const Choice::Step& step) {
                      const Scored entry{number, offer};
                      // Example: lines scoring 3 with 10 letters, 3 with 10, then 5 with 8 give
                      // [first], then [first, second] by a flip, then [third] alone, since the
                      // rising score takes it while bestLetters stays 10 and no coin is thrown.
                      if (step.taken) {
                          possible.clear();
                      }
                      if (step.taken || step.flips) {
                          possible.push_back(entry);
                      }
                      scored.push_back(entry);
                  });
    explanation.dataEnd = file.scan(scan).at;
    explanation.stored = scan.exactSeen();
    explanation.bestScore = choice.bestScore();
    explanation.bestLetters = choice.bestLetters();
    // Counted before the trim below, so it covers every line the scan reported even when
    // competitors is cut to most.
    explanation.competitorCount = scored.size();

    // Highest score first, then most letters; the sort is stable, so full ties keep scan order.
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
        return a.offer.score != b.offer.score ? a.offer.score > b.offer.score
                                              : a.offer.letters > b.offer.letters;
    });
    if (most > 0 && scored.size() > most) {
        scored.resize(most);
    }
    const auto explained = [&](const Scored& entry) {
        // Only kept lines are read back from the file, by offset and length, after the trim.
        Text text = file.readAt(entry.offer.line.offset, entry.offer.line.length);
        std::vector<MatchedWord> words = matchedWords(utterance, text);
        return ExplainedLine{entry.number,      entry.offer.line.offset, std::move(text),
                             entry.offer.score, entry.offer.letters,     std::move(words)};
    };
    for (const Scored& entry : scored) {
        explanation.competitors.push_back(explained(entry));
    }
    // possibleReplies is not cut by most.
    for (const Scored& entry : possible) {
        explanation.possibleReplies.push_back(explained(entry));
    }
    return explanation;
}

} // namespace zelv
