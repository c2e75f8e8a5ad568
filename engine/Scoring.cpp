// Scoring candidates and choosing among them.
#include "Scoring.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace zelv {
namespace {

constexpr std::size_t kShortestScoringWord = 4;

// Separator positions of 16 bytes as a bit mask. The ten separators pair up under "& 0xFE":
// 20 21, 28 29, 2C 2D and 3A 3B, leaving 2E and 3F alone.
[[maybe_unused]] unsigned separatorMask(const char* bytes)
{
#ifdef __SSE2__
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i even = _mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xFE)));
    __m128i hit = _mm_cmpeq_epi8(even, _mm_set1_epi8(0x20));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(even, _mm_set1_epi8(0x28)));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(even, _mm_set1_epi8(0x2C)));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(even, _mm_set1_epi8(0x3A)));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x2E)));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x3F)));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
#else
    unsigned mask = 0;
    for (int i = 0; i < 16; ++i) {
        mask |= unsigned{isSeparator(static_cast<unsigned char>(bytes[i]))} << i;
    }
    return mask;
#endif
}

} // namespace

// Calls onWord(slot, start, length) for every word a separator closes, in order; returns the
// slot of the word left open at the end. Separators are found sixteen bytes at a time, so the
// cost goes with the number of words rather than with every byte's branch.
namespace {
template <class OnWord> std::int64_t forEachClosedWordIn(std::string_view line, OnWord&& onWord)
{
    const char* const data = line.data();
    const std::size_t size = line.size();
    std::int64_t slot = 1;
    std::size_t wordStart = 0;
    char tail[16];
    for (std::size_t block = 0; block < size; block += 16) {
        const char* bytes = data + block;
        unsigned valid = 0xFFFF;
        if (size - block < 16) {
            std::memcpy(tail, bytes, size - block);
            bytes = tail;
            valid = (1u << (size - block)) - 1;
        }
        unsigned mask = separatorMask(bytes) & valid;
        while (mask != 0) {
            const std::size_t at = block + static_cast<std::size_t>(__builtin_ctz(mask));
            mask &= mask - 1;
            onWord(slot, data + wordStart, at - wordStart);
            ++slot;
            wordStart = at + 1;
        }
    }
    return slot;
}
} // namespace

Utterance::Utterance(std::string_view text) : m_text(text), m_slots(splitIntoSlots(text))
{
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
            m_firstTwo.set(firstTwo(lower));
            m_words.push_back({std::move(lower), 1});
        }
    }
}

std::int64_t Utterance::countPairs(std::string_view word) const
{
    std::int64_t pairs = 0;
    for (const Word& w : m_words) {
        if (w.lower.size() == word.size() &&
            std::equal(word.begin(), word.end(), w.lower.begin(), [](char a, char lower) {
                return lowerByte(static_cast<unsigned char>(a)) == static_cast<unsigned char>(lower);
            })) {
            pairs += w.count;
        }
    }
    return pairs;
}

void PrefixMatcher::feed(std::string_view bytes)
{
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
    const auto n = std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(targetLength() - m_matched));
    const std::string_view expected = m_target.substr(static_cast<std::size_t>(m_matched), n);
    std::size_t same = 0;
    if (m_ignoreCase) {
        while (same < n && lowerByte(static_cast<unsigned char>(bytes[same])) ==
                               lowerByte(static_cast<unsigned char>(expected[same]))) {
            ++same;
        }
    } else {
        same = static_cast<std::size_t>(
            std::mismatch(expected.begin(), expected.end(), bytes.begin()).first - expected.begin());
    }
    m_matched += static_cast<std::int64_t>(same);
    m_mismatch = same < n;
}

Candidate::Candidate(const Utterance& utterance, std::string_view previousReply)
    : m_utterance(utterance),
      m_previousReplyText(previousReply),
      m_strippedPhrase(withoutLeadingBlanks(utterance.text())),
      m_splitter(utterance.longestWord()),
      m_phraseMatch(m_strippedPhrase, true),
      m_sameButLastMatch(withoutLastByte(utterance.text()), true),
      m_previousReplyMatch(previousReply, false)
{
}

void Candidate::begin(bool asRead)
{
    m_splitter.reset();
    m_phraseMatch.reset(asRead);
    m_sameButLastMatch.reset(false);
    m_previousReplyMatch.reset(false);
    m_length = 0;
    m_pairs = 0;
    m_lastByte = 0;
}

void Candidate::feed(std::string_view bytes)
{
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
        m_splitter.feed(bytes, [this](std::int64_t slot, std::string_view word, std::int64_t length) {
            countPairs(slot, word, length);
        });
    }
}

void Candidate::end()
{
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

void Candidate::countPairs(std::int64_t, std::string_view word, std::int64_t length)
{
    // A word longer than the splitter keeps arrives cut short, and matches nothing.
    if (length == static_cast<std::int64_t>(word.size())) {
        m_pairs += m_utterance.pairsWith(word);
    }
}

void Candidate::whole(std::string_view line, bool asRead)
{
    m_length = static_cast<std::int64_t>(line.size());
    m_lastByte = line.empty() ? 0 : line.back();
    m_equalsPhrase = equalIgnoringCase(asRead ? withoutLeadingBlanks(line) : line, m_strippedPhrase);
    m_sameButLast = equalIgnoringCase(withoutLastByte(line), withoutLastByte(m_utterance.text()));
    m_equalsPreviousReply = line == m_previousReplyText;
    m_pairs = 0;
    m_letters = 0;
    if (m_utterance.longestWord() == 0) {
        return;
    }
    const std::int64_t lastSlot = forEachClosedWordIn(line, [this](std::int64_t slot, const char* word, std::size_t length) {
        if (length > 4) {
            --length;
        }
        m_letters += static_cast<std::int64_t>(length);
        if (slot <= kSlotCount) {
            m_pairs += m_utterance.pairsWith(std::string_view(word, length));
        }
    });
    // The last word has no separator after it: it keeps its length and adds no letters.
    const std::size_t lastStart = line.find_last_of(" .,-():;?!") + 1; // npos + 1 == 0
    if (lastSlot <= kSlotCount) {
        m_pairs += m_utterance.pairsWith(line.substr(lastStart));
    }
}

std::int64_t Candidate::lineScore() const
{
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

std::int64_t lineScore(const Utterance& utterance, std::string_view line)
{
    Candidate candidate(utterance, {});
    candidate.begin(false);
    candidate.feed(line);
    candidate.end();
    return candidate.lineScore();
}

bool Choice::offer(std::int64_t lineScore, std::int64_t lineLetters)
{
    bool taken = false;
    if (lineScore > m_bestScore) {
        m_bestScore = lineScore;
        taken = true;
    }
    // bestLetters is left alone when the score rises, so it may come from an earlier line.
    if (lineScore == m_bestScore && m_bestScore > 0) {
        if (lineLetters > m_bestLetters) {
            m_bestLetters = lineLetters;
            taken = true;
        }
        if (lineLetters == m_bestLetters) {
            m_chance.reseed();
            if (m_chance.draw(2) == 1) {
                taken = true;
            }
        }
    }
    return taken;
}

} // namespace zelv
