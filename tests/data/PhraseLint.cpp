// The checks of a phrase file, all on the engine's own splitting of its lines.
#include "PhraseLint.h"

#include "Cp1251.h"
#include "PhraseLines.h"
#include "TextRules.h"
#include "WordSlots.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

namespace zelv::evaluation {
namespace {

constexpr std::size_t kShortestScoringWord = 4;

// What a line can score with: its words of 4 bytes or more as split (closed words without
// their last byte when longer than 4), lower-cased and sorted, so equal words stand together.
struct LineWords {
    std::vector<Text> words;
    std::int64_t letters = 0;
    bool question = false;
};

LineWords wordsOf(const Text& text) {
    const WordSlots slots = splitIntoSlots(text);
    LineWords result;
    result.letters = slots.letters;
    result.question = lastByte(text) == "?";
    for (const Text& slot : slots.slots) {
        if (slot.size() >= kShortestScoringWord) {
            result.words.push_back(lowerCase(slot));
        }
    }
    std::sort(result.words.begin(), result.words.end());
    return result;
}

std::string hexByte(unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

class Linter {
public:
    explicit Linter(const PhraseFileContent& file) : m_file(file) {
        for (const PhraseLine& line : file.lines) {
            m_words.push_back(wordsOf(line.text));
        }
    }

    std::vector<LintFinding> run() {
        checkLineEnds();
        for (std::size_t i = 0; i < m_file.lines.size(); ++i) {
            checkBytes(i);
        }
        checkRepeats();
        checkWords();
        std::stable_sort(
            m_findings.begin(), m_findings.end(),
            [](const LintFinding& a, const LintFinding& b) { return a.line < b.line; });
        return std::move(m_findings);
    }

private:
    void add(LintKind kind, std::size_t index, std::string detail) {
        const PhraseLine& line = m_file.lines[index];
        m_findings.push_back({kind, line.number, toUtf8(line.text), std::move(detail)});
    }

    // Each line must be followed by exactly CR LF and the next line, or the end of the file.
    void checkLineEnds() {
        const std::string_view bytes = m_file.bytes;
        const auto& lines = m_file.lines;
        if (lines.empty()) {
            if (!bytes.empty()) {
                m_findings.push_back({LintKind::Form, 1, {}, "blank bytes and no line"});
            }
            return;
        }
        if (lines.front().offset > 0) {
            add(LintKind::LeadingBlank, 0, blankDetail(bytes.substr(0, lines.front().offset)));
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::size_t end = lines[i].offset + lines[i].text.size();
            const std::size_t next = i + 1 < lines.size() ? lines[i + 1].offset : bytes.size();
            std::string_view gap = bytes.substr(end, next - end);
            if (gap.starts_with("\r\n")) {
                gap.remove_prefix(2);
            } else if (gap.empty()) {
                add(LintKind::Form, i, "no CR LF after the last line");
            } else if (gap[0] == '\n' || gap[0] == '\r') {
                add(LintKind::Form, i,
                    gap[0] == '\n' ? "line end LF, not CR LF" : "line end CR without LF");
                gap.remove_prefix(1);
            }
            if (gap.find('\x1A') != std::string_view::npos) {
                add(LintKind::Form, i, "a Ctrl-Z after it: the rest of the file is never read");
                return;
            }
            if (!gap.empty()) {
                if (i + 1 < lines.size()) {
                    add(LintKind::LeadingBlank, i + 1, blankDetail(gap));
                } else {
                    add(LintKind::Form, i, "blank bytes after the last line");
                }
            }
        }
    }

    static std::string blankDetail(std::string_view blanks) {
        if (blanks.find_first_of("\r\n") != std::string_view::npos) {
            return "an empty line before it";
        }
        return std::to_string(blanks.size()) + " blank byte(s) before it, which the reader drops";
    }

    // Control bytes, the one byte with no character, and text that was saved as UTF-8.
    void checkBytes(std::size_t index) {
        const Text& text = m_file.lines[index].text;
        std::string details;
        auto note = [&details](const std::string& detail) {
            details += (details.empty() ? "" : "; ") + detail;
        };
        bool high = false;
        for (char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7F) {
                note("control byte " + hexByte(byte));
            } else if (decodeByte(byte) == kNoCharacter) {
                note("byte " + hexByte(byte) + " has no character in Windows-1251");
            }
            high = high || byte >= 0x80;
        }
        // Russian in Windows-1251 is almost never valid UTF-8, while UTF-8 Russian always is.
        if (high && fromUtf8(text)) {
            note("reads as UTF-8, not Windows-1251");
        }
        if (!details.empty()) {
            add(LintKind::Form, index, details);
        }
    }

    void checkRepeats() {
        std::map<Text, std::size_t> first;
        for (std::size_t i = 0; i < m_file.lines.size(); ++i) {
            const auto [at, isNew] = first.emplace(lowerCase(m_file.lines[i].text), i);
            if (!isNew) {
                add(LintKind::Repeat, i,
                    "same as line " + std::to_string(m_file.lines[at->second].number));
            }
        }
    }

    void checkWords() {
        std::map<Text, std::vector<std::size_t>> linesWith;
        for (std::size_t i = 0; i < m_words.size(); ++i) {
            const auto& words = m_words[i].words;
            for (std::size_t w = 0; w < words.size(); ++w) {
                if (w == 0 || words[w] != words[w - 1]) {
                    linesWith[words[w]].push_back(i);
                }
            }
        }
        const std::set<Text> empty = emptyForms();
        for (std::size_t i = 0; i < m_words.size(); ++i) {
            const LineWords& line = m_words[i];
            if (line.words.empty()) {
                add(LintKind::NeverScores, i, "no word of 4 bytes or more as split");
                continue;
            }
            if (const auto winner = outscoredBy(i, linesWith)) {
                add(LintKind::Unreachable, i,
                    "line " + std::to_string(m_file.lines[*winner].number) +
                        " has all its words and more letters: " +
                        toUtf8(m_file.lines[*winner].text));
            }
            if (std::all_of(line.words.begin(), line.words.end(),
                            [&empty](const Text& w) { return empty.contains(w); })) {
                std::vector<Text> distinct = line.words;
                distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
                std::string list;
                for (const Text& w : distinct) {
                    list += (list.empty() ? "" : ", ") + toUtf8(w);
                }
                add(LintKind::EmptyWords, i, "scores only through " + list);
            }
        }
    }

    // A line B that holds every word of line A, as often, scores at least as much as A against
    // any phrase; with more letters it also wins every tie, so A is never the reply. The one
    // exception kept here: a B ending in "?" scores 0 against questions, which A may answer.
    // (Exotic turns are left aside: the user typing B itself, or B being the previous reply.)
    std::optional<std::size_t>
    outscoredBy(std::size_t a, const std::map<Text, std::vector<std::size_t>>& linesWith) const {
        const LineWords& lineA = m_words[a];
        const std::vector<std::size_t>* fewest = nullptr;
        for (const Text& word : lineA.words) {
            const auto& holders = linesWith.at(word);
            if (fewest == nullptr || holders.size() < fewest->size()) {
                fewest = &holders;
            }
        }
        for (std::size_t b : *fewest) {
            const LineWords& lineB = m_words[b];
            if (b != a && lineB.letters > lineA.letters && (!lineB.question || lineA.question) &&
                std::includes(lineB.words.begin(), lineB.words.end(), lineA.words.begin(),
                              lineA.words.end())) {
                return b;
            }
        }
        return std::nullopt;
    }

    // Each empty word as a line may hold it: closed by a separator, and as the last word.
    static std::set<Text> emptyForms() {
        std::set<Text> forms;
        for (std::string_view word : emptyWords()) {
            const Text text = lowerCase(fromUtf8(word).value());
            forms.insert(text);
            if (text.size() > kShortestScoringWord) {
                forms.insert(Text(withoutLastByte(text)));
            }
        }
        return forms;
    }

    const PhraseFileContent& m_file;
    std::vector<LineWords> m_words;
    std::vector<LintFinding> m_findings;
};

} // namespace

std::string_view lintKindName(LintKind kind) {
    switch (kind) {
    case LintKind::Form:
        return "form";
    case LintKind::LeadingBlank:
        return "leading-blank";
    case LintKind::Repeat:
        return "repeat";
    case LintKind::NeverScores:
        return "never-scores";
    case LintKind::Unreachable:
        return "unreachable";
    case LintKind::EmptyWords:
        return "empty-words";
    }
    return "unknown";
}

bool isFault(LintKind kind) {
    return kind != LintKind::EmptyWords;
}

std::vector<LintFinding> lintPhraseFile(const std::string& path) {
    const PhraseFileContent file = readPhraseFile(path);
    return Linter(file).run();
}

// Words that carry no meaning of their own: a line that shares only these with a phrase answers
// grammar, not what was said («я устал после работы» reaching a line about sweets through
// «после»). Words under 4 bytes (мне, это, как, что, все) never score and need no place here.
const std::vector<std::string_view>& emptyWords() {
    static const std::vector<std::string_view> words = {
        // pronouns
        "меня",
        "тебя",
        "тебе",
        "себя",
        "себе",
        "мной",
        "мною",
        "тобой",
        "собой",
        "него",
        "нему",
        "ними",
        "нами",
        "вами",
        "свой",
        "своя",
        "свою",
        "свои",
        "своё",
        "свое",
        "твой",
        "твоя",
        "твою",
        "твои",
        "твоё",
        "твое",
        "этот",
        "этого",
        "этому",
        "этом",
        "этой",
        "этим",
        "этих",
        "того",
        "тому",
        "чего",
        "сама",
        // question and relative words that ask nothing by themselves
        "какой",
        "какая",
        "какое",
        "какие",
        "каким",
        "какую",
        "который",
        "которая",
        "которое",
        "которые",
        "такой",
        "такая",
        "такое",
        "такие",
        // forms of "to be" and modal fillers
        "есть",
        "было",
        "была",
        "были",
        "быть",
        "будет",
        "может",
        "можно",
        // adverbs, particles and conjunctions
        "очень",
        "после",
        "когда",
        "тогда",
        "потом",
        "только",
        "сейчас",
        "тоже",
        "также",
        "просто",
        "если",
        "чтобы",
        "потому",
        "много",
        "вообще",
        "ваще",
        "даже",
        "ведь",
        "лишь",
        "всегда",
        "никогда",
        "всего",
        "всех",
        "всем",
        "здесь",
        "туда",
        "сюда",
        "вроде",
        "наверное",
        "нибудь",
        "чтото",
        "типа",
        "короче",
        "кстати",
        "блин",
    };
    return words;
}

} // namespace zelv::evaluation
