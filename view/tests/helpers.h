// Test helpers for the viewer: read a stream held in a string into pages, and show a cell's
// strikes or a rendered page as text with control bytes made visible.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "page.h"
#include "stream.h"
#include "visible.h"

namespace morva::view::test {

inline CodeSeq code_of(const std::string& bytes) {
  CodeSeq c;
  for (unsigned char b : bytes) c.bytes[c.len++] = b;
  return c;
}

// An input stream over the bytes of a string.
struct MemInput {
  std::string data;
  std::FILE* f;
  explicit MemInput(const std::string& d) : data(d) {
    f = data.empty() ? std::fopen("/dev/null", "rb")
                     : fmemopen(const_cast<char*>(data.data()), data.size(), "rb");
  }
  ~MemInput() { std::fclose(f); }
  MemInput(const MemInput&) = delete;
  MemInput& operator=(const MemInput&) = delete;
};

// Reads every page of `bytes`; for each, calls fn(page).
template <typename Fn>
int for_each_page(const std::string& bytes, const Motion& m, Fn fn) {
  MemInput in(bytes);
  auto s = std::make_unique<Stream>();
  auto page = std::make_unique<Page>();
  stream_open(*s, in.f);
  int pages = 0;
  int r;
  while ((r = stream_next_page(*s, m, *page)) == 1) {
    fn(*page);
    pages++;
  }
  return r < 0 ? -1 : pages;
}

// The strikes of the cell at (row, col) of a finished page, in order; codes as <xx>.
inline std::string cell(const Page& p, int row, int col) {
  std::string s;
  for (int i = 0; i < p.count; i++) {
    const Strike& k = p.strikes[i];
    if (k.row != row || k.col != col) continue;
    if (k.code) {
      char b[8];
      std::snprintf(b, sizeof b, "<%02x>", k.byte);
      s += b;
    } else {
      s += static_cast<char>(k.byte);
    }
  }
  return s;
}

// Every occupied cell of a finished page as "row,col:strikes" in reading order, joined by
// blanks: a compact picture of the whole page.
inline std::string cells(const Page& p) {
  std::string s;
  for (int i = 0; i < p.count; i = cell_end(p, i)) {
    if (!s.empty()) s += ' ';
    s += std::to_string(p.strikes[i].row) + "," + std::to_string(p.strikes[i].col) + ":" +
         cell(p, p.strikes[i].row, p.strikes[i].col);
  }
  return s;
}

// The picture of each page of `bytes`.
inline std::vector<std::string> page_pictures(const std::string& bytes, const Motion& m) {
  std::vector<std::string> v;
  for_each_page(bytes, m, [&](const Page& p) { v.push_back(cells(p)); });
  return v;
}

}  // namespace morva::view::test
