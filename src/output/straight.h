// The straight road of a plain fill line where nothing can happen on the way: its CR LF
// pairs, indent and laid-out words written straight into the buffer of the one writer that
// takes them, inline for the fill's hot path (put_plain_fill_line handles the rest).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "driver/run.h"
#include "fill/lay_out.h"
#include "platform/ascii.h"

namespace morva::straight {

// The bytes a CR LF pair leaves in a writer, the first n of b: the CR, then the LF, before
// which the console puts a CR and which a text writer stores as CR LF. (Constant patterns:
// a pattern made byte by byte on the stack would be read back before its stores settle.)
struct PairBytes {
  const unsigned char* b;  // 4 bytes, of which the first n are the pair's
  int n;
};
inline constexpr unsigned char kPairPatterns[3][4] = {
    {kCr, kLf, kLf, kLf}, {kCr, kCr, kLf, kLf}, {kCr, kCr, kCr, kLf}};
[[gnu::always_inline]] inline PairBytes pair_bytes(const OutputState& o, const TextWriter& w) {
  const int extra = (&w == &o.console ? 1 : 0) + (w.text ? 1 : 0);
  return PairBytes{kPairPatterns[extra], 2 + extra};
}

// Whether every keyboard test that falls due comes down to restarting the countdown: no key
// can be waiting, no signal has come and the console has not failed. A straight line makes
// no write, so it stays so on the way; one test at the line's start answers for all of its
// tests (a signal that arrives meanwhile is seen at the next line, as if it had come then).
[[gnu::always_inline]] inline bool tests_quiet(const Run& r) {
  return r.plat.calm() && !r.plat.keys_possible() && !r.out.console.failed;
}

// The countdown after `pairs` pairs and m > 0 bytes when every keyboard test is quiet, c
// before them: a LF brings the next test forward, and then one falls due every kPollBytes
// bytes. Past the first test due, the tests fall every kPollBytes bytes, so what is left is
// found from the bytes after that test alone.
static_assert((kPollBytes & (kPollBytes - 1)) == 0, "the countdown is taken with a mask");
[[gnu::always_inline]] inline int countdown_after(int c, int pairs, int m) {
  if (pairs > 0) c = 0;
  if (m <= c) return c - m;
  // The bytes from that test on, m - max(c, 0) > 0: the next test falls due after the
  // next multiple of kPollBytes of them.
  return (std::max(c, 0) - m) & (kPollBytes - 1);
}

// Whether the bytes of a line go unchanged to the console alone or the output file alone,
// with no mark made and no mark line waiting, and the fast paths may be taken.
[[gnu::always_inline]] inline bool bytes_unchanged(const OutputState& o) {
  return (o.suppress | o.joining | (o.high_bit & 0xFF) | o.mark_flag) == 0 && o.last_mark < 0 &&
         !o.general_only && o.dest <= kDestConsole;
}

// The one writer that takes such a line, where its buffer has room for `need` bytes more
// and one to spare; otherwise nullptr.
[[gnu::always_inline]] inline TextWriter* writer_with_room(OutputState& o, long need) {
  TextWriter& w = o.dest == kDestFile ? o.file : o.console;
  return need > kWriteBufBytes - 1 - w.len ? nullptr : &w;
}

// The room a quiet line takes in the writer's buffer, scratch included: the pairs (4 bytes of
// scratch after each), the indent, the line and two pieces of scratch after it, so that no
// byte finds the buffer full enough for a flush.
[[gnu::always_inline]] inline long quiet_room(int pairs, int indent, int bytes) {
  return 4L * pairs + indent + bytes + 2 * kPieceBytes;
}

// Writes the fill line f (solid, its words plain; `plan` its layout::plan) after `indent`
// blanks, up to its last word's end, with its `pairs` pairs before it and its CR, into w (where
// writer_with_room found the room for it), as the line goes out when the tests are quiet:
// the countdown and the last byte are brought up to date once. A pair is the first
// pair_bytes bytes of `pair` (see pair_bytes).
[[gnu::always_inline]] inline void write_quiet(OutputState& o, TextWriter& w, const FillState& f,
                                               const layout::Plan& plan, uint32_t pair,
                                               int pair_bytes, int pairs, int indent) {
  const int text = indent + plan.text;
  unsigned char* at = w.buf + w.len;
  std::memcpy(at, &pair, sizeof pair);  // with no pair, scratch that the blanks overwrite
  if (pairs > 0) [[likely]] {
    at += pair_bytes;
    if (pairs > 1) [[unlikely]] {
      for (int i = 1; i < pairs; ++i, at += pair_bytes) std::memcpy(at, &pair, sizeof pair);
    }
  }
  std::memset(at, kBlankByte, kPieceBytes);  // the text overwrites what lies past them
  for (int k = kPieceBytes; k < indent; k += kPieceBytes)
    std::memset(at + k, kBlankByte, kPieceBytes);
  // The counts first, so that only the end is needed once the line is laid out.
  unsigned char* const end = at + text;
  w.len = static_cast<int>(end + 1 - w.buf);
  o.poll_countdown = countdown_after(o.poll_countdown, pairs, text + 1);
  o.prev = kCr;
  o.eol_mark = 0;  // as a pass leaves it, the mark flag being 0
  ++o.straight_lines;
  layout::write_roomy(f, at + indent, plan);
  *end = kCr;
}

// The fill line f (solid, its words plain; `bytes` its layout::length) after `pairs` pairs
// and `indent` blanks, as put_plain_fill_line sends it, when the bytes go unchanged to one
// writer (bytes_unchanged), the keyboard tests are quiet and the buffer takes the line
// without a flush: the line is written as it goes out (write_quiet). Otherwise false, with
// nothing changed.
[[gnu::always_inline]] inline bool quiet_fill_line(Run& r, const FillState& f, int pairs,
                                                   int indent, int bytes) {
  OutputState& o = r.out;
  if (!bytes_unchanged(o) || (pairs | indent) < 0 || !tests_quiet(r)) return false;
  const int text = indent + layout::text_length(f, bytes);
  TextWriter* w = writer_with_room(o, quiet_room(pairs, indent, bytes));
  if (text <= 0 || w == nullptr) return false;
  const PairBytes p = pair_bytes(o, *w);
  uint32_t pair;
  std::memcpy(&pair, p.b, sizeof pair);
  write_quiet(o, *w, f, layout::plan(f), pair, p.n, pairs, indent);
  return true;
}

// A title's line on the straight road, composed in place: its pairs, its text up to its
// last non-blank, the line's CR (none for a line of blanks alone) and then the CR that
// follows a title, as the line emitter and put byte would send them. title_start: only where
// the bytes go unchanged to one writer (bytes_unchanged), the keyboard tests are quiet and
// the buffer takes the pairs, `bytes` bytes and the CRs without a flush; then the pairs are
// written and the result is where the caller writes the text (at most `bytes` bytes, scratch
// included), else nullptr with nothing changed. title_end takes the pairs and the text up to
// plain_end in, with the CRs, and brings the countdown up to date once.
[[gnu::always_inline]] inline unsigned char* title_start(Run& r, int pairs, int bytes) {
  OutputState& o = r.out;
  if (!bytes_unchanged(o) || (pairs | bytes) < 0 || !tests_quiet(r)) return nullptr;
  TextWriter* w = writer_with_room(o, 4L * pairs + bytes + 2);
  if (w == nullptr) return nullptr;
  const PairBytes p = pair_bytes(o, *w);
  uint32_t pair;
  std::memcpy(&pair, p.b, sizeof pair);
  unsigned char* at = w->buf + w->len;
  for (int i = 0; i < pairs; ++i, at += p.n) std::memcpy(at, &pair, sizeof pair);
  return at;
}
[[gnu::always_inline]] inline void title_end(OutputState& o, int pairs, unsigned char* text,
                                             int plain_end) {
  TextWriter& w = o.dest == kDestFile ? o.file : o.console;
  unsigned char* at = text + plain_end;
  int m = 1;
  if (plain_end > 0) {
    *at++ = kCr;
    m += plain_end + 1;
    o.eol_mark = 0;  // as a pass leaves it, the mark flag being 0
    ++o.straight_lines;
  }
  *at++ = kCr;
  w.len = static_cast<int>(at - w.buf);
  o.poll_countdown = countdown_after(o.poll_countdown, pairs, m);
  o.prev = kCr;
}

}  // namespace morva::straight
