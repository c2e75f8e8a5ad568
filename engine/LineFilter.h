// Finds, a buffer at a time, the lines that can matter to a turn, so that the others pass unread.
#pragma once

#include "Scoring.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zelv {

// A line matters when it may hold a word of the phrase, may equal the phrase or the previous
// reply, or holds a Ctrl-Z. Each of these shows at a word start by its first three bytes in any
// case, so one pass over a buffer marks every place where such a line may be; a line with no
// mark in it can neither score, nor be learned, nor be skipped for the previous reply. Marks
// are a superset: a marked line is merely read as usual.
class LineFilter {
public:
    LineFilter(const Utterance& utterance, std::string_view previousReply);

    // Marks a buffer; `offset` is where bytes[0] stands in the file. Reads up to kSlack bytes
    // past the end.
    static constexpr std::size_t kSlack = 40;
    void mark(std::string_view bytes, std::uint64_t offset);
    // From `offset`, a place between lines, how many bytes hold only lines that do not matter;
    // the count ends on the line end before the first that does. 0 when unknown.
    std::size_t unimportant(std::string_view rest, std::uint64_t offset) const;
    // The marked places of a line at this offset, as positions in the line; false, leaving
    // `starts` empty, when they are not known.
    bool marksIn(std::uint64_t offset, std::size_t length,
                 std::vector<std::uint32_t>& starts) const;

    // The first bytes of a word or line to look for, folded with 0x20 (which puts А-Я on а-я
    // and A-Z on a-z). A start shorter than three bytes matches anything after it.
    struct Key {
        unsigned char bytes[3];
        std::size_t length;
        bool operator==(const Key&) const = default;
    };
    // Past this many keys the search costs more than reading every line.
    static constexpr std::size_t kMostKeys = 8;

    // The widest vectors the processor has are used: 32 bytes with AVX2, else 16. Tests narrow
    // them to run the 16-byte pass on any machine; returns the width in force before.
    static std::size_t useVectorWidth(std::size_t bytes);

private:
    void addStart(std::string_view start, bool ignoreCase);
    bool covers(std::uint64_t offset, std::size_t length) const;

    std::vector<Key> m_keys;
    bool m_searching = true;
    std::vector<std::uint64_t> m_marks; // one bit a byte of the marked buffer
    std::vector<std::uint64_t> m_ends;  // its CR and LF bytes
    std::uint64_t m_offset = 0;
    std::size_t m_size = 0;
};

} // namespace zelv
