// The dispatch of command lines: unknown commands, the argument forms and bounds of the
// setters, .BP, .AB, .SA, .AL and .AS.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/fatal.h"
#include "driver/run.h"
#include "fake_platform.h"

namespace morva {
namespace {

using test::TestRun;

// The strict bound leaves room for the NUL that strcpy adds. The ASSERT returns from this helper
// alone, so after a line that is too long the calling test goes on without the command having run.
void command(TestRun& t, const char* line) {
  ASSERT_LT(std::strlen(line), sizeof t.r().in.line);
  std::strcpy(reinterpret_cast<char*>(t.r().in.line), line);
  handle_command(t.r());
}

TEST(Dispatch, UnknownCommandsShowTheWholeLine) {
  TestRun t;
  command(t, ".X\n");
  command(t, ".\n");
  command(t, ".ZZ top\n");
  // Without a newline the closing '>' follows the text directly; in the other cases the line's own
  // newline is shown first, which puts '>' on the next output line.
  command(t, ".q");
  EXPECT_EQ(t.plat.err,
            "UNKNOWN COMMAND: <.X\n>\n"
            "UNKNOWN COMMAND: <.\n>\n"
            "UNKNOWN COMMAND: <.ZZ top\n>\n"
            "UNKNOWN COMMAND: <.q>\n");
}

TEST(Dispatch, CommentsAndLongNamesAreNoErrors) {
  TestRun t;
  // Cleared first so that ".fIll" has a visible effect: the name is matched without regard to
  // case, and the letters after the second are ignored.
  t.r().par.fill_mode = 0;
  command(t, "..\n");
  command(t, "..anything at all\n");
  command(t, ".IG what\n");
  command(t, ".EM\n");
  command(t, ".ED\n");
  command(t, ".fIll\n");
  EXPECT_EQ(t.plat.err, "");
  EXPECT_EQ(t.r().par.fill_mode, 1);
}

// Each flag is driven both ways, so the result cannot rest on the startup values.
TEST(Dispatch, Flags) {
  TestRun t;
  Params& p = t.r().par;
  command(t, ".NF\n");
  command(t, ".NJ\n");
  command(t, ".PF\n");
  EXPECT_EQ(p.fill_mode, 0);
  EXPECT_EQ(p.justify, 0);
  EXPECT_EQ(p.para_mode, 1);
  command(t, ".FI\n");
  command(t, ".JU\n");
  command(t, ".RF\n");
  EXPECT_EQ(p.fill_mode, 1);
  EXPECT_EQ(p.justify, 1);
  EXPECT_EQ(p.para_mode, 0);
}

TEST(Dispatch, IndentBoundByTheRightMargin) {
  TestRun t;
  Params& p = t.r().par;
  command(t, ".RM 15\n");
  ASSERT_EQ(p.right_margin.v[0], 15);
  command(t, ".IN 20\n");
  EXPECT_EQ(p.indent.v[0], 14);
  EXPECT_EQ(p.cur_indent, 14);  // .IN also sets the current indent
  // A result below 0 is raised to 0, which becomes the current value with 14 behind it; the bare
  // .IN then brings that 14 back.
  command(t, ".IN -20\n");
  EXPECT_EQ(p.indent.v[0], 0);
  command(t, ".IN\n");  // taken back
  EXPECT_EQ(p.indent.v[0], 14);
  EXPECT_EQ(p.cur_indent, 14);
}

TEST(Dispatch, RightMarginRaisedToTheIndentButNotPastTheOutputWidth) {
  TestRun t;
  Params& p = t.r().par;
  // The lower bound is the current indent plus one, 10 + 1 = 11, so at least one column is left
  // for text.
  command(t, ".RM 5\n");  // current indent 10
  EXPECT_EQ(p.right_margin.v[0], 11);
  command(t, ".RM 90\n");  // output width 80
  EXPECT_EQ(p.right_margin.v[0], 80);

  // The order matters: .OW is not let below the right margin, so the margin has to come down to 30
  // first. .TI may then reach the margin itself, where .IN stops one column short, and the lower
  // bound becomes 30 + 1 = 31, above the output width of 30.
  command(t, ".RM 30\n");
  command(t, ".OW 30\n");
  command(t, ".TI 30\n");
  ASSERT_EQ(p.cur_indent, 30);
  command(t, ".RM 5\n");  // bounds 31..30: the output width wins
  EXPECT_EQ(p.right_margin.v[0], 30);
}

// Every row runs on a fresh state, so signed results count from the startup values: ".LS +2" gives
// 1 + 2 = 3 and ".TI +5" gives 10 + 5 = 15. Setters marked unsigned skip the sign, so ".TS +20" is
// plain 20. Each row names one field, through either `single` or `hist`, and leaves the other
// null.
TEST(Dispatch, SetterFormsAndBounds) {
  struct Case {
    const char* line;
    int16_t Params::*single;
    HistoryParam Params::*hist;
    int expect;
  } cases[] = {
      {".TS -4\n", nullptr, &Params::tab_size, 4},  // unsigned: the sign only introduces
      {".TS +20\n", nullptr, &Params::tab_size, 20},
      {".TS 0\n", nullptr, &Params::tab_size, 1},
      {".TS @3\n", nullptr, &Params::tab_size, 3},
      {".LS 0\n", nullptr, &Params::line_spacing, 1},
      {".LS 200\n", nullptr, &Params::line_spacing, 136},
      {".LS +2\n", nullptr, &Params::line_spacing, 3},
      {".OW 50\n", nullptr, &Params::out_width, 70},  // not below the right margin
      {".OW 200\n", nullptr, &Params::out_width, 136},
      {".M1 -5\n", nullptr, &Params::m1, 0},
      {".M2 150\n", nullptr, &Params::m2, 136},
      {".SC 5\n", nullptr, &Params::req_space, '5'},
      {".SC _x\n", nullptr, &Params::req_space, '_'},
      {".TC +\n", nullptr, &Params::translate, '+'},  // a sign is a character too
      {".CF !\n", nullptr, &Params::control, '!'},
      {".IC 5\n", nullptr, &Params::insert, '5'},
      {".CE 200\n", &Params::centre, nullptr, 136},
      {".CE\n", &Params::centre, nullptr, 1},
      {".TI +5\n", &Params::cur_indent, nullptr, 15},
      {".TI 100\n", &Params::cur_indent, nullptr, 70},
      {".TI\n", &Params::cur_indent, nullptr, 0},
      {".ST 5\n", &Params::pause, nullptr, 1},
      {".ST\n", &Params::pause, nullptr, 0},
      {".ST -1\n", &Params::pause, nullptr, 1},  // unsigned
      {".FF 0\n", &Params::form_feed, nullptr, 0},
      {".FF +9\n", &Params::form_feed, nullptr, 1},
  };
  for (const Case& c : cases) {
    TestRun t;
    command(t, c.line);
    // `hist` is used only when `single` is null, so a row with both null would dereference a null
    // member pointer. The current value of a parameter with a history is v[0].
    int got = c.single ? t.r().par.*c.single : (t.r().par.*c.hist).v[0];
    EXPECT_EQ(got, c.expect) << c.line;
    // Values out of range are brought to the nearest bound without a message.
    EXPECT_EQ(t.plat.err, "") << c.line;
  }
}

TEST(Dispatch, CharacterParametersWithoutArgumentGoBack) {
  TestRun t;
  Params& p = t.r().par;
  command(t, ".CF !\n");
  // The command is still introduced by '.', although the control character has just become '!':
  // the two are separate settings.
  command(t, ".CF\n");
  EXPECT_EQ(p.control.v[0], '^');
  command(t, ".TC #\n");
  command(t, ".TC\n");
  EXPECT_EQ(p.translate.v[0], '~');
  command(t, ".IC 5\n");
  command(t, ".IC\n");
  EXPECT_EQ(p.insert.v[0], '\\');
  command(t, ".SC 5\n");
  command(t, ".SC\n");
  EXPECT_EQ(p.req_space.v[0], ' ');
}

TEST(Dispatch, PageLengthAndMarginsMoveTheBottomLimit) {
  TestRun t;
  Params& p = t.r().par;
  command(t, ".M1 30\n");
  command(t, ".M2 30\n");
  // M3 and M4 are still 2 each, so the minimum is 30 + 30 + 2 + 2 + 1 = 65, and the bottom limit
  // is the page length less M3 and M4: 65 - 4 = 61. Later margin changes keep the length and move
  // only the limit: 65 - 10 - 2 = 53, then 65 - 10 - 0 = 55.
  command(t, ".PL 10\n");  // at least M1 + M2 + M3 + M4 + 1
  EXPECT_EQ(p.page_length.v[0], 65);
  EXPECT_EQ(t.r().page.bottom, 61);
  command(t, ".M3 10\n");
  EXPECT_EQ(t.r().page.bottom, 53);
  command(t, ".M4 @0\n");
  EXPECT_EQ(t.r().page.bottom, 55);
  command(t, ".M1 100\n");
  // The minimum is now 100 + 30 + 10 + 0 + 1 = 141, above the maximum of 136; the limit becomes
  // 136 - 10 = 126.
  command(t, ".PL 20\n");  // bounds cross: 136 wins
  EXPECT_EQ(p.page_length.v[0], 136);
  EXPECT_EQ(t.r().page.bottom, 126);
}

// Only the number 8 opens the mask to 255. 264 is 256 + 8 and still gives 127, so the number is
// not cut to eight bits first, as .AB does with its status.
TEST(Dispatch, InputMask) {
  struct Case {
    const char* line;
    int mask;
  } cases[] = {{".AS 7\n", 127},  {".AS\n", 127},     {".AS 8\n", 255},
               {".AS +8\n", 255}, {".AS 264\n", 127}, {".AS x\n", 127}};
  for (const Case& c : cases) {
    TestRun t;
    // Zero is no expected result, so a command that left the mask alone would fail.
    t.r().par.input_mask = 0;
    command(t, c.line);
    EXPECT_EQ(t.r().par.input_mask, c.mask) << c.line;
  }
}

// 259 is 256 + 3 and ends with 3. The sign of "-1" is skipped, giving 1, and a missing or
// unreadable number gives 8.
TEST(Dispatch, AbortEndsWithTheLowEightBits) {
  struct Case {
    const char* line;
    int status;
  } cases[] = {{".AB 3\n", 3}, {".AB\n", 8}, {".AB 259\n", 3}, {".AB -1\n", 1}, {".AB x\n", 8}};
  for (const Case& c : cases) {
    TestRun t;
    // No case expects -1, so a command that returned without throwing RunEnd would show here.
    int status = -1;
    try {
      command(t, c.line);
    } catch (const RunEnd& e) {
      status = e.status;
    }
    EXPECT_EQ(status, c.status) << c.line;
    EXPECT_EQ(t.plat.err, "\n***USER ABORT***\n") << c.line;
  }
}

// Blanks and tabs are dropped at both ends, a tab inside becomes one blank, and the text begins
// after the whole command word, so the "Y" of ".SAY" is not shown.
TEST(Dispatch, ShowText) {
  struct Case {
    const char* line;
    const char* shown;
  } cases[] = {
      {".SA   hello world  \n", "<hello world>\n"},
      {".SA\n", "<>\n"},
      {".SA \t a\tb \t\n", "<a b>\n"},
      {".SAY so\n", "<so>\n"},
  };
  for (const Case& c : cases) {
    TestRun t;
    command(t, c.line);
    EXPECT_EQ(t.plat.err, c.shown) << c.line;
  }
}

TEST(Dispatch, AdjustPrinterLine) {
  struct Case {
    const char* line;
    int pl;
  } cases[] = {{".AL\n", 11},   {".AL +\n", 11}, {".AL -2\n", 8}, {".AL 0\n", 11},
               {".AL 5\n", 15}, {".AL -\n", 9},  {".AL @3\n", 13}};
  for (const Case& c : cases) {
    TestRun t;
    t.r().page.pl = 10;
    command(t, c.line);
    EXPECT_EQ(t.r().page.pl, c.pl) << c.line;
    EXPECT_EQ(t.r().page.vl, -1) << c.line;  // no paper moves
  }
}

// A number sets both page_no and next_page to the same value, held within 0 to 9999: "-7" from
// page 3 would be -4 and becomes 0. Without a number both stay as they were.
TEST(Dispatch, NewPageNumbering) {
  struct Case {
    const char* line;
    int16_t vl, page_no;
    int16_t want_page, want_next;
  } cases[] = {
      {".BP\n", -1, 0, 0, 1},     // before the first page: nothing
      {".BP\n", 66, 3, 3, 4},     // between pages: nothing
      {".BP 7\n", -1, 0, 7, 7},   // a number acts before the first page too
      {".BP 5\n", 66, 3, 5, 5},   // and between pages
      {".BP +2\n", 66, 3, 5, 5},  // relative to the page just ended
      {".BP @9\n", 66, 3, 9, 9},  // '@' acts as a plain number
      {".BP 12000\n", 66, 3, 9999, 9999},
      {".BP -7\n", 66, 3, 0, 0},
  };
  for (const Case& c : cases) {
    TestRun t;
    t.r().page.vl = c.vl;
    t.r().page.page_no = c.page_no;
    t.r().page.next_page = static_cast<int16_t>(c.page_no + 1);
    command(t, c.line);
    EXPECT_EQ(t.r().page.page_no, c.want_page) << c.line << " at VL " << c.vl;
    EXPECT_EQ(t.r().page.next_page, c.want_next) << c.line << " at VL " << c.vl;
  }
}

TEST(Dispatch, NewPageInTheMiddleOfAPageEndsIt) {
  TestRun t;
  PageState& pg = t.r().page;
  pg.vl = 10;
  pg.page_no = 3;
  pg.next_page = 4;
  command(t, ".BP\n");
  EXPECT_EQ(pg.vl, t.r().par.page_length.v[0]);  // the page was ended
  // The page takes the number that was waiting in next_page, which is itself not advanced yet.
  EXPECT_EQ(pg.page_no, 4);
  EXPECT_EQ(pg.page_no_def, 4);
  EXPECT_EQ(pg.next_page, 4);
}

TEST(Dispatch, NeedTestAsksForTwoLinesWithoutANumber) {
  TestRun t;
  PageState& pg = t.r().page;
  pg.vl = 59;  // three lines left above the bottom limit 62
  pg.page_no = 1;
  pg.next_page = 2;
  command(t, ".NE\n");
  EXPECT_EQ(pg.vl, 59);
  // The page ends as soon as the lines asked for would reach the limit: 59 + 3 = 62 ends it, while
  // the default 59 + 2 = 61 does not.
  command(t, ".NE 3\n");
  EXPECT_EQ(pg.vl, t.r().par.page_length.v[0]);  // ended
  EXPECT_EQ(pg.page_no, 2);
}

TEST(Dispatch, SpaceSetsTheAmount) {
  TestRun t;
  command(t, ".SP 3\n");
  EXPECT_EQ(t.r().par.space_amount, 3);
  command(t, ".SP +200\n");
  EXPECT_EQ(t.r().par.space_amount, 136);
  // A bare .SP means one line; it does not bring back the earlier amount as a bare .IN does.
  command(t, ".SP\n");
  EXPECT_EQ(t.r().par.space_amount, 1);
}

}  // namespace
}  // namespace morva
