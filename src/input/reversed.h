// Copies in reverse order, for the pushback buffer: it holds its characters last in, first
// out, so a text goes in, and comes out, back to front.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/bytes8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morva {

#if defined(__SSE2__)
// The sixteen bytes of v in reverse order: the four double words, then the two words in each,
// then the two bytes in each.
inline __m128i reverse16(__m128i v) {
  v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
  v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
  v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
  return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}
#endif

// dst[j] = src[n - 1 - j] for j from 0 to n - 1; the two do not overlap. Exactly n bytes are
// read and written: the last piece of a longer text, and a short one, in two overlapping
// moves.
inline void copy_reversed(unsigned char* dst, const unsigned char* src, int n) {
#if defined(__SSE2__)
  if (n >= 16) {
    for (int j = 0; n - j >= 16; j += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + n - j - 16));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), reverse16(v));
    }
    // The first sixteen of the source last, where a piece is left.
    if (n % 16 != 0) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + n - 16), reverse16(v));
    }
    return;
  }
#endif
  if (n >= 8) {
    // Pieces of eight from the source's end; the first eight of the source last, where a
    // piece is left.
    int j = 0;
    for (; n - j >= 8; j += 8) {
      const uint64_t piece = __builtin_bswap64(bytes8::load(src + n - j - 8));
      std::memcpy(dst + j, &piece, 8);
    }
    if (j != n) {
      const uint64_t tail = __builtin_bswap64(bytes8::load(src));
      std::memcpy(dst + n - 8, &tail, 8);
    }
  } else if (n >= 4) {
    const uint32_t head = __builtin_bswap32(bytes8::load4(src + n - 4));
    const uint32_t tail = __builtin_bswap32(bytes8::load4(src));
    std::memcpy(dst, &head, 4);
    std::memcpy(dst + n - 4, &tail, 4);
  } else {
    for (int j = 0; j < n; ++j) dst[j] = src[n - 1 - j];
  }
}

}  // namespace morva
