// Tests of the terminal rendering: when attributes are shown, and the exact text of pages
// with overstrikes, underlines, marks, codes and fractional rows, with and without them.
#include "tty.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "helpers.h"

namespace morva::view {
namespace {

using test::visible;

std::string render(const std::string& bytes, const Motion& m, bool color) {
  char* buf = nullptr;
  size_t len = 0;
  std::FILE* out = open_memstream(&buf, &len);
  test::for_each_page(bytes, m, [&](Page& p) { EXPECT_TRUE(tty_page(out, p, color)); });
  std::fclose(out);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

TEST(TtyTest, ColorWanted) {
  struct Case {
    ColorMode mode;
    const char* no_color;
    bool terminal;
    bool want;
  } cases[] = {
      {ColorMode::kAuto, nullptr, true, true}, {ColorMode::kAuto, nullptr, false, false},
      {ColorMode::kAuto, "1", true, false},    {ColorMode::kAuto, "", true, true},
      {ColorMode::kAlways, "1", false, true},  {ColorMode::kNever, nullptr, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(color_wanted(c.mode, c.no_color, c.terminal), c.want)
        << static_cast<int>(c.mode) << " " << (c.no_color ? c.no_color : "(unset)") << " "
        << c.terminal;
  }
}

const std::string kRule1 = "-- page 1 " + std::string(kRuleCols - 10, '-') + "\n";

TEST(TtyTest, AttributesFromStrikes) {
  // Line 0: "bold" overstruck, a blank, "under" underlined, a blank, "marked" with a mark line.
  // Line 2 (line 1 empty): a code before "c", and a code alone after it: neither shows.
  std::string bytes =
      "bold under marked\r"
      "bold\r"
      "     _____\r"
      "           ------\r"
      "\r\r\n\r\r\n"
      "\x1b"
      "~c\x0f\r";
  EXPECT_EQ(visible(render(bytes, Motion{}, false)), visible(kRule1 + "bold under marked\n\nc\n"))
      << "the character shows in each cell, never the underline or the mark line";
  EXPECT_EQ(visible(render(bytes, Motion{}, true)),
            visible("\x1b[2m" + kRule1.substr(0, kRuleCols) +
                    "\x1b[0m\n"
                    "\x1b[1mbold\x1b[0m \x1b[4munder\x1b[0m \x1b[9mmarked\x1b[0m\n"
                    "\n"
                    "c\n"));
}

TEST(TtyTest, AttributesChangeWithinAWord) {
  // "ab" bold, "b" also underlined, "c" underlined only: no reset between adjacent cells
  // beyond the one each change needs.
  EXPECT_EQ(visible(render("abc\rab\r _\r  _\r", Motion{}, true)),
            visible("\x1b[2m" + kRule1.substr(0, kRuleCols) + "\x1b[0m\n" +
                    "\x1b[1ma\x1b[0;1;4mb\x1b[0;4mc\x1b[0m\n"));
}

TEST(TtyTest, FractionalRowsAppearOnlyWhenTheyHoldStrikes) {
  Motion m;
  m.steps = 2;
  m.fr = test::code_of("\x1b\x33\x12");
  m.wh = test::code_of("\x1b\x32");
  // A plain line, a line with a raised word, and a line two lines further down with a
  // lowered one.
  std::string bytes =
      "plain\r"
      "\x1b\x33\x12\r\r\n  up\r\r\r\nx   y\r"
      "\x1b\x32\r\r\n\r\r\nlow\r\x1b\x33\x12\r\r\n   dn\r";
  EXPECT_EQ(visible(render(bytes, m, false)),
            visible(kRule1 + "plain\n  up\nx   y\n\nlow\n   dn\n"));
}

TEST(TtyTest, OverstruckCharactersCompose) {
  // An accent by backspace, a slashed O, a cent sign, two letters, a bold accented letter, a
  // mark on a letter with no composed form, and box drawing from code page 437.
  std::string bytes = "cafe\b' O\b/ c\b| a\bb e\b'\be\b' x\b' \xc9\xcd\xbb";
  EXPECT_EQ(visible(render(bytes, Motion{}, false)),
            visible(kRule1 + "caf\xc3\xa9 \xc3\x98 \xc2\xa2 b \xc3\xa9 x\xcc\x81 "
                             "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\n"));
  EXPECT_EQ(visible(render("e\b'\be\b'", Motion{}, true)),
            visible("\x1b[2m" + kRule1.substr(0, kRuleCols) + "\x1b[0m\n\x1b[1m\xc3\xa9\x1b[0m\n"));
}

TEST(TtyTest, EveryPageOpensWithItsRule) {
  std::string out = render("one\f\ftwo\f", Motion{}, false);
  const std::string rule2 = "-- page 2 " + std::string(kRuleCols - 10, '-') + "\n";
  const std::string rule3 = "-- page 3 " + std::string(kRuleCols - 10, '-') + "\n";
  EXPECT_EQ(visible(out), visible(kRule1 + "one\n" + rule2 + rule3 + "two\n"));
}

}  // namespace
}  // namespace morva::view
