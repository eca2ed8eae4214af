// Justification: spreading a line of words to the right margin by inserting blanks between
// them, served from the right with a rotating start so that lines differ in where the
// larger gaps go.
#include <algorithm>
#include <cstring>

#include "fill/fill.h"
#include "fill/lay_out.h"

namespace morva {

namespace {

bool is_white(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// Widens the NUL-terminated text of n bytes in buf (cap bytes) by e > 0 blanks between its
// words, gaps = words - 1 > 0 of them; acc is the accumulator's start.
//
// The line is rebuilt from its right end: the byte at index i goes to index i + d, where d,
// the room still to open, starts at the number of blanks that fit and falls only where a gap
// takes its share. Between two gaps d stays the same, so the bytes of a word move with one
// test each (is it a blank?) instead of the bound and blank tests of a byte-by-byte rebuild.
void widen(unsigned char* buf, int cap, int n, int e, int gaps, int acc) {
  while (n > 0 && is_white(buf[n - 1])) buf[--n] = 0;

  // The line grows from its right end; it never passes the buffer's last byte, so a line
  // that nearly fills the buffer gets fewer blanks, but none of its bytes is lost.
  int i = n - 1;  // the rightmost byte not yet moved
  int d = std::min(cap - 2, i + e) - i;
  buf[i + d + 1] = 0;
  while (i >= 0 && d > 0) {
    // The bytes down to the next blank on the left move by d as they are found.
    int k = i;
    for (; k >= 0 && buf[k] != ' '; --k) buf[k + d] = buf[k];
    if (k < 0) {
      i = k;
      break;
    }
    // buf[k] is the right end of a gap: it moves, and the gap takes its share of the extra
    // blanks, as many of them as there is room still to open.
    acc += e;
    const int share = acc / gaps;
    acc %= gaps;
    const int rest = d - std::min(share, d);
    buf[k + d] = ' ';
    for (int q = k + rest; q < k + d; ++q) buf[q] = ' ';
    d = rest;
    // The byte before belongs to the same gap when it is a sentence's second blank; it is
    // moved without being looked at, so a gap is served once.
    if (k == 0) {
      i = -1;
      break;
    }
    buf[k - 1 + d] = buf[k - 1];
    i = k - 2;
  }
  // Only a line that begins with a blank runs out on the left: the blanks still to be put
  // go in front, in its leading gap.
  if (i < 0) std::memset(buf, ' ', static_cast<std::size_t>(d));
}

}  // namespace

void justify_fill_line(FillState& f, int16_t extra, bool defer) {
  const int start = layout::turn(&f.rotation);
  if (extra <= 0 || f.words <= 1) return;
  if (defer && f.solid) {
    f.pending_extra = extra;
    f.pending_acc = static_cast<int16_t>(start % extra);
    return;
  }
  widen(f.line, kSpreadCap, f.len, extra, f.words - 1, start % extra);
}

void justify_now(FillState& f) {
  if (f.pending_extra <= 0) return;
  widen(f.line, kSpreadCap, f.len, f.pending_extra, f.words - 1, f.pending_acc);
  f.pending_extra = 0;
}

int laid_out_length(const FillState& f) {
  return layout::length(f);
}

// The general case of the layout: the shares are worked out from the right, exactly as widen
// takes them, then the line is written from the left. Apart from the common case, so that its
// tables stay out of that one's way.
[[gnu::noinline]] void layout::write_shares(const FillState& f, unsigned char* to, int n, int d) {
  const int e = f.pending_extra;
  const int gaps = f.words - 1;
  int16_t before[kFillBytes];  // from the right: the word a gap that gets blanks stands before
  int16_t blanks[kFillBytes];  // ... and its blanks
  int served = 0;
  int left = d;
  int acc = f.pending_acc;
  for (int g = gaps; g >= 1 && left > 0; --g) {
    acc += e;
    const int share = acc / gaps;
    acc %= gaps;
    const int x = std::min(share, left);
    left -= x;
    if (x > 0) {
      before[served] = static_cast<int16_t>(g);
      blanks[served] = static_cast<int16_t>(x);
      ++served;
    }
  }
  // Blanks the gaps could not take would go in front, as widen puts them. The shares of all
  // gaps add up to at least the blanks to open, so none are left; this keeps it exact.
  blanks_in_pieces(to, left);
  std::ptrdiff_t at = left;
  std::ptrdiff_t from = 0;
  while (served > 0) {
    --served;
    open_gap(f, to, n, at, from, f.starts[before[served]], blanks[served]);
  }
  copy_in_pieces(to + at, f.line + from, static_cast<int>(n - from));
}

void lay_out_fill_line(const FillState& f, unsigned char* to) {
  layout::write(f, to);
}

void lay_out_fill_line_roomy(const FillState& f, unsigned char* to) {
  layout::write_roomy(f, to);
}

void spread(unsigned char* buf, int cap, int16_t extra, int16_t words, int16_t* rotation) {
  const int start = layout::turn(rotation);
  if (extra <= 0 || words <= 1 || cap < 2) return;
  int n = 0;
  while (n < cap && buf[n] != 0) ++n;
  if (n == cap) return;  // not a NUL-terminated text within the buffer
  widen(buf, cap, n, extra, words - 1, start % extra);
}

}  // namespace morva
