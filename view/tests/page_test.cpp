// Tests of the page model: strikes in cells in the order struck, the limits of a page, and the
// look worked out from a cell's strikes.
#include "page.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "helpers.h"

namespace morva::view {
namespace {

using test::cell;
using test::cells;

TEST(PageTest, FinishOrdersCellsByRowAndColumnAndKeepsStrikeOrderInACell) {
  auto p = std::make_unique<Page>();
  page_clear(*p, 1);
  // A second pass over the first row, after a strike on a lower row.
  page_strike(*p, 0, 0, 'a', false);
  page_strike(*p, 0, 1, 'b', false);
  page_strike(*p, 2, 0, 'z', false);
  page_strike(*p, 0, 1, '_', false);
  page_strike(*p, 0, 0, '_', false);
  page_strike(*p, 0, 0, 0x1b, true);
  page_finish(*p);
  EXPECT_EQ(cells(*p), "0,0:a_<1b> 0,1:b_ 2,0:z");
  EXPECT_EQ(p->last_row, 2);
  EXPECT_EQ(p->last_col, 1);
  EXPECT_EQ(cell_end(*p, 0), 3);
  EXPECT_EQ(row_end(*p, 0), 5);
  EXPECT_EQ(row_end(*p, 5), 6);
}

TEST(PageTest, StrikesOutsideThePageLimitsAreDroppedAndCounted) {
  auto p = std::make_unique<Page>();
  page_clear(*p, 1);
  EXPECT_TRUE(page_strike(*p, 0, kMaxCols - 1, 'r', false));
  EXPECT_FALSE(page_strike(*p, 0, kMaxCols, 'x', false));
  EXPECT_TRUE(page_strike(*p, kMaxRows - 1, 0, 'b', false));
  EXPECT_FALSE(page_strike(*p, kMaxRows, 0, 'x', false));
  EXPECT_EQ(p->count, 2);
  EXPECT_EQ(p->dropped, 2);
  while (p->count < kMaxStrikes) page_strike(*p, 1, 1, 'f', false);
  EXPECT_FALSE(page_strike(*p, 1, 1, 'f', false));
  EXPECT_EQ(p->dropped, 3);
  page_finish(*p);
  EXPECT_EQ(cell(*p, 0, kMaxCols - 1), "r");
  EXPECT_FALSE(page_strike(*p, 0, 0, 'x', false)) << "a finished page takes no strike";
  page_clear(*p, 2);
  EXPECT_EQ(p->count, 0);
  EXPECT_EQ(p->dropped, 0);
  EXPECT_EQ(p->last_row, -1);
  EXPECT_EQ(p->number, 2);
}

TEST(PageTest, CellLookFromStrikes) {
  struct Case {
    const char* strikes;  // '#' stands for a printer code
    char glyph;
    bool bold, underline, strikeout, code;
  } cases[] = {
      {"a", 'a', false, false, false, false},
      {"aa", 'a', true, false, false, false},   // overstrike
      {"a_", 'a', false, true, false, false},   // underline
      {"a-", 'a', false, false, true, false},   // mark line
      {"aa_-", 'a', true, true, true, false},   // all three
      {"_a", 'a', false, true, false, false},   // an underscore struck first hides nothing
      {"-_", '-', false, true, false, false},   // only overlays: the first struck shows
      {"ab", 'a', false, false, false, false},  // else the first struck shows
      {"__", '_', true, false, false, false},   // an underscore struck twice is only bold
      {"--", '-', true, false, false, false},   // a hyphen under a mark is a bold hyphen
      {"-", '-', false, false, false, false},
      {"#a", 'a', false, false, false, true},  // a code before the character
      {"#", 0, false, false, false, true},     // a code alone
  };
  for (const Case& c : cases) {
    Strike s[8];
    int n = 0;
    for (const char* p = c.strikes; *p != '\0'; p++, n++) {
      s[n] = Strike{0, 0, static_cast<uint8_t>(*p == '#' ? 0x1b : *p),
                    *p == '#' ? uint8_t{1} : uint8_t{0}, n};
    }
    CellLook look = cell_look(s, n);
    SCOPED_TRACE(c.strikes);
    EXPECT_EQ(look.glyph, static_cast<unsigned char>(c.glyph));
    EXPECT_EQ(look.bold, c.bold);
    EXPECT_EQ(look.underline, c.underline);
    EXPECT_EQ(look.strikeout, c.strikeout);
    EXPECT_EQ(look.code, c.code);
  }
}

}  // namespace
}  // namespace morva::view
