// The judgement files of the held-out phrases: a reader's verdict on each phrase and reply.
#pragma once

#include "PhraseEvaluation.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zelv::evaluation {

// fit: the reply answers what was said; no: it does not (merely shares a word, or worse);
// fallback: one of the four fallback replies.
enum class Verdict { Fit, No, Fallback };

struct Judgement {
    std::size_t line; // in the judgement file
    std::string phrase;
    std::string reply;
    Verdict verdict;
};

// The file is UTF-8 with tab-separated columns and this header as its first line.
inline constexpr std::string_view kJudgementHeader = "phrase\treply\tverdict";

// A row for the reader to complete: the verdict is "fallback" for a fallback, else left empty.
std::string pairRow(const PhraseResult& result);

// Throws std::runtime_error naming the file and line of the first malformed row, a row with
// no verdict among them.
std::vector<Judgement> readJudgements(const std::string& path);

struct JudgementCheck {
    std::vector<std::string> problems; // empty when the judgements match the replies of today
    std::size_t judged = 0;
    std::size_t fits = 0;
    // In percent; 0 for none judged.
    double fitShare() const;
};

// Every phrase must be judged once, with the reply the engine gives now and "fallback" exactly
// for the fallbacks; a judgement of a phrase that is not in the results is a problem too.
JudgementCheck checkJudgements(const std::vector<Judgement>& judgements,
                               const std::vector<PhraseResult>& results);

} // namespace zelv::evaluation
