// The line image and its printing passes: classes, put character, the level scan, the count
// to print, overstrikes, marks, levels, translations, control codes, tabs and capacities.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/fatal.h"
#include "fake_platform.h"

namespace morva {
namespace {

// Puts a text into the line image byte by byte, as filling and titles do.
void put_text(morva::Run& r, const std::string& text) {
  for (unsigned char c : text) put_character(r, c);
}

// Prints the image's levels from..to, as the emitter does (without its paper moves); the
// console's bytes.
std::string print_levels(test::TestRun& t, int from, int to) {
  for (int level = from; level <= to; ++level) print_one_level(t.r(), static_cast<int16_t>(level));
  writer_flush(t.r().plat, t.r().out.console);
  return t.plat.out;
}

class Passes : public ::testing::Test {
 protected:
  morva::Run& r() { return t.r(); }
  void image(const std::string& text) { put_text(r(), text); }
  std::string print(int from = 0, int to = 0) { return print_levels(t, from, to); }

  // Stores a code sequence (count byte, then the bytes) in the pool; its reference.
  int16_t store_code(const std::string& bytes) {
    morva::Run& run = r();
    int16_t at = run.defs.next_free;
    run.defs.pool[at] = static_cast<unsigned char>(bytes.size());
    std::memcpy(run.defs.pool + at + 1, bytes.data(), bytes.size());
    run.defs.next_free = static_cast<int16_t>(at + 1 + bytes.size());
    return at;
  }

  test::TestRun t;
};

TEST_F(Passes, Classes) {
  struct Case {
    unsigned char c;
    CharClass cls;
  } cases[] = {
      {'~', kTranslate}, {'^', kControl}, {'a', kPrintable}, {'!', kPrintable}, {127, kPrintable},
      {' ', kBlank},     {0, kEnd},       {10, kEnd},        {13, kEnd},        {9, kTab},
      {1, kWeird},       {12, kWeird},    {31, kWeird},      {128, kWeird},     {255, kWeird},
  };
  for (const Case& c : cases) EXPECT_EQ(classify(r(), c.c), c.cls) << int(c.c);
  r().par.control.v[0] = '~';  // the translate character wins
  EXPECT_EQ(classify(r(), '~'), kTranslate);
}

TEST(PassBytes, OneLevel) {
  // One level (0) of each line; CR ends every pass, the mark line follows the passes.
  struct Case {
    const char* name;
    std::string line;
    std::string printed;
  } cases[] = {
      {"plain", "ab cd", "ab cd\r"},
      {"trailing blanks cost nothing", "ab   ", "ab\r"},
      {"overstrike", "a^H_", "a\r_\r"},
      {"overstrike after an indent", "  a^h_", "  a\r  _\r"},
      {"marked word", "^Xword^x", "word\r----\r"},
      {"mark after an indent", "  ^Xab^x cd", "  ab cd\r  --\r"},
      {"overstrike not marked", "^Xa^H_^x", "a\r_\r-\r"},
      {"paren slot", "^(abc^)___", "abc\r___\r"},
      {"bracket slot", "^[ab^]__", "ab\r__\r"},
      {"brace slot", "^{ab^}__", "ab\r__\r"},
      {"slots start at 0", "ab^]__", "ab\r__\r"},
      {"backspace stops at 0", "^Ha", "a\r"},
      {"two depths of overstrike", "a^H_^H-", "a\r_\r-\r"},
      {"translate, no translation", "~q", "~?\r"},
      {"translate and a blank", "~ b", " b\r"},
      {"translate of a byte above 127", "a~\xe9", "a~\xe9\r"},
      {"translate character last", "a~", "a\r"},
      {"control character last", "a^", "a\r"},
      {"unknown escape", "a^Qb", "ab\r"},
      {"tab at 0", "\ta", "        a\r"},
      {"tab at 8", "12345678\ta", "12345678        a\r"},
      {"tab at 3", "123\ta", "123     a\r"},
      {"line ends at CR", "ab\rcd", "ab\r"},
      {"only escapes", "^X^8^x", ""},
      {"high bit from ^8", "a^8", "a\x8d"},
      {"high bit off again", "^8a^7b",
       "\xe1"
       "b\r"},
      {"weird byte takes no column",
       "a\x01"
       "b",
       "ab\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestRun run;
    put_text(run.r(), c.line);
    EXPECT_EQ(print_levels(run, 0, 0), c.printed);
  }
}

TEST_F(Passes, EndOfLineMarkFlag) {
  image("^Xab");
  EXPECT_EQ(print(), "ab\r--\r");
  EXPECT_EQ(r().out.mark_flag, 0);  // every pass starts from the line's own value
  EXPECT_EQ(r().out.eol_mark, 1);   // the emitter hands this to the next line
  EXPECT_EQ(r().out.last_mark, -1);
  EXPECT_EQ(r().out.mark[0], ' ');
}

TEST_F(Passes, HighBitStaysForLaterBytes) {
  image("^8a");
  EXPECT_EQ(print(), "\xe1\x8d");
  EXPECT_EQ(r().out.high_bit, 128);
}

TEST_F(Passes, Levels) {
  image("^+a^-b");
  int16_t upper = 5, lower = 5;
  level_extents(r(), r().out.image, &upper, &lower);
  EXPECT_EQ(upper, -1);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(print(-1, 0), "a\r b\r");
}

TEST_F(Passes, TextAboveTheFirstLevelPrintedComesOutOnIt) {
  image("^+a^-b");
  EXPECT_EQ(print(0, 0), "ab\r");
}

TEST_F(Passes, LevelBelow) {
  image("a^-b^+c");
  EXPECT_EQ(print(0, 1), "a c\r b\r");
}

TEST_F(Passes, LevelExtentsAndCount) {
  struct Case {
    const char* text;
    int16_t upper, lower;
    int16_t level, count;
  } cases[] = {
      {"abc", 0, 0, 0, 3},        {"a^Hb", 0, 0, 0, 2},  // an escape's letter is not counted
      {"~a", 0, 0, 0, 1},  // the translate character is not, its character is
      {"^+a^-b", -1, 0, -1, 1},   {"^+a^-b", -1, 0, 0, 2},   {"^-^-a^+^+^+b^-", -1, 2, 1, 1},
      {"ab\rcd", 0, 0, 0, 2},  // the count stops at a CR or LF
      {"a^", 0, 0, 0, 1},      // a NUL after the control character ends the scan
      {"\x80 a\x7f", 0, 0, 0, 2}, {"^-\r^+^+", -1, 1, 0, 0},  // extents go on after a CR
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto* text = reinterpret_cast<const unsigned char*>(c.text);
    int16_t upper = 9, lower = 9;
    level_extents(r(), text, &upper, &lower);
    EXPECT_EQ(upper, c.upper);
    EXPECT_EQ(lower, c.lower);
    EXPECT_EQ(count_to_print(r(), c.level, text), c.count);
  }
}

TEST_F(Passes, TranslationSent) {
  set_translation(r(), 'q',
                  store_code("\x1b"
                             "Q"));
  image("a~qb");
  EXPECT_EQ(print(), "a\x1bQb\r");
  EXPECT_EQ(r().out.image[2], ' ');  // the translated character is consumed...
  EXPECT_EQ(r().out.image[1], '~');  // ...the translate character stays
}

TEST_F(Passes, ControlCodeSentOncePerPass) {
  set_control_code(r(), 'P', store_code("<p>"));
  image("a^H_ ^P");
  // The head is brought to the escape's column first, on each pass.
  EXPECT_EQ(print(), "a <p>\r_ <p>\r");
}

TEST_F(Passes, ControlCodeBeforeTheLetters) {
  set_control_code(r(), 'X', store_code("<x>"));
  image("^Xab");
  EXPECT_EQ(print(), "<x>ab\r");  // sent as its code, no marking
}

TEST_F(Passes, ControlCodeOnLevelsAndHighBit) {
  set_control_code(r(), 'P', store_code("p"));
  image("^8^P");  // escapes alone: no pass runs, nothing is sent
  EXPECT_EQ(print(), "");
  EXPECT_EQ(r().out.high_bit, 0);
}

TEST_F(Passes, UnprintableOverstrikeEndsTheLevel) {
  // The control code brings the head past the underscore's column on every pass; the
  // level ends after the first pass that prints nothing, its mark line still follows.
  set_control_code(r(), 'P', store_code("<p>"));
  image("^Xa^P^H_^x");
  EXPECT_EQ(print(), "a<p>\r <p>\r-\r");
}

TEST_F(Passes, RequiredSpaceAndLf) {
  r().par.req_space.v[0] = '%';
  image("a%b\nc");
  EXPECT_EQ(r().out.image_len, 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r().out.image)), "a b");
  EXPECT_EQ(print(), "a b\r");
}

TEST_F(Passes, WeirdByteReportedEveryPass) {
  image(
      "\x80"
      "a^H_");
  EXPECT_EQ(print(), "a\r_\r");
  EXPECT_EQ(t.plat.err,
            "\nweird character value[octal]: 200\n\nweird character value[octal]: 200\n");
}

TEST_F(Passes, ImageRefusesBytesBeyondItsCapacity) {
  for (int i = 0; i < kImageBytes + 10; ++i) put_character(r(), 'a');
  EXPECT_EQ(r().out.image_len, kImageBytes);
  EXPECT_EQ(r().out.image[kImageBytes], 0);
  EXPECT_EQ(print(), std::string(kImageBytes, 'a') + "\r");
}

TEST_F(Passes, MarksFarRight) {
  // Tabs of 136 columns carry a mark far beyond the 255 columns of a DOS line.
  r().par.tab_size.v[0] = 136;
  image("^X" + std::string(63, '\t') + "a");
  const int column = 63 * 136;
  EXPECT_EQ(print(), std::string(column, ' ') + "a\r" + std::string(column, ' ') + "-\r");
}

TEST_F(Passes, MarksReachFarColumns) {
  r().par.tab_size.v[0] = 136;
  image("^X" + std::string(250, '\t') + "a");
  const int column = 250 * 136;  // more than a 16-bit column holds
  EXPECT_EQ(print(), std::string(column, ' ') + "a\r" + std::string(column, ' ') + "-\r");
  EXPECT_EQ(r().out.last_mark, -1);
}

TEST_F(Passes, MarkBeyondTheMarkLineIsDropped) {
  // More tabs than any line or title brings into the image: the mark is refused.
  r().par.tab_size.v[0] = 136;
  const int tabs = kMarkColumns / 136 + 1;
  image("^X" + std::string(tabs, '\t') + "a");
  EXPECT_EQ(print(), std::string(tabs * 136, ' ') + "a\r");
  EXPECT_EQ(r().out.last_mark, -1);
}

TEST_F(Passes, SendCodeStaysInsideThePool) {
  r().defs.pool[kPoolBytes - 2] = 100;  // a count that runs past the pool's end
  r().defs.pool[kPoolBytes - 1] = 'z';
  send_code(r(), kPoolBytes - 2);
  send_code(r(), kNoCode);
  send_code(r(), kPoolBytes);
  writer_flush(r().plat, r().out.console);
  EXPECT_EQ(t.plat.out, "z");
}

TEST_F(Passes, SendCodeThroughTheSink) {
  r().out.high_bit = 128;
  send_code(r(), store_code(std::string("A\n", 2)));
  writer_flush(r().plat, r().out.console);
  EXPECT_EQ(t.plat.out, "\xc1\x8a");
}

TEST_F(Passes, Tables) {
  set_translation(r(), 'a', 7);
  set_control_code(r(), 127, 9);
  set_translation(r(), 31, 11);
  set_control_code(r(), 128, 12);
  EXPECT_EQ(lookup_translation(r(), 'a'), 7);
  EXPECT_EQ(lookup_control_code(r(), 127), 9);
  EXPECT_EQ(lookup_control_code(r(), 'a'), kNoCode);
  for (int c : {-1, 0, 31, 128, 200, 255, 1000}) {
    EXPECT_EQ(lookup_translation(r(), c), kNoCode) << c;
    EXPECT_EQ(lookup_control_code(r(), c), kNoCode) << c;
  }
}

}  // namespace
}  // namespace morva
