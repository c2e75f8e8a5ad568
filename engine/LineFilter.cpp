// Marking the lines of a buffer that matter, sixteen bytes at a time.
#include "LineFilter.h"

#include "ByteBlocks.h"

#include <algorithm>
#include <cstring>

namespace zelv {
namespace {

constexpr unsigned char kFold = 0x20;

} // namespace

LineFilter::LineFilter(const Utterance& utterance, std::string_view previousReply) {
    for (std::string_view word : utterance.scoringWords()) {
        addStart(word, true);
    }
    addStart(withoutLeadingBlanks(utterance.text()), true);
    addStart(previousReply, false);
#ifdef __SSE2__
    m_searching = m_keys.size() <= kMostKeys;
#else
    m_searching = false;
#endif
}

void LineFilter::addStart(std::string_view start, bool ignoreCase) {
    const std::size_t length = std::min<std::size_t>(start.size(), 3);
    if (length == 0) {
        return;
    }
    std::vector<char> choices[3] = {{0}, {0}, {0}};
    for (std::size_t i = 0; i < length; ++i) {
        choices[i] = ignoreCase ? spellingsOf(lowerByte(static_cast<unsigned char>(start[i])))
                                : std::vector<char>{start[i]};
    }
    for (char a : choices[0]) {
        for (char b : choices[1]) {
            for (char c : choices[2]) {
                addKey({a, b, c}, length);
            }
        }
    }
}

void LineFilter::addKey(const char (&spelling)[3], std::size_t length) {
    Key key{};
    for (std::size_t i = 0; i < 3; ++i) {
        std::memset(key.bytes[i], static_cast<unsigned char>(spelling[i]) | kFold, 16);
        std::memset(key.anything[i], i < length ? 0 : 0xFF, 16);
    }
    const bool known = std::any_of(m_keys.begin(), m_keys.end(), [&key](const Key& k) {
        return std::memcmp(&k, &key, sizeof key) == 0;
    });
    if (!known) {
        m_keys.push_back(key);
    }
}

void LineFilter::mark(std::string_view bytes, std::uint64_t offset) {
    m_offset = offset;
    m_size = bytes.size();
    if (!m_searching) {
        return;
    }
#ifdef __SSE2__
    m_marks.assign((bytes.size() + 63) / 64, 0);
    auto vector = [](const char* bytes) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
    };
    const __m128i fold = _mm_set1_epi8(static_cast<char>(kFold));
    unsigned startCarry = 1; // what came before is unknown: take the first byte as a start
    for (std::size_t block = 0; block < bytes.size(); block += 16) {
        const char* p = bytes.data() + block;
        const __m128i folded[3] = {_mm_or_si128(blocks::load16(p), fold),
                                   _mm_or_si128(blocks::load16(p + 1), fold),
                                   _mm_or_si128(blocks::load16(p + 2), fold)};
        // Words start after a separator, lines after a blank byte (the skip, or a line end).
        const unsigned before = blocks::separatorMask(p) | blocks::blankMask(p);
        const unsigned starts = ((before << 1) | startCarry) & 0xFFFF;
        startCarry = before >> 15;
        __m128i found = _mm_setzero_si128();
        for (const Key& key : m_keys) {
            __m128i all = _mm_or_si128(_mm_cmpeq_epi8(folded[0], vector(key.bytes[0])),
                                       vector(key.anything[0]));
            all = _mm_and_si128(all, _mm_or_si128(_mm_cmpeq_epi8(folded[1], vector(key.bytes[1])),
                                                  vector(key.anything[1])));
            all = _mm_and_si128(all, _mm_or_si128(_mm_cmpeq_epi8(folded[2], vector(key.bytes[2])),
                                                  vector(key.anything[2])));
            found = _mm_or_si128(found, all);
        }
        const std::uint64_t marks = (blocks::maskOf(found) & starts) | blocks::byteMask(p, 0x1A);
        m_marks[block / 64] |= marks << (block % 64);
    }
#endif
}

bool LineFilter::covers(std::uint64_t offset, std::size_t length) const {
    return m_searching && offset >= m_offset && offset + length <= m_offset + m_size;
}

std::size_t LineFilter::unimportant(std::string_view rest, std::uint64_t offset) const {
    if (!covers(offset, rest.size()) || rest.empty()) {
        return 0;
    }
    // The first mark at or after the start, or the end of the buffer.
    const auto from = static_cast<std::size_t>(offset - m_offset);
    const std::size_t end = from + rest.size();
    std::size_t at = end;
    std::size_t word = from / 64;
    std::uint64_t bits = m_marks[word] & (~std::uint64_t{0} << (from % 64));
    while (bits == 0 && ++word * 64 < end) {
        bits = m_marks[word];
    }
    if (bits != 0) {
        at = std::min(end, word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits)));
    }
    // Back to the line end before it: everything up to there is whole lines and blanks.
    for (std::size_t i = at; i > from; --i) {
        const char byte = rest[i - 1 - from];
        if (byte == '\r' || byte == '\n') {
            return i - 1 - from;
        }
    }
    return 0;
}

bool LineFilter::mayMatter(std::uint64_t offset, std::size_t length) const {
    if (!covers(offset, length)) {
        return true;
    }
    if (length == 0) {
        return false;
    }
    const auto from = static_cast<std::size_t>(offset - m_offset);
    const std::size_t last = from + length - 1;
    const std::uint64_t head = ~std::uint64_t{0} << (from % 64);
    const std::uint64_t tail = ~std::uint64_t{0} >> (63 - last % 64);
    if (from / 64 == last / 64) {
        return (m_marks[from / 64] & head & tail) != 0;
    }
    if ((m_marks[from / 64] & head) != 0 || (m_marks[last / 64] & tail) != 0) {
        return true;
    }
    for (std::size_t word = from / 64 + 1; word < last / 64; ++word) {
        if (m_marks[word] != 0) {
            return true;
        }
    }
    return false;
}

} // namespace zelv
