// Terminal rendering of printed pages: each cell's strikes become one character, with ANSI
// attributes (bold, underline, reverse for printer codes, strike-through) when colour is on.
#include "tty.h"

namespace morva::view {

bool color_wanted(ColorMode mode, const char* no_color, bool out_is_terminal) {
  if (mode == ColorMode::kAlways) return true;
  if (mode == ColorMode::kNever) return false;
  if (no_color != nullptr && no_color[0] != '\0') return false;
  return out_is_terminal;
}

// Attribute bits, in the order their SGR numbers are written.
constexpr int kBold = 1, kUnderline = 2, kReverse = 4, kStrike = 8;
constexpr struct {
  int bit;
  const char* sgr;
} kSgr[] = {{kBold, "1"}, {kUnderline, "4"}, {kReverse, "7"}, {kStrike, "9"}};

static void set_attrs(std::FILE* out, int& cur, int want) {
  if (want == cur) return;
  if (want == 0) {
    std::fputs("\x1b[0m", out);
  } else {
    std::fputs(cur != 0 ? "\x1b[0" : "\x1b[", out);
    bool first = cur == 0;
    for (const auto& a : kSgr) {
      if ((want & a.bit) == 0) continue;
      if (!first) std::fputc(';', out);
      std::fputs(a.sgr, out);
      first = false;
    }
    std::fputc('m', out);
  }
  cur = want;
}

static void write_rule(std::FILE* out, int number, bool color) {
  char label[32];
  int n = std::snprintf(label, sizeof label, "-- page %d ", number);
  if (color) std::fputs("\x1b[2m", out);
  std::fputs(label, out);
  for (int c = n; c < kRuleCols; c++) std::fputc('-', out);
  if (color) std::fputs("\x1b[0m", out);
  std::fputc('\n', out);
}

// Writes the cells of one row, strikes [i, end) of the sorted page.
static void write_row(std::FILE* out, const Page& page, int i, int end, bool color) {
  int col = 0;  // columns written so far on this row
  int cur = 0;  // attributes in force
  while (i < end) {
    const Strike& s = page.strikes[i];
    int j = cell_end(page, i);
    if (s.col > col) {
      set_attrs(out, cur, 0);
      for (; col < s.col; col++) std::fputc(' ', out);
    }
    CellLook look = cell_look(&page.strikes[i], j - i);
    if (color) {
      int want = (look.bold ? kBold : 0) | (look.underline ? kUnderline : 0) |
                 (look.code ? kReverse : 0) | (look.strikeout ? kStrike : 0);
      set_attrs(out, cur, want);
    }
    if (look.glyph != 0) {
      std::fputc(look.glyph, out);
    } else {
      std::fputs(kCodeMark, out);
    }
    col++;
    i = j;
  }
  set_attrs(out, cur, 0);
  std::fputc('\n', out);
}

bool tty_page(std::FILE* out, const Page& page, int steps, bool color) {
  write_rule(out, page.number, color);
  int i = 0;  // first strike of the next row that holds any
  for (int row = 0; row <= page.last_row; row++) {
    bool held = i < page.count && page.strikes[i].row == row;
    if (held) {
      int end = row_end(page, i);
      write_row(out, page, i, end, color);
      i = end;
    } else if (row % steps == 0) {
      std::fputc('\n', out);
    }
  }
  return std::ferror(out) == 0;
}

}  // namespace morva::view
