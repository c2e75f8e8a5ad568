// Running phrases through fresh copies of a phrase file and explaining the replies.
#include "PhraseEvaluation.h"

#include "ChanceSource.h"
#include "Cp1251.h"
#include "FixedTexts.h"
#include "PhraseFile.h"
#include "ReplyExplanation.h"
#include "Scoring.h"
#include "Turn.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace zelv::evaluation {
namespace {

namespace fs = std::filesystem;

// Turns a failed conversion into std::runtime_error naming the phrase, so evaluate refuses a
// phrase before any file is copied or any conversation is built.
Text toCp1251(std::string_view utf8) {
    std::optional<Text> text = fromUtf8(utf8);
    if (!text) {
        throw std::runtime_error("not Windows-1251 text: " + std::string(utf8));
    }
    return *text;
}

} // namespace

// The companion is checked before the file, so companion 4 with a missing file throws
// std::out_of_range. The file is only checked for existence here, and evaluate copies it afresh
// for each phrase.
PhraseEvaluator::PhraseEvaluator(std::string phraseFile, int companion)
    : m_phraseFile(std::move(phraseFile)), m_companion(companion) {
    if (companion < 1 || companion > kCompanionCount) {
        throw std::out_of_range("companion must be 1, 2 or 3");
    }
    if (!fs::is_regular_file(m_phraseFile)) {
        throw std::runtime_error("no phrase file " + m_phraseFile);
    }
}

PhraseResult PhraseEvaluator::evaluate(std::string_view utf8Phrase, bool explain) const {
    const Text completed = completePhrase(toCp1251(utf8Phrase));

    // Learning writes into the copy, so every phrase gets a file no earlier phrase has touched.
    const fs::path copy = m_folder.path() / phraseFileName(m_companion);
    // m_folder is shared by all phrases of this evaluator, so overwriting replaces the copy an
    // earlier phrase learned into with the untouched original.
    fs::copy_file(m_phraseFile, copy, fs::copy_options::overwrite_existing);
    // Adds owner read and write to the copy, so the turn can learn into it whatever permissions
    // the source file carries.
    fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    // The clock always returns kEvaluationClock, so the same phrase draws the same fallback and
    // tie-break on every run.
    ChanceSource chance([] { return kEvaluationClock; });
    // The copy was given the companion's file name inside m_folder, and that folder is what the
    // conversation receives.
    Conversation conversation(m_companion, chance, m_folder.path().string());
    conversation.Answer(completed);

    PhraseResult result;
    result.phrase = std::string(utf8Phrase);
    result.reply = toUtf8(conversation.lastReply());
    result.score = conversation.bestScore();
    result.nameQuestion = isNameQuestion(completed);
    // A score of 0 with no name question means a fallback: "сегодня пятница" scores 0 and is one.
    // "как тебя зовут?" also scores 0 but gets her name line, so it is not.
    result.fallback = result.score == 0 && !result.nameQuestion;
    // Computed from the completed phrase alone and independent of score. For example, "да" is both
    // unanswerable and a fallback.
    result.unanswerable = Utterance(completed).longestWord() == 0;
    // Explaining is left until the reply and flags are set, because explainReply reads
    // result.fallback, result.nameQuestion and result.reply.
    if (explain) {
        explainReply(result, completed);
    }
    return result;
}

// Phrases run one after another, each on its own fresh copy, so results follow the list order and
// none depends on an earlier phrase.
std::vector<PhraseResult> PhraseEvaluator::evaluateAll(const std::vector<std::string>& utf8Phrases,
                                                       bool explain) const {
    std::vector<PhraseResult> results;
    results.reserve(utf8Phrases.size());
    for (const std::string& phrase : utf8Phrases) {
        results.push_back(evaluate(phrase, explain));
    }
    return results;
}

void PhraseEvaluator::explainReply(PhraseResult& result, std::string_view completed) const {
    // The file as it was before the turn learned the phrase into the copy.
    PhraseFileReader file(m_phraseFile);
    // The reply itself is no runner-up, so one line more than the runners-up is asked for.
    const ReplyExplanation explanation = zelv::explainReply(file, completed, kRunnersUp + 1);
    file.close();

    // The line the turn answered with, among those its choice could keep; none for a fallback
    // or her name line.
    const ExplainedLine* chosen = nullptr;
    // Only a reply taken from the file can be found among the possible replies. Fallbacks and her
    // name line leave chosen null.
    if (!result.fallback && !result.nameQuestion) {
        const Text reply = toCp1251(result.reply);
        for (const ExplainedLine& line : explanation.possibleReplies) {
            if (line.text == reply) {
                chosen = &line;
                break;
            }
        }
        // A reply that matches no possible line means the explanation and the turn disagree, which
        // is reported instead of explaining the wrong line.
        if (chosen == nullptr) {
            throw std::logic_error("the reply is none of the lines the choice could keep: " +
                                   result.reply);
        }
        // Words are merged by their lower-cased UTF-8 form, so a word listed more than once
        // becomes one entry with its pairs summed.
        for (const zelv::MatchedWord& matched : chosen->matchedWords) {
            const std::string word = toUtf8(lowerCase(matched.word));
            auto same =
                std::find_if(result.matched.begin(), result.matched.end(),
                             [&word](const evaluation::MatchedWord& m) { return m.word == word; });
            if (same != result.matched.end()) {
                same->pairs += matched.pairs;
            } else {
                result.matched.push_back({word, matched.pairs});
            }
        }
    }
    // Lines are compared by offset rather than text, so only the chosen line is skipped. The list
    // stops at kRunnersUp, which the extra line asked for still lets it reach after that skip.
    for (const ExplainedLine& line : explanation.competitors) {
        if (result.runnersUp.size() == kRunnersUp) {
            break;
        }
        if (chosen == nullptr || line.offset != chosen->offset) {
            result.runnersUp.push_back({line.number, toUtf8(line.text), line.score, line.letters});
        }
    }
}

// Example: 3 fallbacks among 8 phrases give 100 * 3 / 8 = 37.5.
double Summary::fallbackShare() const {
    return phrases == 0 ? 0.0
                        : 100.0 * static_cast<double>(fallbacks) / static_cast<double>(phrases);
}

// Each bool adds 0 or 1 to its count.
Summary summarize(const std::vector<PhraseResult>& results) {
    Summary summary;
    summary.phrases = results.size();
    for (const PhraseResult& result : results) {
        summary.fallbacks += result.fallback;
        summary.unanswerable += result.unanswerable;
    }
    return summary;
}

// Binary mode keeps a CR before each LF, which is stripped by hand so LF and CR LF files read
// alike. A last line without a line end is still returned, and a final line end adds no empty
// line.
std::vector<std::string> readTextLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// Lines are numbered from 1, and the first empty or unconvertible line throws with "path:N: " in
// front of the reason.
std::vector<std::string> readPhraseList(const std::string& path) {
    std::vector<std::string> phrases = readTextLines(path);
    for (std::size_t i = 0; i < phrases.size(); ++i) {
        const std::string where = path + ":" + std::to_string(i + 1) + ": ";
        if (phrases[i].empty()) {
            throw std::runtime_error(where + "an empty line");
        }
        if (!fromUtf8(phrases[i])) {
            throw std::runtime_error(where + "not UTF-8 text that Windows-1251 can hold");
        }
    }
    return phrases;
}

// Only the last path component is compared, and exactly, so "zelv1.dat" and "Zelv1.dat.bak" give
// nothing.
std::optional<int> companionOfFileName(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    for (int companion = 1; companion <= kCompanionCount; ++companion) {
        if (name == phraseFileName(companion)) {
            return companion;
        }
    }
    return std::nullopt;
}

} // namespace zelv::evaluation
