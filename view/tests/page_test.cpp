// Tests of the page model: strikes kept in order and dropped beyond the limits, dots joined
// into runs, and what a cell shows from its strikes, overstruck accents composed.
#include "page.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace morva::view {
namespace {

TEST(PageTest, StrikesOutsideThePageLimitsAreDroppedAndCounted) {
  auto p = std::make_unique<Page>();
  page_clear(*p, 1);
  EXPECT_TRUE(page_strike(*p, 0, 0, kMaxCols - 1, 'r', 0, kColumnUnits));
  EXPECT_FALSE(page_strike(*p, 0, 0, kMaxCols, 'x', 0, kColumnUnits));
  EXPECT_TRUE(page_strike(*p, kMaxPlace - 1, 0, 0, 'b', 0, kColumnUnits));
  EXPECT_FALSE(page_strike(*p, kMaxPlace, 0, 0, 'x', 0, kColumnUnits));
  EXPECT_EQ(p->count, 2);
  EXPECT_EQ(p->dropped, 2);
  while (p->count < kMaxStrikes) page_strike(*p, 1, 1, 1, 'f', 0, kColumnUnits);
  EXPECT_FALSE(page_strike(*p, 1, 1, 1, 'f', 0, kColumnUnits));
  EXPECT_EQ(p->dropped, 3);
  page_clear(*p, 2);
  EXPECT_EQ(p->count, 0);
  EXPECT_EQ(p->dropped, 0);
  EXPECT_EQ(p->number, 2);
}

TEST(PageTest, DotsSideBySideMakeOneRun) {
  auto p = std::make_unique<Page>();
  page_clear(*p, 1);
  page_dot(*p, 0, 0, 12, 30);
  page_dot(*p, 12, 0, 12, 30);   // touches the run: joined
  page_dot(*p, 30, 0, 12, 30);   // a gap: a new run
  page_dot(*p, 42, 30, 12, 30);  // another row
  ASSERT_EQ(p->dot_count, 3);
  EXPECT_EQ(p->dots[0].w, 24);
  EXPECT_EQ(p->dots[1].x, 30);
}

TEST(PageTest, CellLookFromStrikes) {
  struct Case {
    const char32_t* strikes;
    const char32_t* shown;  // the character and its combining mark, if any
    bool bold, underline, strikeout;
  } cases[] = {
      {U"a", U"a", false, false, false},
      {U"aa", U"a", true, false, false},    // overstrike
      {U"a_", U"a", false, true, false},    // underline
      {U"a-", U"a", false, false, true},    // mark line
      {U"aa_-", U"a", true, true, true},    // all three
      {U"_a", U"a", false, true, false},    // an underscore struck first hides nothing
      {U"-_", U"-", false, true, false},    // only overlays: the hyphen shows
      {U"__", U"_", true, false, false},    // an underscore struck twice is only bold
      {U"e'", U"é", false, false, false},   // an accent composes
      {U"'e", U"é", false, false, false},   // in either order
      {U"e'e'", U"é", true, false, false},  // twice: bold
      {U"O/", U"Ø", false, false, false},
      {U"c|", U"¢", false, false, false},
      {U"=/", U"≠", false, false, false},
      {U"u\"", U"ü", false, false, false},
      {U"C,", U"Ç", false, false, false},
      {U"n~", U"ñ", false, false, false},
      {U"x'", U"x\u0301", false, false, false},  // no composed form: a combining mark
      {U"q/", U"q\u0338", false, false, false},
      {U"ab", U"b", false, false, false},  // two letters: the later shows
      {U"'`", U"`", false, false, false},  // two accents: the later shows
      {U"._/", U"/", false, true, false},  // a slash over a sign: the later
  };
  for (const auto& c : cases) {
    Strike s[8];
    int n = 0;
    for (const char32_t* p = c.strikes; *p != 0; p++, n++)
      s[n] = Strike{0, 0, n, static_cast<uint32_t>(*p), 0, 0, 0, kColumnUnits};
    CellLook look = cell_look(s, n);
    std::u32string shown(1, static_cast<char32_t>(look.cp));
    if (look.mark != 0) shown += static_cast<char32_t>(look.mark);
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    EXPECT_EQ(shown, std::u32string(c.shown));
    EXPECT_EQ(look.bold, c.bold);
    EXPECT_EQ(look.underline, c.underline);
    EXPECT_EQ(look.strikeout, c.strikeout);
  }
}

}  // namespace
}  // namespace morva::view
