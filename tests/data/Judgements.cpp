// Writing, reading and checking the judgement files.
#include "Judgements.h"

#include <map>
#include <optional>
#include <stdexcept>

namespace zelv::evaluation {
namespace {

// Names must match exactly and case matters. An empty name gives nothing, so a row left unfinished
// from pairRow is rejected when read.
std::optional<Verdict> verdictNamed(std::string_view name) {
    if (name == "fit") {
        return Verdict::Fit;
    }
    if (name == "no") {
        return Verdict::No;
    }
    if (name == "fallback") {
        return Verdict::Fallback;
    }
    return std::nullopt;
}

std::vector<std::string> columnsOf(const std::string& row) {
    std::vector<std::string> columns;
    std::size_t start = 0;
    // The row is split at every tab, and empty columns are kept: n tabs give n + 1 columns.
    // Example: "a\t\tb" gives {"a", "", "b"}, and a row without tabs gives a single column.
    for (std::size_t tab; (tab = row.find('\t', start)) != std::string::npos; start = tab + 1) {
        columns.push_back(row.substr(start, tab - start));
    }
    columns.push_back(row.substr(start));
    return columns;
}

} // namespace

std::string pairRow(const PhraseResult& result) {
    // A tab or line end would shift the columns or split the row, so such a pair is refused rather
    // than written.
    if (result.phrase.find_first_of("\t\r\n") != std::string::npos ||
        result.reply.find_first_of("\t\r\n") != std::string::npos) {
        throw std::runtime_error("a tab or line end in a pair: " + result.phrase);
    }
    // Example: "да", "Что-что?" with fallback set gives "да\tЧто-что?\tfallback". Without fallback
    // the row ends in a tab, leaving an empty verdict column.
    return result.phrase + "\t" + result.reply + "\t" + (result.fallback ? "fallback" : "");
}

std::vector<Judgement> readJudgements(const std::string& path) {
    const std::vector<std::string> rows = readTextLines(path);
    if (rows.empty()) {
        throw std::runtime_error(path + ": empty, not even the header");
    }
    // The header must match exactly, with no extra column or trailing tab.
    if (rows[0] != kJudgementHeader) {
        throw std::runtime_error(path + ":1: the first line must be the header "
                                        "\"phrase<TAB>reply<TAB>verdict\"");
    }
    std::vector<Judgement> judgements;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::size_t number = i + 1;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        const std::vector<std::string> columns = columnsOf(rows[i]);
        if (columns.size() != 3) {
            throw std::runtime_error(where + "three tab-separated columns expected, found " +
                                     std::to_string(columns.size()));
        }
        const std::optional<Verdict> verdict = verdictNamed(columns[2]);
        if (!verdict) {
            throw std::runtime_error(where + "the verdict must be fit, no or fallback, not \"" +
                                     columns[2] + "\"");
        }
        judgements.push_back({number, columns[0], columns[1], *verdict});
    }
    return judgements;
}

double JudgementCheck::fitShare() const {
    // Example: one fit out of three judged gives about 33.33.
    return judged == 0 ? 0.0 : 100.0 * static_cast<double>(fits) / static_cast<double>(judged);
}

JudgementCheck checkJudgements(const std::vector<Judgement>& judgements,
                               const std::vector<PhraseResult>& results) {
    JudgementCheck check;
    std::map<std::string, const PhraseResult*> byPhrase;
    for (const PhraseResult& result : results) {
        // emplace keeps the first result when a phrase appears twice.
        byPhrase.emplace(result.phrase, &result);
    }
    std::map<std::string, std::size_t> judgedAt;
    for (const Judgement& judgement : judgements) {
        const std::string where = "line " + std::to_string(judgement.line) + ": ";
        const auto result = byPhrase.find(judgement.phrase);
        if (result == byPhrase.end()) {
            check.problems.push_back(where + "not a phrase of the list: " + judgement.phrase);
            continue;
        }
        // The line of each phrase's first judgement is recorded. A judgement that fails a later
        // check below still marks its phrase as judged, so it is not reported again as not judged.
        const auto [first, isNew] = judgedAt.emplace(judgement.phrase, judgement.line);
        if (!isNew) {
            check.problems.push_back(where + "judged before on line " +
                                     std::to_string(first->second) + ": " + judgement.phrase);
            continue;
        }
        const PhraseResult& now = *result->second;
        if (judgement.reply != now.reply) {
            check.problems.push_back(where + judgement.phrase + ": the reply is now \"" +
                                     now.reply + "\", judged \"" + judgement.reply + "\"");
            continue;
        }
        // The Fallback verdict must agree with the engine in both directions: a fallback must be
        // judged Fallback, and a stored line must not be.
        if ((judgement.verdict == Verdict::Fallback) != now.fallback) {
            check.problems.push_back(where + judgement.phrase +
                                     (now.fallback ? ": a fallback reply judged as a stored line"
                                                   : ": a stored line judged as a fallback"));
            continue;
        }
        ++check.judged;
        // A bool adds 1 only for Fit. No and Fallback count as judged but not as fits.
        check.fits += judgement.verdict == Verdict::Fit;
    }
    // Phrases with no judgement are reported after every judgement problem, in the order of the
    // results.
    for (const PhraseResult& result : results) {
        if (!judgedAt.contains(result.phrase)) {
            check.problems.push_back("not judged: " + result.phrase);
        }
    }
    return check;
}

} // namespace zelv::evaluation
