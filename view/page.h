// The viewer's page model: every strike of one printed page, at its row (in steps) and column,
// kept in the order it was struck, so that each cell can be read back with all its strikes.
#pragma once

#include <cstdint>

namespace morva::view {

constexpr int kMaxSteps = 4;  // steps per line a document can use (1 to 4)
constexpr int kMaxCols =
    1024;  // columns of a row kept [columns]; strikes further right are dropped
constexpr int kMaxRows = 32000;  // rows of one page kept [steps]; strikes further down are dropped
constexpr int kMaxStrikes = 1 << 20;  // strikes kept on one page; later strikes are dropped

struct Strike {
  int16_t row;   // from the top of the page [steps]
  int16_t col;   // from the left edge [columns]
  uint8_t byte;  // the character struck, or the byte of a printer code
  uint8_t code;  // 1: a printer code (it takes no column), 0: a printed character
  int32_t seq;   // order of striking on the page, from 0
};

struct Page {
  int number = 0;       // place of the page in the stream, 1 for the first
  int count = 0;        // strikes held in `strikes`
  int dropped = 0;      // strikes lost to kMaxCols, kMaxRows or kMaxStrikes
  int last_row = -1;    // lowest row that holds a strike, -1 when none [steps]
  int last_col = -1;    // rightmost column that holds a strike, -1 when none [columns]
  bool sorted = false;  // page_finish has ordered the strikes by row, column and order
  Strike strikes[kMaxStrikes];
};

// Empties the page and gives it its number.
void page_clear(Page& p, int number);
// Records a strike at (row, col). Returns false when it was dropped (counted in `dropped`).
bool page_strike(Page& p, int row_steps, int col, unsigned char byte, bool code);
// Orders the strikes by row, then column, then order of striking. No strike may follow.
void page_finish(Page& p);

// After page_finish: the index just past the strikes of the cell whose first strike is at i.
int cell_end(const Page& p, int i);
// After page_finish: the index just past the strikes of the row whose first strike is at i.
int row_end(const Page& p, int i);

// What a cell shows, worked out from all its strikes.
struct CellLook {
  unsigned char glyph;  // the character struck first, an underscore or hyphen only when no other
                        // character was struck there; 0 when no character was struck
  bool bold;            // that character was struck at least twice
  bool underline;       // an underscore was struck over another character
  bool strikeout;       // a hyphen (a mark line's) was struck over another character
  bool code;            // the cell holds a printer code
};

CellLook cell_look(const Strike* s, int n);

}  // namespace morva::view
