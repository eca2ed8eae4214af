// The printing's fast paths against the general ones: put_characters against put character
// byte by byte, and a line printed with the fast paths (the plain line, the blocks of bytes,
// the inline sink) against the same line with the general passes alone. Every byte sent,
// every keyboard test, the messages, the line image afterwards and the printing state must be
// the same, under each setting a line can meet.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/fatal.h"
#include "fake_platform.h"

namespace morva {
namespace {

// A fake platform that notes, at every keyboard test, how many bytes the console has taken
// (written or waiting in its buffer), and offers one typed key per test while keys are left.
// Where no key can be waiting, it can let keys be read from the `continue_at`-th test on, as
// when a stopped run is continued in the foreground.
class TracePlatform : public test::FakePlatform {
 public:
  const morva::Run* run = nullptr;
  std::string polls;
  int tests = 0;
  int continue_at = 0;  // 0: never
  bool interrupted() override {
    polls += "t" + std::to_string(out.size() + run->out.console.len) + " ";
    if (++tests == continue_at) set_keys_possible(true);
    return false;
  }
  bool key_waiting() override {
    polls += std::to_string(out.size() + run->out.console.len) + " ";
    if (stdin_pos >= stdin_data.size()) return false;
    offered_ = !offered_;  // true on the first question of a test, false on the second
    return offered_;
  }

 private:
  bool offered_ = false;
};

// What a line meets: the settings that change how it is printed.
struct Conditions {
  const char* name = "";
  std::string dest = "";  // the destination argument ("" for the console alone)
  int16_t high_bit = 0;
  int16_t joining = 0;
  int16_t suppress = 0;
  int16_t mark_flag = 0;
  int translate = '~';
  int control = '^';
  int req_space = ' ';
  int tab_size = 8;
  bool codes = false;     // translations for q and r, control codes for B and N
  std::string keys = "";  // typed keys, one offered per keyboard test
  int prefill = 0;        // bytes sent before the line, to bring the console's flush near
  bool no_keys = false;   // standard input is no keyboard: no key can be waiting
  int continue_at = 0;    // ... until this keyboard test (see TracePlatform)
};

struct Outcome {
  std::string console, file, err, polls;
  std::string image_put;      // the image after the line was put in, with its length
  std::string image_printed;  // and after its levels were printed
  int status = -1;            // how the run ended: -1 normally, else the RunEnd status
  int prev = 0, countdown = 0, high_bit = 0, mark_flag = 0, eol_mark = 0, last_mark = 0;
};

// Stores a code sequence (count byte, then the bytes) in the pool; its reference.
int16_t store_code(morva::Run& r, const std::string& bytes) {
  const int16_t at = r.defs.next_free;
  r.defs.pool[at] = static_cast<unsigned char>(bytes.size());
  std::memcpy(r.defs.pool + at + 1, bytes.data(), bytes.size());
  r.defs.next_free = static_cast<int16_t>(at + 1 + bytes.size());
  return at;
}

std::string image_of(const morva::Run& r) {
  return std::to_string(r.out.image_len) + ":" +
         std::string(reinterpret_cast<const char*>(r.out.image), kImageBytes + 1);
}

// Puts each line into the image and prints it as the line emitter does: every level from
// above the upper extent to below the lower one (so that levels with nothing on them are
// printed too), a CR LF between levels, then the mark flag handed on and the image emptied.
// `fast`: the fast paths are allowed, and the line goes in with put_characters.
// With `as_emitter`, only the levels from the upper extent to the lower one are printed, the
// last of them told that the image is emptied after it.
Outcome print_lines(const Conditions& s, const std::vector<std::string>& lines, bool fast,
                    bool as_emitter = false) {
  TracePlatform plat;
  auto run = std::make_unique<morva::Run>(plat);
  startup_reset(*run);
  plat.run = run.get();
  plat.set_keys_possible(!s.no_keys);
  plat.continue_at = s.continue_at;
  morva::Run& r = *run;
  std::string arg = s.dest;  // the run keeps the file name: alive to the end
  test::choose_destinations(r, arg);
  for (int i = 0; i < s.prefill; ++i) put_byte(r, 'z');
  r.out.general_only = !fast;
  r.out.high_bit = s.high_bit;
  r.out.joining = s.joining;
  r.out.suppress = s.suppress;
  r.out.mark_flag = s.mark_flag;
  r.out.eol_mark = 7;  // shows whether a pass ran
  r.par.translate.v[0] = static_cast<int16_t>(s.translate);
  r.par.control.v[0] = static_cast<int16_t>(s.control);
  r.par.req_space.v[0] = static_cast<int16_t>(s.req_space);
  r.par.tab_size.v[0] = static_cast<int16_t>(s.tab_size);
  if (s.codes) {
    set_translation(r, 'q', store_code(r, "[Q]"));
    set_translation(r, 'r', store_code(r, "\r\n"));
    set_control_code(r, 'B', store_code(r, "<b>"));
    set_control_code(r, 'N', store_code(r, "\n"));
  }
  plat.stdin_data = s.keys;

  Outcome o;
  try {
    for (const std::string& line : lines) {
      const auto* p = reinterpret_cast<const unsigned char*>(line.data());
      const int n = static_cast<int>(line.size());
      if (fast) {
        put_characters(r, p, n);
      } else {
        for (int k = 0; k < n; ++k) put_character(r, p[k]);
      }
      o.image_put += image_of(r) + "|";
      int16_t upper = 0, lower = 0;
      level_extents(r, r.out.image, &upper, &lower);
      const int first = as_emitter ? upper : upper - 1;
      const int last = as_emitter ? lower : lower + 1;
      for (int level = first; level <= last; ++level) {
        print_one_level(r, static_cast<int16_t>(level), -1, as_emitter && level == last);
        if (level < last) {
          put_byte(r, '\r');
          put_byte(r, '\n');
        }
      }
      o.image_printed += image_of(r) + "|";
      r.out.mark_flag = r.out.eol_mark;
      r.out.image_len = 0;
      r.out.image[0] = 0;
    }
  } catch (const RunEnd& e) {
    o.status = e.status;
  }
  o.prev = r.out.prev;
  o.countdown = r.out.poll_countdown;
  o.high_bit = r.out.high_bit;
  o.mark_flag = r.out.mark_flag;
  o.eol_mark = r.out.eol_mark;
  o.last_mark = r.out.last_mark;
  const test::Destinations d = test::end_output(r, plat, o.status < 0);
  o.console = d.console;
  o.file = d.file;
  o.err = d.err;
  o.polls = plat.polls;
  return o;
}

void expect_same(const Outcome& slow, const Outcome& fast) {
  EXPECT_EQ(fast.console, slow.console);
  EXPECT_EQ(fast.file, slow.file);
  EXPECT_EQ(fast.err, slow.err);
  EXPECT_EQ(fast.polls, slow.polls);
  EXPECT_EQ(fast.status, slow.status);
  EXPECT_EQ(fast.image_put, slow.image_put);
  if (slow.status < 0) {  // after an early end the run is over: its state is moot
    EXPECT_EQ(fast.image_printed, slow.image_printed);
    EXPECT_EQ(fast.prev, slow.prev);
    EXPECT_EQ(fast.countdown, slow.countdown);
    EXPECT_EQ(fast.high_bit, slow.high_bit);
    EXPECT_EQ(fast.mark_flag, slow.mark_flag);
    EXPECT_EQ(fast.eol_mark, slow.eol_mark);
    EXPECT_EQ(fast.last_mark, slow.last_mark);
  }
}

// Words to a given length, with single and double blanks between them.
std::string prose(std::size_t length) {
  static const char* const words[] = {"the", "quick", "brown", "fox.", "jumps", "over", "a", "dog"};
  std::string s;
  for (int i = 0; s.size() < length; ++i) {
    s += words[i % 8];
    s += i % 8 == 3 ? "  " : " ";
  }
  s.resize(length);
  return s;
}

const std::vector<std::string>& tricky_lines() {
  static const std::vector<std::string> all = {
      std::string("", 1),  // an empty line with its NUL, as filling puts it in
      "     ", "ab cd", "   The quick  brown fox.   ", "          " + prose(60),
      prose(700),                             // longer than the bytes between two keyboard tests
      prose(kImageBytes - 5) + "ZZZZZZZZZZ",  // beyond the image's capacity
      "a^H_", "^Xword^x", "  ^Xab^x cd", "^8abc", "ab^8", "^8", "^8a^7b", "~q", "~r", "~ b", "a~",
      "a^", "\tx", "12345678\ty",
      "a\x01"
      "b",
      "ab\rcd", "ab\ncd", "^+a^-b", "^-a", "^(abc^)___", "a^Bb", "a^Nb", "x~\xe9", "a\x7f b",
      "\xe9t\xe9", "a_b c_", "abac", "zzz a",
      // Lines of many escapes: underlines, overstrikes, strike-throughs, raised and lowered
      // words, backspaces and tabs among runs of words, and escapes that move the column back
      // over text printed or still to print.
      "Study at ^(body^)body so list ^Xher^x do made ^(unit^)____ home own ^(soon^)soon round",
      "^(abc^)___ ^(de^)__ fg ^[hij^]^(k^)_^]xyz ^{q^}qq^}", "  ^Xone two^x   three ^Xfour^x",
      "a ^+up^- b ^-down^+ c ^+^+two^-^- d", "abc^H^H^H___ def^h^h__", "^(x^)y\tz ^(\tw^)_\t_",
      "words^(  ^)__ and ^(more words^)__________ here", "^)back first^( then ^(again^)",
      "~qa ^(~qb^)__ ~r^X~q^x", "a^Bb ^(c^Nd^)__", "^8hi^(gh^)__^7 low",
      "lead \x01 ^(we\xe9ird^)______ end", "^(a^)_^(b^)_^(c^)_^(d^)_^(e^)_", "x^", "^(abc^)___~",
      "ab\rcd ^(ef^)__", std::string(250, '\t') + "far ^(out^)___",  // marks past column 32767
  };
  return all;
}

const std::vector<Conditions>& all_conditions() {
  static const std::vector<Conditions> all = {
      {.name = "defaults"},
      {.name = "output file", .dest = "&out.txt"},
      {.name = "console and file", .dest = "+&out.txt"},
      {.name = "high bit", .high_bit = 128},
      {.name = "joining", .joining = 1},
      {.name = "suppressed", .suppress = 1},
      {.name = "mark flag", .mark_flag = 1},
      {.name = "translate a", .translate = 'a'},
      {.name = "control blank", .control = ' '},
      {.name = "translate blank", .translate = ' '},
      {.name = "translate 233", .translate = 0xe9},
      {.name = "control NUL", .control = 0},
      {.name = "translate z, control z", .translate = 'z', .control = 'z'},
      {.name = "required space _", .req_space = '_'},
      {.name = "required space LF", .req_space = '\n'},
      {.name = "tab size 3", .tab_size = 3},
      {.name = "widest tabs, marked", .mark_flag = 1, .tab_size = 136},
      {.name = "codes", .codes = true},
      {.name = "codes, high bit, joining", .high_bit = 128, .joining = 1, .codes = true},
      {.name = "keys", .keys = "ab\x13q"},
      {.name = "Ctrl-C in the line", .keys = "a\x03"},
      {.name = "console flush in the line", .prefill = kWriteBufBytes - 30},
      // Where no key can be waiting, lines go straight into the writer's buffer.
      {.name = "no keys", .no_keys = true},
      {.name = "no keys, output file", .dest = "&out.txt", .no_keys = true},
      {.name = "no keys, console and file", .dest = "+&out.txt", .no_keys = true},
      {.name = "no keys, marked", .mark_flag = 1, .no_keys = true},
      {.name = "no keys, test due soon", .prefill = kPollBytes - 3, .no_keys = true},
      {.name = "no keys, console flush", .prefill = kWriteBufBytes - 40, .no_keys = true},
      {.name = "no keys, file flush",
       .dest = "&out.txt",
       .prefill = kWriteBufBytes - 150,
       .no_keys = true},
      {.name = "continued, Ctrl-S", .keys = "\x13q", .no_keys = true, .continue_at = 2},
      {.name = "continued, Ctrl-C", .keys = "\x03", .no_keys = true, .continue_at = 2},
  };
  return all;
}

TEST(FastPrinting, EachLineAsTheGeneralPasses) {
  for (const Conditions& s : all_conditions()) {
    for (const std::string& line : tricky_lines()) {
      SCOPED_TRACE(std::string(s.name) + ": \"" + line.substr(0, 40) + "\"");
      expect_same(print_lines(s, {line}, false), print_lines(s, {line}, true));
    }
  }
}

TEST(FastPrinting, RandomLinesOfEscapesAsTheGeneralPasses) {
  static const char* const pieces[] = {"word", "ab",   "x",  " ",  "  ", "^(", "^)", "^[", "^]",
                                       "^{",   "^}",   "^+", "^-", "^X", "^x", "^H", "^h", "^8",
                                       "^7",   "^B",   "^N", "~q", "~r", "~a", "~ ", "\t", "___",
                                       "\x01", "\xe9", "z",  "\r", "^",  "~"};
  std::mt19937 g(4711);
  std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(pieces)) - 1);
  std::uniform_int_distribution<int> count(0, 40);
  std::vector<std::string> lines;
  for (int i = 0; i < 60; ++i) {
    std::string line;
    for (int n = count(g); n > 0; --n) line += pieces[pick(g)];
    lines.push_back(line);
  }
  for (const Conditions& s : all_conditions()) {
    for (const std::string& line : lines) {
      SCOPED_TRACE(std::string(s.name) + ": \"" + line + "\"");
      expect_same(print_lines(s, {line}, false), print_lines(s, {line}, true));
    }
  }
}

TEST(FastPrinting, RandomLinesOfColumnEscapesAsTheGeneralPasses) {
  // Lines whose escapes only move the column back and forth or switch the marks, with escapes
  // that do nothing, text printed over text, backspaces at column 0 and restores of columns
  // never saved: the spans of such a line against the general passes.
  static const char* const pieces[] = {"word", "ab", "x",   " ",  "  ", "^(", "^)", "^[",
                                       "^]",   "^{", "^}",  "^X", "^x", "^H", "^h", "^q",
                                       "^^",   "^ ", "___", "z",  "-",  "+",  "#",  "          "};
  std::mt19937 g(815);
  std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(pieces)) - 1);
  std::uniform_int_distribution<int> count(0, 60);
  std::vector<std::string> lines;
  for (int i = 0; i < 150; ++i) {
    std::string line;
    for (int n = count(g); n > 0; --n) line += pieces[pick(g)];
    if (i % 5 == 0) line += "^";  // an escape cut off by the line's end
    lines.push_back(line);
  }
  for (const Conditions& s : all_conditions()) {
    for (const std::string& line : lines) {
      SCOPED_TRACE(std::string(s.name) + ": \"" + line + "\"");
      expect_same(print_lines(s, {line}, false), print_lines(s, {line}, true));
    }
    // The mark flag and the marks carry from line to line.
    expect_same(print_lines(s, lines, false), print_lines(s, lines, true));
  }
}

TEST(FastPrinting, ImageEmptiedAfterTheLastLevelPrintsTheSame) {
  // Told that the image is emptied after the level, the passes leave the printed characters
  // in it: the bytes sent and the printing state are those of the general passes all the same.
  static const char* const pieces[] = {"word", "ab", " ",  "  ", "^(",  "^)", "^[", "^]", "^{",
                                       "^}",   "^X", "^x", "^H", "___", "^q", "^+", "\t"};
  std::mt19937 g(99);
  std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(pieces)) - 1);
  std::uniform_int_distribution<int> count(0, 40);
  std::vector<std::string> lines = tricky_lines();
  for (int i = 0; i < 100; ++i) {
    std::string line;
    for (int n = count(g); n > 0; --n) line += pieces[pick(g)];
    lines.push_back(line);
  }
  for (const Conditions& s : all_conditions()) {
    for (const std::string& line : lines) {
      SCOPED_TRACE(std::string(s.name) + ": \"" + line.substr(0, 60) + "\"");
      Outcome slow = print_lines(s, {line}, false, true);
      Outcome fast = print_lines(s, {line}, true, true);
      fast.image_printed = slow.image_printed;  // the printed characters may stand in it
      expect_same(slow, fast);
    }
  }
}

TEST(FastPrinting, LinesInARowCarryTheirState) {
  // The high-bit value, the mark flag and the keyboard countdown pass from line to line.
  const std::vector<std::vector<std::string>> runs = {
      {"plain one", "^8high", "plain after it", "^7low", "plain again"},
      {"^Xmarked", "plain but marked", "^xoff", "plain"},
      {prose(300), prose(300), prose(300)},
      {"", "   ", "a", "", "b  "},
  };
  for (const Conditions& s : all_conditions()) {
    for (const auto& lines : runs) {
      SCOPED_TRACE(std::string(s.name) + ": " + lines[0]);
      expect_same(print_lines(s, lines, false), print_lines(s, lines, true));
    }
  }
}

TEST(FastPrinting, PlainLineBytes) {
  // The plain line's own result, written out: the image up to its last non-blank, inner
  // blanks as they are, no pass (and no CR) for a line of blanks; the printed characters
  // become blanks.
  struct Case {
    std::string line, sent;
  } cases[] = {
      {"  ab  cd   ", "  ab  cd\r"},
      {"     ", ""},
      {"x", "x\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    test::TestRun t;
    morva::Run& r = t.r();
    put_characters(r, reinterpret_cast<const unsigned char*>(c.line.data()),
                   static_cast<int>(c.line.size()));
    print_one_level(r, 0);
    writer_flush(r.plat, r.out.console);
    EXPECT_EQ(t.plat.out, c.sent);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.out.image)),
              std::string(c.line.size(), ' '));
  }
}

TEST(FastPrinting, PutCharactersAsPutCharacter) {
  // The required-space character, LFs, NULs and the image's capacity, from any start length.
  const std::string texts[] = {"a b", "a_b\nc", std::string("x\0y", 3), std::string(300, 'w')};
  for (int req_space : {int{' '}, int{'_'}, int{'\n'}, 0}) {
    for (int start : {0, 5, kImageBytes - 200, kImageBytes - 1, kImageBytes, -1}) {
      for (const std::string& text : texts) {
        SCOPED_TRACE(std::to_string(req_space) + " " + std::to_string(start));
        test::TestRun slow, fast;
        for (test::TestRun* t : {&slow, &fast}) {
          t->r().par.req_space.v[0] = static_cast<int16_t>(req_space);
          for (int i = 0; i < start; ++i) put_character(t->r(), 'p');
          if (start < 0) t->r().out.image_len = static_cast<int16_t>(start);
        }
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        for (std::size_t k = 0; k < text.size(); ++k) put_character(slow.r(), p[k]);
        put_characters(fast.r(), p, static_cast<int>(text.size()));
        EXPECT_EQ(image_of(fast.r()), image_of(slow.r()));
      }
    }
  }
  test::TestRun slow, fast;
  for (int i = 0; i < 5; ++i) put_character(slow.r(), ' ');
  put_blank_characters(fast.r(), 5);
  put_blank_characters(fast.r(), -3);
  EXPECT_EQ(image_of(fast.r()), image_of(slow.r()));
}

TEST(FastPrinting, LevelExtentsStopAtTheNul) {
  // The jumps from one control character to the next end at the text's NUL, also when the
  // control character is the NUL itself; what lies after the NUL does not count.
  struct Case {
    int control;
    std::string text;
    int16_t upper, lower;
  } cases[] = {
      {'^', std::string("a^+b^-^-c\0^+^+", 15), -1, 1},
      {'^', std::string("a^\0^+", 5), 0, 0},
      {0, std::string("ab\0+-", 6), 0, 0},
      {'^', "^+^+^-^-^-", -2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    test::TestRun t;
    t.r().par.control.v[0] = static_cast<int16_t>(c.control);
    int16_t upper = 9, lower = 9;
    level_extents(t.r(), reinterpret_cast<const unsigned char*>(c.text.c_str()), &upper, &lower);
    EXPECT_EQ(upper, c.upper);
    EXPECT_EQ(lower, c.lower);
  }
}

TEST(FastPrinting, ClassesAsClassify) {
  // The inline classification with the two characters at hand, for every byte and a few
  // choices of them, the translate character first.
  const int pairs[][2] = {{'~', '^'}, {'a', 'a'}, {' ', 0}, {0xe9, 9}, {10, 127}};
  for (const auto& pc : pairs) {
    test::TestRun t;
    t.r().par.translate.v[0] = static_cast<int16_t>(pc[0]);
    t.r().par.control.v[0] = static_cast<int16_t>(pc[1]);
    for (int c = 0; c < 256; ++c) {
      const auto b = static_cast<unsigned char>(c);
      CharClass expected = c == pc[0]                     ? kTranslate
                           : c == pc[1]                   ? kControl
                           : c >= 33 && c <= 127          ? kPrintable
                           : c == 32                      ? kBlank
                           : c == 0 || c == 10 || c == 13 ? kEnd
                           : c == 9                       ? kTab
                                                          : kWeird;
      EXPECT_EQ(classify(t.r(), b), expected) << c;
      EXPECT_EQ(
          classify_byte(b, static_cast<unsigned char>(pc[0]), static_cast<unsigned char>(pc[1])),
          expected)
          << c;
    }
  }
}

}  // namespace
}  // namespace morva
