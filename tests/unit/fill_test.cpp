// Filling: the fill line after sequences of words, the fit test and full lines, leading
// white space, centring, empty lines, .BJ, and put line's page handling and extra spacing;
// suite FillBytes checks the exact console bytes of filled, justified and centred lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_platform.h"
#include "platform/textfile.h"

namespace morva {
namespace {

// A run at the start values with no page pause and one step per line.
class FillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    r().par.pause = 0;
    r().out.steps = 1;
  }
  morva::Run& r() { return t.r(); }
  const FillState& f() { return t.r().fill; }
  std::string fill_text() { return reinterpret_cast<const char*>(f().line); }

  void word(const char* w, int16_t eos = 0) {
    unsigned char buf[kWordBytes];
    std::strcpy(reinterpret_cast<char*>(buf), w);
    put_word(r(), buf, eos);
  }
  void line(const char* text) {
    std::strcpy(reinterpret_cast<char*>(r().in.line), text);
    text_line(r(), r().in.line);
  }

  test::TestRun t;
};

std::string letters(int n, char c = 'a') {
  return std::string(n, c);
}

// What the console has shown so far (its buffer flushed).
const std::string& console(test::TestRun& t) {
  writer_flush(t.plat, t.r().out.console);
  return t.plat.out;
}

// One carriage return and line feed as the console shows them: the sink puts a CR before
// the LF, and the console stores that LF as CR LF.
std::string pair(int n = 1) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\r\r\r\n";
  return s;
}

// Page 1's start at the start values: one pair to the (empty) header on line 1 and its
// carriage return, then three pairs to the first text line on line 4.
std::string page_start() {
  return pair() + "\r" + pair(3);
}

TEST_F(FillTest, ResetEmptiesEverything) {
  FillState& fs = r().fill;
  std::memset(&fs, 0x5A, sizeof fs);
  fill_reset(fs);
  EXPECT_EQ(fs.line[0], 0);
  EXPECT_EQ(fs.len, 0);
  EXPECT_EQ(fs.words, 0);
  EXPECT_EQ(fs.width, 0);
  EXPECT_EQ(fs.pending_up, 0);
  EXPECT_EQ(fs.rotation, 0);
  EXPECT_EQ(fs.last_eos, 0);
}

TEST_F(FillTest, WordsCollectWithTheirBlanks) {
  word("alpha");
  word("beta.", 1);    // ends a sentence: two blanks, two columns after it
  word(" gamma\t\n");  // white space around a word is removed
  EXPECT_EQ(fill_text(), "alpha beta.  gamma ");
  EXPECT_EQ(f().len, 19);
  EXPECT_EQ(f().words, 3);
  EXPECT_EQ(f().width, 6 + 7 + 6);
  EXPECT_EQ(f().last_eos, 0);
  EXPECT_EQ(r().page.vl, -1);  // nothing put out yet
}

TEST_F(FillTest, EscapesTakeBytesButNoColumns) {
  word("^+x^-");  // one column, raised by one level
  EXPECT_EQ(f().width, 2);
  EXPECT_EQ(f().len, 6);
  EXPECT_EQ(f().pending_up, -1);
  word("y");
  EXPECT_EQ(f().pending_up, -1);  // the lowest extent of the words so far
}

// The room is 60 columns at the start values (indent 10, right margin 70).
TEST_F(FillTest, FitTestCountsTheBlankAfterTheLastWord) {
  struct Case {
    const char* what;
    int first_words;  // nine-letter words before the last one
    int last_len;     // letters of the last word
    int16_t last_eos;
    bool full;  // the last word began a new line
  } cases[] = {
      {"six words of nine fill 60 columns", 5, 9, 0, false},
      {"a word ending exactly at the margin goes on", 5, 10, 0, true},
      {"the second blank of a sentence end counts", 5, 9, 1, true},
      {"a sentence end one column shorter fits", 5, 8, 1, false},
      {"a seventh word goes on", 6, 1, 0, true},
  };
  for (const Case& c : cases) {
    test::TestRun run;
    morva::Run& rr = run.r();
    rr.par.pause = 0;
    unsigned char buf[kWordBytes];
    for (int i = 0; i < c.first_words; ++i) {
      std::strcpy(reinterpret_cast<char*>(buf), letters(9).c_str());
      put_word(rr, buf, 0);
    }
    std::strcpy(reinterpret_cast<char*>(buf), letters(c.last_len, 'b').c_str());
    put_word(rr, buf, c.last_eos);
    const int need = c.last_len + 1 + c.last_eos;
    if (c.full) {
      EXPECT_EQ(rr.fill.words, 1) << c.what;
      EXPECT_EQ(rr.fill.width, need) << c.what;
      EXPECT_EQ(rr.page.vl, 5) << c.what;  // one line put out on line 4
    } else {
      EXPECT_EQ(rr.fill.words, c.first_words + 1) << c.what;
      EXPECT_EQ(rr.fill.width, c.first_words * 10 + need) << c.what;
      EXPECT_EQ(rr.page.vl, -1) << c.what;
    }
  }
}

TEST_F(FillTest, FullLineIsSpreadOnlyWhenJustifyingOutsideParagraphMode) {
  struct Case {
    int16_t justify, para;
    int16_t rotation_after;
  } cases[] = {{1, 0, 8}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  for (const Case& c : cases) {
    test::TestRun run;
    morva::Run& rr = run.r();
    rr.par.pause = 0;
    rr.par.justify = c.justify;
    rr.par.para_mode = c.para;
    unsigned char buf[kWordBytes];
    for (int i = 0; i < 7; ++i) {
      std::strcpy(reinterpret_cast<char*>(buf), letters(9).c_str());
      put_word(rr, buf, 0);
    }
    EXPECT_EQ(rr.fill.rotation, c.rotation_after) << c.justify << c.para;
    EXPECT_EQ(rr.out.joining, 0);  // cleared again after the break
  }
}

TEST_F(FillTest, OverwideWordStandsAlone) {
  r().par.right_margin.v[0] = 20;  // room 10
  word(letters(15).c_str());
  EXPECT_EQ(f().words, 1);  // put into the empty line all the same
  EXPECT_EQ(f().width, 16);
  EXPECT_EQ(r().page.vl, -1);
  word("next");
  EXPECT_EQ(r().page.vl, 5);  // the long word went out alone
  EXPECT_EQ(fill_text(), "next ");
  // The full-line test turned the rotation both times (justify on), the first time on an
  // empty line.
  EXPECT_EQ(f().rotation, 3);
}

TEST_F(FillTest, IndentAtTheMarginPutsEveryWordAlone) {
  r().par.cur_indent = 70;
  r().par.indent.v[0] = 70;
  word("a");
  word("b");
  word("c");
  EXPECT_EQ(r().page.vl, 6);  // "a" and "b" went out on lines 4 and 5
  EXPECT_EQ(fill_text(), "c ");
}

TEST_F(FillTest, FillLineBytesFullLikeColumns) {
  // Words of 249 bytes measuring one column each (a letter and many no-width escapes).
  std::string w = "x";
  while (w.size() + 2 <= 250) w += "^7";
  ASSERT_LT(w.size() + 1, static_cast<std::size_t>(kWordBytes));
  int put = 0;
  while (r().page.vl < 0) {
    word(w.c_str());
    ++put;
    ASSERT_LT(put, 10);
  }
  // The fill line took as many as its byte limit allows; the next one began a new line, which
  // the word fits whole.
  EXPECT_EQ(put, kFillLimit / static_cast<int>(w.size() + 1) + 1);
  EXPECT_EQ(f().words, 1);
  EXPECT_EQ(f().len, static_cast<int16_t>(w.size() + 1));
  EXPECT_EQ(f().width, 2);
}

TEST_F(FillTest, LongestWordFitsAnEmptyFillLine) {
  std::string w = letters(kWordBytes - 1);
  word(w.c_str());
  EXPECT_EQ(fill_text(), w + " ");
}

TEST_F(FillTest, LeadingWhiteSpaceIndentsTheNextLine) {
  struct Case {
    const char* text;
    int16_t tab_size, margin;
    int16_t indent_after;  // the current indent after the line (start 10)
  } cases[] = {
      {"\tx\n", 8, 70, 18},
      {" \tx\n", 8, 70, 18},  // a tab after a blank goes to 8, not 9
      {"        \tx\n", 8, 70, 26},
      {"    x\n", 8, 70, 14},
      {"\t\tx\n", 4, 70, 18},
      {"\t\tx\n", 8, 12, 22},             // the second tab stops at the right margin's 12
      {"             \tx\n", 8, 12, 22},  // 13 blanks, then a tab back at 12
      {"  \t \n", 8, 70, 10},             // white space only: the indent stays
      {"   ", 8, 70, 10},
  };
  for (const Case& c : cases) {
    test::TestRun run;
    morva::Run& rr = run.r();
    rr.par.pause = 0;
    rr.par.tab_size.v[0] = c.tab_size;
    rr.par.right_margin.v[0] = c.margin;
    std::strcpy(reinterpret_cast<char*>(rr.in.line), c.text);
    text_line(rr, rr.in.line);
    EXPECT_EQ(rr.par.cur_indent, c.indent_after) << c.text;
  }
}

TEST_F(FillTest, LeadingWhiteSpaceBreaksAndIsRemoved) {
  line("alpha beta\n");
  line("   gamma\n");
  EXPECT_EQ(r().page.vl, 5);  // "alpha beta" went out
  EXPECT_EQ(fill_text(), "gamma ");
  EXPECT_EQ(r().par.cur_indent, 13);
  fill_break(r());
  EXPECT_EQ(r().par.cur_indent, 10);  // for the one output line only
}

TEST_F(FillTest, NoFillLineKeepsItsBlanksAfterTheLeadingOnes) {
  r().par.fill_mode = 0;
  std::strcpy(reinterpret_cast<char*>(r().in.line), "  a  b\n");
  text_line(r(), r().in.line);
  EXPECT_STREQ(reinterpret_cast<char*>(r().in.line), "a  b\n");
  EXPECT_EQ(r().page.vl, 5);
  EXPECT_EQ(f().len, 0);
  EXPECT_EQ(r().par.cur_indent, 10);
}

TEST_F(FillTest, NoFillLineTakesItsOwnUpperExtent) {
  r().par.fill_mode = 0;
  r().fill.pending_up = -3;  // stale: would push the line down
  line("a^+b^-\n");
  // Page top at line 4 (header on 1); the raised b needs one row above the base line, and
  // there is room for it.
  EXPECT_EQ(r().page.last_line, 4);
}

TEST_F(FillTest, EmptyLinePutsOutTheWordsAndSpaces) {
  line("alpha\n");
  r().par.line_spacing.v[0] = 2;
  line("\n");
  EXPECT_EQ(f().len, 0);
  EXPECT_EQ(r().page.vl, 4 + 2 + 2);  // the line on 4, then 2, then 2 more
  line("  \t\n");                     // blanks only: the same
  EXPECT_EQ(r().page.vl, 10);
  EXPECT_EQ(r().par.cur_indent, 10);
}

TEST_F(FillTest, CentringSetsTheIndent) {
  struct Case {
    const char* text;
    int16_t indent, margin, expect;
  } cases[] = {
      {"0123456789\n", 10, 70, 34},  // measured as 11 with its LF: 69 / 2
      {"0123456789", 10, 70, 35},
      {"\n", 0, 70, 34},
      {"0123456789\n", 0, 5, 0},  // wider than the room: flush left, never negative
  };
  for (const Case& c : cases) {
    r().par.cur_indent = c.indent;
    r().par.right_margin.v[0] = c.margin;
    centre_line(r(), reinterpret_cast<const unsigned char*>(c.text));
    EXPECT_EQ(r().par.cur_indent, c.expect) << c.text;
  }
  centre_line(r(), reinterpret_cast<const unsigned char*>("^+a^-b\n"));
  EXPECT_EQ(f().pending_up, -1);
}

TEST_F(FillTest, CentreCountsDownThenFillingResumes) {
  r().par.centre = 2;
  line("First title\n");
  EXPECT_EQ(r().par.centre, 1);
  EXPECT_EQ(f().len, 0);
  line("\n");  // an empty line while centring is a centred empty line, not space
  EXPECT_EQ(r().par.centre, 0);
  EXPECT_EQ(r().page.vl, 6);
  line("filled words\n");
  EXPECT_EQ(fill_text(), "filled words ");
  EXPECT_EQ(r().par.cur_indent, 10);
}

TEST_F(FillTest, JustifyBreak) {
  // No-fill mode: nothing at all, not even the rotation.
  word("aaa");
  r().par.fill_mode = 0;
  justify_break(r());
  EXPECT_EQ(fill_text(), "aaa ");
  EXPECT_EQ(f().rotation, 0);
  // Fill mode: spread, then break; an empty line turns the rotation too.
  r().par.fill_mode = 1;
  justify_break(r());
  EXPECT_EQ(f().len, 0);
  EXPECT_EQ(r().page.vl, 5);
  EXPECT_EQ(f().rotation, 8);
  justify_break(r());
  EXPECT_EQ(f().rotation, 3);
  EXPECT_EQ(r().page.vl, 5);
}

TEST_F(FillTest, PutLineBeginsAndEndsPages) {
  put_line(r(), reinterpret_cast<const unsigned char*>("one\n"));
  EXPECT_EQ(r().page.page_no, 1);
  EXPECT_EQ(r().page.last_line, 4);
  EXPECT_EQ(r().page.vl, 5);
  r().par.cur_indent = 3;
  r().par.line_spacing.v[0] = 57;  // 5 + 57 reaches the bottom limit 62
  put_line(r(), reinterpret_cast<const unsigned char*>("two\n"));
  EXPECT_EQ(r().par.cur_indent, 10);
  EXPECT_EQ(r().page.vl, 66);  // the page was ended
  put_line(r(), reinterpret_cast<const unsigned char*>("three\n"));
  EXPECT_EQ(r().page.page_no, 2);
  EXPECT_EQ(r().page.last_line, 4);
}

TEST_F(FillTest, ExtraSpacingForPrintLevels) {
  struct Case {
    int16_t steps, prev_lower, pending_up;
    int16_t line_at;  // where the line after one on line 10 is put
  } cases[] = {
      {1, 0, 0, 11},   // plain lines: one apart
      {1, 1, 0, 12},   // lowered characters above: one more line
      {1, 0, -1, 12},  // raised characters below: one more line
      {1, 1, -1, 12},  // the row between is shared
      {2, 1, -1, 11},  // half lines: 2 steps apart is enough
      {2, 2, -1, 12}, {1, 3, -2, 15},
  };
  for (const Case& c : cases) {
    test::TestRun run;
    morva::Run& rr = run.r();
    rr.par.pause = 0;
    rr.out.steps = c.steps;
    put_line(rr, reinterpret_cast<const unsigned char*>("x\n"));  // page 1 begins
    rr.page.vl = 11;
    rr.page.last_line = 10;
    rr.page.prev_lower = c.prev_lower;
    rr.fill.pending_up = c.pending_up;
    put_line(rr, reinterpret_cast<const unsigned char*>("y\n"));
    EXPECT_EQ(rr.page.last_line, c.line_at) << c.steps << c.prev_lower << c.pending_up;
    EXPECT_EQ(rr.page.vl, c.line_at + 1);
  }
}

TEST_F(FillTest, LineSpacedOffThePageGoesToTheNext) {
  put_line(r(), reinterpret_cast<const unsigned char*>("x\n"));
  r().page.vl = 61;  // the last text line of the page
  r().page.last_line = 60;
  r().page.prev_lower = 1;  // the line above has lowered characters: 61 is not enough
  put_line(r(), reinterpret_cast<const unsigned char*>("y\n"));
  EXPECT_EQ(r().page.page_no, 2);
  EXPECT_EQ(r().page.last_line, 4);  // the first text line of page 2
  EXPECT_EQ(r().page.vl, 5);
}

TEST_F(FillTest, LineSpacedOffThePageItBeganMovesOnce) {
  // A page whose text area is one line (bottom limit 5, first text line 4), and a line
  // raised so far that it needs three more rows above it: page 1 keeps only its titles, and
  // the line stands on line 4 of page 2, not spaced again, although it does not fit there
  // either.
  r().par.page_length.v[0] = 9;
  update_bottom(r());
  ASSERT_EQ(r().page.bottom, 5);
  r().fill.pending_up = -3;
  put_line(r(), reinterpret_cast<const unsigned char*>("x\n"));
  EXPECT_EQ(r().page.page_no, 2);
  EXPECT_EQ(r().page.next_page, 3);
  EXPECT_EQ(r().page.last_line, -1);  // page 2 has ended after it
  EXPECT_EQ(r().page.vl, 9);
}

TEST(FillBytes, FilledLineAtStartValues) {
  test::TestRun t;
  morva::Run& r = t.r();
  r.par.pause = 0;
  r.par.justify = 0;
  unsigned char buf[kWordBytes];
  for (int i = 0; i < 7; ++i) {
    std::strcpy(reinterpret_cast<char*>(buf), letters(9, static_cast<char>('a' + i)).c_str());
    put_word(r, buf, 0);
  }
  // Unjustified: six words of nine letters, 59 columns from column 11, end at column 69.
  std::string first =
      std::string(10, ' ') + "aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd eeeeeeeee fffffffff";
  EXPECT_EQ(console(t), page_start() + first + "\r");
}

TEST(FillBytes, JustifiedLinesAlternateTheirWideGap) {
  test::TestRun t;
  morva::Run& r = t.r();
  r.par.pause = 0;
  // Three words of 53 letters with their blanks take 56 of the 60 columns: five blanks to
  // add, three and two on the first line, one and four on the second.
  const char* words[] = {"a", "b", "c", "d", "e", "f", "g"};
  unsigned char buf[kWordBytes];
  for (int i = 0; i < 7; ++i) {
    int n = i % 3 == 0 ? 17 : 18;
    std::strcpy(reinterpret_cast<char*>(buf), letters(n, words[i][0]).c_str());
    put_word(r, buf, 0);
  }
  std::string in(10, ' ');
  std::string l1 = in + letters(17, 'a') + "    " + letters(18, 'b') + "   " + letters(18, 'c');
  std::string l2 = in + letters(17, 'd') + "  " + letters(18, 'e') + "     " + letters(18, 'f');
  EXPECT_EQ(console(t), page_start() + l1 + "\r" + pair() + l2 + "\r");
}

TEST(FillBytes, SentenceEndKeepsTwoBlanks) {
  test::TestRun t;
  morva::Run& r = t.r();
  r.par.pause = 0;
  std::strcpy(reinterpret_cast<char*>(r.in.line), "One.  Two three.\n");
  text_line(r, r.in.line);
  fill_break(r);
  EXPECT_EQ(console(t), page_start() + std::string(10, ' ') + "One.  Two three.\r");
}

TEST(FillBytes, ParagraphModeJoinsWithoutIndent) {
  test::TestRun t;
  morva::Run& r = t.r();
  r.par.pause = 0;
  r.par.para_mode = 1;
  unsigned char buf[kWordBytes];
  for (int i = 0; i < 7; ++i) {
    std::strcpy(reinterpret_cast<char*>(buf), letters(9).c_str());
    put_word(r, buf, 0);
  }
  fill_break(r);
  // The full line is not justified and goes out joined: its carriage return is dropped.
  std::string six = letters(9);
  for (int i = 0; i < 5; ++i) six += " " + letters(9);
  EXPECT_EQ(console(t), page_start() + six + pair() + letters(9) + "\r");
}

TEST(FillBytes, CentredNoFillAndIndentedLines) {
  test::TestRun t;
  morva::Run& r = t.r();
  r.par.pause = 0;
  auto text = [&](const char* s) {
    std::strcpy(reinterpret_cast<char*>(r.in.line), s);
    text_line(r, r.in.line);
  };
  r.par.centre = 1;
  text("0123456789\n");
  text("alpha\n");
  text("    beta gamma\n");
  fill_break(r);
  r.par.fill_mode = 0;
  text("  a  b\n");
  EXPECT_EQ(console(t), page_start() + std::string(34, ' ') + "0123456789\r" + pair() +
                            std::string(10, ' ') + "alpha\r" + pair() + std::string(14, ' ') +
                            "beta gamma\r" + pair() + std::string(12, ' ') + "a  b\r");
}

TEST(FillBytes, JustifyBreakSpreadsTheLastLine) {
  struct Case {
    const char* text;
    const char* out;
  } cases[] = {
      // Room 16 for a fill width of 12: five blanks, exactly to the margin.
      {"aaa bbb ccc\n", "aaa    bbb   ccc"},
      // A sentence end adds nothing here: three blanks for a fill width of 14, and the line
      // ends one column short of the margin.
      {"aaa bbb ccc.\n", "aaa   bbb  ccc."},
  };
  for (const Case& c : cases) {
    test::TestRun t;
    morva::Run& r = t.r();
    r.par.pause = 0;
    r.par.right_margin.v[0] = 26;
    std::strcpy(reinterpret_cast<char*>(r.in.line), c.text);
    text_line(r, r.in.line);
    justify_break(r);
    EXPECT_EQ(console(t), page_start() + std::string(10, ' ') + c.out + "\r") << c.text;
  }
}

}  // namespace
}  // namespace morva
