// Reading a printer stream into pages: each byte moves the head or is struck at its place;
// the FR and WH codes switch line feeds between fractional steps and whole lines.
#include "stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace morva::view {

void stream_open(Stream& s, std::FILE* f) {
  s.f = f;
  s.err = 0;
  s.eof = f == nullptr;
  s.done = false;
  s.pos = 0;
  s.len = 0;
  s.row = 0;
  s.col = 0;
  s.fractional = false;
  s.pages = 0;
}

// Makes at least `need` bytes visible from s.pos, unless the input ends first.
static void fill(Stream& s, int need) {
  if (s.len - s.pos >= need || s.eof) return;
  std::memmove(s.buf, s.buf + s.pos, static_cast<size_t>(s.len - s.pos));
  s.len -= s.pos;
  s.pos = 0;
  while (s.len < need && !s.eof) {
    size_t got = std::fread(s.buf + s.len, 1, static_cast<size_t>(kStreamBufBytes - s.len), s.f);
    s.len += static_cast<int>(got);
    if (got == 0) {
      if (std::ferror(s.f)) s.err = errno ? errno : EIO;
      s.eof = true;
    }
  }
}

int code_match(const unsigned char* p, int n, const CodeSeq& code) {
  if (code.len == 0) return 0;
  int i = 0;
  for (int k = 0; k < code.len; k++) {
    if (code.bytes[k] == kLF) {
      for (int cr = 0; cr < kMaxCrBeforeLf && i < n && p[i] == kCR; cr++) i++;
    }
    if (i >= n || p[i] != code.bytes[k]) return 0;
    i++;
  }
  return i;
}

static bool is_printed(unsigned char b) {
  return b >= 33 && b <= 126;
}

int stream_next_page(Stream& s, const Motion& m, Page& page) {
  if (s.done) return 0;
  page_clear(page, s.pages + 1);
  const int page_steps = m.page_lines * m.steps;  // [steps]; 0: no page length
  for (;;) {
    fill(s, kLookaheadBytes);
    if (s.err != 0) return -1;
    if (s.pos >= s.len) break;
    const unsigned char* p = s.buf + s.pos;
    const int n = s.len - s.pos;

    // While whole lines are on, the FR code is looked for first, and the WH code while steps are.
    const CodeSeq* look[2] = {&m.fr, &m.wh};
    if (s.fractional) std::swap(look[0], look[1]);
    int used = 0;
    for (const CodeSeq* c : look) {
      used = code_match(p, n, *c);
      if (used > 0) {
        s.fractional = c == &m.fr;
        break;
      }
    }
    if (used > 0) {
      s.pos += used;
      continue;
    }

    const unsigned char b = *p;
    s.pos++;
    if (b == kCR) {
      s.col = 0;
    } else if (b == kLF) {
      s.row = std::min(s.row + (s.fractional ? 1 : m.steps), kMaxRows);
      if (page_steps > 0 && s.row >= page_steps) {
        s.row -= page_steps;
        s.pages++;
        page_finish(page);
        return 1;
      }
    } else if (b == kFF) {
      s.row = 0;
      s.col = 0;
      s.pages++;
      page_finish(page);
      return 1;
    } else if (b == ' ') {
      s.col = std::min(s.col + 1, kMaxCols);
    } else if (is_printed(b)) {
      page_strike(page, s.row, s.col, b, false);
      s.col = std::min(s.col + 1, kMaxCols);
    } else if (b == kCtrlZ && n == 1) {
      // the end mark of an output file
    } else {
      page_strike(page, s.row, s.col, b, true);
    }
  }
  s.done = true;
  if (page.count == 0 && page.dropped == 0) return 0;
  s.pages++;
  page_finish(page);
  return 1;
}

}  // namespace morva::view
