// Reading the bytes MORVA sent: blocks read from the input, the form of the first one decided,
// and each block copied into the view with the convention's CR before a LF taken out.
#include "stream.h"

#include <cerrno>
#include <cstring>

namespace morva::view {

void input_open(Input& in, std::FILE* f, From from) {
  in.f = f;
  in.err = 0;
  in.eof = f == nullptr;
  in.started = false;
  in.from = from;
  in.file_form = from == From::kFile;
  in.kind = Kind::kStream;
  in.held_cr = false;
  in.offset = 0;
  in.pos = 0;
  in.len = 0;
  in.raw_len = 0;
}

bool looks_like_file_form(const unsigned char* p, int n) {
  int bare = 0, one = 0, more = 0;
  for (int i = 0; i < n; i++) {
    if (p[i] != kLF) continue;
    int crs = 0;
    while (crs < i && crs < 2 && p[i - 1 - crs] == kCR) crs++;
    if (crs == 0) bare++;
    if (crs == 1) one++;
    if (crs == 2) more++;
  }
  if (bare > 0) return false;
  if (n > 0 && p[n - 1] == 26) return true;
  return more > one;
}

Kind kind_of(const unsigned char* p, int n) {
  if (n >= 5 && std::memcmp(p, "%PDF-", 5) == 0) return Kind::kPdf;
  if (n >= 8 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0) return Kind::kPng;
  bool lf = false;
  for (int i = 0; i < n; i++) {
    if (p[i] == kCR) return Kind::kStream;
    if (p[i] == kLF) lf = true;
  }
  return lf ? Kind::kUnixText : Kind::kStream;
}

// Reads the next block into `raw`; the first one as full as the input allows.
static void read_raw(Input& in) {
  in.raw_len = 0;
  while (!in.eof && in.raw_len < kRawBytes) {
    size_t got =
        std::fread(in.raw + in.raw_len, 1, static_cast<size_t>(kRawBytes - in.raw_len), in.f);
    in.raw_len += static_cast<int>(got);
    if (got == 0) {
      if (std::ferror(in.f)) in.err = errno ? errno : EIO;
      in.eof = true;
    }
    if (in.started) break;
  }
  if (!in.started) {
    in.started = true;
    in.kind = kind_of(in.raw, in.raw_len);
    if (in.from == From::kAuto) in.file_form = looks_like_file_form(in.raw, in.raw_len);
  }
}

// Appends the raw block to the view, each CR that stands right before a LF taken out in the
// file form (a CR at the block's end waits for the next block).
static void convert(Input& in) {
  unsigned char* out = in.buf + in.len;
  const unsigned char* p = in.raw;
  const unsigned char* end = in.raw + in.raw_len;
  if (!in.file_form) {
    std::memcpy(out, p, static_cast<size_t>(in.raw_len));
    in.len += in.raw_len;
    return;
  }
  if (in.held_cr) {
    if (p == end && !in.eof) return;
    if (p == end || *p != kLF) *out++ = kCR;
    in.held_cr = false;
  }
  for (; p < end; p++) {
    if (*p == kCR) {
      if (p + 1 == end) {
        if (in.eof) {
          *out++ = kCR;
        } else {
          in.held_cr = true;
        }
        continue;
      }
      if (p[1] == kLF) continue;
    }
    *out++ = *p;
  }
  in.len = static_cast<int>(out - in.buf);
}

int input_fill(Input& in, int need) {
  if (need > kLookaheadBytes) need = kLookaheadBytes;
  while (in.len - in.pos < need && !(in.eof && !in.held_cr) && in.err == 0) {
    if (in.pos > 0) {
      std::memmove(in.buf, in.buf + in.pos, static_cast<size_t>(in.len - in.pos));
      in.offset += in.pos;
      in.len -= in.pos;
      in.pos = 0;
    }
    read_raw(in);
    if (in.err != 0) break;
    convert(in);
    if (in.eof && in.raw_len == 0 && !in.held_cr) break;
  }
  return in.len - in.pos;
}

}  // namespace morva::view
