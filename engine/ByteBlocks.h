// Sixteen bytes at a time: which bytes of a block are separators or line ends.
#pragma once

#include <cstddef>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "TextRules.h"

namespace zelv::blocks {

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
