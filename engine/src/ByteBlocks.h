// Bits and bytes in bulk: which bytes of a 16-byte block are separators or line ends, and how
// many bits a word has set.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "TextRules.h"

namespace zelv::blocks {

// Set bits of a word, without the library call that a plain x86-64 build makes of popcount.
inline std::int64_t bitCount(std::uint64_t bits) {
    bits = bits - ((bits >> 1) & 0x5555555555555555ull);
    bits = (bits & 0x3333333333333333ull) + ((bits >> 2) & 0x3333333333333333ull);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<std::int64_t>((bits * 0x0101010101010101ull) >> 56);
}

// Each returns one bit a byte, bit i for bytes[i]; all read exactly 16 bytes.
#ifdef __SSE2__
inline __m128i load16(const char* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

inline unsigned maskOf(__m128i hits) {
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
}

// The ten separators pair up under "& 0xFE": 20 21, 28 29, 2C 2D and 3A 3B, leaving 2E and 3F.
inline unsigned separatorMask(const char* bytes) {
    const __m128i v = load16(bytes);
    const __m128i even = _mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xFE)));
    __m128i hit = _mm_cmpeq_epi8(even, _mm_set1_epi8(0x20));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(even, _mm_set1_epi8(0x28)));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(even, _mm_set1_epi8(0x2C)));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(even, _mm_set1_epi8(0x3A)));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x2E)));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x3F)));
    return maskOf(hit);
}

// CR, LF and Ctrl-Z.
inline unsigned lineEndMask(const char* bytes) {
    const __m128i v = load16(bytes);
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')),
                                                  _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
                                     _mm_cmpeq_epi8(v, _mm_set1_epi8(0x1A)));
    return maskOf(hit);
}

#else
template <class Test> unsigned maskBy(const char* bytes, Test test) {
    unsigned mask = 0;
    for (int i = 0; i < 16; ++i) {
        mask |= unsigned{test(static_cast<unsigned char>(bytes[i]))} << i;
    }
    return mask;
}
inline unsigned separatorMask(const char* bytes) {
    return maskBy(bytes, [](unsigned char b) { return isSeparator(b); });
}
inline unsigned lineEndMask(const char* bytes) {
    return maskBy(bytes, [](unsigned char b) { return b == '\r' || b == '\n' || b == 0x1A; });
}
#endif

} // namespace zelv::blocks
