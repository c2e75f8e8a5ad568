// zelv-evaluate: answers a phrase list from a companion's phrase file, or checks a phrase file.
#include "FileError.h"
#include "Judgements.h"
#include "PhraseEvaluation.h"
#include "PhraseLint.h"

#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace zelv::evaluation;

// Returns 2, so a caller can use `return usage()` directly as the exit status.
int usage() {
    std::cerr
        << "usage: zelv-evaluate [--why | --pairs] [--companion N] FILE.dat PHRASES.txt\n"
           "       zelv-evaluate --lint FILE.dat\n"
           "       zelv-evaluate --empty-words\n"
           "  Each phrase of PHRASES.txt (UTF-8, one a line) is the first phrase of a new run\n"
           "  on a fresh copy of FILE.dat; prints the score, the phrase and the reply, then the\n"
           "  fallback count.\n"
           "  --why          also the matched words and the best other lines\n"
           "  --pairs        phrase, reply and verdict as tab-separated rows, for judging\n"
           "  --companion N  whose name line answers the name questions; by default the N of\n"
           "                 a file named ZelvN.dat\n"
           "  --lint         lists lines that can never be a reply, repeats, badly formed lines\n"
           "                 and lines that score only through empty words; exit status 1 when\n"
           "                 any but the last kind is found\n"
           "  --empty-words  the words --lint counts as empty\n";
    return 2;
}

// The score is padded to three columns; a fallback result gets only the [fallback] tag, even when
// it also answers a name question.
void printResult(const PhraseResult& result, bool why) {
    std::printf("%3lld  %s  =>  %s%s\n", static_cast<long long>(result.score),
                result.phrase.c_str(), result.reply.c_str(),
                result.fallback       ? "  [fallback]"
                : result.nameQuestion ? "  [name]"
                                      : "");
    if (!why) {
        return;
    }
    // Words are joined with ", ", each followed by its pair count in brackets, for example "кошк
    // (1), спят (1)".
    if (!result.matched.empty()) {
        std::string list;
        for (const MatchedWord& m : result.matched) {
            list += (list.empty() ? "" : ", ") + m.word + " (" + std::to_string(m.pairs) + ")";
        }
        std::printf("       matched: %s\n", list.c_str());
    }
    // Runner-up lines come from evaluateAll, which is called with the same why flag.
    for (const ScoredLine& line : result.runnersUp) {
        std::printf("       next: line %zu, score %lld, letters %lld: %s\n", line.number,
                    static_cast<long long>(line.score), static_cast<long long>(line.letters),
                    line.text.c_str());
    }
}

// The caller picks the stream: standard error in --pairs mode, so standard output stays a pure
// tab-separated file.
void printSummary(const Summary& summary, std::FILE* to) {
    std::fprintf(to,
                 "phrases: %zu, fallbacks: %zu (%.1f%%), phrases with no word of 4 bytes: %zu\n",
                 summary.phrases, summary.fallbacks, summary.fallbackShare(), summary.unanswerable);
}

// Each phrase of the list is evaluated against the one phrase file; the companion comes from
// --companion, else from a file name of the form ZelvN.dat.
int evaluate(const std::string& file, const std::string& list, std::optional<int> companion,
             bool why, bool pairs) {
    if (!companion) {
        companion = companionOfFileName(file);
        // A name such as draft.dat or list.txt gives no companion, so the run stops with status 2
        // before any file is read.
        if (!companion) {
            std::cerr << "zelv-evaluate: the file is not named ZelvN.dat; give --companion N\n";
            return 2;
        }
    }
    const PhraseEvaluator evaluator(file, *companion);
    const std::vector<PhraseResult> results = evaluator.evaluateAll(readPhraseList(list), why);
    if (pairs) {
        // The judgement header comes first, so the output can be read back as a judgement file
        // once the verdicts are filled in.
        std::printf("%s\n", std::string(kJudgementHeader).c_str());
        for (const PhraseResult& result : results) {
            std::printf("%s\n", pairRow(result).c_str());
        }
        printSummary(summarize(results), stderr);
        return 0;
    }
    for (const PhraseResult& result : results) {
        printResult(result, why);
    }
    printSummary(summarize(results), stdout);
    return 0;
}

// Each finding is printed as file:line: kind: text, with its detail on the next indented line,
// while a per-kind tally is kept.
int lint(const std::string& file) {
    const std::vector<LintFinding> findings = lintPhraseFile(file);
    std::map<LintKind, std::size_t> counts;
    for (const LintFinding& finding : findings) {
        ++counts[finding.kind];
        std::printf("%s:%zu: %s: %s\n    %s\n", file.c_str(), finding.line,
                    std::string(lintKindName(finding.kind)).c_str(), finding.text.c_str(),
                    finding.detail.c_str());
    }
    bool faults = false;
    std::string line;
    // Every kind is walked in the order of kLintKinds, so kinds with no findings still appear with
    // 0. Only fault kinds set the status: one unreachable line gives 1, while empty-words alone
    // stays 0.
    for (LintKind kind : kLintKinds) {
        line += (line.empty() ? "" : ", ") + std::string(lintKindName(kind)) + " " +
                std::to_string(counts[kind]) + (isFault(kind) ? "" : " (advisory)");
        faults = faults || (isFault(kind) && counts[kind] > 0);
    }
    std::printf("%s\n", line.c_str());
    return faults ? 1 : 0;
}

} // namespace

// Options and files can come in any order; every argument not starting with "--" is a file, and
// the mode is checked only after all arguments are read.
int main(int argc, char** argv) {
    bool why = false;
    bool pairs = false;
    bool lintAsked = false;
    std::optional<int> companion;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--why") {
            why = true;
        } else if (arg == "--pairs") {
            pairs = true;
        } else if (arg == "--lint") {
            lintAsked = true;
        } else if (arg == "--empty-words") {
            // --empty-words must be the only argument; any other argument alongside it gives a
            // usage error.
            if (argc != 2) {
                return usage();
            }
            for (std::string_view word : emptyWords()) {
                std::printf("%s\n", std::string(word).c_str());
            }
            return 0;
        } else if (arg == "--companion" && i + 1 < argc) {
            const std::string_view n = argv[++i];
            // Only companions 1 to 3 exist, so "4" or "01" is rejected.
            if (n != "1" && n != "2" && n != "3") {
                return usage();
            }
            // The value is a single checked digit, so subtracting '0' gives the number.
            companion = n[0] - '0';
        } else if (!arg.starts_with("--")) {
            files.emplace_back(arg);
        } else {
            return usage();
        }
    }
    try {
        if (lintAsked) {
            // Lint takes exactly one file and refuses the evaluation options.
            if (why || pairs || companion || files.size() != 1) {
                return usage();
            }
            return lint(files[0]);
        }
        // --why and --pairs each change the output format, so they cannot be combined, and
        // evaluation needs exactly a phrase file and a list.
        if ((why && pairs) || files.size() != 2) {
            return usage();
        }
        return evaluate(files[0], files[1], companion, why, pairs);
    } catch (const zelv::FileError& error) {
        std::cerr << "zelv-evaluate: " << error.text() << "\n";
    } catch (const std::exception& error) {
        std::cerr << "zelv-evaluate: " << error.what() << "\n";
    }
    return 2;
}
