// The starter phrase files on the held-out phrases: how many get a fallback, and whether the
// judged replies still stand and fit often enough.
#include "Cp1251.h"
#include "FixedTexts.h"
#include "Judgements.h"
#include "PhraseEvaluation.h"
#include "PhraseFile.h"
#include "TextRules.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace zelv::evaluation;

// The figures of the held-out list reached so far, in percent; each may only get better.
// maxFallbackShare: fallback replies among all held-out phrases, rounded up to 0.1.
// minFitShare: replies judged "fit" among all judged pairs (fallbacks included), rounded down.
struct HeldOutFigures {
    int companion;
    double maxFallbackShare;
    double minFitShare;
};
constexpr HeldOutFigures kHeldOut[] = {
    {1, 10.4, 61.6}, // 70 of 675 fallbacks, 416 of 675 fit
    {2, 9.2, 63.2},  // 62 of 675 fallbacks, 427 of 675 fit
    {3, 9.8, 59.8},  // 66 of 675 fallbacks, 404 of 675 fit
};

std::string testData(const std::string& name) {
    return std::string(ZELV_TEST_DATA_DIR) + "/" + name;
}

std::string starterFile(int companion) {
    return std::string(ZELV_DATA_DIR) + "/" + zelv::phraseFileName(companion);
}

// Each companion's held-out replies, worked out once for all the tests that read them.
const std::vector<PhraseResult>& heldOutReplies(int companion) {
    static std::map<int, std::vector<PhraseResult>> replies;
    auto known = replies.find(companion);
    if (known == replies.end()) {
        known = replies
                    .emplace(companion,
                             PhraseEvaluator(starterFile(companion), companion)
                                 .evaluateAll(readPhraseList(testData("phrases-heldout.txt"))))
                    .first;
    }
    return known->second;
}

// Fails for a phrase already in seen or met twice, case ignored as the engine ignores it;
// returns seen with the phrases added.
std::set<std::string> checkDistinct(const std::vector<std::string>& phrases,
                                    std::set<std::string> seen = {}) {
    for (const std::string& phrase : phrases) {
        EXPECT_TRUE(seen.insert(zelv::lowerCase(zelv::fromUtf8(phrase).value())).second)
            << "twice: " << phrase;
    }
    return seen;
}

// The first list, cut in two: the development half and the former held-out half.
TEST(PhraseLists, FirstListIsTwoHalvesOfAtLeast200DistinctPhrases) {
    const std::vector<std::string> dev = readPhraseList(testData("phrases-dev.txt"));
    const std::vector<std::string> formerHeldOut = readPhraseList(testData("phrases-dev-3.txt"));
    EXPECT_GE(dev.size(), 200u);
    EXPECT_GE(formerHeldOut.size(), 200u);
    checkDistinct(formerHeldOut, checkDistinct(dev));
}

// Each list below was written apart from the others, so it may share everyday phrases with
// them, but none twice within itself.
struct SeparateList {
    const char* name;
    const char* file;
    std::size_t minPhrases;
};
constexpr SeparateList kSeparateLists[] = {
    {"HeldOut", "phrases-heldout.txt", 600},
    {"Dev2", "phrases-dev-2.txt", 300},
    {"Dev4", "phrases-dev-4.txt", 400},
    {"Dev5", "phrases-dev-5.txt", 500},
};

void PrintTo(const SeparateList& list, std::ostream* os) {
    *os << list.file;
}

class SeparateLists : public testing::TestWithParam<SeparateList> {};

TEST_P(SeparateLists, AreDistinctPhrasesOfAtLeastTheirSize) {
    const std::vector<std::string> phrases = readPhraseList(testData(GetParam().file));
    EXPECT_GE(phrases.size(), GetParam().minPhrases);
    checkDistinct(phrases);
}

INSTANTIATE_TEST_SUITE_P(PhraseLists, SeparateLists, testing::ValuesIn(kSeparateLists),
                         [](const testing::TestParamInfo<SeparateList>& info) {
                             return std::string(info.param.name);
                         });

void PrintTo(const HeldOutFigures& figures, std::ostream* os) {
    *os << "companion " << figures.companion << ": fallbacks at most " << figures.maxFallbackShare
        << "%, fit at least " << figures.minFitShare << "%";
}

class HeldOut : public testing::TestWithParam<HeldOutFigures> {};

TEST_P(HeldOut, FallbackShareStaysAtMostTheRecordedFigure) {
    const Summary summary = summarize(heldOutReplies(GetParam().companion));
    EXPECT_LE(summary.fallbackShare(), GetParam().maxFallbackShare)
        << summary.fallbacks << " of " << summary.phrases << " held-out phrases get a fallback";
}

// Written by a reader who is no line writer: tests/data/heldout-judged-N.tsv. Until a
// companion's file exists there is nothing to hold her replies against.
TEST_P(HeldOut, JudgementsMatchTodaysRepliesAndFitAtLeastTheRecordedShare) {
    const std::string path =
        testData("heldout-judged-" + std::to_string(GetParam().companion) + ".tsv");
    if (!std::filesystem::exists(path)) {
        GTEST_SKIP() << "no " << path << " yet: the held-out replies are not judged";
    }
    const JudgementCheck check =
        checkJudgements(readJudgements(path), heldOutReplies(GetParam().companion));
    for (const std::string& problem : check.problems) {
        ADD_FAILURE() << path << ": " << problem;
    }
    EXPECT_GE(check.fitShare(), GetParam().minFitShare)
        << check.fits << " of " << check.judged << " judged replies fit";
}

INSTANTIATE_TEST_SUITE_P(Companions, HeldOut, testing::ValuesIn(kHeldOut),
                         [](const testing::TestParamInfo<HeldOutFigures>& info) {
                             return "Companion" + std::to_string(info.param.companion);
                         });

} // namespace
