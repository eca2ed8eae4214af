// Paper motion: padv's whole lines, fractional steps and mode switches, its refusal to move
// up, and the line emitter's start level and bookkeeping.
#include "page_fixture.h"

namespace {

using morva::test::PageRunTest;

struct PadvCase {
  const char* name;
  int16_t steps_per_line;
  bool codes;    // FR and WH codes exist
  int16_t mode;  // fractional mode before
  int16_t vl, target, pl, pfrac;
  // Expected.
  int pairs, fr, wh;
  int16_t pl_after, pfrac_after, mode_after;
};

class PadvMotion : public PageRunTest, public ::testing::WithParamInterface<PadvCase> {};

TEST_P(PadvMotion, MovesAndSwitchesAsFewTimesAsPossible) {
  const PadvCase& c = GetParam();
  morva::Run& run = r();
  if (c.codes) half_lines_with_codes();
  run.out.steps = c.steps_per_line;
  morva::PageState& pg = run.page;
  pg.frac_mode = c.mode;
  pg.vl = c.vl;
  pg.target_frac = c.target;
  pg.pl = c.pl;
  pg.printer_frac = c.pfrac;

  morva::padv(run);

  EXPECT_EQ(pg.pairs_sent, c.pairs);
  EXPECT_EQ(pg.fr_sent, c.fr);
  EXPECT_EQ(pg.wh_sent, c.wh);
  EXPECT_EQ(pg.pl, c.pl_after);
  EXPECT_EQ(pg.printer_frac, c.pfrac_after);
  EXPECT_EQ(pg.frac_mode, c.mode_after);
  EXPECT_EQ(pg.vl, c.vl);
  EXPECT_EQ(pg.target_frac, c.target);
  EXPECT_EQ(t.plat.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PadvMotion,
    ::testing::Values(
        PadvCase{"OneLine", 1, false, 0, 5, 0, 4, 0, 1, 0, 0, 5, 0, 0},
        PadvCase{"AlreadyThere", 1, false, 0, 5, 0, 5, 0, 0, 0, 0, 5, 0, 0},
        PadvCase{"ThreeLines", 1, false, 0, 4, 0, 1, 0, 3, 0, 0, 4, 0, 0},
        // Whole lines first, then one switch into fractional mode for the step.
        PadvCase{"LinesThenStep", 2, true, 0, 5, 1, 4, 0, 2, 1, 0, 5, 1, 1},
        // In fractional mode the step goes first, then one switch out for the lines.
        PadvCase{"StepThenLines", 2, true, 1, 7, 0, 4, 1, 3, 0, 1, 7, 0, 0},
        // A step in fractional mode that completes a line: no switch at all.
        PadvCase{"StepCompletesLine", 2, true, 1, 6, 0, 5, 1, 1, 0, 0, 6, 0, 1},
        // The head stands two steps lower than its line says: one whole line is left.
        PadvCase{"FractionCarried", 2, true, 1, 6, 0, 4, 2, 1, 0, 1, 6, 0, 0},
        PadvCase{"QuarterSteps", 4, true, 0, 0, 7, 0, 0, 4, 1, 0, 1, 3, 1},
        // Without an FR code, or with one step per line, steps are ordinary line feeds.
        PadvCase{"NoCodes", 2, false, 0, 5, 1, 4, 0, 2, 0, 0, 5, 1, 0},
        PadvCase{"OneStepPerLine", 1, true, 0, 5, 0, 3, 0, 2, 0, 0, 5, 0, 0}),
    [](const ::testing::TestParamInfo<PadvCase>& i) { return std::string(i.param.name); });

TEST_F(PageRunTest, PadvStaysInFractionalModeWithoutWhCode) {
  morva::Run& run = r();
  run.out.steps = 2;
  run.out.fr_code = store_code(
      "\x1b"
      "3");
  run.page.frac_mode = 1;
  run.page.vl = 2;
  morva::padv(run);
  EXPECT_EQ(run.page.frac_mode, 1);
  EXPECT_EQ(run.page.wh_sent, 0);
  EXPECT_EQ(run.page.pairs_sent, 2);
  EXPECT_EQ(run.page.pl, 2);
}

TEST_F(PageRunTest, PadvRefusesToMoveUpAndChangesNothing) {
  morva::Run& run = r();
  morva::PageState& pg = run.page;
  pg.vl = 66;
  pg.pl = 70;
  pg.target_frac = 0;
  run.out.joining = 1;
  morva::padv(run);
  EXPECT_EQ(t.plat.err, "padv():VL=66,PL=70\n");
  EXPECT_EQ(pg.pairs_sent, 0);
  EXPECT_EQ(pg.vl, 66);
  EXPECT_EQ(pg.pl, 70);
  EXPECT_EQ(pg.target_frac, 0);
  EXPECT_EQ(run.out.joining, 1);
}

TEST_F(PageRunTest, PadvRefusesATargetStepsAboveTheHead) {
  morva::Run& run = r();
  run.out.steps = 2;
  run.page.vl = 5;
  run.page.pl = 5;
  run.page.printer_frac = 1;  // one step below line 5; the target is line 5 itself
  morva::padv(run);
  EXPECT_EQ(t.plat.err, "padv():VL=5,PL=5\n");
  EXPECT_EQ(run.page.printer_frac, 1);
}

TEST_F(PageRunTest, PadvRestoresLineJoining) {
  morva::Run& run = r();
  run.out.joining = 1;
  run.page.vl = 3;
  morva::padv(run);
  EXPECT_EQ(run.out.joining, 1);
  EXPECT_EQ(run.page.pairs_sent, 3);
}

TEST_F(PageRunTest, EnterAndLeaveFractionalOnlyWhenTheyCan) {
  morva::Run& run = r();
  half_lines_with_codes();
  morva::enter_fractional(run);
  morva::enter_fractional(run);  // already on: nothing more
  EXPECT_EQ(run.page.frac_mode, 1);
  EXPECT_EQ(run.page.fr_sent, 1);
  morva::leave_fractional(run);
  morva::leave_fractional(run);
  EXPECT_EQ(run.page.frac_mode, 0);
  EXPECT_EQ(run.page.wh_sent, 1);
}

// The line emitter on lines without levels (the extents of a plain line are 0 and 0).
class LineEmitter : public PageRunTest {
 protected:
  void emit(int16_t vl, const char* text = "text") {
    r().page.vl = vl;
    set_image(text);
    morva::line_emitter(r());
  }
};

TEST_F(LineEmitter, FreshPageMovesToTheLineAndKeepsItsBookkeeping) {
  morva::PageState& pg = r().page;
  pg.last_line = -1;
  emit(4);
  EXPECT_EQ(pg.pairs_sent, 4);
  EXPECT_EQ(pg.pl, 4);
  EXPECT_EQ(pg.vl, 4);
  EXPECT_EQ(pg.last_line, 4);
  EXPECT_EQ(pg.prev_lower, 0);
  EXPECT_EQ(pg.target_frac, 0);
  EXPECT_EQ(r().out.image_len, 0);
  EXPECT_EQ(r().out.image[0], 0);
}

TEST_F(LineEmitter, FreshPageLineZeroNeedsNoMotion) {
  r().page.last_line = -1;
  emit(0);
  EXPECT_EQ(r().page.pairs_sent, 0);
  EXPECT_EQ(r().page.pl, 0);
}

TEST_F(LineEmitter, NextLineIsOnePairFurther) {
  r().page.last_line = -1;
  emit(4);
  emit(5);
  EXPECT_EQ(r().page.pairs_sent, 5);
  emit(7);  // line spacing 2
  EXPECT_EQ(r().page.pairs_sent, 7);
  EXPECT_EQ(r().page.last_line, 7);
}

TEST_F(LineEmitter, HeadOnALoweredRowIsFreeForTheNextLine) {
  morva::Run& run = r();
  morva::PageState& pg = run.page;
  run.out.steps = 2;
  // The last line, on line 4, reached one step below its base; the head stayed there.
  pg.last_line = 4;
  pg.prev_lower = 1;
  pg.pl = 4;
  pg.printer_frac = 1;
  emit(5);
  EXPECT_EQ(pg.pairs_sent, 1);
  EXPECT_EQ(pg.pl, 5);
  EXPECT_EQ(pg.printer_frac, 0);
}

TEST_F(LineEmitter, LineAboveTheHeadIsPrintedOnTheHeadsNextRow) {
  // After the head was moved down by hand (two lines), the line's own line lies above it.
  morva::PageState& pg = r().page;
  pg.last_line = 4;
  pg.pl = 7;
  emit(5);
  EXPECT_EQ(pg.pairs_sent, 1);  // to the first free row, 8
  EXPECT_EQ(pg.pl, 8);
  EXPECT_EQ(pg.vl, 5);
  EXPECT_EQ(pg.last_line, 5);
  EXPECT_EQ(pg.prev_lower, 0);
  EXPECT_EQ(pg.target_frac, 0);
  EXPECT_EQ(t.plat.err, "");
}

TEST_F(LineEmitter, MarkFlagTakesTheEndOfLineValue) {
  r().out.mark_flag = 0;
  emit(4, "^Xtext");  // marking turned on and left on carries over to the next line
  EXPECT_EQ(r().out.mark_flag, 1);
  emit(5, "^xmore");
  EXPECT_EQ(r().out.mark_flag, 0);
}

TEST_F(LineEmitter, KeepsTheTargetFractionOfItsCaller) {
  r().out.steps = 2;
  r().page.target_frac = 1;
  r().page.last_line = -1;
  emit(3);
  EXPECT_EQ(r().page.target_frac, 1);
  EXPECT_EQ(r().page.pl, 3);
  EXPECT_EQ(r().page.printer_frac, 1);
}

}  // namespace
