// Scoring a candidate line against the user's phrase, and keeping the best one found.
#pragma once

#include "ChanceSource.h"
#include "TextRules.h"
#include "WordSlots.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zelv {

// The user's completed phrase, split once per turn. Only its words of 4 bytes or more can
// score, so they are kept lower-cased, each once with the number of slots holding it.
class Utterance {
public:
    explicit Utterance(std::string_view text);

    std::string_view text() const { return m_text; }
    const WordSlots& slots() const { return m_slots; }
    bool endsInQuestion() const { return m_endsInQuestion; }
    // 0 when no word of the phrase can ever score.
    std::size_t longestWord() const { return m_longestWord; }
    // The most slots one word of the phrase fills, so the most pairs one word of a line can
    // make; 0 when no word of the phrase can ever score.
    std::int64_t mostPairsOfAWord() const { return m_mostPairsOfAWord; }
    // How many slots of the phrase equal this word ignoring case; 0 for words under 4 bytes.
    std::int64_t pairsWith(std::string_view word) const {
        if (word.size() > m_longestWord || word.size() < 4 || !mayHold(word)) {
            return 0;
        }
        return countPairs(word);
    }
    // The same for the scan's hot loop: decided without a branch that depends on the word,
    // as most words fail the length or first-letters test at random. `slotTaken` is false for
    // words past the last slot.
    // The distinct lower-cased words of 4 bytes or more.
    std::vector<std::string_view> scoringWords() const;
    // Its two first bytes are read whatever the length, so they must be readable.
    std::int64_t pairsWithInSlot(const char* word, std::size_t length, bool slotTaken) const {
        const bool candidate = slotTaken & (length - 4 <= m_longestWord - 4);
        if (!m_firstTwo[candidate ? foldedFirstTwo(word) : kNoKey]) {
            return 0;
        }
        return countPairs(std::string_view(word, length));
    }

private:
    struct Word {
        Text lower;
        std::int64_t count;
    };
    // The words by the folded first two bytes of each of their spellings: a chain per pair.
    struct PairEntry {
        std::uint8_t word;
        std::uint8_t next; // 1 + the next entry of the same pair, 0 at the end
    };
    static constexpr std::size_t kNoKey = 65536; // a bit that is never set
    // The first two bytes with bit 0x20 set: a cheap fold that puts А-Я on а-я and A-Z on a-z.
    // It joins other bytes too, and misses the few capitals outside those ranges, so the table
    // holds every spelling of a word's first two letters and a hit is only a maybe.
    static std::size_t foldedFirstTwo(const char* word) {
        std::uint16_t two;
        std::memcpy(&two, word, sizeof two);
        return static_cast<std::size_t>(two | 0x2020);
    }
    // Most words of a file share no first two letters with any word of the phrase; this
    // table of first letter pairs turns them away before any comparison.
    bool mayHold(std::string_view word) const { return m_firstTwo[foldedFirstTwo(word.data())]; }
    std::int64_t countPairs(std::string_view word) const;

    std::bitset<kNoKey + 1> m_firstTwo;
    std::unique_ptr<std::uint8_t[]> m_pairHead; // 1 + the first entry of each pair, 0 for none
    std::vector<PairEntry> m_pairEntries;
    Text m_text;
    bool m_endsInQuestion;
    WordSlots m_slots;
    std::vector<Word> m_words;
    std::size_t m_longestWord = 0;
    std::int64_t m_mostPairsOfAWord = 0;
};

// Follows a text fed piece by piece against one target text, without holding the text.
class PrefixMatcher {
public:
    PrefixMatcher(std::string_view target, bool ignoreCase)
        : m_target(target), m_ignoreCase(ignoreCase) {}

    // skipLeadingBlanks: compare the text as a reader of the phrase file would see it.
    void reset(bool skipLeadingBlanks) {
        m_skipping = skipLeadingBlanks;
        m_length = 0;
        m_matched = 0;
        m_mismatch = false;
    }
    void feed(std::string_view bytes);

    // The text fed equals the target.
    bool equalsTarget() const { return m_length == targetLength() && m_matched == targetLength(); }
    // The text fed, less its last byte, equals the target.
    bool equalsTargetWithoutLastByte() const {
        return (m_length == 0 ? 0 : m_length - 1) == targetLength() && m_matched == targetLength();
    }

private:
    std::int64_t targetLength() const { return static_cast<std::int64_t>(m_target.size()); }

    std::string_view m_target;
    bool m_ignoreCase;
    bool m_skipping = false;
    std::int64_t m_length = 0;
    std::int64_t m_matched = 0;
    bool m_mismatch = false;
};

// One file line as a candidate reply, fed piece by piece: its `lineScore` against the
// utterance, its letter total `lineLetters`, and whether it repeats the phrase or the previous
// reply. A line is never held whole, so a line of any length costs the same memory.
class Candidate {
public:
    Candidate(const Utterance& utterance, std::string_view previousReply);
    Candidate(const Candidate&) = delete;
    Candidate& operator=(const Candidate&) = delete;

    // A line in pieces. asRead: the line was read without the blank skip, so compare it as it
    // would read back.
    void begin(bool asRead);
    void feed(std::string_view bytes);
    void end();
    // The same for a line held whole, the usual case, in one quick pass. It reads sixteen bytes
    // at a time, so the kWholeLineSlack bytes after the line must be readable too. When the
    // phrase has no word that can score, the line is not split and its letter total stays 0:
    // with a score of 0 it never counts.
    static constexpr std::size_t kWholeLineSlack = 64;
    void whole(std::string_view line, bool asRead);
    // The same when the places where a word of the phrase may start are known (sorted, as
    // positions in the line; see LineFilter): only those words are looked at, and a line
    // without one is not split.
    void wholeAt(std::string_view line, bool asRead, const std::vector<std::uint32_t>& starts);
    // The same for a line that cannot score enough to change the choice: it is only compared
    // with the phrase and the previous reply, and its score and letter total are left at 0.
    void unscored(std::string_view line, bool asRead);

    std::int64_t length() const { return m_length; }
    std::int64_t lineScore() const;
    std::int64_t lineLetters() const { return m_letters; }
    bool equalsPhrase() const { return m_equalsPhrase; }
    bool equalsPreviousReply() const { return m_equalsPreviousReply; }

private:
    void countPairs(std::int64_t slot, std::string_view word, std::int64_t length);
    void compareWhole(std::string_view line, bool asRead);

    const Utterance& m_utterance;
    std::string_view m_previousReplyText;
    Text m_strippedPhrase;
    WordSplitter m_splitter;
    PrefixMatcher m_phraseMatch;        // equal to the phrase, both read as the file reads them
    PrefixMatcher m_sameButLastMatch;   // equal to the phrase but for the last byte
    PrefixMatcher m_previousReplyMatch; // byte for byte, case counting
    std::int64_t m_length = 0;
    std::int64_t m_pairs = 0;
    std::int64_t m_letters = 0;
    std::vector<std::uint64_t> m_separators; // of the line, for wholeAt
    char m_lastByte = 0;
    bool m_equalsPhrase = false;
    bool m_sameButLast = false;
    bool m_equalsPreviousReply = false;
};

// Score of a whole line, split here.
std::int64_t lineScore(const Utterance& utterance, std::string_view line);

// The choice state of one scan: `bestScore`, `bestLetters`, and the tie-break coin.
class Choice {
public:
    explicit Choice(ChanceSource& chance) : m_chance(&chance) {}
    // A choice that throws no coin, for telling which lines it would keep: consider() only.
    Choice() = default;

    // Offers a candidate in file order; true when it becomes the kept reply. Only for a choice
    // made with a ChanceSource.
    bool offer(std::int64_t lineScore, std::int64_t lineLetters);

    // The same offer before any coin is thrown: whether the line is kept for sure, and whether
    // a coin is thrown for it, which keeps it on a 1 when it is not kept anyway.
    struct Step {
        bool taken;
        bool flips;
    };
    Step consider(std::int64_t lineScore, std::int64_t lineLetters);

    std::int64_t bestScore() const { return m_bestScore; }
    std::int64_t bestLetters() const { return m_bestLetters; }

private:
    ChanceSource* m_chance = nullptr;
    std::int64_t m_bestScore = 0;
    std::int64_t m_bestLetters = 0;
};

} // namespace zelv
