// STRLN3's plain-byte fast path against the straightforward byte-by-byte measurement it
// replaced: widths, messages and all four extents on random texts with escapes, '#',
// translate pairs and ill-formed bytes, for many translate and control characters, and the
// 16-bit boundaries of very long plain texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "driver/fatal.h"
#include "fake_platform.h"

namespace morva {
namespace {

// The measurement as it was before the fast path: every byte through the general tests.
namespace reference {

int16_t wrap16(int v) {
  return static_cast<int16_t>(static_cast<uint16_t>(v));
}

int page_digits(int16_t page) {
  if (page <= 9) return 1;
  if (page <= 99) return 2;
  if (page <= 999) return 3;
  return 4;
}

bool plain_printable(unsigned char c, unsigned char tc, unsigned char cc) {
  return c >= 33 && c <= 127 && c != tc && c != cc;
}

struct Measurement {
  int16_t width = 0;
  int16_t max = 0;
  int16_t level = 0;
  int16_t upper = 0;
  int16_t lower = 0;
  int16_t slot[3] = {-255, -255, -255};
};

void before_back(Measurement& m) {
  m.max = std::max(m.max, m.width);
}

bool measure_escape(const morva::Run& r, Measurement& m, unsigned char e) {
  switch (e) {
    case '(':
      m.slot[0] = m.width;
      return true;
    case '[':
      m.slot[1] = m.width;
      return true;
    case '{':
      m.slot[2] = m.width;
      return true;
    case ')':
      before_back(m);
      m.width = m.slot[0];
      return true;
    case ']':
      before_back(m);
      m.width = m.slot[1];
      return true;
    case '}':
      before_back(m);
      m.width = m.slot[2];
      return true;
    case '+':
      m.level = wrap16(m.level - 1);
      m.upper = std::min(m.upper, m.level);
      return true;
    case '-':
      m.level = wrap16(m.level + 1);
      m.lower = std::max(m.lower, m.level);
      return true;
    case '7':
    case '8':
    case 'X':
    case 'x':
      return true;
    case 'H':
    case 'h':
      before_back(m);
      if (m.width == 0) return false;
      m.width = wrap16(m.width - 1);
      return true;
    default:
      return lookup_control_code(r, e) != kNoCode;
  }
}

bool measure(morva::Run& r, const unsigned char* text, Measure mode, int16_t page, Measurement& m) {
  const unsigned char tc = static_cast<unsigned char>(r.par.translate.v[0]);
  const unsigned char cc = static_cast<unsigned char>(r.par.control.v[0]);
  for (const unsigned char* p = text; *p != 0; ++p) {
    unsigned char c = *p;
    if (c != '#' && c == cc) {
      const unsigned char e = *++p;
      if (e == tc || !measure_escape(r, m, e)) return false;
      continue;
    }
    if (c != '#' && c == tc) {
      c = *++p;
      if (!plain_printable(c, tc, cc)) return false;
    }
    if (c == '#')
      m.width = wrap16(m.width + page_digits(page));
    else if ((c >= 33 && c <= 127) || mode == Measure::kLine)
      m.width = wrap16(m.width + 1);
    else
      return false;
  }
  if (m.level != 0) return false;
  if (mode == Measure::kWord) {
    r.out.word_upper = m.upper;
    r.out.word_lower = m.lower;
  } else {
    r.out.line_upper = m.upper;
    r.out.line_lower = m.lower;
  }
  return m.width >= m.max;
}

int16_t strln3(morva::Run& r, const unsigned char* text, Measure mode, int16_t page) {
  Measurement m;
  if (measure(r, text, mode, page, m)) return m.width;
  err_printf(r, "STRLN3:<%s> is illegally formed\n", cs(text));
  return wrap16(static_cast<int>(std::strlen(cs(text))));
}

}  // namespace reference

// What one measurement gives and leaves behind.
struct Outcome {
  int16_t width;
  std::string err;
  int16_t word_upper, word_lower, line_upper, line_lower;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "width " << o.width << ", extents word " << o.word_upper << "/" << o.word_lower
            << " line " << o.line_upper << "/" << o.line_lower << ", err \"" << o.err << "\"";
}

// Two runs with the same translate and control characters and control codes, one measured
// by strln3, the other by the reference.
class Pair {
 public:
  Pair(unsigned char tc, unsigned char cc) {
    for (test::TestRun* t : {&fast_, &ref_}) {
      morva::Run& r = t->r();
      r.par.translate.v[0] = tc;
      r.par.control.v[0] = cc;
      // Escapes with a control code: two ordinary letters, a byte of the escape table and
      // a byte from 128 up.
      set_control_code(r, 'B', 1);
      set_control_code(r, 'q', 2);
      set_control_code(r, 'H', 3);
      set_control_code(r, 0xE9, 4);
    }
  }

  // Measures text in both runs, the extents starting from the same leftovers.
  void compare(const std::string& text, Measure mode, int16_t page, int16_t leftover) {
    const Outcome a = run(fast_, text, mode, page, leftover, false);
    const Outcome b = run(ref_, text, mode, page, leftover, true);
    ASSERT_EQ(a, b) << "text \"" << text << "\" mode " << static_cast<int>(mode) << " page "
                    << page;
  }

 private:
  static Outcome run(test::TestRun& t, const std::string& text, Measure mode, int16_t page,
                     int16_t leftover, bool reference) {
    morva::Run& r = t.r();
    r.out.word_upper = r.out.line_upper = static_cast<int16_t>(-leftover);
    r.out.word_lower = r.out.line_lower = leftover;
    t.plat.err.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(text.c_str());
    int16_t w;
    if (reference) {
      w = reference::strln3(r, p, mode, page);
    } else {
      // The extents returned are the mode's pair as the measurement leaves it.
      const Extent e = strln3(r, p, mode, page);
      w = e.width;
      const bool word = mode == Measure::kWord;
      EXPECT_EQ(e.upper, word ? r.out.word_upper : r.out.line_upper) << text;
      EXPECT_EQ(e.lower, word ? r.out.word_lower : r.out.line_lower) << text;
    }
    return {w, t.plat.err, r.out.word_upper, r.out.word_lower, r.out.line_upper, r.out.line_lower};
  }

  test::TestRun fast_;
  test::TestRun ref_;
};

// Random texts from bytes that matter to the measurement: all letters (so that a letter as
// translate or control character turns the letters' short test off), punctuation, '#', both special
// characters, the escape characters, blanks, tabs, LFs, control bytes and high bytes.
std::string random_text(std::mt19937& rng, unsigned char tc, unsigned char cc) {
  static const std::string kPool =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,;:!?'\"-_()[]{}+-78Xx"
      "Hh#@`|\\/*&%$=<>\x7f \t\n\x01\x1f\x80\xe9\xff";
  std::uniform_int_distribution<int> len_dist(0, 24);
  std::uniform_int_distribution<int> pick(0, static_cast<int>(kPool.size()) - 1);
  std::uniform_int_distribution<int> kind(0, 9);
  std::string s;
  const int len = len_dist(rng);
  for (int i = 0; i < len; ++i) {
    const int k = kind(rng);
    if (k == 0)
      s += static_cast<char>(cc);
    else if (k == 1)
      s += static_cast<char>(tc);
    else if (k < 5)
      s += static_cast<char>('a' + pick(rng) % 26);  // plain words are the common case
    else
      s += kPool[pick(rng)];
  }
  return s;
}

TEST(Strln3Fast, AgreesWithByteByByteMeasurementOnRandomTexts) {
  // Translate and control characters: the start values, lower-case letters as either or
  // both, the plain range's ends 33 and 127, '#', the same byte for both, blank and tab, bytes
  // from 128 up.
  const unsigned char specials[][2] = {
      {'~', '^'}, {'a', 'z'}, {'m', 'n'},  {'n', 'm'},   {'!', 127},  {'#', '^'},
      {'~', '#'}, {'^', '^'}, {' ', '\t'}, {0x80, 0xFF}, {'q', 'B'},  {'.', ','},
      {'$', '%'}, {'}', '{'}, {'H', 'x'},  {'`', '_'},   {0xE9, '~'},
  };
  const int16_t pages[] = {1, 9, 10, 123, 1000, 32767, -5};
  std::mt19937 rng(20261222);
  int measured = 0;
  for (const auto& sp : specials) {
    SCOPED_TRACE(testing::Message() << "translate " << int{sp[0]} << " control " << int{sp[1]});
    Pair pair(sp[0], sp[1]);
    for (int i = 0; i < 1500; ++i) {
      const std::string text = random_text(rng, sp[0], sp[1]);
      const Measure mode = i % 2 == 0 ? Measure::kWord : Measure::kLine;
      pair.compare(text, mode, pages[i % 7], static_cast<int16_t>(i % 3));
      if (testing::Test::HasFatalFailure()) return;
      ++measured;
    }
  }
  EXPECT_EQ(measured, 17 * 1500);
}

// A word as documents write them: letters, underlines and '#' with pairs of the escapes
// that save and restore the width, raise and lower, back up and mark, and translations.
std::string escaped_word(std::mt19937& rng, unsigned char tc, unsigned char cc) {
  static const char* const pieces[] = {"ab", "x", "___", "#", "(", ")", "[", "]", "{", "}",
                                       "+",  "-", "H",   "h", "X", "x", "7", "8", "B"};
  std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(pieces)) - 1);
  std::uniform_int_distribution<int> count(1, 12);
  std::string s;
  for (int k = count(rng); k > 0; --k) {
    const int i = pick(rng);
    if (i >= 4) s += static_cast<char>(i == 18 ? tc : cc);  // an escape, or a translation
    s += pieces[i];
  }
  return s;
}

TEST(Strln3Fast, QuickWordMeasurementAgreesWithStrln3) {
  // The quick measurement of a word against strln3 on the same text, page 1: where it answers,
  // the same width and extents, left behind as strln3 leaves them; where it does not, nothing
  // changed. Texts of up to 60 bytes, so that escapes stand across its steps of sixteen bytes.
  const unsigned char specials[][2] = {
      {'~', '^'},   {'a', 'z'}, {'#', '^'}, {'~', '#'}, {'^', '^'}, {' ', '\t'},
      {0x80, 0xFF}, {'q', 'B'}, {'}', '{'}, {'H', 'x'}, {1, 31},    {'#', '#'},
      {'(', '^'},   {'X', '^'}, {'+', '^'}, {'B', '^'},
  };
  std::mt19937 rng(4242);
  int answered = 0;
  for (const auto& sp : specials) {
    SCOPED_TRACE(testing::Message() << "translate " << int{sp[0]} << " control " << int{sp[1]});
    test::TestRun quick, full;
    for (test::TestRun* t : {&quick, &full}) {
      t->r().par.translate.v[0] = sp[0];
      t->r().par.control.v[0] = sp[1];
      set_control_code(t->r(), 'B', 1);
      set_control_code(t->r(), 'q', 2);
      // Escapes of a blank and of the control character itself: their second byte is one
      // the quick measurement stops at, and must pass over.
      set_control_code(t->r(), ' ', 3);
      set_control_code(t->r(), sp[1], 4);
    }
    for (int i = 0; i < 3000; ++i) {
      std::string text = random_text(rng, sp[0], sp[1]);
      if (i % 3 == 0) text += random_text(rng, sp[0], sp[1]) + random_text(rng, sp[0], sp[1]);
      if (i % 3 == 1) text = escaped_word(rng, sp[0], sp[1]);
      for (test::TestRun* t : {&quick, &full}) {
        t->r().out.word_upper = t->r().out.line_upper = -2;
        t->r().out.word_lower = t->r().out.line_lower = 2;
      }
      std::vector<unsigned char> word(text.begin(), text.end());
      word.resize(text.size() + 16, 0);
      Extent e{7, 7, 7};
      const bool known =
          measure_word_quickly(quick.r(), word.data(), static_cast<int>(text.size()), e);
      const Extent f = strln3(full.r(), word.data(), Measure::kWord, 1);
      EXPECT_EQ(quick.plat.err, "");
      if (known) {
        ++answered;
        EXPECT_EQ(full.plat.err, "") << text;
        EXPECT_EQ(e.width, f.width) << text;
        EXPECT_EQ(e.upper, f.upper) << text;
        EXPECT_EQ(e.lower, f.lower) << text;
        EXPECT_EQ(quick.r().out.word_upper, full.r().out.word_upper) << text;
        EXPECT_EQ(quick.r().out.word_lower, full.r().out.word_lower) << text;
      } else {
        EXPECT_EQ(e.width, 7) << text;
        EXPECT_EQ(quick.r().out.word_upper, -2) << text;
        EXPECT_EQ(quick.r().out.word_lower, 2) << text;
      }
      EXPECT_EQ(quick.r().out.line_upper, -2);
      EXPECT_EQ(quick.r().out.line_lower, 2);
      full.plat.err.clear();
    }
  }
  EXPECT_GT(answered, 3000);  // the quick measurement answers for a good share of the texts
}

TEST(Strln3Fast, QuickWordMeasurementOfTypicalWords) {
  // Words as documents write them, all answered, with their widths and extents; and the texts
  // it leaves to strln3.
  struct Case {
    const char* word;
    bool known;
    int16_t width, upper, lower;
  } cases[] = {
      {"^(body^)body", true, 4, 0, 0},
      {"^(unit^)____", true, 4, 0, 0},
      {"^Xher^x", true, 3, 0, 0},
      {"^+up^-", true, 2, -1, 0},
      {"a^H_", true, 1, 0, 0},
      {"#page", true, 5, 0, 0},
      {"~a~b", true, 2, 0, 0},
      {"x^B", true, 1, 0, 0},
      {"abcdefghijklmno^(pq^)__", true, 17, 0, 0},
      {"abcdefghijklmnop^(q^)_", true, 17, 0, 0},
      {"abcdefghijklmno^^x", true, 16, 0, 0},  // an escape across sixteen bytes, '^' its own
      {"abcdefghijklmno^ x", true, 16, 0, 0},
      {"abcdefghijklmno^", false, 0, 0, 0},  // an escape cut off by the word's end
      {"^Hx", false, 0, 0, 0},               // a backspace at column 0
      {"^+up", false, 0, 0, 0},              // the level not back at 0
      {"^(ab^)", false, 0, 0, 0},            // moved back past its end
      {"a^Qb", false, 0, 0, 0},              // an escape without a control code
      {"a\xe9", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    test::TestRun t;
    set_control_code(t.r(), 'B', 1);
    set_control_code(t.r(), '^', 2);
    set_control_code(t.r(), ' ', 3);
    const std::size_t n = std::strlen(c.word);
    std::vector<unsigned char> word(c.word, c.word + n);
    word.resize(n + 16, 0);
    Extent e{9, 9, 9};
    EXPECT_EQ(measure_word_quickly(t.r(), word.data(), static_cast<int>(n), e), c.known);
    if (c.known) {
      EXPECT_EQ(e.width, c.width);
      EXPECT_EQ(e.upper, c.upper);
      EXPECT_EQ(e.lower, c.lower);
    }
  }
}

TEST(Strln3Fast, TextsWherePlainBytesEndAtTheEdge) {
  // Each text starts with plain bytes and ends them on one of the bytes that leave the fast
  // run, the NUL included.
  const char* cases[] = {
      "",       "word",   "word#",     "#word",   "wo^Hrd_",     "wo~^rd", "word~",  "word^",
      "word.",  "Word,",  "a^(bc^)__", "ab^+c^-", "ab^+c",       "ab cd",  "ab\tcd", "ab\ncd",
      "ab\x80", "ab\x7f", "ab!\"$",    "^Ha",     "ab^H",        "zz~a",   "zz~ ",   "zz^~",
      "zz^",    "zz^B",   "zz^q",      "zz^Q",    "x^(abcd^)__",
  };
  Pair pair('~', '^');
  for (const char* c : cases)
    for (const Measure mode : {Measure::kWord, Measure::kLine})
      for (const int16_t page : {int16_t{1}, int16_t{77}}) pair.compare(c, mode, page, 2);
}

TEST(Strln3Fast, VeryLongPlainTextsKeepTheWidthTo16Bits) {
  // A width above 32767 wraps to a negative number, below the maximum of 0: the text is
  // ill formed and measures as its byte length, also kept to 16 bits.
  Pair pair('~', '^');
  for (const std::size_t n : {32766u, 32767u, 32768u, 65535u, 65536u, 65537u, 98304u}) {
    SCOPED_TRACE(n);
    const std::string plain(n, 'w');
    for (const Measure mode : {Measure::kWord, Measure::kLine}) {
      pair.compare(plain, mode, 1, 1);
      pair.compare(plain + "#", mode, 1000, 1);  // the general loop from a wrapped width
      pair.compare(plain + "^+a^-", mode, 1, 1);
    }
  }
}

}  // namespace
}  // namespace morva
