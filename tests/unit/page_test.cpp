// Page boundaries: start state, bottom limit, page top and page bottom, spacing, the need
// test; and (suite PageBytes) the exact console bytes of motion, levels, pages and titles.
#include "page_fixture.h"

namespace {

using morva::test::PageRunTest;
using morva::test::pairs;

// VL -1 means that no page has begun. The bottom limit 62 is the page length 66 less two lower
// margins of 2 each.
TEST_F(PageRunTest, StartState) {
  const morva::PageState& pg = r().page;
  EXPECT_EQ(pg.vl, -1);
  EXPECT_EQ(pg.pl, 0);
  EXPECT_EQ(pg.target_frac, 0);
  EXPECT_EQ(pg.printer_frac, 0);
  EXPECT_EQ(pg.frac_mode, 0);
  EXPECT_EQ(pg.last_line, 0);
  EXPECT_EQ(pg.prev_lower, 0);
  EXPECT_EQ(pg.page_no, 0);
  EXPECT_EQ(pg.page_no_def, 0);
  EXPECT_EQ(pg.next_page, 1);
  EXPECT_EQ(pg.first_print, 1);
  EXPECT_EQ(pg.last_print, 30000);
  EXPECT_EQ(pg.bottom, 62);
  for (const morva::Title* title :
       {&pg.even_header, &pg.odd_header, &pg.even_footer, &pg.odd_footer}) {
    EXPECT_EQ(title->buf[0], 0);
    EXPECT_EQ(title->centre, 0);
    EXPECT_EQ(title->right, 0);
  }
}

// The limit is length less m3 and m4: 30 - 5 - 0 = 25. It is a stored value, so a direct change of
// these parameters needs update_bottom before the limit is used.
TEST_F(PageRunTest, BottomLimitFollowsPageLengthAndLowerMargins) {
  morva::Run& run = r();
  run.par.page_length.v[0] = 30;
  run.par.m3.v[0] = 5;
  run.par.m4.v[0] = 0;
  morva::update_bottom(run);
  EXPECT_EQ(run.page.bottom, 25);
}

// VL and PL part here: VL moves on to the first text line, 4, while the head stays on the header's
// line until something is emitted.
TEST_F(PageRunTest, PageTopAtStartValues) {
  morva::Run& run = r();
  morva::page_top(run);
  const morva::PageState& pg = run.page;
  EXPECT_EQ(pg.page_no, 1);
  EXPECT_EQ(pg.next_page, 2);
  EXPECT_EQ(pg.vl, 4);
  EXPECT_EQ(pg.target_frac, 0);
  EXPECT_EQ(pg.pl, 1);          // the header's line
  EXPECT_EQ(pg.last_line, 1);   // the header was emitted there
  EXPECT_EQ(pg.pairs_sent, 1);  // one pair down to the header
  EXPECT_EQ(run.out.suppress, 0);
}

// With m1 at 0 only m2's two lines lie above the text. A last_line of -1 marks a page with nothing
// printed on it yet.
TEST_F(PageRunTest, PageTopWithoutHeader) {
  morva::Run& run = r();
  run.par.m1.v[0] = 0;
  run.page.pl = 9;  // wherever the head stood, a new page starts at line 0
  morva::page_top(run);
  EXPECT_EQ(run.page.vl, 2);
  EXPECT_EQ(run.page.pl, 0);
  EXPECT_EQ(run.page.last_line, -1);
  EXPECT_EQ(run.page.pairs_sent, 0);
}

TEST_F(PageRunTest, PageTopRestoresJoiningAndMarkFlags) {
  morva::Run& run = r();
  run.out.joining = 1;
  run.out.mark_flag = 1;
  // The line emitter copies eol_mark into mark_flag. With 0 here the header would leave 0 behind,
  // so a 1 afterwards shows that page top put the caller's flag back.
  run.out.eol_mark = 0;
  morva::page_top(run);
  EXPECT_EQ(run.out.joining, 1);
  EXPECT_EQ(run.out.mark_flag, 1);
}

// Both ends belong to the range. Suppressed pages run through the same page top and bottom, so the
// numbers keep counting.
TEST_F(PageRunTest, PageRangeSuppressesPagesOutsideIt) {
  morva::Run& run = r();
  run.page.first_print = 2;
  run.page.last_print = 3;
  const int16_t expected[] = {1, 0, 0, 1};  // pages 1 to 4
  for (int16_t want : expected) {
    morva::page_top(run);
    EXPECT_EQ(run.out.suppress, want) << "page " << run.page.page_no;
    morva::page_bottom(run);
  }
  EXPECT_EQ(run.page.page_no, 4);
}

TEST_F(PageRunTest, PagePauseTakesOneKey) {
  morva::Run& run = r();
  run.par.pause = 1;
  t.plat.stdin_data = "ab";
  morva::page_top(run);
  EXPECT_EQ(t.plat.stdin_pos, 1u);
  morva::page_bottom(run);
  morva::page_top(run);
  EXPECT_EQ(t.plat.stdin_pos, 2u);
  morva::page_bottom(run);
  morva::page_top(run);  // standard input at its end: the run goes on
  EXPECT_EQ(run.page.page_no, 3);
}

TEST_F(PageRunTest, PageBottomEndsThePage) {
  morva::Run& run = r();
  morva::page_top(run);
  run.page.vl = 10;
  set_image("x");
  morva::line_emitter(run);  // a line on line 10
  // The footer's line is the limit plus m3, 62 + 2 = 64. Afterwards VL is the page length, which
  // lies beyond the limit and so marks the page as ended.
  run.page.vl = 62;
  morva::page_bottom(run);
  const morva::PageState& pg = run.page;
  EXPECT_EQ(pg.vl, 66);
  EXPECT_EQ(pg.target_frac, 0);
  EXPECT_EQ(pg.pl, 0);
  EXPECT_EQ(pg.printer_frac, 0);
  EXPECT_EQ(pg.prev_lower, 0);
  EXPECT_EQ(pg.last_line, -1);
  // Header on 1, line on 10, footer on 64; the form feed moves no line.
  EXPECT_EQ(pg.pairs_sent, 64);
  EXPECT_EQ(pg.page_no, 1);
}

TEST_F(PageRunTest, PageBottomWithoutFormFeedFeedsToThePageLength) {
  morva::Run& run = r();
  run.par.form_feed = 0;
  morva::page_top(run);
  run.page.vl = 62;
  morva::page_bottom(run);
  EXPECT_EQ(run.page.pairs_sent, 66);  // 1 to the header, 63 to the footer, 2 to line 66
  EXPECT_EQ(run.page.pl, 0);
  EXPECT_EQ(run.page.vl, 66);
}

TEST_F(PageRunTest, PageBottomWithoutFooterOrFormFeed) {
  morva::Run& run = r();
  run.par.form_feed = 0;
  run.par.m4.v[0] = 0;
  run.par.m1.v[0] = 0;
  morva::update_bottom(run);
  morva::page_top(run);
  run.page.vl = 64;
  morva::page_bottom(run);
  EXPECT_EQ(run.page.pairs_sent, 66);
}

TEST_F(PageRunTest, PageBottomWithHeadBelowThePageEnd) {
  morva::Run& run = r();
  run.par.form_feed = 0;
  morva::page_top(run);
  run.page.vl = 10;
  set_image("x");
  morva::line_emitter(run);
  // Padv's refusal does not stop page bottom: the head's line and last_line are reset all the
  // same, so the next page starts from a known state.
  run.page.pl = 70;  // moved down by hand past the page end
  run.page.vl = 62;
  morva::page_bottom(run);
  // The footer goes to the head's next row; the page end cannot move up.
  EXPECT_EQ(t.plat.err, "padv():VL=66,PL=71\n");
  EXPECT_EQ(run.page.vl, 66);
  EXPECT_EQ(run.page.target_frac, 0);
  EXPECT_EQ(run.page.pl, 0);
  EXPECT_EQ(run.page.last_line, -1);
}

// Both codes must exist, since without a WH code the mode could not be left. The next page then
// begins with whole-line feeds.
TEST_F(PageRunTest, PageBottomLeavesFractionalMode) {
  morva::Run& run = r();
  half_lines_with_codes();
  morva::page_top(run);
  morva::enter_fractional(run);
  run.page.vl = 62;
  morva::page_bottom(run);
  EXPECT_EQ(run.page.frac_mode, 0);
  EXPECT_EQ(run.page.wh_sent, 1);
}

TEST_F(PageRunTest, SpaceBeginsAPageWhenNoneIsInProgress) {
  morva::Run& run = r();
  morva::space(run, 0);
  EXPECT_EQ(run.page.page_no, 1);
  EXPECT_EQ(run.page.vl, 4);
  morva::space(run, 3);
  EXPECT_EQ(run.page.vl, 7);
}

// Reaching the limit is enough: 4 + 56 = 60 leaves the page open, while 60 + 2 = 62 equals the
// limit and runs page bottom.
TEST_F(PageRunTest, SpaceReachingTheBottomEndsThePage) {
  morva::Run& run = r();
  morva::space(run, 56);
  EXPECT_EQ(run.page.vl, 60);
  morva::space(run, 2);
  EXPECT_EQ(run.page.vl, 66);
  EXPECT_EQ(run.page.last_line, -1);
  EXPECT_EQ(run.page.page_no, 1);
}

// The first call runs past the limit, 4 + 136 = 140, and the excess is not carried over. The
// second finds VL beyond the limit, so it neither adds a line nor begins page 2.
TEST_F(PageRunTest, SpaceRightAfterAPageEndIsDropped) {
  morva::Run& run = r();
  morva::space(run, 136);
  ASSERT_EQ(run.page.vl, 66);
  morva::space(run, 1);
  EXPECT_EQ(run.page.vl, 66);
  EXPECT_EQ(run.page.page_no, 1);
  EXPECT_EQ(run.page.next_page, 2);
}

// The page ends when the lines left, 62 - VL, are not more than those asked for. With VL 59 and 3
// lines, 3 are left and it ends; with VL 58, 4 are left and it goes on. Before the first page VL
// is -1, so 63 count as left.
struct NeedCase {
  int16_t vl;     // VL before (bottom limit 62)
  int16_t lines;  // the need test's argument
  bool ends;      // the page is ended and the number advanced
};

class NeedTest : public PageRunTest, public ::testing::WithParamInterface<NeedCase> {};

TEST_P(NeedTest, EndsThePageOnlyWhenTooFewLinesAreLeft) {
  const NeedCase& c = GetParam();
  morva::Run& run = r();
  if (c.vl >= 0) morva::page_top(run);
  run.page.vl = c.vl;
  const int16_t page = run.page.page_no;
  const int16_t next = run.page.next_page;
  morva::need_test(run, c.lines);
  if (c.ends) {
    EXPECT_EQ(run.page.vl, 66);
    // From the start state the call begins page 1, ends it and then advances, so page_no goes from
    // 0 to 2.
    EXPECT_EQ(run.page.page_no, page + (c.vl < 0 ? 2 : 1));
    // next_page does not advance along with page_no, so the next page top takes this same number
    // instead of skipping one.
    EXPECT_EQ(run.page.next_page, run.page.page_no);
  } else {
    EXPECT_EQ(run.page.vl, c.vl);
    EXPECT_EQ(run.page.page_no, page);
    EXPECT_EQ(run.page.next_page, next);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, NeedTest,
                         ::testing::Values(NeedCase{58, 3, false},  // 4 lines left
                                           NeedCase{59, 3, true},   // 3 left
                                           NeedCase{61, 3, true},   // 1 left
                                           NeedCase{4, 58, true},   // 58 left
                                           NeedCase{4, 57, false},  // 58 left, more than 57
                                           NeedCase{-1, 2, false},  // before the first page
                                           NeedCase{-1, 63, true}   // a page of its own
                                           ));

TEST_F(PageRunTest, NeedTestAtTheBottomLimitOnlyAdvancesTheNumber) {
  morva::Run& run = r();
  morva::page_top(run);
  run.page.vl = 62;
  morva::need_test(run, 0);
  EXPECT_EQ(run.page.vl, 62);  // space does nothing at the bottom limit
  EXPECT_EQ(run.page.page_no, 2);
  EXPECT_EQ(run.page.next_page, 2);
}

// VL 66 belongs to a page already ended; advancing here as well would skip a number.
TEST_F(PageRunTest, NeedTestBeyondTheBottomLimitDoesNothing) {
  morva::Run& run = r();
  morva::space(run, 136);  // page 1 ended, VL 66
  morva::need_test(run, 136);
  EXPECT_EQ(run.page.page_no, 1);
  EXPECT_EQ(run.page.next_page, 2);
}

// ---------------------------------------------------------------------------------------
// PageBytes: the exact bytes that reach the console. These need the real sink, printing
// passes, width measurement and put blanks of the output and filling subsystems, so they
// fail while those are still placeholders.

class PageBytes : public PageRunTest {
 protected:
  // Bytes wait in the console's writer until the flush, so it must come before any comparison. The
  // string holds everything sent since the test began.
  const std::string& out() {
    morva::writer_flush(t.plat, r().out.console);
    return t.plat.out;
  }
  void emit(int16_t vl, const char* text) {
    r().page.vl = vl;
    set_image(text);
    morva::line_emitter(r());
  }
};

TEST_F(PageBytes, PadvSendsPairsAndOneSwitch) {
  morva::Run& run = r();
  half_lines_with_codes();
  run.page.vl = 5;
  run.page.pl = 4;
  run.page.target_frac = 1;
  morva::padv(run);
  EXPECT_EQ(out(), pairs(1) +
                       "\x1b"
                       "3" +
                       pairs(1));
}

// Padv counts each pair as one line in PL, so a pair lost to joining would leave the paper short
// of that count.
TEST_F(PageBytes, PadvPairsAreNeverJoined) {
  morva::Run& run = r();
  run.out.joining = 1;
  run.page.vl = 2;
  morva::padv(run);
  EXPECT_EQ(out(), pairs(2));
}

// A printed line ends in a CR and leaves the head on its row; the feeds belong to the motion
// before the next line.
TEST_F(PageBytes, PlainLinesOnePairApart) {
  r().page.last_line = -1;
  emit(0, "one");
  emit(1, "two");
  emit(3, "three");  // line spacing 2
  EXPECT_EQ(out(), "one\r" + pairs(1) + "two\r" + pairs(2) + "three\r");
}

TEST_F(PageBytes, LoweredCharacterOneStepPerLine) {
  morva::Run& run = r();
  run.page.last_line = -1;
  run.page.vl = 4;
  run.page.pl = 4;
  emit(4, "ab^-c^+d");
  EXPECT_EQ(run.page.prev_lower, 1);
  // The next line stands two lines lower (put line's extra spacing), one pair from row 5.
  emit(6, "e");
  EXPECT_EQ(out(), "ab d\r" + pairs(1) + "  c\r" + pairs(1) + "e\r");
}

TEST_F(PageBytes, RaisedWordWithHalfLines) {
  morva::Run& run = r();
  half_lines_with_codes();
  run.page.last_line = -1;
  run.page.pl = 4;
  emit(4, "one");
  emit(5, "^+up^- rest");
  emit(6, "next");
  EXPECT_EQ(out(),
            "one\r"
            "\x1b"
            "3" +
                pairs(1) + "up\r" + pairs(1) +
                "   rest\r"
                "\x1b"
                "2" +
                pairs(1) + "next\r");
}

// The raised x belongs on row 4, where a is printed already. Row 5 is the first free one, so both
// levels fall on it and merge into one pass.
TEST_F(PageBytes, RaisedCharactersAboveTheFreeRowComeOutOnIt) {
  r().page.last_line = -1;
  emit(4, "a");
  emit(5, "^+x^-y");
  EXPECT_EQ(out(), pairs(4) + "a\r" + pairs(1) + "xy\r");
}

// The base row 5 and the lowered row 6 both lie above the first free row, 8, so the two levels
// merge there. prev_lower still records the line's own extent.
TEST_F(PageBytes, LineBelowTheHeadIsPrintedWholeOnItsRow) {
  morva::Run& run = r();
  run.page.last_line = 4;
  run.page.pl = 7;
  emit(5, "ab^-c");
  EXPECT_EQ(out(), pairs(1) + "abc\r");
  EXPECT_EQ(run.page.prev_lower, 1);
}

// Empty titles still cost their motion and one CR. The pairs add up to the footer's line, 1 + 3 +
// 60 = 64.
TEST_F(PageBytes, PageAtStartValuesWithFormFeed) {
  morva::Run& run = r();
  morva::page_top(run);
  emit(4, "Hi");
  run.page.vl = 62;
  morva::page_bottom(run);
  EXPECT_EQ(out(), pairs(1) + "\r" + pairs(3) + "Hi\r" + pairs(60) + "\r\f");
}

TEST_F(PageBytes, PageWithoutFormFeedEndsWithPairs) {
  morva::Run& run = r();
  run.par.form_feed = 0;
  morva::page_top(run);
  run.page.vl = 62;
  morva::page_bottom(run);
  morva::page_top(run);
  EXPECT_EQ(out(), pairs(1) + "\r" + pairs(63) + "\r" + pairs(2) + pairs(1) + "\r");
}

TEST_F(PageBytes, PageTopUnjoinedAndUnmarked) {
  morva::Run& run = r();
  title_command(morva::cmd_he, ".HE /Head//\n");
  run.out.joining = 1;
  run.out.mark_flag = 1;
  morva::page_top(run);
  EXPECT_EQ(out(), pairs(1) + "Head\r\r");
}

// The bell goes to the platform and not through the sink, so suppressing page 1 does not silence
// it.
TEST_F(PageBytes, PagePauseRingsTheBellAlsoOnSuppressedPages) {
  morva::Run& run = r();
  run.par.pause = 1;
  run.page.first_print = 2;
  t.plat.stdin_data = "xy";
  morva::page_top(run);
  morva::page_bottom(run);  // page 1 sends nothing through the sink
  morva::page_top(run);
  EXPECT_EQ(out(), pairs(1) + "\r");
  EXPECT_EQ(t.plat.bells, "\a\a");
}

TEST_F(PageBytes, SpaceBreaksFirst) {
  morva::Run& run = r();
  morva::space(run, 0);
  unsigned char word[] = "word";
  morva::put_word(run, word, 0);
  ASSERT_GT(run.fill.len, 0);
  morva::space(run, 1);
  EXPECT_EQ(run.fill.len, 0);
  EXPECT_EQ(run.page.vl, 6);
  EXPECT_EQ(out(), pairs(1) + "\r" + pairs(3) + "          word\r");
}

// The blanks left over, 80 - 4 - 6 - 5 = 65, are split around the centre part, 32 before it and 33
// after. It lies midway between its neighbours, not midway across the page.
TEST_F(PageBytes, HeaderColumns) {
  morva::Run& run = r();
  title_command(morva::cmd_he, ".HE /Left/Centre/Right/\n");
  morva::page_top(run);
  EXPECT_EQ(out(), pairs(1) + "Left" + std::string(32, ' ') + "Centre" + std::string(33, ' ') +
                       "Right\r\r");
}

TEST_F(PageBytes, HeaderWithEmptyLeftPart) {
  morva::Run& run = r();
  title_command(morva::cmd_he, ".HE //Centre/Right/\n");
  morva::page_top(run);
  EXPECT_EQ(out(), pairs(1) + std::string(34, ' ') + "Centre" + std::string(35, ' ') + "Right\r\r");
}

TEST_F(PageBytes, PageNumberInPlaceOfHash) {
  morva::Run& run = r();
  title_command(morva::cmd_he, ".HE /Page #//\n");
  run.page.next_page = 12;
  morva::page_top(run);
  EXPECT_EQ(out(), pairs(1) + "Page 12\r\r");
}

// The 76 blanks leave four columns up to 80; the fifth digit runs one past them and is not cut
// off.
TEST_F(PageBytes, FiveDigitPageNumberReachesPastTheWidth) {
  morva::Run& run = r();
  title_command(morva::cmd_he, ".HE ///#/\n");
  run.page.next_page = 12345;
  morva::page_top(run);
  EXPECT_EQ(out(), pairs(1) + std::string(76, ' ') + "12345\r\r");
}

// Left and right fill the width exactly, 15 + 5 = 20, so the centre part is the one dropped.
TEST_F(PageBytes, PartThatDoesNotFitIsLeftOut) {
  morva::Run& run = r();
  run.par.out_width.v[0] = 20;
  title_command(morva::cmd_he, ".HE /LLLLLLLLLLLLLLL/CCCCCCCCCC/RRRRR/\n");
  morva::page_top(run);
  EXPECT_EQ(out(), pairs(1) + "LLLLLLLLLLLLLLLRRRRR\r\r");
}

TEST_F(PageBytes, OddAndEvenHeaders) {
  morva::Run& run = r();
  title_command(morva::cmd_he, ".HE /Even//\n");
  // .HE sets the header of odd pages too, so .OH has to come second or its title would be
  // replaced.
  title_command(morva::cmd_oh, ".OH /Odd//\n");
  run.par.m1.v[0] = 1;        // header on line 0: no motion before it
  run.page.first_print = -9;  // pages 0 and -3 are printed too
  const int16_t pages[] = {1, 2, 0, -3};
  std::string want;
  for (int16_t p : pages) {
    run.page.next_page = p;
    morva::page_top(run);
    morva::page_bottom(run);
    // In C++ -3 % 2 is -1, so a comparison with 1 would take page -3 for even.
    want += std::string(p % 2 != 0 ? "Odd" : "Even") + "\r\r" + pairs(64) + "\r\f";
  }
  EXPECT_EQ(out(), want);
}

TEST_F(PageBytes, FooterCarriesTheEndedPagesNumber) {
  morva::Run& run = r();
  title_command(morva::cmd_fo, ".FO //- # -//\n");
  run.par.m1.v[0] = 0;
  morva::space(run, 0);
  // Only 62 - 2 = 60 lines are left, so the page ends. Its footer must be printed before page_no
  // advances to 2.
  morva::need_test(run, 70);  // ends page 1; the next page is 2
  morva::page_top(run);
  morva::space(run, 136);
  const std::string footer = std::string(37, ' ');
  EXPECT_EQ(out(), pairs(64) + footer + "- 1 -\r\r\f" + pairs(64) + footer + "- 2 -\r\r\f");
}

}  // namespace
