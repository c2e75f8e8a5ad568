// Finds, a buffer at a time, the lines that can matter to a turn, so that the others pass unread.
#pragma once

#include "Scoring.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace zelv {

// Words of a bitmap that are never cleared, as every pass writes all the words it reads later.
class BitmapWords {
public:
    // Room for `count` words, their values unknown.
    std::uint64_t* resize(std::size_t count) {
        if (count > m_capacity) {
            m_words.reset(new std::uint64_t[count]);
            m_capacity = count;
        }
        return m_words.get();
    }
    std::uint64_t operator[](std::size_t index) const { return m_words[index]; }
    const std::uint64_t* data() const { return m_words.get(); }

private:
    std::unique_ptr<std::uint64_t[]> m_words;
    std::size_t m_capacity = 0;
};

// A line matters when it may hold a word of the phrase, may equal the phrase or the previous
// reply, or holds a Ctrl-Z. Each of these shows at a word start by its first three bytes in any
// case, so one pass over a buffer marks every place where such a line may be; a line with no
// mark in it can neither score, nor be learned, nor be skipped for the previous reply. Marks
// are a superset: a marked line is merely read as usual.
//
// A mark also bounds the score: each marked word can pair with at most as many slots of the
// phrase as its most repeated word fills, so a line with few marks cannot reach a score that
// the choice already holds, and need not be split.
class LineFilter {
public:
    LineFilter(const Utterance& utterance, std::string_view previousReply);

    // Marks a buffer; `offset` is where bytes[0] stands in the file. Reads up to kSlack bytes
    // past the end (their values mean nothing).
    static constexpr std::size_t kSlack = 72;
    void mark(std::string_view bytes, std::uint64_t offset);
    // From `offset`, a place between lines, how many bytes hold only lines that do not matter
    // to a choice that counts a line only from a score of `scoreNeeded` (at least 1): lines
    // without a mark, and marked lines that can neither reach that score nor be the phrase, the
    // previous reply or hold a Ctrl-Z. The count ends on the line end before the first line that
    // may matter; 0 when unknown.
    std::size_t unimportant(std::string_view rest, std::uint64_t offset,
                            std::int64_t scoreNeeded) const;
    // The marked places of a line at this offset, as positions in the line; false, leaving
    // `starts` empty, when they are not known.
    bool marksIn(std::uint64_t offset, std::size_t length,
                 std::vector<std::uint32_t>& starts) const;
    // The highest score a line with this many marks can have.
    std::int64_t mostScoreOf(std::size_t marks) const {
        return static_cast<std::int64_t>(marks) * m_mostPairsOfAWord;
    }

    // The first bytes of a word or line to look for, folded with 0x20 (which puts А-Я on а-я
    // and A-Z on a-z). A start shorter than three bytes matches anything after it.
    struct Key {
        unsigned char bytes[3];
        std::size_t length;
        bool lineStart; // of the phrase or the previous reply, not of a word of the phrase
        bool operator==(const Key&) const = default;
    };
    // With 16-byte vectors every key costs a comparison, and past this many keys the search
    // costs more than reading every line. The 32 and 64-byte passes look keys up in tables, so
    // any number of them costs the same.
    static constexpr std::size_t kMostKeys = 8;

    // The widest vectors the processor has are used: 64 bytes with AVX-512 (with its byte
    // permutes), else 32 with AVX2, else 16. Tests narrow them to run each pass on any machine;
    // returns the width in force before. Takes effect for filters made afterwards.
    static std::size_t useVectorWidth(std::size_t bytes);

    // For each of the three first bytes of a word, which groups of keys accept each byte value:
    // a word start is marked when one of the first seven groups, those of the words, accepts
    // all three of its bytes; a line start when the eighth does.
    using GroupTables = std::array<std::array<std::uint8_t, 256>, 3>;

private:
    void addStart(std::string_view start, bool ignoreCase, bool lineStart);
    void makeGroupTables();
    // How far a line end stands after the start of a line as long as a text, in bitmap words
    // and bits; unused for a text that cannot stand whole in the buffer.
    struct Distance {
        std::size_t words = 0;
        unsigned shift = 0;
        bool used = false;
    };
    Distance distanceOf(std::string_view text) const;
    std::uint64_t endsAfter(std::size_t word, const Distance& distance) const;
    // Where the walk over the bitmaps stops: at or before the first line that may matter, or at
    // `end`. Written once, built with and without the processor's bit count.
    template <class CountBits>
    std::size_t walk(std::string_view rest, std::size_t from, std::size_t end, std::int64_t least,
                     CountBits countBits) const;
    std::size_t walkCountingFast(std::string_view rest, std::size_t from, std::size_t end,
                                 std::int64_t least) const;
    // The bytes of a line start, cut at no line end, hold the phrase or the previous reply.
    bool isPhraseOrReply(std::string_view bytes) const;
    // In a word of the bitmaps, where the first line with `least` marks begins (`carried` of
    // them in the words before); npos when no line there has as many.
    static std::size_t firstLineWithMarks(std::size_t word, std::uint64_t marks, std::uint64_t ends,
                                          std::int64_t carried, std::int64_t least);
    bool covers(std::uint64_t offset, std::size_t length) const;
    std::size_t lastLineEndBefore(std::size_t from, std::size_t at) const;

    std::vector<Key> m_keys;
    std::size_t m_width;
    bool m_searching = true;
    GroupTables m_groups{};
    std::int64_t m_mostPairsOfAWord;
    std::string_view m_phrase; // as stored, without leading blanks
    std::string_view m_previousReply;
    bool m_popcount = false;  // the processor counts bits in one instruction
    BitmapWords m_marks;      // one bit a byte of the marked buffer
    BitmapWords m_ends;       // its CR and LF bytes
    BitmapWords m_lineStarts; // its marks that start a line
    Distance m_phraseDistance;
    Distance m_replyDistance;
    std::size_t m_firstCtrlZ = 0; // in the marked buffer; its size when there is none
    std::uint64_t m_offset = 0;
    std::size_t m_size = 0;
};

} // namespace zelv
