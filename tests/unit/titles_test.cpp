// Titles: reading the three delimited parts, the title commands, the layout of the parts in
// the output width, and number to text.
#include <string>

#include "page_fixture.h"

namespace {

using morva::test::PageRunTest;

std::string part(const morva::Title& t, int16_t at) {
  return std::string(reinterpret_cast<const char*>(t.buf + at));
}
std::string left(const morva::Title& t) {
  return part(t, 0);
}
std::string centre(const morva::Title& t) {
  return part(t, t.centre);
}
std::string right(const morva::Title& t) {
  return part(t, t.right);
}

struct ReadCase {
  const char* line;
  const char* l;
  const char* c;
  const char* r;
  bool no_text = false;  // the line has no title text
};

class ReadTitle : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadTitle, SplitsThePartsAtTheDelimiter) {
  const ReadCase& c = GetParam();
  morva::Title t;
  std::memset(t.buf, 'z', sizeof t.buf);  // whatever an earlier title left
  t.centre = t.right = 0x7a7a;
  morva::read_title(reinterpret_cast<const unsigned char*>(c.line), t);
  EXPECT_EQ(left(t), c.l);
  EXPECT_EQ(centre(t), c.c);
  EXPECT_EQ(right(t), c.r);
  if (c.no_text) {
    // All three parts are the empty text at the buffer's start.
    EXPECT_EQ(t.centre, 0);
    EXPECT_EQ(t.right, 0);
  } else {
    // The parts lie one after the other.
    EXPECT_EQ(t.centre, static_cast<int16_t>(std::strlen(c.l) + 1));
    EXPECT_EQ(t.right, static_cast<int16_t>(t.centre + std::strlen(c.c) + 1));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadTitle,
    ::testing::Values(ReadCase{".HE /Left/Centre/Right/\n", "Left", "Centre", "Right"},
                      ReadCase{".HE //Centre/Right/\n", "", "Centre", "Right"},
                      ReadCase{".OF xAxBxCx\n", "A", "B", "C"},       // a letter as delimiter
                      ReadCase{".HE /a/b\n", "a", "b", ""},           // two parts
                      ReadCase{".HE /a\n", "a", "", ""},              // one part
                      ReadCase{".HE /a/b/c/d/\n", "a", "b", "c"},     // the rest is ignored
                      ReadCase{".HE \t 'L' C'R'\n", "L", " C", "R"},  // blanks and tabs skipped
                      ReadCase{".HE /a/b/c", "a", "b", "c"},          // no LF at the end
                      ReadCase{".HE /a\n/b/c/", "a", "", ""},         // a LF is never passed over
                      ReadCase{".HE /Page #//\n", "Page #", "", ""},
                      ReadCase{".HE\n", "", "", "", true},  // no text
                      ReadCase{".HE   \n", "", "", "", true}, ReadCase{".HE", "", "", "", true},
                      // No blank after the command word: it is all command word.
                      ReadCase{".HE/Left/Centre/\n", "", "", "", true}));

TEST(ReadTitleCapacity, LongLineNeverOverrunsTheTitle) {
  // Without a command word the text can be as long as the title buffer; the parts are cut
  // so that their NULs still fit.
  std::string line = " /" + std::string(254, 'a');
  morva::Title t;
  morva::read_title(reinterpret_cast<const unsigned char*>(line.c_str()), t);
  EXPECT_EQ(left(t), std::string(253, 'a'));
  EXPECT_EQ(centre(t), "");
  EXPECT_EQ(right(t), "");
  EXPECT_EQ(t.right, morva::kTitleBytes - 1);
}

TEST_F(PageRunTest, TitleCommandsSetTheirTitles) {
  const morva::PageState& pg = r().page;
  title_command(morva::cmd_he, ".HE /both//\n");
  EXPECT_EQ(left(pg.even_header), "both");
  EXPECT_EQ(left(pg.odd_header), "both");
  title_command(morva::cmd_oh, ".OH /odd//\n");
  EXPECT_EQ(left(pg.odd_header), "odd");
  EXPECT_EQ(left(pg.even_header), "both");
  title_command(morva::cmd_eh, ".EH /even//\n");
  EXPECT_EQ(left(pg.even_header), "even");
  EXPECT_EQ(left(pg.odd_header), "odd");

  title_command(morva::cmd_fo, ".FO |f|g|h|\n");
  EXPECT_EQ(right(pg.even_footer), "h");
  EXPECT_EQ(right(pg.odd_footer), "h");
  title_command(morva::cmd_of, ".OF |o|\n");
  EXPECT_EQ(left(pg.odd_footer), "o");
  EXPECT_EQ(right(pg.odd_footer), "");
  EXPECT_EQ(left(pg.even_footer), "f");
  title_command(morva::cmd_ef, ".EF\n");  // no text empties the title
  EXPECT_EQ(left(pg.even_footer), "");
  EXPECT_EQ(right(pg.even_footer), "");
  EXPECT_EQ(left(pg.odd_footer), "o");
  // The headers were never touched by the footer commands.
  EXPECT_EQ(left(pg.even_header), "even");
}

TEST_F(PageRunTest, TitlesLeaveThePendingUpperExtentAlone) {
  morva::Run& run = r();
  title_command(morva::cmd_he, ".HE /^+up^-//\n");
  run.fill.pending_up = -2;
  morva::page_top(run);
  EXPECT_EQ(run.fill.pending_up, -2);
  run.fill.pending_up = 0;
  morva::page_top(run);
  EXPECT_EQ(run.fill.pending_up, 0);
}

struct LayoutCase {
  int16_t width, wl, wc, wr;
  // First columns (from 1) of the parts put, 0 for a part left out.
  int col_left, col_centre, col_right;
};

class TitleLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(TitleLayout, PlacesThePartsFromTheLeftAsLongAsTheyFit) {
  const LayoutCase& c = GetParam();
  const morva::TitleLayout lay = morva::title_layout(c.width, c.wl, c.wc, c.wr);
  int col = 1;
  int got_left = 0, got_centre = 0, got_right = 0;
  if (lay.left) {
    got_left = col;
    col += c.wl;
  }
  col += lay.gap1;
  if (lay.centre) {
    got_centre = col;
    col += c.wc;
  }
  col += lay.gap2;
  if (lay.right) got_right = col;
  EXPECT_EQ(got_left, c.col_left);
  EXPECT_EQ(got_centre, c.col_centre);
  EXPECT_EQ(got_right, c.col_right);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TitleLayout,
    ::testing::Values(LayoutCase{80, 4, 6, 5, 1, 37, 76},   // right part ends in column 80
                      LayoutCase{80, 0, 6, 5, 1, 35, 76},   // centre not in the middle
                      LayoutCase{80, 5, 6, 5, 1, 38, 76},   // equal sides: centred
                      LayoutCase{20, 15, 10, 5, 1, 0, 16},  // the centre part is left out
                      LayoutCase{10, 3, 3, 3, 1, 4, 8},     // the odd column goes right
                      LayoutCase{10, 5, 0, 5, 1, 6, 6},     // exactly full
                      LayoutCase{80, 90, 3, 3, 0, 1, 4},    // too wide a left part
                      LayoutCase{80, 40, 41, 39, 1, 0, 41},
                      // A page number of five digits is measured as four columns: put in
                      // column 77, its five digits reach column 81.
                      LayoutCase{80, 0, 0, 4, 1, 39, 77}));

TEST(TitleLayoutGaps, EmptyTitleHasOnlyTheLeftGap) {
  const morva::TitleLayout lay = morva::title_layout(80, 0, 0, 0);
  EXPECT_EQ(lay.gap1, 40);
  EXPECT_EQ(lay.gap2, 0);  // 40 blanks more would not be below the 40 columns left
  EXPECT_TRUE(lay.left && lay.centre && lay.right);
}

struct NumberCase {
  int16_t v;
  int max;
  const char* text;
};

class NumberToText : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberToText, WritesTheDecimalText) {
  const NumberCase& c = GetParam();
  unsigned char buf[morva::kTitleDigits + 2];
  std::memset(buf, 'z', sizeof buf);
  int n = morva::number_to_text(c.v, buf, c.max);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf)), c.text);
  EXPECT_EQ(n, static_cast<int>(std::strlen(c.text)));
  EXPECT_EQ(buf[c.max + 1], 'z');  // nothing beyond max + 1 bytes
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberToText,
    ::testing::Values(NumberCase{0, 10, "0"}, NumberCase{-45, 10, "-45"}, NumberCase{987, 2, "87"},
                      NumberCase{12, 10, "12"}, NumberCase{12345, 10, "12345"},
                      NumberCase{32767, 10, "32767"}, NumberCase{-32768, 10, "-32768"},
                      NumberCase{-45, 2, "45"},  // no room for the sign
                      NumberCase{-5, 2, "-5"}, NumberCase{100, 1, "0"}, NumberCase{-1, 1, "1"}));

}  // namespace
