// Terminal rendering of printed pages: the strikes are put on rows (fine feeds of less than
// half a line share the row above), each cell's strikes become one character in UTF-8, with
// SGR attributes when colour is on.
#include "tty.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace morva::view {

bool color_wanted(ColorMode mode, const char* no_color, bool out_is_terminal) {
  if (mode == ColorMode::kAlways) return true;
  if (mode == ColorMode::kNever) return false;
  if (no_color != nullptr && no_color[0] != '\0') return false;
  return out_is_terminal;
}

int utf8_put(char* out, uint32_t cp) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | cp >> 6);
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | cp >> 12);
    out[1] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | cp >> 18);
  out[1] = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
  out[2] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

namespace {

// Attribute bits, in the order their SGR numbers are written.
constexpr int kBold = 1, kItalic = 2, kUnderline = 4, kStrike = 8;
constexpr struct {
  int bit;
  const char* sgr;
} kSgr[] = {{kBold, "1"}, {kItalic, "3"}, {kUnderline, "4"}, {kStrike, "9"}};

constexpr int kRowBytes = kMaxCols * 32;  // a row of cells, each with its attributes [bytes]

struct RowBuf {
  char bytes[kRowBytes + 64];
  int len = 0;
  void put(const char* s) {
    size_t n = std::strlen(s);
    std::memcpy(bytes + len, s, n);
    len += static_cast<int>(n);
  }
};

void set_attrs(RowBuf& b, int& cur, int want) {
  if (want == cur) return;
  if (want == 0) {
    b.put("\x1b[0m");
  } else {
    b.put(cur != 0 ? "\x1b[0" : "\x1b[");
    bool first = cur == 0;
    for (const auto& a : kSgr) {
      if ((want & a.bit) == 0) continue;
      if (!first) b.put(";");
      b.put(a.sgr);
      first = false;
    }
    b.put("m");
  }
  cur = want;
}

void write_rule(std::FILE* out, int number, bool color) {
  char label[32];
  int n = std::snprintf(label, sizeof label, "-- page %d ", number);
  if (color) std::fputs("\x1b[2m", out);
  std::fputs(label, out);
  for (int c = n; c < kRuleCols; c++) std::fputc('-', out);
  if (color) std::fputs("\x1b[0m", out);
  std::fputc('\n', out);
}

// Gives each strike its row: a line that stands less than half a line below the row above
// shares it; otherwise it goes down by its distance in lines, at least one row.
void assign_rows(Page& p) {
  page_sort_by_place(p);
  int32_t row_y = 0;
  int row = 0;
  int32_t last_y = -1;
  bool shared = false;  // a row holds lines of more than one place
  for (int i = 0; i < p.count; i++) {
    Strike& s = p.strikes[i];
    if (s.y != last_y) {
      int32_t d = s.y - row_y;
      if (d >= kLineUnits / 2) {
        row = std::min(row + std::max(1, (d + kLineUnits / 2) / kLineUnits), 32000);
        row_y = s.y;
      } else if (last_y >= 0) {
        shared = true;
      }
      last_y = s.y;
    }
    s.row = static_cast<int16_t>(row);
  }
  if (!shared) return;  // sorted by place is sorted by row already
  std::stable_sort(p.strikes, p.strikes + p.count, [](const Strike& a, const Strike& b) {
    if (a.row != b.row) return a.row < b.row;
    if (a.col != b.col) return a.col < b.col;
    return a.seq < b.seq;
  });
}

// Writes the cells of one row, strikes [i, end) of the page.
void write_row(RowBuf& b, const Page& page, int i, int end, bool color) {
  int col = 0;  // columns written so far on this row
  int cur = 0;  // attributes in force
  while (i < end) {
    const Strike& s = page.strikes[i];
    int j = i;
    while (j < end && page.strikes[j].col == s.col) j++;
    CellLook look = cell_look(&page.strikes[i], j - i);
    i = j;
    if (look.cp == 0) continue;
    if (s.col > col) {
      set_attrs(b, cur, 0);
      for (; col < s.col; col++) b.bytes[b.len++] = ' ';
    }
    if (color) {
      int want = (look.bold || (look.attr & (kAttrBold | kAttrDoubleStrike)) != 0 ? kBold : 0) |
                 ((look.attr & kAttrItalic) != 0 ? kItalic : 0) |
                 (look.underline || (look.attr & kAttrUnderline) != 0 ? kUnderline : 0) |
                 (look.strikeout ? kStrike : 0);
      set_attrs(b, cur, want);
    }
    b.len += utf8_put(b.bytes + b.len, look.cp);
    if (look.mark != 0) b.len += utf8_put(b.bytes + b.len, look.mark);
    col++;
  }
  set_attrs(b, cur, 0);
  b.bytes[b.len++] = '\n';
}

}  // namespace

bool tty_page(std::FILE* out, Page& page, bool color) {
  write_rule(out, page.number, color);
  assign_rows(page);
  static_assert(sizeof(RowBuf) < 65536 * 8, "one row's buffer is small");
  auto row_buf = std::make_unique<RowBuf>();
  int row = 0;  // rows written
  for (int i = 0; i < page.count;) {
    int r = page.strikes[i].row;
    int end = i;
    while (end < page.count && page.strikes[end].row == r) end++;
    for (; row < r; row++) std::fputc('\n', out);
    row_buf->len = 0;
    write_row(*row_buf, page, i, end, color);
    std::fwrite(row_buf->bytes, 1, static_cast<size_t>(row_buf->len), out);
    row++;
    i = end;
  }
  return std::ferror(out) == 0;
}

}  // namespace morva::view
