// STRLN3: printed widths, ill-formed texts with their message and byte-length result, the
// '#' width rule, the extents left in word and line mode, and the order of its tests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_platform.h"

namespace morva {
namespace {

constexpr int16_t kUntouched = 77;  // an extent value no measurement leaves

struct Case {
  const char* text;
  Measure mode;
  int16_t page;
  int16_t width;         // the result
  bool ill_formed;       // the message is printed
  int16_t upper, lower;  // extents left in the mode's pair (kUntouched: kept)
};

constexpr Measure W = Measure::kWord;
constexpr Measure L = Measure::kLine;

void check(const Case& c, test::TestRun& t) {
  SCOPED_TRACE(c.text);
  morva::Run& r = t.r();
  r.out.word_upper = r.out.word_lower = r.out.line_upper = r.out.line_lower = kUntouched;
  const auto* text = reinterpret_cast<const unsigned char*>(c.text);
  const Extent e = strln3(r, text, c.mode, c.page);
  EXPECT_EQ(e.width, c.width);
  EXPECT_EQ(t.plat.err,
            c.ill_formed ? "STRLN3:<" + std::string(c.text) + "> is illegally formed\n" : "");
  const bool word = c.mode == Measure::kWord;
  // The extents returned are the mode's pair as it stands afterwards: an ill-formed text's
  // are those the latest well-formed one left.
  EXPECT_EQ(e.upper, c.upper);
  EXPECT_EQ(e.lower, c.lower);
  EXPECT_EQ(word ? r.out.word_upper : r.out.line_upper, c.upper);
  EXPECT_EQ(word ? r.out.word_lower : r.out.line_lower, c.lower);
  EXPECT_EQ(word ? r.out.line_upper : r.out.word_upper, kUntouched);  // the other pair
}

TEST(Strln3, Widths) {
  const Case cases[] = {
      {"word", W, 1, 4, false, 0, 0},
      {"a^H_", W, 1, 1, false, 0, 0},
      {"^(abc^)___", W, 1, 3, false, 0, 0},
      {"^[ab^]cd^{e^}f", W, 1, 3, false, 0, 0},
      {"^(abcd^)__", W, 1, 10, true, 0, 0},  // the overstrike is shorter: width < maximum
      {"ab^H", W, 1, 4, true, 0, 0},
      {"^Ha", W, 1, 3, true, kUntouched, kUntouched},  // back from width 0
      {"^)a", W, 1, 3, true, 0, 0},                    // restore of a slot never saved
      {"^+a^-", W, 1, 1, false, -1, 0},
      {"a^-^-b^+^+^+c^-", W, 1, 3, false, -1, 2},
      {"^+a", W, 1, 3, true, kUntouched, kUntouched},  // level not back at 0
      {"^7^8^Xa^x", W, 1, 1, false, 0, 0},
      {"a^Qb", W, 1, 4, true, kUntouched, kUntouched},  // an escape with no meaning
      {"a^", W, 1, 2, true, kUntouched, kUntouched},    // nothing after the control character
      {"^~a", W, 1, 3, true, kUntouched, kUntouched},   // the translate character as escape
      {"~a", W, 1, 1, false, 0, 0},
      {"~ ", L, 1, 2, true, kUntouched, kUntouched},
      {"~^", W, 1, 2, true, kUntouched, kUntouched},
      {"~~", W, 1, 2, true, kUntouched, kUntouched},
      {"a~", W, 1, 2, true, kUntouched, kUntouched},
      {"~#", L, 123, 3, false, 0, 0},  // the translated character measured as itself
      {"a b", L, 1, 3, false, 0, 0},
      {"a\tb", L, 1, 3, false, 0, 0},
      {"a b", W, 1, 3, true, kUntouched, kUntouched},
      {"a\tb", W, 1, 3, true, kUntouched, kUntouched},
      {"a\xe9", L, 1, 2, false, 0, 0},
      {"a\xe9", W, 1, 2, true, kUntouched, kUntouched},
      {"^-a^+ b", L, 1, 3, false, 0, 1},
      {"", W, 1, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    test::TestRun t;
    check(c, t);
  }
}

TEST(Strln3, PageNumberDigits) {
  struct PageCase {
    int16_t page;
    int16_t width;
  } cases[] = {{1, 1},   {9, 1},   {0, 1},   {-5, 1},   {-32768, 1}, {10, 2},    {99, 2},
               {100, 3}, {123, 3}, {999, 3}, {1000, 4}, {9999, 4},   {12345, 4}, {32767, 4}};
  for (const PageCase& c : cases) {
    test::TestRun t;
    EXPECT_EQ(strln3(t.r(), reinterpret_cast<const unsigned char*>("#"), L, c.page).width, c.width)
        << c.page;
    EXPECT_EQ(strln3(t.r(), reinterpret_cast<const unsigned char*>("p.#-#"), L, c.page).width,
              3 + 2 * c.width)
        << c.page;
  }
}

TEST(Strln3, ControlCodesAndLetters) {
  test::TestRun t;
  morva::Run& r = t.r();
  r.defs.pool[0] = 0;  // an empty code sequence at position 0
  set_control_code(r, 'P', 0);
  set_control_code(r, 'H', 0);  // a letter of the table keeps its meaning
  check({"^Pab^P", W, 1, 2, false, 0, 0}, t);
  check({"ab^H_", W, 1, 2, false, 0, 0}, t);
}

TEST(Strln3, HashBeforeEverythingAndControlBeforeTranslate) {
  {
    test::TestRun t;
    t.r().par.control.v[0] = '#';  // '#' is still the page number
    check({"a#", L, 50, 3, false, 0, 0}, t);
  }
  {
    test::TestRun t;
    t.r().par.control.v[0] = '~';              // both the control and the translate character
    check({"~Xab", W, 1, 2, false, 0, 0}, t);  // an escape, not a translated X
  }
}

}  // namespace
}  // namespace morva
