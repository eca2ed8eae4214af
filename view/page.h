// The viewer's page model: every strike of one printed page at its place on the paper and in
// the terminal's grid of columns, in the order it was struck, and the dots of bit images, so
// that each renderer can read a cell back with all its strikes.
#pragma once

#include <cstdint>

namespace morva::view {

// Places on the paper are counted in units of 1/2160 inch, which every printer step is a whole
// number of: 1/216 and 1/180 inch feeds, 10, 12, 15 and 17.14 characters per inch, dot
// densities of 60 to 360 per inch.
constexpr int kUnitsPerInch = 2160;
constexpr int kUnitsPerPoint = 30;  // a point is 1/72 inch
constexpr int kColumnUnits = 216;   // a column at 10 characters per inch [units]
constexpr int kLineUnits = 360;     // a line at 6 lines per inch [units]

constexpr int kMaxCols = 1024;  // terminal columns of a row kept [columns]
constexpr int32_t kMaxPlace =
    1000 * kUnitsPerInch;             // strikes beyond 1000 inches are dropped [units]
constexpr int kMaxStrikes = 1 << 19;  // strikes kept on one page
constexpr int kMaxDots = 1 << 20;     // runs of bit-image dots kept on one page

// What a strike was printed with (bits of Strike::attr).
enum : uint16_t {
  kAttrBold = 1,          // emphasized (a heavier face)
  kAttrItalic = 2,        // italic (an oblique face)
  kAttrUnderline = 4,     // underlined by the printer
  kAttrDoubleStrike = 8,  // struck twice, a hair lower the second time
  kAttrSuperscript = 16,  // the upper half of the line, in a smaller size
  kAttrSubscript = 32,    // the lower half of the line, in a smaller size
};

struct Strike {
  int32_t y;       // top of the character's line from the top of the page [units]
  int32_t x;       // left edge of its cell from column 0 [units]
  int32_t seq;     // order of striking on the page, from 0
  uint32_t cp;     // the character, a Unicode code point
  int16_t col;     // its column in the terminal's grid [columns]
  int16_t row;     // its row in the terminal's grid, set by the terminal renderer [rows]
  uint16_t attr;   // kAttr bits
  uint16_t width;  // width of the cell [units]
};

// A horizontal run of bit-image dots.
struct Dot {
  int32_t x;  // left edge [units]
  int32_t y;  // top edge [units]
  int32_t w;  // width [units]
  int32_t h;  // height [units]
};

struct Page {
  int number = 0;      // place of the page in the stream, 1 for the first
  int count = 0;       // strikes held in `strikes`
  int dot_count = 0;   // dot runs held in `dots`
  int dropped = 0;     // strikes and dots lost to kMaxCols, kMaxPlace, kMaxStrikes, kMaxDots
  int32_t length = 0;  // length of the form when the printer was told it, else 0 [units]
  Strike strikes[kMaxStrikes];
  Dot dots[kMaxDots];
};

// Empties the page and gives it its number.
void page_clear(Page& p, int number);
// Records a strike. Returns false when it was dropped (counted in `dropped`).
bool page_strike(Page& p, int32_t y, int32_t x, int col, uint32_t cp, uint16_t attr, int width);
// Records a dot of a bit image; a dot that continues the last run on its right is added to it.
bool page_dot(Page& p, int32_t x, int32_t y, int32_t w, int32_t h);
// Orders the strikes by place on the paper: line, then column, then order of striking.
void page_sort_by_place(Page& p);

// What a cell shows, worked out from all its strikes.
struct CellLook {
  uint32_t cp;     // the character shown; 0 when only blanks were struck
  uint32_t mark;   // a combining mark shown after it, or 0
  bool bold;       // the character was struck at least twice
  bool underline;  // an underscore was struck over another character
  bool strikeout;  // a hyphen (a mark line's) was struck over another character
  uint16_t attr;   // the printer attributes of the strike that gave the character
};

// The look of the cell whose strikes are s[0] to s[n - 1], in the order they were struck.
CellLook cell_look(const Strike* s, int n);

// The character two overstruck characters make: their composition where one exists
// ('O' and '/' make U+00D8), else 0 and in *mark the combining mark to put after `base` when
// `over` is an accent, else 0 with *mark 0 (then the later one shows).
uint32_t compose(uint32_t base, uint32_t over, uint32_t* mark);

}  // namespace morva::view
