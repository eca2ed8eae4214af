// The line image: the bytes of the output line being built, which the output subsystem alone
// writes. Text and blanks go in through put character and its bulk forms, or, for a line laid
// out elsewhere, through the straight road of image_text_space; the line emitter prints the
// image and empties it.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "driver/run.h"
#include "output/output.h"
#include "platform/ascii.h"
#include "platform/bytes8.h"

namespace morva {

namespace {}  // namespace

void put_character(Run& r, unsigned char c) {
  OutputState& o = r.out;
  if (c == static_cast<unsigned char>(r.par.req_space.v[0])) c = kBlankByte;
  if (c == kLf) c = kNul;
  // A full image refuses the byte; no line the program builds comes near it. (A negative
  // length, which no caller leaves, becomes a large one here and is refused too.)
  const unsigned len = static_cast<uint16_t>(o.image_len);
  if (len >= kImageBytes) return;
  unsigned char* at = o.image + len;
  at[0] = c;
  at[1] = kNul;
  o.image_len = static_cast<int16_t>(len + 1);
}

void put_characters(Run& r, const unsigned char* p, int n) {
  OutputState& o = r.out;
  const unsigned char req_space = static_cast<unsigned char>(r.par.req_space.v[0]);
  const int len = o.image_len;
  if (len < 0 || len >= kImageBytes || n <= 0) return;
  n = std::min(n, kImageBytes - len);  // the bytes beyond a full image are refused
  unsigned char* to = o.image + len;
  const std::size_t bytes = static_cast<std::size_t>(n);
  // Nothing to replace (a required space that is the blank itself changes nothing): the bytes
  // go in as they are.
  if ((req_space == kBlankByte || std::memchr(p, req_space, bytes) == nullptr) &&
      std::memchr(p, kLf, bytes) == nullptr) {
    std::memmove(to, p, bytes);
  } else {
    for (int k = 0; k < n; ++k) {
      unsigned char c = p[k];
      if (c == req_space) {
        c = kBlankByte;
      } else if (c == kLf) {
        c = kNul;
      }
      to[k] = c;
    }
  }
  to[n] = kNul;
  o.image_len = static_cast<int16_t>(len + n);
}

void put_blank_characters(Run& r, int n) {
  // A blank is stored as a blank whatever the required-space character is.
  OutputState& o = r.out;
  const int len = o.image_len;
  if (len < 0 || len >= kImageBytes || n <= 0) return;
  n = std::min(n, kImageBytes - len);
  std::memset(o.image + len, kBlankByte, static_cast<std::size_t>(n));
  o.image[len + n] = kNul;
  o.image_len = static_cast<int16_t>(len + n);
}

void image_levels(const Run& r, int16_t* upper, int16_t* lower) {
  level_extents(r, r.out.image, upper, lower);
}

int image_plain_end(const Run& r) {
  using namespace bytes8;
  const OutputState& o = r.out;
  const unsigned char* s = o.image;
  const unsigned char tc = static_cast<unsigned char>(r.par.translate.v[0]);
  const unsigned char cc = static_cast<unsigned char>(r.par.control.v[0]);
  // The image always ends in a NUL by its last byte; the text ends at the first NUL.
  const int n = static_cast<int>(std::strlen(reinterpret_cast<const char*>(s)));
  const uint64_t tcs = repeat(tc);
  const uint64_t ccs = repeat(cc);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint64_t w = load(s + i);
    if ((high(w) | below(w, 32) | equal(w, tcs) | equal(w, ccs)) != 0) return -1;
  }
  for (; i < n; ++i) {
    const unsigned char c = s[i];
    if (c < 32 || c > 127 || c == tc || c == cc) return -1;
  }
  int end = n;
  while (end > 0 && s[end - 1] == kBlankByte) --end;
  return end;
}

}  // namespace morva
