// The viewer's page model: strikes recorded in order, then sorted into cells for the
// renderers, and the look of a cell worked out from its strikes.
#include "page.h"

#include <algorithm>

namespace morva::view {

void page_clear(Page& p, int number) {
  p.number = number;
  p.count = 0;
  p.dropped = 0;
  p.last_row = -1;
  p.last_col = -1;
  p.sorted = false;
}

bool page_strike(Page& p, int row_steps, int col, unsigned char byte, bool code) {
  if (p.sorted || row_steps < 0 || row_steps >= kMaxRows || col < 0 || col >= kMaxCols ||
      p.count >= kMaxStrikes) {
    p.dropped++;
    return false;
  }
  Strike& s = p.strikes[p.count];
  s.row = static_cast<int16_t>(row_steps);
  s.col = static_cast<int16_t>(col);
  s.byte = byte;
  s.code = code ? 1 : 0;
  s.seq = p.count;
  p.count++;
  p.last_row = std::max(p.last_row, row_steps);
  p.last_col = std::max(p.last_col, col);
  return true;
}

void page_finish(Page& p) {
  if (p.sorted) return;
  std::sort(p.strikes, p.strikes + p.count, [](const Strike& a, const Strike& b) {
    if (a.row != b.row) return a.row < b.row;
    if (a.col != b.col) return a.col < b.col;
    return a.seq < b.seq;
  });
  p.sorted = true;
}

int cell_end(const Page& p, int i) {
  int j = i;
  while (j < p.count && p.strikes[j].row == p.strikes[i].row &&
         p.strikes[j].col == p.strikes[i].col)
    j++;
  return j;
}

int row_end(const Page& p, int i) {
  int j = i;
  while (j < p.count && p.strikes[j].row == p.strikes[i].row) j++;
  return j;
}

CellLook cell_look(const Strike* s, int n) {
  CellLook look{};
  // The first character struck, unless it is an underscore or a hyphen and a character other
  // than those was struck too: then that one, so that the overlay never hides a letter.
  unsigned char first = 0;
  for (int i = 0; i < n; i++) {
    if (s[i].code) {
      look.code = true;
      continue;
    }
    if (first == 0) first = s[i].byte;
    if (look.glyph == 0 && s[i].byte != '_' && s[i].byte != '-') look.glyph = s[i].byte;
  }
  if (look.glyph == 0) look.glyph = first;
  int same = 0;
  for (int i = 0; i < n; i++) {
    if (s[i].code) continue;
    if (s[i].byte == look.glyph) same++;
    if (s[i].byte == '_' && look.glyph != '_') look.underline = true;
    if (s[i].byte == '-' && look.glyph != '-') look.strikeout = true;
  }
  look.bold = same >= 2;
  return look;
}

}  // namespace morva::view
