// The plain bytes of the line reader's fast path: the bytes that read_char would deliver as
// they stand, to be stored in the line one step each, and their copy into the line.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "input/reversed.h"
#include "platform/ascii.h"
#include "platform/bytes8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morva {

// The bytes below 32 that the fast path leaves to read_char: NUL (ends the text of the line),
// LF (ends the line), CR (may begin a run of CRs before a LF) and Ctrl-Z (ends the file).
inline constexpr uint32_t kControlStops = 1u << 0 | 1u << kLf | 1u << kCr | 1u << kCtrlZ;

// A byte that the fast path leaves to read_char: one of 128 or above (the input mask may make
// it anything), a NUL, LF, CR or Ctrl-Z, or the insert character.
inline bool stops_run(unsigned char b, unsigned char insert) {
  return b >= 128 || b == insert || (b < 32 && (kControlStops >> b & 1u) != 0);
}

// Whether none of eight bytes can stop the run. The three tests are the usual word-at-a-time
// ones and never miss: a high bit set (a byte of 128 or above), a byte below 32 (a tab too,
// which is why the block is only a first test), a byte equal to the insert character.
inline bool block_is_plain(const unsigned char* p, unsigned char insert) {
  using namespace bytes8;
  const uint64_t x = load(p);
  return (high(x) | below(x, 32) | equal(x, repeat(insert))) == 0;
}

// The plain bytes at p, at most `limit` of them, copied to `out`: returns their count n. When
// n < limit, p[n] stops the run (see stops_run).
[[gnu::always_inline]] inline int copy_plain_bytes(const unsigned char* p, int limit,
                                                   unsigned char* out, unsigned char insert) {
  constexpr int kBlock = 8;
  int n = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time while there are that many. As signed bytes, those below 32 and
  // those of 128 or above are less than 32; the first such byte or insert character ends the
  // plain bytes. It is a tab or another control character that does not stop the run, or it
  // stops it.
  const __m128i thirty_twos = _mm_set1_epi8(32);
  const __m128i inserts = _mm_set1_epi8(static_cast<char>(insert));
  while (limit - n >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmplt_epi8(v, thirty_twos), _mm_cmpeq_epi8(v, inserts))));
    // All sixteen go to `out`, which has room for them, when one of them at least is taken:
    // those after the plain ones are written over, or lie after the line's end. (A line
    // buffer that gets no byte stays as it was.)
    if (mask == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), v);
      n += 16;
      continue;
    }
    const int k = std::countr_zero(mask);
    if (k != 0) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), v);
    n += k;
    if (p[n] == insert || stops_run(p[n], insert)) return n;  // an insert character first
    out[n] = p[n];
    ++n;
  }
#endif
  while (n < limit) {
    if (limit - n >= kBlock && block_is_plain(p + n, insert)) {
      std::memcpy(out + n, p + n, kBlock);
      n += kBlock;
      continue;
    }
    // A block that may hold a stopper, or the last few bytes: one by one.
    const int end = limit - n < kBlock ? limit : n + kBlock;
    for (; n < end && !stops_run(p[n], insert); ++n) out[n] = p[n];
    if (n < end) break;
  }
  return n;
}

// The plain bytes at p, at most `limit` of them, copied to `out` as copy_plain_bytes copies
// them, and the LF that stops them, if it stands within the limit: this is the common line,
// read whole from the file's buffer. The insert character is not a LF. Returns the count n of
// the plain bytes before that LF (which is copied after them); where another byte that stops
// the run comes first, or the limit, ~n (below 0), for the general way to go on from there.
// With vector instructions it stops too where fewer than sixteen bytes are left before the
// limit. `out` is as it was where no byte is taken.
[[gnu::always_inline]] inline int copy_plain_line(const unsigned char* p, int limit,
                                                  unsigned char* out, unsigned char insert) {
#if defined(__SSE2__)
  // Each piece of sixteen goes to `out` (which has room for it) before it is tested. The
  // bytes below 32 and those of 128 or above are, as signed bytes, below 32: 32 taken off them
  // (with saturation) leaves them below 0. A tab or another control byte that does not stop
  // the run is taken, and the copy goes on after it.
  const __m128i thirty_twos = _mm_set1_epi8(32);
  const __m128i inserts = _mm_set1_epi8(static_cast<char>(insert));
  const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
  const std::ptrdiff_t last = limit - 16;  // the last place a piece may start
  std::ptrdiff_t n = 0;
  while (n <= last) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), v);
    const unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_subs_epi8(v, thirty_twos), _mm_cmpeq_epi8(v, inserts))));
    if (mask == 0) {
      n += 16;
      continue;
    }
    n += std::countr_zero(mask);
    const unsigned char c = p[n];
    if (c == kLf) [[likely]]
      return static_cast<int>(n);
    if (stops_run(c, insert)) {
      if (n == 0) _mm_storeu_si128(reinterpret_cast<__m128i*>(out), before);
      break;
    }
    ++n;
  }
  return ~static_cast<int>(n);
#else
  const int n = copy_plain_bytes(p, limit, out, insert);
  if (n < limit && p[n] == kLf) {
    out[n] = kLf;
    return n;
  }
  return ~n;
#endif
}

// The line on top of the pushback buffer: its `top` characters (at least one) lie in `pushed`,
// the one to be read first last; `pushed` holds sixteen bytes at least. Where the first of them
// that is no plain character (by the rule of copy_plain_bytes) is a LF, the plain characters before
// it and the LF are copied to `out` in the order they are read, and their count n is returned, the
// LF not counted: the buffer then holds what lies below the LF. Otherwise -1; `out` may have been
// written to then.
[[gnu::always_inline]] inline int copy_pushed_line(const unsigned char* pushed, int top,
                                                   unsigned char* out, unsigned char insert) {
#if defined(__SSE2__)
  // Pieces of sixteen, each turned round into the order the characters are read, stored and
  // then tested, as in copy_plain_line. The last piece of the text overlaps the one before it:
  // its first bytes are copied again, the same, and those of them that are tested again can
  // only be control bytes that do not stop the run (a tab), passed over again.
  const __m128i thirty_twos = _mm_set1_epi8(32);
  const __m128i inserts = _mm_set1_epi8(static_cast<char>(insert));
  if (top < 16) {
    // A text shorter than a piece: the sixteen bytes at the bottom of the buffer (which holds
    // that many), turned round; the text is the last `top` of them.
    unsigned char piece[16];
    const __m128i v = reverse16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pushed)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(piece), v);
    const unsigned char* text = piece + 16 - top;
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
                        _mm_or_si128(_mm_subs_epi8(v, thirty_twos), _mm_cmpeq_epi8(v, inserts)))) >>
                    (16 - top);
    while (mask != 0) {
      const int at = std::countr_zero(mask);
      const unsigned char c = text[at];
      if (c == kLf) {
        bytes8::copy_short(out, text, (at & 15) + 1);  // at is below 16
        return at;
      }
      if (stops_run(c, insert)) return -1;
      mask &= mask - 1;
    }
    return -1;
  }
  int n = 0;            // where the piece goes in `out`
  int base = top - 16;  // where it lies in `pushed`
  for (;;) {
    const __m128i v = reverse16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pushed + base)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), v);
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_subs_epi8(v, thirty_twos), _mm_cmpeq_epi8(v, inserts))));
    while (mask != 0) {
      const int at = n + std::countr_zero(mask);
      const unsigned char c = out[at];
      if (c == kLf) return at;
      if (stops_run(c, insert)) return -1;
      mask &= mask - 1;
    }
    n += 16;
    base -= 16;
    if (base < 0) {
      if (base == -16) return -1;  // the whole text is plain
      n += base;                   // the last piece, overlapping
      base = 0;
    }
  }
#else
  for (int n = 0; n < top; ++n) {
    const unsigned char c = pushed[top - 1 - n];
    out[n] = c;
    if (c == kLf) return n;
    if (stops_run(c, insert)) return -1;
  }
  return -1;
#endif
}

}  // namespace morva
