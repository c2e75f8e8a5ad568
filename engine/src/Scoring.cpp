// Scoring candidates and choosing among them.
#include "Scoring.h"

#include "ByteBlocks.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace zelv {
namespace {

constexpr std::size_t kShortestScoringWord = 4;

struct OpenWord {
    std::int64_t slot;
    std::size_t start;
};

// Calls onWord(slot, start, length) for every word a separator closes, in order; returns the
// word left open at the end. Separators are found sixteen bytes at a time, so the
// cost goes with the number of words rather than with every byte's branch.
template <class OnWord> OpenWord forEachClosedWordIn(std::string_view line, OnWord&& onWord) {
    const char* const data = line.data();
    const std::size_t size = line.size();
    std::int64_t slot = 1;
    std::size_t wordStart = 0;
    for (std::size_t block = 0; block < size; block += 16) {
        const unsigned valid = size - block < 16 ? (1u << (size - block)) - 1 : 0xFFFF;
        unsigned mask = blocks::separatorMask(data + block) & valid;
        while (mask != 0) {
            const std::size_t at = block + static_cast<std::size_t>(__builtin_ctz(mask));
            mask &= mask - 1;
            onWord(slot, data + wordStart, at - wordStart);
            ++slot;
            wordStart = at + 1;
        }
    }
    return {slot, wordStart};
}

} // namespace

Utterance::Utterance(std::string_view text)
    : m_text(text), m_endsInQuestion(lastByte(text) == "?"), m_slots(splitIntoSlots(text)) {
    for (const Text& slot : m_slots.slots) {
        if (slot.size() < kShortestScoringWord) {
            continue;
        }
        Text lower = lowerCase(slot);
        auto same = std::find_if(m_words.begin(), m_words.end(),
                                 [&lower](const Word& w) { return w.lower == lower; });
        if (same != m_words.end()) {
            ++same->count;
        } else {
            m_longestWord = std::max(m_longestWord, lower.size());
            std::vector<std::size_t> keys;
            for (char first : spellingsOf(lower[0])) {
                for (char second : spellingsOf(lower[1])) {
                    const char spelling[2] = {first, second};
                    const std::size_t key = foldedFirstTwo(spelling);
                    if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
                        keys.push_back(key);
                    }
                }
            }
            if (!m_pairHead) {
                // Only the entries of pairs in m_firstTwo are ever read, so the table is not
                // cleared: an entry is set when its pair first comes.
                m_pairHead.reset(new std::uint8_t[kNoKey]);
            }
            for (std::size_t key : keys) {
                if (!m_firstTwo[key]) {
                    m_pairHead[key] = 0;
                }
                m_firstTwo.set(key);
                m_pairEntries.push_back(
                    {static_cast<std::uint8_t>(m_words.size()), m_pairHead[key]});
                m_pairHead[key] = static_cast<std::uint8_t>(m_pairEntries.size());
            }
            m_words.push_back({std::move(lower), 1});
        }
    }
    for (const Word& w : m_words) {
        m_mostPairsOfAWord = std::max(m_mostPairsOfAWord, w.count);
    }
}

std::vector<std::string_view> Utterance::scoringWords() const {
    std::vector<std::string_view> words;
    for (const Word& w : m_words) {
        words.push_back(w.lower);
    }
    return words;
}

std::int64_t Utterance::countPairs(std::string_view word) const {
    std::int64_t pairs = 0;
    for (std::uint8_t entry = m_pairHead[foldedFirstTwo(word.data())]; entry != 0;
         entry = m_pairEntries[entry - 1].next) {
        const Word& w = m_words[m_pairEntries[entry - 1].word];
        if (w.lower.size() == word.size() &&
            std::equal(word.begin(), word.end(), w.lower.begin(), [](char a, char lower) {
                return lowerByte(static_cast<unsigned char>(a)) ==
                       static_cast<unsigned char>(lower);
            })) {
            pairs += w.count;
        }
    }
    return pairs;
}

void PrefixMatcher::feed(std::string_view bytes) {
    if (m_skipping) {
        const std::string_view rest = withoutLeadingBlanks(bytes);
        if (rest.empty()) {
            return;
        }
        m_skipping = false;
        bytes = rest;
    }
    m_length += static_cast<std::int64_t>(bytes.size());
    if (m_mismatch || m_matched == targetLength()) {
        return;
    }
    const auto n =
        std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(targetLength() - m_matched));
    const std::string_view expected = m_target.substr(static_cast<std::size_t>(m_matched), n);
    std::size_t same = 0;
    if (m_ignoreCase) {
        while (same < n && lowerByte(static_cast<unsigned char>(bytes[same])) ==
                               lowerByte(static_cast<unsigned char>(expected[same]))) {
            ++same;
        }
    } else {
        same = static_cast<std::size_t>(
            std::mismatch(expected.begin(), expected.end(), bytes.begin()).first -
            expected.begin());
    }
    m_matched += static_cast<std::int64_t>(same);
    m_mismatch = same < n;
}

Candidate::Candidate(const Utterance& utterance, std::string_view previousReply)
    : m_utterance(utterance), m_previousReplyText(previousReply),
      m_strippedPhrase(withoutLeadingBlanks(utterance.text())), m_splitter(utterance.longestWord()),
      m_phraseMatch(m_strippedPhrase, true),
      m_sameButLastMatch(withoutLastByte(utterance.text()), true),
      m_previousReplyMatch(previousReply, false) {}

void Candidate::begin(bool asRead) {
    m_splitter.reset();
    m_phraseMatch.reset(asRead);
    m_sameButLastMatch.reset(false);
    m_previousReplyMatch.reset(false);
    m_length = 0;
    m_pairs = 0;
    m_lastByte = 0;
}

void Candidate::feed(std::string_view bytes) {
    if (bytes.empty()) {
        return;
    }
    m_length += static_cast<std::int64_t>(bytes.size());
    m_lastByte = bytes.back();
    m_phraseMatch.feed(bytes);
    m_sameButLastMatch.feed(bytes);
    m_previousReplyMatch.feed(bytes);
    // A phrase without a word of 4 bytes scores 0 against every line; its letters never matter.
    if (m_utterance.longestWord() > 0) {
        m_splitter.feed(bytes, [this](std::int64_t slot, std::string_view word,
                                      std::int64_t length) { countPairs(slot, word, length); });
    }
}

void Candidate::end() {
    if (m_utterance.longestWord() > 0) {
        m_splitter.finish([this](std::int64_t slot, std::string_view word, std::int64_t length) {
            countPairs(slot, word, length);
        });
    }
    m_letters = m_splitter.letters();
    m_equalsPhrase = m_phraseMatch.equalsTarget();
    m_sameButLast = m_sameButLastMatch.equalsTargetWithoutLastByte();
    m_equalsPreviousReply = m_previousReplyMatch.equalsTarget();
}

void Candidate::countPairs(std::int64_t, std::string_view word, std::int64_t length) {
    // A word longer than the splitter keeps arrives cut short, and matches nothing.
    if (length == static_cast<std::int64_t>(word.size())) {
        m_pairs += m_utterance.pairsWith(word);
    }
}

void Candidate::compareWhole(std::string_view line, bool asRead) {
    m_length = static_cast<std::int64_t>(line.size());
    m_lastByte = line.empty() ? 0 : line.back();
    m_equalsPhrase =
        equalIgnoringCase(asRead ? withoutLeadingBlanks(line) : line, m_strippedPhrase);
    m_sameButLast = equalIgnoringCase(withoutLastByte(line), withoutLastByte(m_utterance.text()));
    m_equalsPreviousReply = line == m_previousReplyText;
    m_pairs = 0;
    m_letters = 0;
}

void Candidate::unscored(std::string_view line, bool asRead) {
    compareWhole(line, asRead);
}

void Candidate::whole(std::string_view line, bool asRead) {
    compareWhole(line, asRead);
    if (m_utterance.longestWord() == 0) {
        return;
    }
    std::int64_t letters = 0;
    std::int64_t pairs = 0;
    const OpenWord last = forEachClosedWordIn(
        line, [this, &letters, &pairs](std::int64_t slot, const char* word, std::size_t length) {
            length -= length > 4;
            letters += static_cast<std::int64_t>(length);
            pairs += m_utterance.pairsWithInSlot(word, length, slot <= kSlotCount);
        });
    m_letters = letters;
    m_pairs = pairs;
    // The last word has no separator after it: it keeps its length and adds no letters.
    if (last.slot <= kSlotCount) {
        m_pairs += m_utterance.pairsWith(line.substr(last.start));
    }
}

void Candidate::wholeAt(std::string_view line, bool asRead,
                        const std::vector<std::uint32_t>& starts) {
    compareWhole(line, asRead);
    if (m_utterance.longestWord() == 0 || starts.empty()) {
        return;
    }
    // The separators of the line as bits, 64 bytes to a word; the letter total follows from them
    // by counting: the bytes of the closed words, less one for each closed word of 5 bytes or
    // more (each such word ends where a separator has five word bytes before it).
    const std::size_t size = line.size();
    m_separators.assign((size + 63) / 64, 0);
    std::int64_t separators = 0;
    std::int64_t longWords = 0;
    std::size_t lastSeparator = 0; // 1 + its position; 0 for none
    std::uint64_t before = 0;      // the word bytes of the previous 64
    for (std::size_t chunk = 0; chunk < m_separators.size(); ++chunk) {
        std::uint64_t bits = 0;
        for (std::size_t block = 0; block < 4 && chunk * 64 + block * 16 < size; ++block) {
            bits |= std::uint64_t{blocks::separatorMask(line.data() + chunk * 64 + block * 16)}
                    << (16 * block);
        }
        const std::size_t valid = std::min<std::size_t>(64, size - chunk * 64);
        const std::uint64_t inside =
            valid == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << valid) - 1;
        bits &= inside;
        const std::uint64_t word = ~bits & inside;
        auto back = [word, before](int k) { return (word << k) | (before >> (64 - k)); };
        longWords += blocks::bitCount(bits & back(1) & back(2) & back(3) & back(4) & back(5));
        separators += blocks::bitCount(bits);
        if (bits != 0) {
            lastSeparator = chunk * 64 + 64 - static_cast<std::size_t>(__builtin_clzll(bits));
        }
        before = word;
        m_separators[chunk] = bits;
    }
    m_letters = static_cast<std::int64_t>(lastSeparator) - separators - longWords;

    // Only where a word of the phrase may start can a pair be found.
    for (std::uint32_t start : starts) {
        if (start > 0 && !isSeparator(static_cast<unsigned char>(line[start - 1]))) {
            continue; // after a blank byte inside the line: no word starts there
        }
        std::int64_t slot = 1;
        for (std::size_t chunk = 0; chunk < start / 64; ++chunk) {
            slot += blocks::bitCount(m_separators[chunk]);
        }
        const std::uint64_t below = (std::uint64_t{1} << (start % 64)) - 1;
        slot += blocks::bitCount(m_separators[start / 64] & below);
        if (slot > kSlotCount) {
            continue;
        }
        std::size_t end = size; // no separator after it: the open last word, unshortened
        std::size_t chunk = start / 64;
        std::uint64_t after = m_separators[chunk] & ~below;
        while (after == 0 && ++chunk < m_separators.size()) {
            after = m_separators[chunk];
        }
        if (after != 0) {
            end = chunk * 64 + static_cast<std::size_t>(__builtin_ctzll(after));
        }
        std::size_t length = end - start;
        if (end < size && length > 4) {
            --length;
        }
        m_pairs += m_utterance.pairsWith(line.substr(start, length));
    }
}

std::int64_t Candidate::lineScore() const {
    // Never the user's own phrase back, nor one differing from it only in the final byte.
    if (m_sameButLast) {
        return 0;
    }
    // A question is never answered with a stored question.
    if (m_utterance.endsInQuestion() && m_lastByte == '?') {
        return 0;
    }
    return m_pairs;
}

std::int64_t lineScore(const Utterance& utterance, std::string_view line) {
    Candidate candidate(utterance, {});
    std::string padded(line);
    padded.append(Candidate::kWholeLineSlack, '\0');
    candidate.whole(std::string_view(padded).substr(0, line.size()), false);
    return candidate.lineScore();
}

Choice::Step Choice::consider(std::int64_t lineScore, std::int64_t lineLetters) {
    Step step{false, false};
    if (lineScore > m_bestScore) {
        m_bestScore = lineScore;
        step.taken = true;
    }
    // bestLetters is left alone when the score rises, so it may come from an earlier line.
    if (lineScore == m_bestScore && m_bestScore > 0) {
        if (lineLetters > m_bestLetters) {
            m_bestLetters = lineLetters;
            step.taken = true;
        }
        step.flips = lineLetters == m_bestLetters;
    }
    return step;
}

bool Choice::offer(std::int64_t lineScore, std::int64_t lineLetters) {
    if (m_chance == nullptr) {
        throw std::logic_error("a choice without a coin cannot take offers");
    }
    const Step step = consider(lineScore, lineLetters);
    if (step.flips) {
        m_chance->reseed();
        if (m_chance->draw(2) == 1) {
            return true;
        }
    }
    return step.taken;
}

} // namespace zelv
