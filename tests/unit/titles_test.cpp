// Titles: reading the three delimited parts, the title commands, the layout of the parts in
// the output width, and number to text.
#include <csignal>
#include <memory>
#include <random>
#include <string>

#include "driver/driver.h"
#include "fill/fill.h"
#include "page/page.h"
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

}  // namespace

namespace morva {
namespace {

// A title printed where its page's top or bottom prints it, in surroundings that decide how
// its line goes out: the special characters, the output width, the page number, where the
// head stands, the destinations, the bytes sent before it, keys that may be read, a text
// already in the image, a mark line waiting, the page suppressed, the printer in fractional
// line feeds.
struct TitleSetup {
  std::string command;  // the title command line
  int16_t pages[3];     // printed on these pages, one after the other
  int16_t width;
  int16_t last_width;  // the output width for the last of them
  unsigned char tc, cc, rs;
  std::string dest;
  int prefill;  // bytes sent through put byte before
  bool keys_possible;
  int calm;  // 0: the keyboard tests ask the platform; 1: they read a flag first, which is down;
             // 2: it is up
  std::string image;  // in the image before
  int last_mark;
  int16_t suppress;
  int16_t vl, pl, last_line, prev_lower;
  bool fractional;  // two steps a line, with codes for fractional line feeds, a step below
};

// Mostly plain pieces (which the special characters may make special), now and then one
// that is not: escapes, translations, tabs and other control bytes, a high byte, a special
// character at the end.
std::string random_part(std::mt19937& rng) {
  static const char* const plain[] = {
      "Page",
      "#",
      " ",
      "   ",
      "x",
      "##",
      "- ",
      "5",
      "-",
      "0",
      "a",
      "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
      "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"};
  static const char* const other[] = {"^+up^-", "~a", "^(u^)_", "\t",    "\x01",
                                      "\xe9",   "^",  "~",      "^Xm^x", "^Hq"};
  std::string part;
  const int n = static_cast<int>(rng() % 5);
  for (int i = 0; i < n; ++i) {
    if (rng() % 10 == 0)
      part += other[rng() % (sizeof other / sizeof *other)];
    else
      part += plain[rng() % (sizeof plain / sizeof *plain)];
  }
  return part;
}

template <typename T>
T pick_one(std::mt19937& rng, std::initializer_list<T> list) {
  return list.begin()[rng() % list.size()];
}

TitleSetup random_title_setup(std::mt19937& rng) {
  auto pick = [&](auto list) { return pick_one(rng, list); };
  TitleSetup s;
  s.command = ".HE /";
  const int parts = static_cast<int>(rng() % 4);
  for (int i = 0; i < parts; ++i) s.command += random_part(rng) + "/";
  s.command += "\n";
  const std::initializer_list<int16_t> numbers = {-32768, -100, -5,  0,    1,    9,     10,
                                                  99,     100,  999, 1000, 9999, 10000, 32767};
  s.pages[0] = pick_one(rng, numbers);
  s.pages[1] = pick_one(rng, numbers);
  s.pages[2] = rng() % 2 == 0 ? s.pages[1] : pick_one(rng, numbers);
  s.width = pick(std::initializer_list<int16_t>{0, 1, 10, 30, 60, 80, 136, 1000});
  s.last_width = rng() % 2 == 0 ? s.width : pick(std::initializer_list<int16_t>{10, 80, 136});
  const int plain = static_cast<int>(rng() % 3);  // the start values, mostly
  s.tc = plain != 0 ? '~' : pick(std::initializer_list<unsigned char>{'~', '5', '-', '#', 'a'});
  s.cc = plain != 0 ? '^' : pick(std::initializer_list<unsigned char>{'^', '0', '-', '#', 'x'});
  s.rs = plain != 0 ? ' ' : pick(std::initializer_list<unsigned char>{' ', '~', '7', 'a', '#'});
  s.dest = pick(std::initializer_list<const char*>{"", "", "&out.txt", "+&out.txt", ")+"});
  s.prefill = pick(std::initializer_list<int>{0, 0, 0, 1, 2, kPollBytes - 3, kPollBytes - 1,
                                              kWriteBufBytes - 60, kWriteBufBytes - 8});
  s.keys_possible = rng() % 10 == 0;
  s.calm = rng() % 8 == 0 ? 2 : static_cast<int>(rng() % 2);
  s.image = rng() % 12 == 0 ? pick(std::initializer_list<const char*>{"text ", "^+x^-"}) : "";
  s.last_mark = rng() % 12 == 0 ? 4 : -1;
  s.suppress = rng() % 12 == 0 ? 1 : 0;
  s.vl = static_cast<int16_t>(rng() % 6);
  // The head above VL, now and then below it (padv refuses to move back up).
  s.pl = static_cast<int16_t>(rng() % 8 == 0 ? s.vl + 1 : rng() % (s.vl + 1));
  s.last_line = rng() % 2 == 0 ? -1 : 0;
  s.prev_lower = static_cast<int16_t>(rng() % 2);
  s.fractional = rng() % 12 == 0;
  return s;
}

// The bytes of each destination and the state after the title is printed on its pages.
std::string print_titles(const TitleSetup& s, bool general, uint32_t* straight = nullptr) {
  test::TestRun t;
  morva::Run& r = t.r();
  r.out.general_only = general;
  r.out.steps = 1;
  r.out.fr_code = r.out.wh_code = kNoCode;
  std::string arg = s.dest;
  test::choose_destinations(r, arg);
  t.plat.set_keys_possible(s.keys_possible);
  volatile sig_atomic_t attention = s.calm == 2 ? 1 : 0;
  if (s.calm != 0) t.plat.set_attention(&attention);
  for (int i = 0; i < s.prefill; ++i) put_byte(r, 'z');
  r.par.translate.v[0] = s.tc;
  r.par.control.v[0] = s.cc;
  r.par.req_space.v[0] = s.rs;
  r.par.out_width.v[0] = s.width;
  std::strcpy(reinterpret_cast<char*>(r.in.line), s.command.c_str());
  cmd_he(r);
  Title& title = r.page.odd_header;
  r.out.last_mark = s.last_mark;
  if (s.last_mark >= 0) std::memset(r.out.mark, '_', 5);
  r.out.suppress = s.suppress;
  PageState& pg = r.page;
  if (s.fractional) {
    r.out.steps = 2;
    pg.printer_frac = 1;
  }
  std::string state;
  for (int i = 0; i < 3; ++i) {
    if (i == 2) r.par.out_width.v[0] = s.last_width;
    put_characters(r, reinterpret_cast<const unsigned char*>(s.image.data()),
                   static_cast<int>(s.image.size()));
    pg.vl = s.vl;
    pg.pl = s.pl;
    pg.last_line = s.last_line;
    pg.prev_lower = s.prev_lower;
    print_title(r, title, s.pages[i]);
    for (int v : {int{pg.vl}, int{pg.pl}, int{pg.printer_frac}, int{pg.target_frac},
                  int{pg.frac_mode}, int{pg.last_line}, int{pg.prev_lower}, int{pg.pairs_sent},
                  int{r.out.prev}, r.out.poll_countdown, int{r.out.mark_flag}, int{r.out.eol_mark},
                  r.out.last_mark, int{r.out.image_len}, int{r.out.line_upper},
                  int{r.out.line_lower}, int{title.printed}, int{title.cut}})
      state += std::to_string(v) + " ";
    state += "| ";
  }
  if (straight != nullptr) *straight = r.out.straight_lines;
  const test::Destinations d = test::end_output(r, t.plat, true);
  return state + "\nconsole " + d.console + "\nfile " + d.file + "\nprinter " + d.printer +
         "\nerr " + d.err;
}

TEST(PrintTitle, ComposedAsOnTheGeneralPaths) {
  std::mt19937 rng(77);
  uint32_t straight = 0;
  for (int i = 0; i < 3000; ++i) {
    TitleSetup s = random_title_setup(rng);
    if (i % 10 == 0) {
      // Many page numbers of the same length on the pages one after the other.
      s.command = i % 20 == 0 ? ".HE /# # # #/#/# #/\n" : ".HE /#-#-#-#-#-#-#//\n";
      s.pages[0] = 10;
      s.pages[1] = 99;
      s.pages[2] = 42;
    }
    const std::string special{static_cast<char>(s.tc), static_cast<char>(s.cc),
                              static_cast<char>(s.rs)};
    const std::string trace =
        std::to_string(i) + ": " + s.command + " pages " + std::to_string(s.pages[0]) + "," +
        std::to_string(s.pages[1]) + "," + std::to_string(s.pages[2]) + " to width " +
        std::to_string(s.last_width) + " width " + std::to_string(s.width) + " special " + special +
        " dest " + s.dest + " prefill " + std::to_string(s.prefill);
    SCOPED_TRACE(trace);
    uint32_t n = 0;
    EXPECT_EQ(print_titles(s, false, &n), print_titles(s, true));
    straight += n;
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(straight, 500u);  // many titles went straight into the writer's buffer
}

TEST_F(PageRunTest, PlainTitleLinesAsTheyGoOut) {
  // The page number in place of every '#', measured by its columns (at most 4) and put with
  // all its digits; a line of blanks alone has no CR of its own.
  const std::string b7(7, ' '), b8(8, ' ');
  struct Case {
    const char* command;
    int16_t page, width;
    std::string line;
  } cases[] = {
      {".HE /Left/Page #/Right/\n", 7, 30, "Left" + b7 + "Page 7" + b8 + "Right\r\r"},
      {".HE //- # -//\n", 12, 21, b7 + "- 12 -\r\r"},       // the blanks after it are not sent
      {".HE /##//#/\n", 10000, 12, "100001000010000\r\r"},  // 4 columns each: no gaps
      {".HE /a/b/c/\n", -5, 5, "a b c\r\r"},
      {".HE /   //   /\n", 1, 20, "\r"},
      {".HE /\n", 1, 80, "\r"},
      {".HE /wide/part/\n", 1, 6, "wide\r\r"},  // the centre part is left out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    morva::Run& run = r();
    run.out.console.len = 0;
    run.par.out_width.v[0] = c.width;
    title_command(morva::cmd_he, c.command);
    run.page.vl = 1;
    run.page.pl = 0;
    run.page.last_line = -1;
    morva::print_title(run, run.page.odd_header, c.page);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(run.out.console.buf), run.out.console.len),
              test::pairs(1) + c.line);
    EXPECT_TRUE(morva::image_empty(run.out));
    EXPECT_EQ(run.page.pl, 1);
    EXPECT_EQ(run.page.last_line, 1);
  }
}

}  // namespace
}  // namespace morva

namespace {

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
