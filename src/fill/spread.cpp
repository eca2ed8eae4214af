// Justification: spreading a line of words to the right margin by inserting blanks between
// them, served from the right with a rotating start so that lines differ in where the
// larger gaps go.
#include <algorithm>

#include "fill/fill.h"

namespace morva {

namespace {

constexpr int kRotationStep = 8;     // the rotation advances this much on every call
constexpr int kRotationPeriod = 13;  // ... modulo this: 0, 8, 3, 11, 6, 1, 9, 4, 12, 7, 2, 10, 5

bool is_white(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

}  // namespace

void spread(unsigned char* buf, int cap, int16_t extra, int16_t words, int16_t* rotation) {
  const int start = *rotation;
  *rotation = static_cast<int16_t>((start + kRotationStep) % kRotationPeriod);
  if (extra <= 0 || words <= 1 || cap < 2) return;

  const int e = extra;
  const int gaps = words - 1;
  int acc = start % e;  // by the number of extra blanks, not of gaps

  int n = 0;
  while (n < cap && buf[n] != 0) ++n;
  if (n == cap) return;  // not a NUL-terminated text within the buffer
  while (n > 0 && is_white(buf[n - 1])) buf[--n] = 0;

  // The line grows from its right end; it never passes the buffer's last byte, so a line
  // that nearly fills the buffer gets fewer blanks, but none of its bytes is lost.
  int i = n - 1;
  int j = std::min(cap - 2, i + e);
  buf[j + 1] = 0;
  while (i >= 0 && i < j) {
    const unsigned char c = buf[i];
    buf[j] = c;
    if (c == ' ') {
      // The right end of a gap: it takes its share of the extra blanks.
      acc += e;
      int share = acc / gaps;
      acc %= gaps;
      for (; share > 0 && i < j; --share) buf[--j] = ' ';
      // The byte before belongs to the same gap when it is a sentence's second blank; it is
      // moved without being looked at, so a gap is served once.
      --i;
      --j;
      if (i < 0) break;
      buf[j] = buf[i];
    }
    --i;
    --j;
  }
  // Only a line that begins with a blank runs out on the left: the blanks still to be put
  // go in front, in its leading gap.
  if (i < 0)
    for (int k = 0; k <= j; ++k) buf[k] = ' ';
}

}  // namespace morva
