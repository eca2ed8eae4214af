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
// bytes.
[[gnu::always_inline]] inline int countdown_after(int c, int pairs, int m) {
  if (pairs > 0) c = 0;
  while (m > c) {
    m -= std::max(c, 0);
    c = kPollBytes;
  }
  return c - m;
}

// The fill line f (solid, its words plain; `bytes` its layout::length) after `pairs` pairs
// and `indent` blanks, as
// put_plain_fill_line sends it, when the bytes go unchanged to the console alone or the
// output file alone, no mark is made and no mark line waits, the keyboard tests are quiet
// and the buffer takes the line without a flush: the line is written as it goes out, and the
// countdown and the last byte are brought up to date once. Otherwise false, with nothing
// changed.
[[gnu::always_inline]] inline bool quiet_fill_line(Run& r, const FillState& f, int pairs,
                                                   int indent, int bytes) {
  OutputState& o = r.out;
  const bool plain_bytes = (o.suppress | o.joining | (o.high_bit & 0xFF) | o.mark_flag) == 0;
  if (!plain_bytes || o.last_mark >= 0 || o.general_only || o.dest > kDestConsole ||
      (pairs | indent) < 0 || !tests_quiet(r))
    return false;
  TextWriter& w = o.dest == kDestFile ? o.file : o.console;
  const int text = indent + layout::text_length(f, bytes);
  // Room for the pairs (4 bytes of scratch after each), the indent, the line and two pieces
  // of scratch after it, so that no byte finds the buffer full enough for a flush.
  if (text <= 0 || 4L * pairs + indent + bytes + 2 * kPieceBytes > kWriteBufBytes - 1 - w.len)
    return false;
  const PairBytes p = pair_bytes(o, w);
  uint32_t pair;
  std::memcpy(&pair, p.b, sizeof pair);
  unsigned char* at = w.buf + w.len;
  std::memcpy(at, &pair, sizeof pair);  // with no pair, scratch that the blanks overwrite
  if (pairs > 0) [[likely]] {
    at += p.n;
    if (pairs > 1) [[unlikely]] {
      for (int i = 1; i < pairs; ++i, at += p.n) std::memcpy(at, &pair, sizeof pair);
    }
  }
  std::memset(at, kBlankByte, kPieceBytes);  // the text overwrites what lies past them
  for (int k = kPieceBytes; k < indent; k += kPieceBytes)
    std::memset(at + k, kBlankByte, kPieceBytes);
  lay_out_fill_line_roomy(f, at + indent);
  at[text] = kCr;
  w.len = static_cast<int>(at + text + 1 - w.buf);
  o.poll_countdown = countdown_after(o.poll_countdown, pairs, text + 1);
  o.prev = kCr;
  o.eol_mark = 0;  // as a pass leaves it, the mark flag being 0
  ++o.straight_lines;
  return true;
}

}  // namespace morva::straight
