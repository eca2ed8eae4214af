// Laying out a solid fill line as it goes out, justified when that is pending: inline, for the
// straight road of plain lines, which writes it into the output writer's buffer, and for the
// line image (lay_out_fill_line and laid_out_length in spread.cpp).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fill/fill.h"

namespace morva::layout {

constexpr int kRotationStep = 8;     // the rotation advances this much on every call
constexpr int kRotationPeriod = 13;  // ... modulo this: 0, 8, 3, 11, 6, 1, 9, 4, 12, 7, 2, 10, 5

// Turns the rotation; returns its value before the turn. From 0 to 12, as a fill line's
// rotation always is, the modulo is at most one subtraction.
inline int turn(int16_t* rotation) {
  const int start = *rotation;
  const int next = start + kRotationStep;
  if (static_cast<unsigned>(start) < kRotationPeriod) [[likely]]
    *rotation = static_cast<int16_t>(next >= kRotationPeriod ? next - kRotationPeriod : next);
  else
    *rotation = static_cast<int16_t>(next % kRotationPeriod);
  return start;
}

// The accumulator's start for `extra` > 0 blanks: the rotation's value modulo extra, mostly
// the value itself.
inline int16_t accumulator_start(int start, int16_t extra) {
  return static_cast<int16_t>(
      static_cast<unsigned>(start) < static_cast<unsigned>(extra) ? start : start % extra);
}

// justify_fill_line, its common case inline: a solid line of more than one word whose
// justification by extra > 0 blanks is deferred to its layout.
[[gnu::always_inline]] inline void justify(FillState& f, int16_t extra, bool defer) {
  if (defer && f.solid && extra > 0 && f.words > 1) [[likely]] {
    const int start = turn(&f.rotation);
    f.pending_extra = extra;
    f.pending_acc = accumulator_start(start, extra);
    return;
  }
  justify_fill_line(f, extra, defer);
}

// Copies n bytes in pieces of kPieceBytes, reading and writing up to kPieceBytes - 1 past
// them.
inline void copy_in_pieces(unsigned char* to, const unsigned char* from, int n) {
  for (int k = 0; k < n; k += kPieceBytes) std::memcpy(to + k, from + k, kPieceBytes);
}

// n blanks, written in pieces the same way.
inline void blanks_in_pieces(unsigned char* to, int n) {
  for (int k = 0; k < n; k += kPieceBytes) std::memset(to + k, ' ', kPieceBytes);
}

// The end of the last word of a solid line: the line without its trailing blanks.
inline int solid_end(const FillState& f) {
  return f.len - 1 - f.last_eos;
}

// The blanks a justification opens in a solid line of n bytes without its trailing blanks:
// widen's room, as many of the extra blanks as spreading's cap leaves room for.
inline int opened(const FillState& f, int n) {
  return std::min(kSpreadCap - 1 - n, static_cast<int>(f.pending_extra));
}

// The line's length as it goes out (see laid_out_length).
inline int length(const FillState& f) {
  if (f.pending_extra <= 0) return f.len;
  const int n = solid_end(f);
  return n + opened(f, n);
}

// Of those bytes, the ones up to the last word's end: a justified line has lost its trailing
// blanks, any other still has its one or two.
inline int text_length(const FillState& f, int bytes) {
  return f.pending_extra > 0 ? bytes : bytes - 1 - f.last_eos;
}

// How a solid line goes out, found once: its length (length), of it the bytes up to the last
// word's end (text_length), the end of that word in the line (solid_end) and, when it is
// justified, the blanks opened (opened; else 0).
struct Plan {
  int bytes, text, n, d;
};
inline Plan plan(const FillState& f) {
  const int n = solid_end(f);
  if (f.pending_extra <= 0) return Plan{f.len, n, n, 0};
  const int d = opened(f, n);
  return Plan{n + d, n + d, n, d};
}

// The reciprocals that write_roomy multiplies by, (2^32 + e - 1) / e, for every count of
// blanks e that it takes: those opened in full (opened), at most kSpreadCap + 1, as the end
// of the last word is at least -2.
inline constexpr auto kReciprocalOf = [] {
  std::array<uint64_t, kSpreadCap + 2> t{};
  for (std::size_t e = 1; e < t.size(); ++e) t[e] = ((uint64_t{1} << 32) + e - 1) / e;
  return t;
}();

// Writes the fill line f from byte `from` up to byte `upto` (a word's start) into `to` at
// `at`, then the x blanks that word's gap gets, and moves both on; n is the end of the last
// word. The bytes between two gaps mostly fit two pieces; where the line goes on for two
// pieces more, both go whatever the count of bytes (again no choice to foresee): what they
// write past the bytes lies within the line, and the later writes put it right.
inline void open_gap(const FillState& f, unsigned char* to, std::ptrdiff_t n, std::ptrdiff_t& at,
                     std::ptrdiff_t& from, std::ptrdiff_t upto, int x = 1) {
  if (from + 2 * kPieceBytes <= n && upto - from <= 2 * kPieceBytes) {
    std::memcpy(to + at, f.line + from, 2 * kPieceBytes);
  } else {
    copy_in_pieces(to + at, f.line + from, static_cast<int>(upto - from));
  }
  at += upto - from;
  if (x == 1) {
    to[at] = ' ';  // the common share, one blank
  } else {
    blanks_in_pieces(to + at, x);
  }
  at += x;
  from = upto;
}

// write's general case, d blanks to open in the line that ends at n (spread.cpp).
void write_shares(const FillState& f, unsigned char* to, int n, int d);

// The lines that write and write_roomy leave to others, written: a line with no blanks to
// add is copied, and one whose blanks are shared out otherwise than at most one to a gap
// goes to write_shares.
[[gnu::always_inline]] inline bool written_otherwise(const FillState& f, unsigned char* to) {
  if (f.pending_extra <= 0) {
    copy_in_pieces(to, f.line, f.len);
    return true;
  }
  const int n = solid_end(f);
  const int d = opened(f, n);
  if (f.pending_extra >= f.words - 1 || d != f.pending_extra) [[unlikely]] {
    write_shares(f, to, n, d);
    return true;
  }
  return false;
}

// The justified line, as widen would rebuild it in place (see lay_out_fill_line). In a solid
// line every gap is the one or two blanks before a word's start, so widen's walk from the
// right serves the gaps in order from the last, and the blanks it gives a gap all stand
// together with the gap's own. The line is written from the left: the bytes between two gaps
// that get blanks go as one copy.
[[gnu::always_inline]] inline void write(const FillState& f, unsigned char* to) {
  if (written_otherwise(f, to)) return;
  const int n = solid_end(f);
  const int e = f.pending_extra;
  const int gaps = f.words - 1;
  // Fewer blanks than gaps, and room for all of them. Served from the right, the accumulator
  // starts below e and stays below the gaps: a gap gets one blank when adding e carries it
  // past the gaps, and every blank is placed. After j gaps from the right it has carried
  // floor((acc + j * e) / gaps) times, so the k-th blank goes to the j-th gap from the right
  // for the least j with acc + j * e >= k * gaps. Each blank's gap is found at once, from the
  // left, instead of deciding at every gap whether it gets one (a choice the processor cannot
  // foresee, and that costs more than the division).
  const int acc = f.pending_acc;
  std::ptrdiff_t at = 0;
  std::ptrdiff_t from = 0;  // the first byte of the fill line not yet written
  // While the bytes up to the next gap fit two pieces and the line goes on for two pieces
  // more, the gaps are opened with no further choice; the rest go through open_gap.
  const std::ptrdiff_t two_fit = n - 2 * kPieceBytes;
  int k = e;
  for (; k >= 1; --k) {
    const std::ptrdiff_t upto = f.starts[gaps + 1 - (k * gaps - acc + e - 1) / e];
    if (from > two_fit || upto - from > 2 * kPieceBytes) break;
    std::memcpy(to + at, f.line + from, 2 * kPieceBytes);
    at += upto - from;
    to[at++] = ' ';
    from = upto;
  }
  for (; k >= 1; --k)
    open_gap(f, to, n, at, from, f.starts[gaps + 1 - (k * gaps - acc + e - 1) / e]);
  copy_in_pieces(to + at, f.line + from, static_cast<int>(n - from));
}

// write for a destination with 2 * kPieceBytes bytes of room after the line, which may be
// overwritten: the bytes between two gaps, and the last word, go as one copy of two pieces
// whenever they fit it, wherever they stand in the line. p is the line's plan.
[[gnu::always_inline]] inline void write_roomy(const FillState& f, unsigned char* to,
                                               const Plan& p) {
  const int e = f.pending_extra;
  if (e <= 0) {
    copy_in_pieces(to, f.line, f.len);
    return;
  }
  const int n = p.n;
  if (e >= f.words - 1 || p.d != e) [[unlikely]] {
    write_shares(f, to, n, p.d);
    return;
  }
  const int gaps = f.words - 1;
  // The k-th blank from the left goes before the word of index gaps + 1 - j, j the least
  // with acc + j * e >= k * gaps (see write): j = q / e, q = k * gaps - acc + e - 1, for k
  // from e down. The quotient is q times e's reciprocal rounded up to 32 binary places,
  // without its fraction: the rounding adds less than q * e / 2^32 to the remainder of q / e,
  // which stays below e while q * e < 2^32 (q < e * (gaps + 1), e < gaps < kFillBytes).
  const unsigned char* from = f.line;
  const int16_t* const past = f.starts + gaps + 1;
  const uint64_t by = kReciprocalOf[static_cast<std::size_t>(e)];  // e is p.d
  uint64_t q = static_cast<uint64_t>(e * gaps - f.pending_acc + e - 1);
  for (int k = e; k >= 1; --k, q -= static_cast<uint64_t>(gaps)) {
    const unsigned char* const upto = f.line + past[-static_cast<std::ptrdiff_t>((q * by) >> 32)];
    const std::ptrdiff_t len = upto - from;
    if (len <= 2 * kPieceBytes) [[likely]] {
      std::memcpy(to, from, 2 * kPieceBytes);
    } else {
      copy_in_pieces(to, from, static_cast<int>(len));
    }
    to[len] = ' ';
    to += len + 1;
    from = upto;
  }
  const std::ptrdiff_t len = f.line + n - from;
  if (len <= 2 * kPieceBytes) [[likely]] {
    std::memcpy(to, from, 2 * kPieceBytes);
  } else {
    copy_in_pieces(to, from, static_cast<int>(len));
  }
}
[[gnu::always_inline]] inline void write_roomy(const FillState& f, unsigned char* to) {
  write_roomy(f, to, plan(f));
}

}  // namespace morva::layout
