// Marking the lines of a buffer that matter, 16 or 32 bytes at a time.
#include "LineFilter.h"

#include <algorithm>
#include <atomic>

#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace zelv {
namespace {

// Keys and buffer bytes alike are ORed with this bit, so any two bytes that differ only in 0x20
// compare equal; non-letter pairs such as '@' and '`' also meet, which only adds marks.
constexpr unsigned char kFold = 0x20;
using Key = LineFilter::Key;

#ifdef __x86_64__
// One pass over a buffer at one vector width. The marks go to `marks` and the CR and LF bytes
// to `ends`, one bit a byte; both must hold (size + 63) / 64 words, zeroed.
#define ZELV_MARK_BODY(VEC, WIDTH, LOADU, SET1, CMPEQ, OR, AND, MIN, MOVEMASK, ONES)               \
    const VEC fold = SET1(static_cast<char>(kFold));                                               \
    VEC keyBytes[LineFilter::kMostKeys][3];                                                        \
    VEC anything[LineFilter::kMostKeys][3];                                                        \
    /* Keys of three bytes come first; the shorter ones, which match anything after, last. */      \
    std::size_t fullKeys = 0;                                                                      \
    while (fullKeys < keyCount && keys[fullKeys].length == 3) {                                    \
        ++fullKeys;                                                                                \
    }                                                                                              \
    for (std::size_t k = 0; k < keyCount; ++k) {                                                   \
        for (std::size_t i = 0; i < 3; ++i) {                                                      \
            keyBytes[k][i] = SET1(static_cast<char>(keys[k].bytes[i] | kFold));                    \
            anything[k][i] = i < keys[k].length ? SET1(0) : ONES;                                  \
        }                                                                                          \
    }                                                                                              \
    std::uint64_t startCarry = 1; /* what came before is unknown: a start */                       \
    for (std::size_t block = 0; block < size; block += WIDTH) {                                    \
        const char* p = data + block;                                                              \
        const VEC raw = LOADU(p);                                                                  \
        const VEC folded[3] = {OR(raw, fold), OR(LOADU(p + 1), fold), OR(LOADU(p + 2), fold)};     \
        /* The ten separators pair up under & 0xFE: 20 21, 28 29, 2C 2D, 3A 3B; then 2E, 3F. */    \
        const VEC even = AND(raw, SET1(static_cast<char>(0xFE)));                                  \
        VEC before = OR(OR(CMPEQ(even, SET1(0x20)), CMPEQ(even, SET1(0x28))),                      \
                        OR(CMPEQ(even, SET1(0x2C)), CMPEQ(even, SET1(0x3A))));                     \
        before = OR(before, OR(CMPEQ(raw, SET1(0x2E)), CMPEQ(raw, SET1(0x3F))));                   \
        /* Lines start after a blank byte: the skip, or a line end. */                             \
        before = OR(before, CMPEQ(MIN(raw, SET1(0x20)), raw));                                     \
        const std::uint64_t beforeBits = static_cast<std::uint32_t>(MOVEMASK(before));             \
        const std::uint64_t starts = (beforeBits << 1) | startCarry;                               \
        startCarry = beforeBits >> (WIDTH - 1);                                                    \
        VEC found = SET1(0);                                                                       \
        for (std::size_t k = 0; k < fullKeys; ++k) {                                               \
            found =                                                                                \
                OR(found,                                                                          \
                   AND(AND(CMPEQ(folded[0], keyBytes[k][0]), CMPEQ(folded[1], keyBytes[k][1])),    \
                       CMPEQ(folded[2], keyBytes[k][2])));                                         \
        }                                                                                          \
        for (std::size_t k = fullKeys; k < keyCount; ++k) {                                        \
            VEC all = OR(CMPEQ(folded[0], keyBytes[k][0]), anything[k][0]);                        \
            all = AND(all, OR(CMPEQ(folded[1], keyBytes[k][1]), anything[k][1]));                  \
            all = AND(all, OR(CMPEQ(folded[2], keyBytes[k][2]), anything[k][2]));                  \
            found = OR(found, all);                                                                \
        }                                                                                          \
        const std::uint64_t foundBits = static_cast<std::uint32_t>(MOVEMASK(found));               \
        const std::uint64_t ctrlZ = static_cast<std::uint32_t>(MOVEMASK(CMPEQ(raw, SET1(0x1A))));  \
        const std::uint64_t lineEnds = static_cast<std::uint32_t>(                                 \
            MOVEMASK(OR(CMPEQ(raw, SET1('\r')), CMPEQ(raw, SET1('\n')))));                         \
        const std::uint64_t inside =                                                               \
            size - block >= WIDTH ? ~std::uint64_t{0} : (std::uint64_t{1} << (size - block)) - 1;  \
        marks[block / 64] |= (((foundBits & starts) | ctrlZ) & inside) << (block % 64);            \
        ends[block / 64] |= (lineEnds & inside) << (block % 64);                                   \
    }

// An unaligned load. From a block start the pass reads up to WIDTH + 2 bytes, so with the last
// block starting at size - 1 an AVX2 pass reads 34 bytes past the end, within kSlack.
inline __m128i load16(const char* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

// Carries the avx2 target so that it can be inlined into markAvx2. No function without that target
// calls it.
__attribute__((target("avx2"))) inline __m256i load32(const char* bytes) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

// SSE2 belongs to every x86-64 processor, so this pass needs no target attribute and runs wherever
// the AVX2 one cannot.
void markSse2(const Key* keys, std::size_t keyCount, const char* data, std::size_t size,
              std::uint64_t* marks, std::uint64_t* ends) {
    // The all-ones vector fills the `anything` lanes of a short key, so that a position past its
    // length passes whatever byte stands there.
    ZELV_MARK_BODY(__m128i, 16, load16, _mm_set1_epi8, _mm_cmpeq_epi8, _mm_or_si128, _mm_and_si128,
                   _mm_min_epu8, _mm_movemask_epi8, _mm_set1_epi8(-1))
}

// Only this function is compiled for AVX2. mark calls it just when vectorWidth is 32, which
// happens at start only if the processor supports AVX2, and useVectorWidth never raises it above
// what the processor supports.
__attribute__((target("avx2"))) void markAvx2(const Key* keys, std::size_t keyCount,
                                              const char* data, std::size_t size,
                                              std::uint64_t* marks, std::uint64_t* ends){
    ZELV_MARK_BODY(__m256i, 32, load32, _mm256_set1_epi8, _mm256_cmpeq_epi8, _mm256_or_si256,
                   _mm256_and_si256, _mm256_min_epu8, _mm256_movemask_epi8, _mm256_set1_epi8(-1))}
#undef ZELV_MARK_BODY

// Atomic, so that useVectorWidth can exchange it while mark reads it on another thread.
std::atomic<std::size_t> vectorWidth{__builtin_cpu_supports("avx2") ? 32u : 16u};
#endif

} // namespace

// Word starts and the phrase's start are matched in any case; the previous reply's bytes are taken
// as they are. With more than kMostKeys keys, or off x86-64, nothing is marked, covers is false,
// and every line is read as usual.
LineFilter::LineFilter(const Utterance& utterance, std::string_view previousReply) {
    for (std::string_view word : utterance.scoringWords()) {
        addStart(word, true);
    }
    addStart(withoutLeadingBlanks(utterance.text()), true);
    addStart(previousReply, false);
#ifdef __x86_64__
    m_searching = m_keys.size() <= kMostKeys;
#else
    m_searching = false;
#endif
}

// At most three bytes count. A start of "Hi" gets length 2, and its third byte stays 0, folded to
// 0x20; the pass then treats that position as matching anything.
void LineFilter::addStart(std::string_view start, bool ignoreCase) {
    const std::size_t length = std::min<std::size_t>(start.size(), 3);
    if (length == 0) {
        return;
    }
    // The {0} at each position past the length makes the loops below run once there instead of not
    // at all.
    std::vector<char> choices[3] = {{0}, {0}, {0}};
    for (std::size_t i = 0; i < length; ++i) {
        choices[i] = ignoreCase ? spellingsOf(lowerByte(static_cast<unsigned char>(start[i])))
                                : std::vector<char>{start[i]};
    }
    for (char a : choices[0]) {
        for (char b : choices[1]) {
            for (char c : choices[2]) {
                // The previous reply's bytes are folded too, because the pass compares folded
                // buffer bytes. Its keys therefore also match other cases, which only adds marks.
                const Key key{{static_cast<unsigned char>(a | kFold),
                               static_cast<unsigned char>(b | kFold),
                               static_cast<unsigned char>(c | kFold)},
                              length};
                // Spellings that fold to the same bytes give a single key.
                if (std::find(m_keys.begin(), m_keys.end(), key) == m_keys.end()) {
                    m_keys.push_back(key);
                }
                // The pass counts its three-byte keys as the leading run of length 3, so they must
                // stay in front after every insertion. The partition keeps the order of insertion
                // inside each group.
                std::stable_partition(m_keys.begin(), m_keys.end(),
                                      [](const Key& k) { return k.length == 3; });
            }
        }
    }
}

// Offset and size are kept even when not searching, though covers still fails then. The pass also
// marks every Ctrl-Z, wherever it stands.
void LineFilter::mark(std::string_view bytes, std::uint64_t offset) {
    m_offset = offset;
    m_size = bytes.size();
    if (!m_searching) {
        return;
    }
#ifdef __x86_64__
    // The pass ORs into these words, so they start zeroed: (100 + 63) / 64 gives 2 words for a
    // 100-byte buffer.
    m_marks.assign((bytes.size() + 63) / 64, 0);
    m_ends.assign(m_marks.size(), 0);
    (vectorWidth == 32 ? markAvx2 : markSse2)(m_keys.data(), m_keys.size(), bytes.data(),
                                              bytes.size(), m_marks.data(), m_ends.data());
#endif
}

// The request is clamped to what the processor has: asking for 64 on an AVX2 machine sets 32. Any
// width other than 32 selects the SSE2 pass.
std::size_t LineFilter::useVectorWidth(std::size_t bytes) {
#ifdef __x86_64__
    const std::size_t widest = __builtin_cpu_supports("avx2") ? 32 : 16;
    return vectorWidth.exchange(std::min(bytes, widest));
#else
    return bytes;
#endif
}

// The whole span must lie inside the buffer that was marked last.
bool LineFilter::covers(std::uint64_t offset, std::size_t length) const {
    return m_searching && offset >= m_offset && offset + length <= m_offset + m_size;
}

// A worked case: from 0, first mark at 70, line ends at 10 and 50. Then `at` is 70, the backward
// search finds bit 50, and 50 bytes are returned; the result stops on that line end byte.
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
    // The scan stops once the next word starts at or past the end of `rest`.
    while (bits == 0 && ++word * 64 < end) {
        bits = m_marks[word];
    }
    if (bits != 0) {
        at = std::min(end, word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits)));
    }
    // Back to the last line end before it: everything up to there is whole lines and blanks.
    if (at == from) {
        return 0;
    }
    word = (at - 1) / 64;
    // The mask keeps the bits up to `at` - 1 inside that word, so no line end at or past the mark
    // counts.
    bits = m_ends[word] & (~std::uint64_t{0} >> (63 - (at - 1) % 64));
    while (bits == 0 && word > from / 64) {
        bits = m_ends[--word];
    }
    if (bits == 0) {
        return 0;
    }
    // The highest set bit is the last line end. In the first word it can lie before `from`, which
    // gives 0.
    const std::size_t lineEnd = word * 64 + 63 - static_cast<std::size_t>(__builtin_clzll(bits));
    return lineEnd >= from ? lineEnd - from : 0;
}

// Marks at or past the line's end stop the walk, and each position is counted from the line's
// first byte, so a line must be under 4 GiB for the positions to fit.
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
