// The history and single-value setters and their clamping.
#include <gtest/gtest.h>

#include "commands/params.h"

namespace morva {
namespace {

// The maximum is applied last: 3 is raised to 16, then cut to 15. The other order would give 16.
TEST(Clamp, MaximumWinsWhenBoundsCross) {
  EXPECT_EQ(clamp16(5, 1, 10), 5);
  EXPECT_EQ(clamp16(0, 1, 10), 1);
  EXPECT_EQ(clamp16(20, 1, 10), 10);
  EXPECT_EQ(clamp16(3, 16, 15), 15);
}

// Each set pushes the older values back, and a call without argument drops the newest. The place
// freed at the far end takes the default, so repeated calls end with 70 throughout.
TEST(HistorySetter, TakesBackAndRefillsWithDefault) {
  Params p;
  params_reset(p);
  HistoryParam& rm = p.right_margin;
  history_set(rm, 60, '6', 11, 80);
  history_set(rm, 50, '5', 11, 80);
  EXPECT_EQ(rm.v[0], 50);
  history_set(rm, kNoArg, 0, 11, 80);
  EXPECT_EQ(rm.v[0], 60);
  history_set(rm, kNoArg, 0, 11, 80);
  EXPECT_EQ(rm.v[0], 70);
  for (int i = 0; i < 9; ++i) history_set(rm, kNoArg, 0, 11, 80);
  for (int16_t v : rm.v) EXPECT_EQ(v, 70);
}

TEST(HistorySetter, Forms) {
  Params p;
  params_reset(p);
  HistoryParam& ls = p.line_spacing;
  history_set(ls, 2, '@', 1, 136);
  // '@' changes the value in force along with the default, which is why taking 5 back gives 2.
  EXPECT_EQ(ls.def, 2);
  history_set(ls, 5, '5', 1, 136);
  history_set(ls, kNoArg, 0, 1, 136);
  EXPECT_EQ(ls.v[0], 2);

  history_set(ls, 136, '1', 1, 136);
  history_set(ls, 1, '+', 1, 136);  // stays 136, but the history gains an entry
  EXPECT_EQ(ls.v[0], 136);
  EXPECT_EQ(ls.v[1], 136);
  EXPECT_EQ(ls.v[2], 2);
  history_set(ls, 200, '-', 1, 136);
  EXPECT_EQ(ls.v[0], 1);
  // A relative change wraps in 16 bits before it is clamped.
  history_set(ls, 136, '1', 1, 136);
  // 136 + 32767 = 32903 wraps to -32633, so the result is the minimum, not the maximum.
  history_set(ls, 32767, '+', 1, 136);
  EXPECT_EQ(ls.v[0], 1);
}

// Bounds apply to newly set values only: 100 comes back although the maximum is now 60.
TEST(HistorySetter, TakingBackIsNotClamped) {
  Params p;
  params_reset(p);
  history_set(p.right_margin, 100, '1', 11, 136);
  history_set(p.right_margin, 50, '5', 11, 60);
  history_set(p.right_margin, kNoArg, 0, 11, 60);
  EXPECT_EQ(p.right_margin.v[0], 100);
}

TEST(SingleSetter, Forms) {
  Params p;
  params_reset(p);
  single_set(p.centre, kNoArg, 0, p.centre_def, 0, 136);
  EXPECT_EQ(p.centre, 1);
  single_set(p.centre, 3, '@', p.centre_def, 0, 136);
  single_set(p.centre, 0, '0', p.centre_def, 0, 136);
  single_set(p.centre, kNoArg, 0, p.centre_def, 0, 136);
  EXPECT_EQ(p.centre, 3);
  single_set(p.pause, kNoArg, 0, p.pause_def, 0, 1);
  EXPECT_EQ(p.pause, 0);
  single_set(p.pause, 5, '5', p.pause_def, 0, 1);
  EXPECT_EQ(p.pause, 1);
  // Relative to the current 3 this gives -7, which is clamped to 0.
  single_set(p.centre, 10, '-', p.centre_def, 0, 136);
  EXPECT_EQ(p.centre, 0);
  // The default may be the value itself: no argument leaves it unchanged.
  int16_t v = 7;
  // Value and default are the same variable here, so the setter must cope with both naming one
  // object.
  single_set(v, kNoArg, 0, v, 1, 9999);
  EXPECT_EQ(v, 7);
  single_set(v, 0, '0', v, 1, 9999);
  EXPECT_EQ(v, 1);
}

}  // namespace
}  // namespace morva
