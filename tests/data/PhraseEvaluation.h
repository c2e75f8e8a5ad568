// Answers a list of everyday phrases from a companion's phrase file, each as the first phrase of
// a new run, and says which replies were fallbacks and why a line was chosen.
#pragma once

#include "TempFolder.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelv::evaluation {

// The time of day every run is seeded from, so that ties and fallbacks come out alike each time.
inline constexpr std::uint32_t kEvaluationClock = 1234;
// How many lines after the chosen one an explanation lists.
inline constexpr std::size_t kRunnersUp = 3;

// A word shared by the phrase and the reply, lower-cased as split, with the pairs it made.
struct MatchedWord {
    std::string word; // UTF-8
    std::int64_t pairs;
};

struct ScoredLine {
    std::size_t number; // line number in the phrase file
    std::string text;   // UTF-8
    std::int64_t score;
    std::int64_t letters;
};

struct PhraseResult {
    std::string phrase; // UTF-8, as listed
    std::string reply;  // UTF-8, without the reply prefix
    std::int64_t score = 0;
    // No line scored and the phrase is no name question: one of the four fallback replies.
    bool fallback = false;
    bool nameQuestion = false;
    // The phrase has no word of 4 bytes or more, so no line of any file can score.
    bool unanswerable = false;
    // Filled only when an explanation is asked for, and only for a reply from the file.
    std::vector<MatchedWord> matched;
    // The best-scoring other lines, best first; filled only when an explanation is asked for.
    std::vector<ScoredLine> runnersUp;
};

class PhraseEvaluator {
public:
    // companion: 1 to 3; the run uses her file name and name line.
    PhraseEvaluator(std::string phraseFile, int companion);

    // Runs the phrase on a fresh copy of the file. Throws std::runtime_error when the phrase
    // has a character Windows-1251 cannot hold, FileError when the file fails.
    PhraseResult evaluate(std::string_view utf8Phrase, bool explain = false) const;
    std::vector<PhraseResult> evaluateAll(const std::vector<std::string>& utf8Phrases,
                                          bool explain = false) const;

private:
    void explainReply(PhraseResult& result, std::string_view completed) const;

    std::string m_phraseFile;
    int m_companion;
    test::TempFolder m_folder;
};

struct Summary {
    std::size_t phrases = 0;
    std::size_t fallbacks = 0;
    std::size_t unanswerable = 0;
    // In percent; 0 for no phrases.
    double fallbackShare() const;
};
Summary summarize(const std::vector<PhraseResult>& results);

// The lines of a text file, without their LF or CR LF. Throws std::runtime_error when the file
// cannot be read.
std::vector<std::string> readTextLines(const std::string& path);

// A phrase list: UTF-8, one phrase a line. Throws std::runtime_error naming the first line that
// is empty or holds a character Windows-1251 cannot hold, or when the file cannot be read.
std::vector<std::string> readPhraseList(const std::string& path);

// 2 for ".../Zelv2.dat"; nothing for other names.
std::optional<int> companionOfFileName(const std::string& path);

} // namespace zelv::evaluation
