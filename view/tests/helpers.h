// Test helpers for the viewer: read a stream held in a string into pages through the reader
// and the printer, and show a page's cells as text with control bytes made visible.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "charset.h"
#include "page.h"
#include "printer.h"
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

inline const CodePage& cp437() {
  static CodePage page;
  static bool loaded = codepage_load("437", page);
  (void)loaded;
  return page;
}

// Reads every page of `bytes`; for each, calls fn(page).
template <typename Fn>
int for_each_page(const std::string& bytes, const Motion& m, Fn fn, From from = From::kAuto,
                  Model model = Model::kEscp) {
  MemInput in(bytes);
  auto input = std::make_unique<Input>();
  auto page = std::make_unique<Page>();
  Printer pr;
  input_open(*input, in.f, from);
  printer_open(pr, &cp437(), m, model);
  int pages = 0;
  int r;
  while ((r = printer_next_page(pr, *input, *page)) == 1) {
    fn(*page);
    pages++;
  }
  return r < 0 ? -1 : pages;
}

// Every occupied cell of a page as "line,col:strikes" in reading order, joined by blanks (the
// line in lines of 6 to the inch, with its fraction), the strikes in UTF-8.
inline std::string cells(Page& p) {
  page_sort_by_place(p);
  std::string s;
  for (int i = 0; i < p.count;) {
    const Strike& k = p.strikes[i];
    if (!s.empty()) s += ' ';
    char place[32];
    std::snprintf(place, sizeof place, "%g,%d:", k.y / double(kLineUnits), k.col);
    s += place;
    for (; i < p.count && p.strikes[i].y == k.y && p.strikes[i].col == k.col; i++) {
      char u[8];
      uint32_t c = p.strikes[i].cp;
      int n = 0;
      if (c < 0x80) {
        u[n++] = static_cast<char>(c);
      } else if (c < 0x800) {
        u[n++] = static_cast<char>(0xC0 | c >> 6);
        u[n++] = static_cast<char>(0x80 | (c & 0x3F));
      } else {
        u[n++] = static_cast<char>(0xE0 | c >> 12);
        u[n++] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        u[n++] = static_cast<char>(0x80 | (c & 0x3F));
      }
      s.append(u, n);
    }
  }
  return s;
}

// The picture of each page of `bytes`.
inline std::vector<std::string> page_pictures(const std::string& bytes, const Motion& m,
                                              From from = From::kAuto, Model model = Model::kEscp) {
  std::vector<std::string> pages;
  for_each_page(
      bytes, m, [&](Page& p) { pages.push_back(cells(p)); }, from, model);
  return pages;
}

}  // namespace morva::view::test
