// Scoring candidates and choosing among them.
#include "Scoring.h"

#include <algorithm>

namespace zelv {
namespace {
constexpr std::int64_t kShortestScoringWord = 4;
}

Utterance::Utterance(std::string_view text) : m_text(text), m_slots(splitIntoSlots(text))
{
    for (const Text& slot : m_slots.slots) {
        if (static_cast<std::int64_t>(slot.size()) < kShortestScoringWord) {
            continue;
        }
        Text lower = lowerCase(slot);
        auto same = std::find_if(m_words.begin(), m_words.end(),
                                 [&lower](const Word& w) { return w.lower == lower; });
        if (same != m_words.end()) {
            ++same->count;
        } else {
            m_longestWord = std::max(m_longestWord, lower.size());
            m_words.push_back({std::move(lower), 1});
        }
    }
}

std::int64_t Utterance::pairsWith(std::string_view word) const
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
      m_strippedPhrase(withoutLeadingBlanks(utterance.text())),
      m_splitter(utterance.longestWord()),
      m_phrase(m_strippedPhrase, true),
      m_sameButLast(withoutLastByte(utterance.text()), true),
      m_previousReply(previousReply, false)
{
}

void Candidate::begin(bool asRead)
{
    m_splitter.reset();
    m_phrase.reset(asRead);
    m_sameButLast.reset(false);
    m_previousReply.reset(false);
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
    m_phrase.feed(bytes);
    m_sameButLast.feed(bytes);
    m_previousReply.feed(bytes);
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
}

void Candidate::countPairs(std::int64_t, std::string_view word, std::int64_t length)
{
    if (length >= kShortestScoringWord && length <= static_cast<std::int64_t>(m_utterance.longestWord())) {
        m_pairs += m_utterance.pairsWith(word);
    }
}

std::int64_t Candidate::lineScore() const
{
    // Never the user's own phrase back, nor one differing from it only in the final byte.
    if (m_sameButLast.equalsTargetWithoutLastByte()) {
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
