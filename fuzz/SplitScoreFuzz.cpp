// Fuzz target: splits and scores arbitrary texts, whole and in pieces, against plain rewrites of
// the rules.
//
// Input layout (every input is valid; missing bytes read as 0):
//   byte  flags   bits 0-1 how the line is made: 0 the raw bytes; 1 the phrase without its last
//                 byte, then the raw bytes; 2 the phrase lower-cased, then the raw bytes; 3 the
//                 raw bytes, then the phrase. bit 2: the line was read in place of the previous
//                 reply. bits 3-4 the previous reply: empty, the line, the line without its last
//                 byte, the raw bytes. bits 5-7: what fills the bytes after a whole line.
//   byte  keep    how many bytes the word splitter keeps: 0 all, otherwise (keep - 1) % 16
//   byte  n       then n % 16 bytes: the sizes of the pieces a text is fed in, used in turn
//   byte  length  then that many bytes: the phrase
//   rest          the raw bytes of the line
#include "FuzzCheck.h"
#include "Scoring.h"
#include "TextRules.h"
#include "WordSlots.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

using namespace zelv;
using zelv::fuzz::shown;

static_assert(std::tuple_size_v<decltype(WordSlots::slots)> == 30, "a text has exactly 30 slots");

constexpr std::string_view kSeparators = " .,-():;?!";

bool separator(char c) {
    return kSeparators.find(c) != std::string_view::npos;
}

// The words of a text as its separators cut it: always one more than there are separators; the
// last one is the word left open at the end.
std::vector<std::string_view> wordsOf(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || separator(text[i])) {
            words.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return words;
}

struct PlainWord {
    std::string_view text;   // as stored in its slot
    std::string_view source; // as it stands in the text
    std::int64_t slot;
};

struct PlainSplit {
    std::vector<PlainWord> words; // every word, also those past slot 30
    std::int64_t letters = 0;
};

// The splitting rule written from the word list rather than byte by byte: a closed word over
// 4 bytes loses its last byte and counts; the open word stays whole and does not count.
PlainSplit plainSplit(std::string_view text) {
    PlainSplit split;
    const std::vector<std::string_view> words = wordsOf(text);
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string_view word = words[i];
        const bool closed = i + 1 < words.size();
        if (closed) {
            if (word.size() > 4) {
                word.remove_suffix(1);
            }
            split.letters += static_cast<std::int64_t>(word.size());
        }
        split.words.push_back({word, words[i], static_cast<std::int64_t>(i + 1)});
    }
    return split;
}

void checkSplit(std::string_view text, const PlainSplit& plain) {
    const WordSlots slots = splitIntoSlots(text);
    FUZZ_CHECK(slots.letters >= 0 && slots.letters <= static_cast<std::int64_t>(text.size()),
               "letters %lld of %s", static_cast<long long>(slots.letters), shown(text).c_str());
    FUZZ_CHECK(slots.letters == plain.letters, "letters %lld, expected %lld in %s",
               static_cast<long long>(slots.letters), static_cast<long long>(plain.letters),
               shown(text).c_str());
    for (std::size_t k = 0; k < slots.slots.size(); ++k) {
        const Text& slot = slots.slots[k];
        FUZZ_CHECK(std::none_of(slot.begin(), slot.end(), separator),
                   "slot %zu %s holds a separator", k + 1, shown(slot).c_str());
        const std::string_view expected =
            k < plain.words.size() ? plain.words[k].text : std::string_view();
        FUZZ_CHECK(slot == expected, "slot %zu is %s, expected %s in %s", k + 1,
                   shown(slot).c_str(), shown(expected).c_str(), shown(text).c_str());
        if (k + 1 < plain.words.size()) {
            // A closed word keeps all its bytes but at most the last.
            const std::string_view source = plain.words[k].source;
            FUZZ_CHECK(slot.size() <= source.size() && slot.size() + 1 >= source.size() &&
                           source.substr(0, slot.size()) == slot,
                       "slot %zu %s from word %s", k + 1, shown(slot).c_str(),
                       shown(source).c_str());
        }
    }
}

using WordEvent = std::tuple<std::int64_t, std::string, std::int64_t>;

struct SplitterRun {
    std::vector<WordEvent> words;
    std::int64_t letters;
};

// Cuts a text into pieces of the given sizes, used in turn; a zero size makes an empty piece.
template <class OnPiece>
void forEachPiece(std::string_view text, const std::vector<std::size_t>& sizes, OnPiece&& onPiece) {
    const bool anyNonZero =
        std::any_of(sizes.begin(), sizes.end(), [](std::size_t s) { return s > 0; });
    if (sizes.empty() || !anyNonZero) {
        onPiece(text);
        return;
    }
    std::size_t next = 0;
    while (!text.empty()) {
        const std::size_t n = std::min(sizes[next], text.size());
        next = (next + 1) % sizes.size();
        onPiece(text.substr(0, n));
        text.remove_prefix(n);
    }
}

SplitterRun runSplitter(std::string_view text, std::size_t keep,
                        const std::vector<std::size_t>& sizes) {
    WordSplitter splitter(keep);
    SplitterRun run;
    auto onWord = [&run](std::int64_t slot, std::string_view word, std::int64_t length) {
        run.words.emplace_back(slot, std::string(word), length);
    };
    forEachPiece(text, sizes, [&](std::string_view piece) { splitter.feed(piece, onWord); });
    splitter.finish(onWord);
    run.letters = splitter.letters();
    return run;
}

void checkSplitter(std::string_view text, const PlainSplit& plain, std::size_t keep,
                   const std::vector<std::size_t>& sizes) {
    const SplitterRun whole = runSplitter(text, keep, {});
    const SplitterRun pieces = runSplitter(text, keep, sizes);
    FUZZ_CHECK(whole.letters == pieces.letters, "letters whole %lld, in pieces %lld",
               static_cast<long long>(whole.letters), static_cast<long long>(pieces.letters));
    FUZZ_CHECK(whole.words == pieces.words, "words differ whole and in pieces for %s (keep %zu)",
               shown(text).c_str(), keep);
    FUZZ_CHECK(whole.letters == plain.letters, "splitter letters %lld, expected %lld",
               static_cast<long long>(whole.letters), static_cast<long long>(plain.letters));
    // Reported: each non-empty word of slots 1 to 30, in order, cut to `keep`, with its length.
    std::vector<WordEvent> expected;
    for (const PlainWord& w : plain.words) {
        if (w.slot <= kSlotCount && !w.text.empty()) {
            expected.emplace_back(w.slot,
                                  std::string(w.text.substr(0, std::min(keep, w.text.size()))),
                                  static_cast<std::int64_t>(w.text.size()));
        }
    }
    FUZZ_CHECK(whole.words == expected,
               "splitter words differ from the plain split of %s (keep %zu)", shown(text).c_str(),
               keep);
}

// Scoring written straight from the rules: 30 x 30 slot pairs, lower-cased afresh.
std::int64_t plainScore(std::string_view u, std::string_view l) {
    if (equalIgnoringCase(withoutLastByte(u), withoutLastByte(l))) {
        return 0;
    }
    if (lastByte(u) == "?" && lastByte(l) == "?") {
        return 0;
    }
    const WordSlots us = splitIntoSlots(u);
    const WordSlots ls = splitIntoSlots(l);
    std::int64_t pairs = 0;
    for (const Text& a : us.slots) {
        for (const Text& b : ls.slots) {
            if (a.size() >= 4 && b.size() >= 4 && lowerCase(a) == lowerCase(b)) {
                ++pairs;
            }
        }
    }
    return pairs;
}

std::string_view strippedOfBlanks(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= 0x20 && text[i] != 0x1A) {
        ++i;
    }
    return text.substr(i);
}

struct Verdict {
    std::int64_t length, score, letters;
    bool equalsPhrase, equalsPreviousReply;
};

void checkCandidate(std::string_view u, std::string_view line, std::string_view previousReply,
                    bool asRead, const std::vector<std::size_t>& sizes, std::uint8_t fill,
                    const PlainSplit& plainLine) {
    const Utterance utterance(u);
    const std::int64_t expectedScore = plainScore(u, line);
    const bool expectedEqualsPhrase =
        equalIgnoringCase(asRead ? strippedOfBlanks(line) : line, strippedOfBlanks(u));
    const bool expectedEqualsPrevious = line == previousReply;

    Candidate inPieces(utterance, previousReply);
    inPieces.begin(asRead);
    forEachPiece(line, sizes, [&](std::string_view piece) { inPieces.feed(piece); });
    inPieces.end();

    // The whole-line path reads past the line: exactly the allowed slack, so any read beyond
    // it is caught, filled with bytes that must not change the verdict.
    const std::size_t padded = line.size() + Candidate::kWholeLineSlack;
    std::unique_ptr<char[]> buffer(new char[padded]);
    std::copy(line.begin(), line.end(), buffer.get());
    for (std::size_t i = line.size(); i < padded; ++i) {
        const std::size_t j = i - line.size();
        switch (fill % 5) {
        case 0:
            buffer[i] = u.empty() ? 'a' : u[j % u.size()];
            break;
        case 1:
            buffer[i] = '\0';
            break;
        case 2:
            buffer[i] = ' ';
            break;
        case 3:
            buffer[i] = static_cast<char>(0xE0 + j % 32);
            break;
        default:
            buffer[i] = line.empty() ? '?' : line[j % line.size()];
            break;
        }
    }
    Candidate whole(utterance, previousReply);
    whole.whole(std::string_view(buffer.get(), line.size()), asRead);

    const Verdict verdicts[2] = {{inPieces.length(), inPieces.lineScore(), inPieces.lineLetters(),
                                  inPieces.equalsPhrase(), inPieces.equalsPreviousReply()},
                                 {whole.length(), whole.lineScore(), whole.lineLetters(),
                                  whole.equalsPhrase(), whole.equalsPreviousReply()}};
    const char* names[2] = {"in pieces", "whole"};
    for (int i = 0; i < 2; ++i) {
        const Verdict& v = verdicts[i];
        FUZZ_CHECK(v.length == static_cast<std::int64_t>(line.size()), "%s: length %lld", names[i],
                   static_cast<long long>(v.length));
        FUZZ_CHECK(v.score == expectedScore, "%s: lineScore %lld, expected %lld; phrase %s line %s",
                   names[i], static_cast<long long>(v.score), static_cast<long long>(expectedScore),
                   shown(u).c_str(), shown(line).c_str());
        // The letter total matters only for a line that scores.
        FUZZ_CHECK(v.score == 0 || v.letters == plainLine.letters,
                   "%s: lineLetters %lld, expected %lld; line %s", names[i],
                   static_cast<long long>(v.letters), static_cast<long long>(plainLine.letters),
                   shown(line).c_str());
        FUZZ_CHECK(v.equalsPhrase == expectedEqualsPhrase,
                   "%s: equalsPhrase %d (asRead %d); phrase %s line %s", names[i], v.equalsPhrase,
                   asRead, shown(u).c_str(), shown(line).c_str());
        FUZZ_CHECK(v.equalsPreviousReply == expectedEqualsPrevious,
                   "%s: equalsPreviousReply %d; previous %s line %s", names[i],
                   v.equalsPreviousReply, shown(previousReply).c_str(), shown(line).c_str());
    }

    const std::int64_t score = lineScore(utterance, line);
    FUZZ_CHECK(score == expectedScore, "lineScore %lld, expected %lld; phrase %s line %s",
               static_cast<long long>(score), static_cast<long long>(expectedScore),
               shown(u).c_str(), shown(line).c_str());

    // The utterance keeps its own slots and counts each word's pairs like the 30 slots do.
    const WordSlots us = splitIntoSlots(u);
    FUZZ_CHECK(utterance.slots().slots == us.slots, "utterance slots differ from splitIntoSlots");
    for (const PlainWord& w : plainLine.words) {
        std::int64_t expectedPairs = 0;
        for (const Text& a : us.slots) {
            expectedPairs +=
                a.size() >= 4 && w.text.size() >= 4 && lowerCase(a) == lowerCase(w.text);
        }
        const std::int64_t pairs = utterance.pairsWith(w.text);
        FUZZ_CHECK(pairs == expectedPairs, "pairsWith(%s) %lld, expected %lld; phrase %s",
                   shown(w.text).c_str(), static_cast<long long>(pairs),
                   static_cast<long long>(expectedPairs), shown(u).c_str());
    }
}

void checkPair(std::string_view u, std::string_view line, std::string_view previousReply,
               bool asRead, std::size_t keep, const std::vector<std::size_t>& sizes,
               std::uint8_t fill) {
    const PlainSplit plainU = plainSplit(u);
    const PlainSplit plainLine = plainSplit(line);
    checkSplit(u, plainU);
    checkSplit(line, plainLine);
    checkSplitter(line, plainLine, keep, sizes);
    checkCandidate(u, line, previousReply, asRead, sizes, fill, plainLine);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zelv::fuzz::InputReader in(data, size);
    const std::uint8_t flags = in.byte();
    const std::uint8_t keepByte = in.byte();
    const std::size_t keep = keepByte == 0 ? std::numeric_limits<std::size_t>::max()
                                           : static_cast<std::size_t>((keepByte - 1) % 16);
    std::vector<std::size_t> sizes;
    for (int n = in.byte() % 16; n > 0; --n) {
        sizes.push_back(in.byte());
    }
    const std::string u = in.counted();
    const std::string raw = in.rest();

    std::string line;
    switch (flags & 3) {
    case 0:
        line = raw;
        break;
    case 1:
        line = std::string(zelv::withoutLastByte(u)) + raw;
        break;
    case 2:
        line = zelv::lowerCase(u) + raw;
        break;
    default:
        line = raw + u;
        break;
    }
    const bool asRead = (flags & 4) != 0;
    std::string previousReply;
    switch ((flags >> 3) & 3) {
    case 0:
        break;
    case 1:
        previousReply = line;
        break;
    case 2:
        previousReply = std::string(zelv::withoutLastByte(line));
        break;
    default:
        previousReply = raw;
        break;
    }
    const auto fill = static_cast<std::uint8_t>(flags >> 5);

    checkPair(u, line, previousReply, asRead, keep, sizes, fill);
    // The same texts the other way round: a long line makes a long phrase too.
    checkPair(line, u, previousReply, asRead, keep, sizes, fill);
    return 0;
}
