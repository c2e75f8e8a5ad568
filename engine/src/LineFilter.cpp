// Marking the lines of a buffer that matter, 16, 32 or 64 bytes at a time, and passing over the
// lines that cannot.
#include "LineFilter.h"

#include "ByteBlocks.h"

#include <algorithm>
#include <atomic>
#include <limits>

#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace zelv {
namespace {

constexpr unsigned char kFold = 0x20;
using Key = LineFilter::Key;

#ifdef __x86_64__
// What a pass over a buffer finds, one bit a byte: the marks, the CR and LF bytes, and the marks
// that start a line. Each must hold (size + 63) / 64 words; every one of them is written, so none
// needs clearing first.
struct Bitmaps {
    std::uint64_t* marks;
    std::uint64_t* ends;
    std::uint64_t* lineStarts;
};

// Where the first bytes of keys stand in a block, one bit a byte: those of words of the phrase,
// and those of the phrase itself and of the previous reply.
struct Found {
    std::uint64_t words;
    std::uint64_t lineStarts;
};

// One pass over a buffer at one vector width; true when the buffer holds a Ctrl-Z. FOUND is the
// Found of the block at p. A line starts at the first byte that is no blank after a line end:
// each line end is carried on through the blanks after it by adding the two bitmaps.
#define ZELV_MARK_BODY(VEC, WIDTH, LOADU, SET1, CMPEQ, OR, AND, MIN, MOVEMASK, FOUND)              \
    std::uint64_t startCarry = 1; /* what came before is unknown: a start */                       \
    std::uint64_t lineCarry = 1;                                                                   \
    std::uint64_t anyCtrlZ = 0;                                                                    \
    std::uint64_t pendingMarks = 0, pendingEnds = 0, pendingLineStarts = 0;                        \
    for (std::size_t block = 0; block < size; block += WIDTH) {                                    \
        const char* p = data + block;                                                              \
        const VEC raw = LOADU(p);                                                                  \
        /* The ten separators pair up under & 0xFE: 20 21, 28 29, 2C 2D, 3A 3B; then 2E, 3F. */    \
        const VEC even = AND(raw, SET1(static_cast<char>(0xFE)));                                  \
        VEC before = OR(OR(CMPEQ(even, SET1(0x20)), CMPEQ(even, SET1(0x28))),                      \
                        OR(CMPEQ(even, SET1(0x2C)), CMPEQ(even, SET1(0x3A))));                     \
        before = OR(before, OR(CMPEQ(raw, SET1(0x2E)), CMPEQ(raw, SET1(0x3F))));                   \
        /* Lines start after a blank byte: the skip, or a line end. */                             \
        const VEC blank = CMPEQ(MIN(raw, SET1(0x20)), raw);                                        \
        before = OR(before, blank);                                                                \
        const std::uint64_t beforeBits = static_cast<std::uint32_t>(MOVEMASK(before));             \
        const std::uint64_t starts = (beforeBits << 1) | startCarry;                               \
        startCarry = beforeBits >> (WIDTH - 1);                                                    \
        const Found found = FOUND;                                                                 \
        const std::uint64_t ctrlZ = static_cast<std::uint32_t>(MOVEMASK(CMPEQ(raw, SET1(0x1A))));  \
        const std::uint64_t lineEnds = static_cast<std::uint32_t>(                                 \
            MOVEMASK(OR(CMPEQ(raw, SET1('\r')), CMPEQ(raw, SET1('\n')))));                         \
        const std::uint64_t blanks = static_cast<std::uint32_t>(MOVEMASK(blank)) & ~ctrlZ;         \
        const std::uint64_t carried = blanks + lineEnds + lineCarry;                               \
        lineCarry = carried >> WIDTH;                                                              \
        const std::uint64_t lineStarts = carried & ~blanks;                                        \
        const std::uint64_t inside =                                                               \
            size - block >= WIDTH ? ~std::uint64_t{0} : (std::uint64_t{1} << (size - block)) - 1;  \
        /* Gathered a bitmap word at a time, so the bitmaps need no clearing first. */             \
        pendingMarks |= (((found.words & starts) | ctrlZ) & inside) << (block % 64);               \
        pendingEnds |= (lineEnds & inside) << (block % 64);                                        \
        pendingLineStarts |= (found.lineStarts & lineStarts & inside) << (block % 64);             \
        anyCtrlZ |= ctrlZ & inside;                                                                \
        if ((block + WIDTH) % 64 == 0 || block + WIDTH >= size) {                                  \
            out.marks[block / 64] = pendingMarks;                                                  \
            out.ends[block / 64] = pendingEnds;                                                    \
            out.lineStarts[block / 64] = pendingLineStarts;                                        \
            pendingMarks = pendingEnds = pendingLineStarts = 0;                                    \
        }                                                                                          \
    }                                                                                              \
    return anyCtrlZ != 0;

inline __m128i load16(const char* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

// The keys for the 16-byte pass, each byte in every lane, compared one by one.
struct KeyVectors {
    __m128i bytes[LineFilter::kMostKeys][3];
    __m128i anything[LineFilter::kMostKeys][3]; // past a short key's end
    bool lineStart[LineFilter::kMostKeys];
    std::size_t count = 0;

    KeyVectors(const Key* keys, std::size_t keyCount) : count(keyCount) {
        for (std::size_t k = 0; k < keyCount; ++k) {
            for (std::size_t i = 0; i < 3; ++i) {
                bytes[k][i] = _mm_set1_epi8(static_cast<char>(keys[k].bytes[i] | kFold));
                anything[k][i] = i < keys[k].length ? _mm_set1_epi8(0) : _mm_set1_epi8(-1);
            }
            lineStart[k] = keys[k].lineStart;
        }
    }

    Found foundAt(const char* p) const {
        const __m128i fold = _mm_set1_epi8(static_cast<char>(kFold));
        const __m128i folded[3] = {_mm_or_si128(load16(p), fold), _mm_or_si128(load16(p + 1), fold),
                                   _mm_or_si128(load16(p + 2), fold)};
        __m128i words = _mm_setzero_si128();
        __m128i lineStarts = _mm_setzero_si128();
        for (std::size_t k = 0; k < count; ++k) {
            __m128i all = _mm_or_si128(_mm_cmpeq_epi8(folded[0], bytes[k][0]), anything[k][0]);
            all = _mm_and_si128(
                all, _mm_or_si128(_mm_cmpeq_epi8(folded[1], bytes[k][1]), anything[k][1]));
            all = _mm_and_si128(
                all, _mm_or_si128(_mm_cmpeq_epi8(folded[2], bytes[k][2]), anything[k][2]));
            if (lineStart[k]) {
                lineStarts = _mm_or_si128(lineStarts, all);
            } else {
                words = _mm_or_si128(words, all);
            }
        }
        return {static_cast<std::uint32_t>(_mm_movemask_epi8(words)),
                static_cast<std::uint32_t>(_mm_movemask_epi8(lineStarts))};
    }
};

bool markSse2(const Key* keys, std::size_t keyCount, const char* data, std::size_t size,
              const Bitmaps& out) {
    const KeyVectors keyVectors(keys, keyCount);
    ZELV_MARK_BODY(__m128i, 16, load16, _mm_set1_epi8, _mm_cmpeq_epi8, _mm_or_si128, _mm_and_si128,
                   _mm_min_epu8, _mm_movemask_epi8, keyVectors.foundAt(p))
}

#define ZELV_AVX2 __attribute__((target("avx2")))

ZELV_AVX2 inline __m256i load32(const char* bytes) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

// The key groups for the 32-byte pass, looked up by the low and the high half of each byte: a
// group accepts a byte when both halves are among those of its bytes. That lets some bytes
// through beyond the keys' own, which the marks allow; a group of one key lets none through,
// as the two spellings of a letter under the fold differ in one bit of the high half.
struct NibbleTables {
    __m256i low[3];
    __m256i high[3];
};

ZELV_AVX2 inline NibbleTables nibbleTablesOf(const LineFilter::GroupTables& groups) {
    NibbleTables tables{};
    for (std::size_t i = 0; i < 3; ++i) {
        alignas(16) std::uint8_t low[16] = {};
        alignas(16) std::uint8_t high[16] = {};
        for (std::size_t b = 0; b < 256; ++b) {
            low[b & 0x0F] |= groups[i][b];
            high[b >> 4] |= groups[i][b];
        }
        tables.low[i] = _mm256_broadcastsi128_si256(load16(reinterpret_cast<const char*>(low)));
        tables.high[i] = _mm256_broadcastsi128_si256(load16(reinterpret_cast<const char*>(high)));
    }
    return tables;
}

ZELV_AVX2 inline Found groupsFoundAt(const NibbleTables& tables, const char* p) {
    const __m256i halfMask = _mm256_set1_epi8(0x0F);
    __m256i accepted = _mm256_set1_epi8(-1);
#pragma GCC unroll 3
    for (std::size_t i = 0; i < 3; ++i) {
        const __m256i bytes = load32(p + i);
        const __m256i low = _mm256_and_si256(bytes, halfMask);
        const __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), halfMask);
        accepted =
            _mm256_and_si256(accepted, _mm256_and_si256(_mm256_shuffle_epi8(tables.low[i], low),
                                                        _mm256_shuffle_epi8(tables.high[i], high)));
    }
    // The groups of words have the low seven bits; that of line starts the top one.
    const __m256i words = _mm256_and_si256(accepted, _mm256_set1_epi8(0x7F));
    const __m256i none = _mm256_cmpeq_epi8(words, _mm256_setzero_si256());
    return {~static_cast<std::uint32_t>(_mm256_movemask_epi8(none)) & 0xFFFFFFFFu,
            static_cast<std::uint32_t>(_mm256_movemask_epi8(accepted))};
}

ZELV_AVX2 bool markAvx2(const LineFilter::GroupTables& groups, const char* data, std::size_t size,
                        const Bitmaps& out) {
    const NibbleTables tables = nibbleTablesOf(groups);
    ZELV_MARK_BODY(__m256i, 32, load32, _mm256_set1_epi8, _mm256_cmpeq_epi8, _mm256_or_si256,
                   _mm256_and_si256, _mm256_min_epu8, _mm256_movemask_epi8,
                   groupsFoundAt(tables, p))
}
#undef ZELV_AVX2
#undef ZELV_MARK_BODY

#define ZELV_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

ZELV_AVX512 inline __m512i load64(const void* bytes) {
    return _mm512_loadu_si512(bytes);
}

// A table of 128 bytes looked up by every byte of a vector, by its low seven bits: each entry
// accepts both the byte below 0x80 and the one above. That lets a few bytes through that fit no
// key (a Latin letter where a Cyrillic one is looked for, say), which the marks allow, at a
// third of the cost of looking up all eight bits.
struct Lookup128 {
    __m512i halves[2];
};

ZELV_AVX512 inline Lookup128 lookupOf(const std::array<std::uint8_t, 256>& table) {
    return {{_mm512_or_si512(load64(table.data()), load64(table.data() + 128)),
             _mm512_or_si512(load64(table.data() + 64), load64(table.data() + 192))}};
}

ZELV_AVX512 inline __m512i lookUp(const Lookup128& table, __m512i bytes) {
    return _mm512_permutex2var_epi8(table.halves[0], bytes, table.halves[1]);
}

// Bytes 0x00 to 0x3F that a word start follows: the separators below 0x40 and every blank
// byte, which ends a line or leads one.
struct BeforeStartTable {
    alignas(64) std::uint8_t bytes[64] = {};
    BeforeStartTable() {
        for (int b = 0; b < 64; ++b) {
            bytes[b] = b <= 0x20 || isSeparator(static_cast<unsigned char>(b)) ? 0xFF : 0;
        }
    }
};
const BeforeStartTable kBeforeStart;

// One pass over a buffer, 64 bytes at a time, with the key groups in tables; fills the bitmaps
// as the narrower passes do.
ZELV_AVX512 bool markAvx512(const LineFilter::GroupTables& groups, const char* data,
                            std::size_t size, const Bitmaps& out) {
    const Lookup128 first = lookupOf(groups[0]);
    const Lookup128 second = lookupOf(groups[1]);
    const Lookup128 third = lookupOf(groups[2]);
    const __m512i beforeStart = load64(kBeforeStart.bytes);
    std::uint64_t* __restrict const marksOut = out.marks;
    std::uint64_t* __restrict const endsOut = out.ends;
    std::uint64_t* __restrict const lineStartsOut = out.lineStarts;
    std::uint64_t startCarry = 1; // what came before is unknown: a start
    unsigned char lineCarry = 1;
    std::uint64_t anyCtrlZ = 0;
    for (std::size_t block = 0; block < size; block += 64) {
        const char* p = data + block;
        const __m512i raw = load64(p);
        const __m512i accepted =
            _mm512_and_si512(lookUp(first, raw), lookUp(second, load64(p + 1)));
        const __m512i all = _mm512_and_si512(accepted, lookUp(third, load64(p + 2)));
        // The groups of words have the low seven bits; that of line starts the top one.
        const std::uint64_t words = _mm512_test_epi8_mask(all, _mm512_set1_epi8(0x7F));
        const std::uint64_t startKeys = _mm512_movepi8_mask(all);
        const __m512i before = _mm512_maskz_permutexvar_epi8(
            _mm512_cmplt_epu8_mask(raw, _mm512_set1_epi8(0x40)), raw, beforeStart);
        const std::uint64_t beforeBits = _mm512_test_epi8_mask(before, before);
        const std::uint64_t starts = (beforeBits << 1) | startCarry;
        startCarry = beforeBits >> 63;
        const std::uint64_t ctrlZ = _mm512_cmpeq_epi8_mask(raw, _mm512_set1_epi8(0x1A));
        const std::uint64_t lineEnds = _mm512_cmpeq_epi8_mask(raw, _mm512_set1_epi8('\r')) |
                                       _mm512_cmpeq_epi8_mask(raw, _mm512_set1_epi8('\n'));
        const std::uint64_t blanks = _mm512_cmple_epu8_mask(raw, _mm512_set1_epi8(0x20)) & ~ctrlZ;
        unsigned long long sum = 0;
        lineCarry = _addcarry_u64(lineCarry, blanks, lineEnds, &sum);
        const std::uint64_t lineStarts = sum & ~blanks;
        const std::uint64_t inside =
            size - block >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (size - block)) - 1;
        marksOut[block / 64] = ((words & starts) | ctrlZ) & inside;
        endsOut[block / 64] = lineEnds & inside;
        lineStartsOut[block / 64] = startKeys & lineStarts & inside;
        anyCtrlZ |= ctrlZ & inside;
    }
    return anyCtrlZ != 0;
}
#undef ZELV_AVX512

std::size_t widestVectors() {
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi")) {
        return 64;
    }
    return __builtin_cpu_supports("avx2") ? 32 : 16;
}

std::atomic<std::size_t> vectorWidth{widestVectors()};
#endif

} // namespace

LineFilter::LineFilter(const Utterance& utterance, std::string_view previousReply)
    : m_mostPairsOfAWord(utterance.mostPairsOfAWord()),
      m_phrase(withoutLeadingBlanks(utterance.text())), m_previousReply(previousReply) {
    for (std::string_view word : utterance.scoringWords()) {
        addStart(word, true, false);
    }
    addStart(withoutLeadingBlanks(utterance.text()), true, true);
    addStart(previousReply, false, true);
#ifdef __x86_64__
    m_popcount = __builtin_cpu_supports("popcnt");
    m_width = vectorWidth;
    m_searching = m_width > 16 || m_keys.size() <= kMostKeys;
    if (m_width > 16) {
        makeGroupTables();
    }
#else
    m_width = 0;
    m_searching = false;
#endif
}

void LineFilter::addStart(std::string_view start, bool ignoreCase, bool lineStart) {
    const std::size_t length = std::min<std::size_t>(start.size(), 3);
    if (length == 0) {
        return;
    }
    // The bytes each position may hold; past a short start one stands for any.
    std::string_view choices[3] = {"", "", ""};
    for (std::size_t i = 0; i < 3; ++i) {
        if (i >= length) {
            choices[i] = std::string_view("\0", 1);
        } else if (ignoreCase) {
            const std::vector<char>& spellings =
                spellingsOf(static_cast<char>(lowerByte(static_cast<unsigned char>(start[i]))));
            choices[i] = std::string_view(spellings.data(), spellings.size());
        } else {
            choices[i] = start.substr(i, 1);
        }
    }
    for (char a : choices[0]) {
        for (char b : choices[1]) {
            for (char c : choices[2]) {
                const Key key{{static_cast<unsigned char>(a | kFold),
                               static_cast<unsigned char>(b | kFold),
                               static_cast<unsigned char>(c | kFold)},
                              length,
                              lineStart};
                if (std::find(m_keys.begin(), m_keys.end(), key) == m_keys.end()) {
                    m_keys.push_back(key);
                }
            }
        }
    }
}

void LineFilter::makeGroupTables() {
    // Keys of words in byte order, cut into at most seven runs: keys of one run share their
    // first bytes as often as can be, so that a group accepts few byte triples beyond its own
    // keys. The keys of line starts make the eighth group.
    std::vector<Key> words;
    for (const Key& key : m_keys) {
        if (!key.lineStart) {
            words.push_back(key);
        }
    }
    std::sort(words.begin(), words.end(), [](const Key& a, const Key& b) {
        return std::lexicographical_compare(a.bytes, a.bytes + a.length, b.bytes,
                                            b.bytes + b.length);
    });
    constexpr unsigned kLineStartGroup = 7;
    const std::size_t groups = std::min<std::size_t>(words.size(), kLineStartGroup);
    auto accept = [this](const Key& key, unsigned group) {
        const auto bit = static_cast<std::uint8_t>(1u << group);
        for (std::size_t i = 0; i < 3; ++i) {
            if (i >= key.length) {
                for (std::uint8_t& entry : m_groups[i]) {
                    entry |= bit;
                }
            } else {
                // The two bytes that fold onto the key's byte.
                m_groups[i][key.bytes[i]] |= bit;
                m_groups[i][key.bytes[i] & ~kFold] |= bit;
            }
        }
    };
    for (std::size_t k = 0; k < words.size(); ++k) {
        accept(words[k], static_cast<unsigned>(k * groups / words.size()));
    }
    for (const Key& key : m_keys) {
        if (key.lineStart) {
            accept(key, kLineStartGroup);
        }
    }
}

LineFilter::Distance LineFilter::distanceOf(std::string_view text) const {
    // Only a text without a line end or Ctrl-Z can be a line, and only when the buffer can hold
    // it whole.
    const std::size_t length = text.size();
    if (length == 0 || length >= m_size || text.find_first_of("\r\n\x1A") != text.npos) {
        return {};
    }
    return {length / 64, static_cast<unsigned>(length % 64), true};
}

void LineFilter::mark(std::string_view bytes, std::uint64_t offset) {
    m_offset = offset;
    m_size = bytes.size();
    if (!m_searching) {
        return;
    }
#ifdef __x86_64__
    const std::size_t words = (bytes.size() + 63) / 64;
    // A text as long as the buffer or longer never stands whole in it, so its length is not
    // looked for; for the others the bitmap of line ends has room to look that far ahead.
    m_phraseDistance = distanceOf(m_phrase);
    m_replyDistance = distanceOf(m_previousReply);
    const std::size_t lookAhead = std::max(m_phraseDistance.words, m_replyDistance.words) + 2;
    std::uint64_t* const ends = m_ends.resize(words + lookAhead);
    std::fill(ends + words, ends + words + lookAhead, 0);
    const Bitmaps out{m_marks.resize(words), ends, m_lineStarts.resize(words)};
    bool ctrlZ = false;
    if (m_width == 64) {
        ctrlZ = markAvx512(m_groups, bytes.data(), bytes.size(), out);
    } else if (m_width == 32) {
        ctrlZ = markAvx2(m_groups, bytes.data(), bytes.size(), out);
    } else {
        ctrlZ = markSse2(m_keys.data(), m_keys.size(), bytes.data(), bytes.size(), out);
    }
    m_firstCtrlZ = ctrlZ ? bytes.find('\x1A') : bytes.size();
#endif
}

std::size_t LineFilter::useVectorWidth(std::size_t bytes) {
#ifdef __x86_64__
    return vectorWidth.exchange(std::min(bytes, widestVectors()));
#else
    return bytes;
#endif
}

bool LineFilter::covers(std::uint64_t offset, std::size_t length) const {
    return m_searching && offset >= m_offset && offset + length <= m_offset + m_size;
}

// The last CR or LF in [from, at), or `at` when there is none.
std::size_t LineFilter::lastLineEndBefore(std::size_t from, std::size_t at) const {
    if (at == from) {
        return at;
    }
    std::size_t word = (at - 1) / 64;
    std::uint64_t bits = m_ends[word] & (~std::uint64_t{0} >> (63 - (at - 1) % 64));
    while (bits == 0 && word > from / 64) {
        bits = m_ends[--word];
    }
    if (bits == 0) {
        return at;
    }
    const std::size_t lineEnd = word * 64 + 63 - static_cast<std::size_t>(__builtin_clzll(bits));
    return lineEnd >= from ? lineEnd : at;
}

std::uint64_t LineFilter::endsAfter(std::size_t word, const Distance& distance) const {
    const std::size_t at = word + distance.words;
    // Bit i of the result: the byte `length` after byte i of the word ends a line. The bitmap
    // of line ends has room behind it for the farthest word this reads.
    return (m_ends[at] >> distance.shift) | ((m_ends[at + 1] << 1) << (63 - distance.shift));
}

std::size_t LineFilter::firstLineWithMarks(std::size_t word, std::uint64_t marks,
                                           std::uint64_t ends, std::int64_t carried,
                                           std::int64_t least) {
    // The lines that end in this word, then the one it leaves open.
    std::size_t lineStart = word * 64; // any place before the first mark of the line will do
    std::int64_t count = carried;
    std::uint64_t before = 0; // the bits of the lines already counted
    while (ends != 0) {
        const std::uint64_t upToEnd = ends ^ (ends - 1);
        count += blocks::bitCount(marks & upToEnd & ~before);
        if (count >= least) {
            return lineStart;
        }
        count = 0;
        lineStart = word * 64 + static_cast<std::size_t>(__builtin_ctzll(ends)) + 1;
        before = upToEnd;
        ends &= ends - 1;
    }
    count += blocks::bitCount(marks & ~before);
    return count >= least ? lineStart : std::string_view::npos;
}

bool LineFilter::isPhraseOrReply(std::string_view bytes) const {
    return (m_phraseDistance.used &&
            equalIgnoringCase(bytes.substr(0, m_phrase.size()), m_phrase)) ||
           (m_replyDistance.used && bytes.substr(0, m_previousReply.size()) == m_previousReply);
}

template <class CountBits>
__attribute__((always_inline)) inline std::size_t
LineFilter::walk(std::string_view rest, std::size_t from, std::size_t end, std::int64_t least,
                 CountBits countBits) const {
    // Word by word, counting the marks of the line that runs on from the word before; only a
    // word that holds, with those, as many marks as a line needs is looked at line by line. A
    // word takes no branch that depends on its bits unless it may hold a line that matters.
    const std::uint64_t* const allMarks = m_marks.data();
    const std::uint64_t* const allEnds = m_ends.data();
    const std::uint64_t* const allLineStarts = m_lineStarts.data();
    const std::size_t words = (end + 63) / 64;
    const std::uint64_t phraseUsed = m_phraseDistance.used ? ~std::uint64_t{0} : 0;
    const std::uint64_t replyUsed = m_replyDistance.used ? ~std::uint64_t{0} : 0;
    std::int64_t carried = 0;
    std::uint64_t inRest = ~std::uint64_t{0} << (from % 64); // the first word starts at `from`
    for (std::size_t word = from / 64; word < words; ++word) {
        const std::uint64_t ends = allEnds[word];
        // A key may fold onto a CR or LF: that mark is no word.
        const std::uint64_t marks = allMarks[word] & ~ends & inRest;
        const std::int64_t here = countBits(marks);
        // A line equal to the phrase or the previous reply has a mark at its start, as long
        // before its end as the text is long. Such starts are few, so the branch is seldom
        // taken.
        std::uint64_t mayEqual = allLineStarts[word] & inRest;
        if (mayEqual != 0) {
            mayEqual &= (endsAfter(word, m_phraseDistance) & phraseUsed) |
                        (endsAfter(word, m_replyDistance) & replyUsed);
        }
        inRest = ~std::uint64_t{0};
        if (carried + here >= least || mayEqual != 0) {
            std::size_t found = carried + here >= least
                                    ? firstLineWithMarks(word, marks, ends, carried, least)
                                    : std::string_view::npos;
            for (; mayEqual != 0; mayEqual &= mayEqual - 1) {
                const std::size_t at =
                    word * 64 + static_cast<std::size_t>(__builtin_ctzll(mayEqual));
                if (at < end && isPhraseOrReply(rest.substr(at - from))) {
                    found = std::min(found, at);
                    break;
                }
            }
            if (found != std::string_view::npos) {
                return std::min(found, end);
            }
        }
        // The marks after the word's last line end run on into the next word.
        const int lastEnd = 63 - __builtin_clzll(ends | 1);
        carried = ends == 0 ? carried + here : countBits((marks >> lastEnd) >> 1);
    }
    return end;
}

std::size_t LineFilter::unimportant(std::string_view rest, std::uint64_t offset,
                                    std::int64_t scoreNeeded) const {
    if (!covers(offset, rest.size()) || rest.empty()) {
        return 0;
    }
    const auto from = static_cast<std::size_t>(offset - m_offset);
    // A Ctrl-Z ends the walk where it stands: its line is the reader's to find.
    const std::size_t end = std::min(from + rest.size(), std::max(from, m_firstCtrlZ));
    // How many marks a line needs to reach the score.
    const std::int64_t least = m_mostPairsOfAWord == 0
                                   ? std::numeric_limits<std::int64_t>::max()
                                   : (scoreNeeded + m_mostPairsOfAWord - 1) / m_mostPairsOfAWord;
    const std::size_t stop = m_popcount ? walkCountingFast(rest, from, end, least)
                                        : walk(rest, from, end, least, blocks::bitCount);
    // Back to the last line end before the stop: everything up to there is whole lines and
    // blanks.
    const std::size_t lineEnd = lastLineEndBefore(from, stop);
    return lineEnd == stop ? 0 : lineEnd - from;
}

#ifdef __x86_64__
__attribute__((target("popcnt"))) std::size_t
LineFilter::walkCountingFast(std::string_view rest, std::size_t from, std::size_t end,
                             std::int64_t least) const {
    return walk(rest, from, end, least, [](std::uint64_t bits) {
        return static_cast<std::int64_t>(__builtin_popcountll(bits));
    });
}
#else
std::size_t LineFilter::walkCountingFast(std::string_view rest, std::size_t from, std::size_t end,
                                         std::int64_t least) const {
    return walk(rest, from, end, least, blocks::bitCount);
}
#endif

bool LineFilter::marksIn(std::uint64_t offset, std::size_t length,
                         std::vector<std::uint32_t>& starts) const {
    starts.clear();
    if (!covers(offset, length)) {
        return false;
    }
    const auto from = static_cast<std::size_t>(offset - m_offset);
    const std::size_t end = from + length;
    for (std::size_t word = from / 64; word * 64 < end; ++word) {
        std::uint64_t bits = m_marks[word];
        if (word == from / 64) {
            bits &= ~std::uint64_t{0} << (from % 64);
        }
        while (bits != 0) {
            const std::size_t at = word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
            bits &= bits - 1;
            if (at >= end) {
                return true;
            }
            starts.push_back(static_cast<std::uint32_t>(at - from));
        }
    }
    return true;
}

} // namespace zelv
