// Checks a phrase file for lines that can never be a reply, repeats and badly formed lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zelv::evaluation {

enum class LintKind {
    Form,         // not a Windows-1251 line ended by CR LF
    LeadingBlank, // blank bytes before the line, which the reader drops
    Repeat,       // equal, ignoring case, to an earlier line
    NeverScores,  // no word of 4 bytes or more as split, so no phrase ever picks it
    Unreachable,  // another line wins every phrase this one could win
    EmptyWords,   // scores only through words with no meaning of their own (advisory)
};
inline constexpr LintKind kLintKinds[] = {LintKind::Form,        LintKind::LeadingBlank,
                                          LintKind::Repeat,      LintKind::NeverScores,
                                          LintKind::Unreachable, LintKind::EmptyWords};

// "form", "leading-blank", "repeat", "never-scores", "unreachable", "empty-words".
std::string_view lintKindName(LintKind kind);
// Every kind but EmptyWords is a fault of the file; a line of only empty words may still fit.
bool isFault(LintKind kind);

struct LintFinding {
    LintKind kind;
    std::size_t line;   // line number in the file
    std::string text;   // the line, UTF-8
    std::string detail; // UTF-8
};

// Findings in file order. Throws FileError when the file cannot be read.
std::vector<LintFinding> lintPhraseFile(const std::string& path);

// Words with no meaning of their own, UTF-8, lower case, written in full.
const std::vector<std::string_view>& emptyWords();

} // namespace zelv::evaluation
