// The viewer's page model: strikes and dots recorded in order, sorted into cells for the
// renderers, and the look of a cell worked out from its strikes, overstruck accents composed.
#include "page.h"

#include <algorithm>

namespace morva::view {

void page_clear(Page& p, int number) {
  p.number = number;
  p.count = 0;
  p.dot_count = 0;
  p.dropped = 0;
  p.length = 0;
}

bool page_strike(Page& p, int32_t y, int32_t x, int col, uint32_t cp, uint16_t attr, int width) {
  if (y < 0 || y >= kMaxPlace || x < 0 || x >= kMaxPlace || col < 0 || col >= kMaxCols ||
      p.count >= kMaxStrikes) {
    p.dropped++;
    return false;
  }
  Strike& s = p.strikes[p.count];
  s.y = y;
  s.x = x;
  s.seq = p.count;
  s.cp = cp;
  s.col = static_cast<int16_t>(col);
  s.row = 0;
  s.attr = attr;
  s.width = static_cast<uint16_t>(std::clamp(width, 0, 65535));
  p.count++;
  return true;
}

bool page_dot(Page& p, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (y < 0 || y >= kMaxPlace || x < 0 || x >= kMaxPlace) {
    p.dropped++;
    return false;
  }
  if (p.dot_count > 0) {
    Dot& last = p.dots[p.dot_count - 1];
    if (last.y == y && last.h == h && last.x + last.w >= x && last.x <= x) {
      last.w = std::max(last.w, x + w - last.x);
      return true;
    }
  }
  if (p.dot_count >= kMaxDots) {
    p.dropped++;
    return false;
  }
  p.dots[p.dot_count++] = Dot{x, y, w, h};
  return true;
}

void page_sort_by_place(Page& p) {
  auto before = [](const Strike& a, const Strike& b) {
    if (a.y != b.y) return a.y < b.y;
    if (a.col != b.col) return a.col < b.col;
    return a.seq < b.seq;
  };
  // Lines mostly arrive from the top down, each in its passes: then only the strikes of each
  // line need sorting, and a line printed in one pass none at all.
  for (int i = 1; i < p.count; i++) {
    if (p.strikes[i].y < p.strikes[i - 1].y) {
      std::sort(p.strikes, p.strikes + p.count, before);
      return;
    }
  }
  for (int i = 0; i < p.count;) {
    int j = i + 1;
    bool sorted = true;
    for (; j < p.count && p.strikes[j].y == p.strikes[i].y; j++)
      if (p.strikes[j].col < p.strikes[j - 1].col) sorted = false;
    if (!sorted) std::sort(p.strikes + i, p.strikes + j, before);
    i = j;
  }
}

namespace {

// Accents struck over a letter, and the combining mark each stands for.
struct Accent {
  uint32_t spacing;  // the character struck
  uint32_t mark;     // the combining mark
};
constexpr Accent kAccents[] = {
    {'\'', 0x0301},   {0x00B4, 0x0301},  // acute
    {'`', 0x0300},                       // grave
    {'^', 0x0302},                       // circumflex
    {'~', 0x0303},                       // tilde
    {'"', 0x0308},    {0x00A8, 0x0308},  // diaeresis
    {',', 0x0327},    {0x00B8, 0x0327},  // cedilla
    {0x00B0, 0x030A},                    // ring above
    {'/', 0x0338},                       // long solidus overlay
    {'|', 0x20D2},                       // long vertical line overlay
};

// Letters with a mark that have a character of their own: the mark, then pairs of base and
// composed character.
struct Composition {
  uint32_t mark;
  const char32_t* pairs;
};
constexpr Composition kCompositions[] = {
    {0x0301, U"AÁEÉIÍOÓUÚYÝaáeéiíoóuúyýCĆcćNŃnńSŚsśZŹzźLĹlĺRŔrŕ"},
    {0x0300, U"AÀEÈIÌOÒUÙaàeèiìoòuù"},
    {0x0302, U"AÂEÊIÎOÔUÛaâeêiîoôuûCĈcĉGĜgĝHĤhĥJĴjĵSŜsŝWŴwŵYŶyŷ"},
    {0x0303, U"AÃOÕNÑaãoõnñIĨiĩUŨuũ"},
    {0x0308, U"AÄEËIÏOÖUÜYŸaäeëiïoöuüyÿ"},
    {0x0327, U"CÇcçSŞsşTŢtţ"},
    {0x030A, U"AÅaåUŮuů"},
    {0x0338, U"OØoøLŁlł=≠<≮>≯c¢"},
    {0x20D2, U"c¢C¢=≠"},
};

uint32_t accent_mark(uint32_t c) {
  for (const Accent& a : kAccents)
    if (a.spacing == c) return a.mark;
  return 0;
}

uint32_t composed(uint32_t base, uint32_t mark) {
  for (const Composition& k : kCompositions) {
    if (k.mark != mark) continue;
    for (const char32_t* p = k.pairs; p[0] != 0 && p[1] != 0; p += 2)
      if (p[0] == base) return p[1];
  }
  return 0;
}

}  // namespace

uint32_t compose(uint32_t base, uint32_t over, uint32_t* mark) {
  *mark = 0;
  uint32_t m = accent_mark(over);
  uint32_t b = base;
  if (m == 0 || accent_mark(base) != 0) {
    // The accent may have been struck first; two accents make nothing together.
    if (accent_mark(over) != 0 || accent_mark(base) == 0) return 0;
    m = accent_mark(base);
    b = over;
  }
  uint32_t c = composed(b, m);
  if (c != 0) return c;
  if (m == 0x0338 || m == 0x20D2) {
    // An overlay only goes over a letter or digit; a slash over a blank-like sign stays the later.
    if (!((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9'))) return 0;
  }
  *mark = m;
  return b;
}

CellLook cell_look(const Strike* s, int n) {
  CellLook look{};
  if (n == 1) {
    look.cp = s[0].cp;
    look.attr = s[0].attr;
    return look;
  }
  // The characters other than underscores and hyphens, in the order they were first struck.
  constexpr int kDistinct = 4;  // different characters of one cell taken into account
  uint32_t chars[kDistinct];
  int times[kDistinct] = {};
  uint16_t attrs[kDistinct] = {};
  int distinct = 0;
  int underscores = 0, hyphens = 0;
  uint16_t line_attr = 0;
  for (int i = 0; i < n; i++) {
    uint32_t c = s[i].cp;
    if (c == '_' || c == '-') {
      if (c == '_') underscores++;
      if (c == '-') hyphens++;
      if (line_attr == 0) line_attr = s[i].attr;
      continue;
    }
    int k = 0;
    while (k < distinct && chars[k] != c) k++;
    if (k == distinct) {
      if (distinct == kDistinct) continue;
      chars[k] = c;
      attrs[k] = s[i].attr;
      distinct++;
    }
    times[k]++;
  }
  if (distinct == 0) {
    look.cp = hyphens > 0 ? '-' : underscores > 0 ? '_' : 0;
    look.underline = hyphens > 0 && underscores > 0;
    look.bold = (hyphens > 0 ? hyphens : underscores) >= 2;
    look.attr = line_attr;
    return look;
  }
  look.underline = underscores > 0;
  look.strikeout = hyphens > 0;
  look.cp = chars[0];
  look.attr = attrs[0];
  look.bold = times[0] >= 2;
  for (int k = 1; k < distinct; k++) {
    uint32_t mark = 0;
    uint32_t c = compose(look.cp, chars[k], &mark);
    if (c != 0 && mark == 0) {
      look.cp = c;
      look.mark = 0;
    } else if (c != 0) {
      look.cp = c;
      look.mark = mark;
    } else {
      // No composition: the later character shows.
      look.cp = chars[k];
      look.mark = 0;
      look.attr = attrs[k];
      look.bold = times[k] >= 2;
    }
  }
  return look;
}

}  // namespace morva::view
