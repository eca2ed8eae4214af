// The line reader's fast path, which copies plain bytes straight from the source buffer, against
// the line reader that takes every character through read_char: the same lines and the same
// reader state after every step, on tricky lines and on random files and call sequences.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "defs/defs.h"
#include "driver/fatal.h"
#include "fake_platform.h"
#include "input/input.h"
#include "input/reversed.h"

namespace morva {
namespace {

constexpr int kLf = 10;

// The line reader as it stood before the fast path: every character through read_char.
bool reference_read_line(morva::Run& r) {
  int c = read_char(r);
  if (c == kEndOfInput) return false;
  unsigned char* line = r.in.line;
  int len = 0;
  for (int steps = 0;;) {
    bool store = true;
    if (c == static_cast<unsigned char>(r.par.insert.v[0])) {
      r.in.insert_column = static_cast<int16_t>(len + 1);
      SubstOutcome o = inline_substitution(r, &c);
      if (o == SubstOutcome::line_end) break;
      store = o == SubstOutcome::store;
    }
    if (store) {
      line[len++] = static_cast<unsigned char>(c);
      if (c == 0) {
        for (int d = read_char(r); d != kEndOfInput && d != kLf; d = read_char(r)) {
        }
        break;
      }
      if (c == kLf) break;
    }
    if (++steps == kLineBytes) break;
    c = read_char(r);
    if (c == kEndOfInput) break;
  }
  line[len] = 0;
  return true;
}

// Everything the line reader may touch, as one comparable text. The line buffer counts up to
// its NUL: what lies after it is no part of the line (a fast path may leave bytes there); and
// not at all after a fatal error, which ends the run before the line is.
std::string state_of(morva::Run& r, const test::FakePlatform& p, bool run_ended) {
  const InputState& in = r.in;
  std::string s(run_ended ? "" : reinterpret_cast<const char*>(in.line));
  s += "|push " + std::string(reinterpret_cast<const char*>(in.pushback), in.npush);
  s += "|flags " + std::to_string(in.held) + std::to_string(in.held_crs) + " " +
       std::to_string(in.held_char) + std::to_string(in.source_open) +
       std::to_string(in.source_ended) + std::to_string(in.keyboard_ended);
  s += "|depth " + std::to_string(in.depth) + "|expansions " + std::to_string(in.expansions);
  s += "|column " + std::to_string(in.insert_column) + "|found " +
       std::to_string(r.defs.last_found) + "|strings " + std::to_string(r.defs.nstrings);
  for (int i = 0; i <= in.depth; ++i) {
    const TextReader& f = in.files[i];
    s += "|file " + std::to_string(f.pos) + " " + std::to_string(f.len) + " " +
         std::to_string(f.at_end);
  }
  s += "|key " + std::string(reinterpret_cast<const char*>(in.keyboard)) + " " +
       std::to_string(in.key_pos);
  s += "|stdin " + std::to_string(p.stdin_pos) + "|err " + p.err;
  return s;
}

// Where two states first differ, for the failure message.
std::string first_difference(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return "at byte " + std::to_string(i) + ": ..." + a.substr(i, 40) + " / ..." + b.substr(i, 40);
}

// Two runs on the same files: one reads lines with read_line, the other with the reference,
// and its substitutions too go the general way.
struct Pair {
  test::TestRun fast;
  test::TestRun slow;
  Pair() { slow.r().out.general_only = true; }
  bool ended = false;  // a step ended the runs (with the same status in both)
  int last = 0;        // what the last step returned

  void add_file(const std::string& name, const std::string& text) {
    fast.plat.files[name] = text;
    slow.plat.files[name] = text;
  }
  void set_stdin(const std::string& text) {
    fast.plat.stdin_data = text;
    slow.plat.stdin_data = text;
  }
  // Runs one step on both; a step returns a value that must agree too.
  ::testing::AssertionResult step(const std::function<int(morva::Run&, bool fast)>& f) {
    int results[2] = {0, 0};
    int ends[2] = {-1, -1};
    test::TestRun* runs[2] = {&fast, &slow};
    for (int i = 0; i < 2; ++i) {
      try {
        results[i] = f(runs[i]->r(), i == 0);
      } catch (const RunEnd& e) {
        ends[i] = e.status;
      }
    }
    if (ends[0] != ends[1] || results[0] != results[1])
      return ::testing::AssertionFailure() << "results " << results[0] << "/" << results[1]
                                           << ", ends " << ends[0] << "/" << ends[1];
    if (ends[0] >= 0) ended = true;
    last = results[0];
    std::string a = state_of(fast.r(), fast.plat, ended), b = state_of(slow.r(), slow.plat, ended);
    if (a != b) return ::testing::AssertionFailure() << first_difference(a, b);
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult line() {
    return step([](morva::Run& r, bool fast) {
      return fast ? static_cast<int>(read_line(r)) : static_cast<int>(reference_read_line(r));
    });
  }
};

// The lines of a file read to its end, with the state compared after each.
void expect_same_lines(const std::string& file, int16_t mask, unsigned char insert) {
  Pair p;
  p.add_file("in.txt", file);
  p.set_stdin("answer\n");
  ASSERT_TRUE(p.step([&](morva::Run& r, bool) {
    open_main(r, "in.txt");
    clear_pushback(r);
    r.par.input_mask = mask;
    r.par.insert.v[0] = insert;
    return 0;
  }));
  for (int i = 0; i < 20000 && !p.ended; ++i) {
    ASSERT_TRUE(p.line()) << "line " << i << " of file of " << file.size() << " bytes";
    if (p.fast.r().in.source_ended && p.fast.r().in.npush == 0) break;
  }
}

std::string repeat(char c, std::size_t n) {
  return std::string(n, c);
}

TEST(LineFastPath, AgreesOnTrickyLines) {
  const std::size_t kBuf = kReadBufBytes;
  struct Case {
    std::string file;
    int16_t mask;
    unsigned char insert;
  } cases[] = {
      {repeat('a', 255) + "\n" + repeat('b', 256) + "\n" + repeat('c', 257) + "\n", 127, '\\'},
      {repeat('x', 700) + "\n", 127, '\\'},               // three lines at the step limit
      {repeat('x', 255) + "\\y\\z\n", 127, '\\'},         // a substitution as the 256th step
      {repeat('x', kBuf - 1) + "\r\nnext\n", 127, '\\'},  // CR LF across the buffer's end
      {repeat('x', kBuf - 1) + "\rnext\r", 127, '\\'},    // a lone CR there
      {repeat('x', kBuf) + "\n" + repeat('y', kBuf + 3) + "\n", 127, '\\'},
      {"ab\x1a"
       "cd\n",
       127, '\\'},                                  // Ctrl-Z ends the file
      {std::string("ab\0cd\nef\n", 9), 127, '\\'},  // NUL drops the rest of the line
      {"a\x8a"
       "b\x8d\n\x8d"
       "c\n",
       127, '\\'},  // 138 and 141 mask to LF and CR
      {"a\x8a"
       "b\x8d\n\x8d"
       "c\n\xdc"
       "n\xdc\n",
       255, '\\'},
      {"a\xdc"
       "b\xdc"
       "c\n",
       127, '\\'},                       // 220 masks to the backslash
      {"x\xc8y\xc8z\n", 255, 200},       // an insert character above 127
      {"tab\there\t\n\t\n", 127, '\t'},  // the tab as insert character
      {"line\nmore\n", 127, '\n'},       // the LF as insert character
      {"cr\rx\r\r\ny\n", 127, '\r'},
      {"abcabc\nxyz\n", 127, 'a'},
      {"joined \\\nline\n\\\\literal\n", 127, '\\'},
      {"\n\n\r\n\r\r\n", 127, '\\'},
      {"no line end", 127, '\\'},
      {"", 127, '\\'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.substr(0, 60));
    expect_same_lines(c.file, c.mask, c.insert);
  }
}

// Lines read whole from the file's buffer in pieces of sixteen: every place of the line end in
// its piece and before the buffer's end, with a tab, an insert character or a CR at every place
// before it, and a Ctrl-Z or a NUL that begins a line.
TEST(LineFastPath, AgreesWhereverTheLineEndStands) {
  const std::string stoppers[] = {"", "\t", "\\", "\\v\\", "\r", "\x9a"};
  for (std::size_t pad = 0; pad < 40; pad += 3) {
    std::string file = repeat('p', kReadBufBytes - 80 - pad) + "\n";
    std::size_t k = 0;
    for (std::size_t len = 0; len <= 48; ++len) {
      for (std::size_t at = 0; at <= len; at += 5, ++k) {
        std::string line = repeat('a' + static_cast<char>(len % 26), len);
        line.insert(at, stoppers[k % 6]);
        file += line + "\n";
      }
    }
    file += "\x1a";
    expect_same_lines(file, 127, '\\');
  }
  expect_same_lines(std::string("one\n\0two\n", 10), 127, '\\');
  expect_same_lines("line\n\x1athe rest, which is never read\n", 127, '\\');
}

// Lines waiting whole in the pushback buffer, as a macro's body leaves them: every length
// around the pieces of sixteen, with a tab, an insert character, a CR or a high byte at every
// place, a line under them or the file's text, and a text with no LF, which the file goes on.
TEST(LineFastPath, AgreesOnLinesWaitingInThePushbackBuffer) {
  const std::string stoppers[] = {"", "\t", "\\", "\r", "\xe9", "\t\t"};
  Pair p;
  p.add_file("in.txt", repeat('f', 40) + "\n" + repeat('g', 70) + "\n");
  ASSERT_TRUE(p.step([](morva::Run& r, bool) {
    open_main(r, "in.txt");
    clear_pushback(r);
    return 0;
  }));
  std::size_t k = 0;
  for (std::size_t len = 0; len <= 70; ++len) {
    for (std::size_t at = 0; at <= len; at += 7, ++k) {
      std::string text = repeat('a' + static_cast<char>(len % 26), len);
      text.insert(at, stoppers[k % 6]);
      text += k % 3 == 0 ? "\n" : k % 3 == 1 ? "\nbelow\n" : "";
      SCOPED_TRACE(text);
      ASSERT_TRUE(p.step([&text](morva::Run& r, bool) {
        clear_pushback(r);
        push_text(r, reinterpret_cast<const unsigned char*>(text.c_str()));
        return 0;
      }));
      ASSERT_TRUE(p.line());
      if (p.ended) return;
    }
  }
}

// The file's reader on its own (the fast path and the general way share it): a CR LF reads as
// one LF, a byte after a lone CR comes next, across a refill of the buffer too, and nothing
// comes after a Ctrl-Z.
TEST(TextReaderTest, CrLookAheadAndCtrlZ) {
  const std::string x(kReadBufBytes - 1, 'x');
  const struct {
    std::string text;
    std::string want;  // the bytes read, then "$" for the end
  } cases[] = {
      {"a\r\nb", "a\nb$"},
      {"a\rb", "a\rb$"},
      {"\r\r\n\r", "\r\n\r$"},
      {"\r\x1a\r\n", "\r$"},
      {x + "\rz", x + "\rz$"},
      {x + "\r\n", x + "\n$"},
      {x + "\r\r", x + "\r\r$"},
      {"a\x1a"
       "b",
       "a$"},
      {x + "\r\x1a" + x, x + "\r$"},
  };
  test::FakePlatform plat;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want.substr(0, 8));
    TextReader reader;
    reader_open_memory(reader, &c.text);
    std::string got;
    for (int ch = reader_get(plat, reader); ch >= 0; ch = reader_get(plat, reader))
      got += static_cast<char>(ch);
    got += '$';
    EXPECT_EQ(reader_get(plat, reader), -1);  // the end stays
    int avail = -1;
    reader_peek_run(reader, &avail);
    EXPECT_EQ(avail, 0);
    EXPECT_EQ(got, c.want);
  }
}

// Texts go into the pushback buffer reversed, in pieces of sixteen and overlapping moves:
// exactly their bytes, in every length, and nothing around them.
TEST(CopyReversed, ExactBytesOfEveryLength) {
  for (int n = 0; n <= 50; ++n) {
    std::string src, want;
    for (int i = 0; i < n; ++i) src += static_cast<char>('A' + i % 26 + (i / 26) * 6);
    want.assign(src.rbegin(), src.rend());
    std::string dst(static_cast<std::size_t>(n) + 2, '#');
    copy_reversed(reinterpret_cast<unsigned char*>(&dst[1]),
                  reinterpret_cast<const unsigned char*>(src.data()), n);
    EXPECT_EQ(dst, "#" + want + "#") << n;
  }
}

TEST(LineFastPath, LimitAndBufferEdgesGiveTheExpectedLines) {
  // Hand-made expectations for the boundaries the fast path has.
  test::TestRun t;
  std::string file = repeat('a', 256) + "\n" + repeat('b', kReadBufBytes - 258) + "\r\nc\n";
  t.plat.files["in.txt"] = file;
  ASSERT_TRUE(open_main(t.r(), "in.txt"));
  clear_pushback(t.r());
  std::vector<std::string> lines;
  while (read_line(t.r())) lines.emplace_back(reinterpret_cast<const char*>(t.r().in.line));
  std::vector<std::string> want = {repeat('a', 256), "\n"};
  for (std::size_t left = kReadBufBytes - 258; left > 0; left -= std::min<std::size_t>(left, 256))
    want.push_back(repeat('b', std::min<std::size_t>(left, 256)));
  want.back() += "\n";  // the CR LF, split over the buffer's end, reads as one LF
  want.push_back("c\n");
  EXPECT_EQ(lines, want);
}

// States in which the next character is not the next byte of the buffer, left behind by the
// character reader: a byte read ahead after a CR whose pushed-back CR was then dropped, and an
// end of input read ahead after a typed CR, still waiting when the keyboard input ended.
TEST(LineFastPath, WaitsForWhatTheCharacterReaderLeftBehind) {
  Pair p;
  p.add_file("in.txt", "a\r\rbcd\nnext\n");
  ASSERT_TRUE(p.step([](morva::Run& r, bool) {
    open_main(r, "in.txt");
    clear_pushback(r);
    int a = read_char(r);
    int cr = read_char(r);  // the second CR and the b, read ahead, wait below the pushback
    clear_pushback(r);      // ... and stay
    return a * 1000 + cr;
  }));
  ASSERT_TRUE(p.line());
  EXPECT_EQ(p.last, 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(p.fast.r().in.line), "\rbcd\n");

  Pair k;
  k.add_file("in.txt", "first\nfile line\n");
  k.set_stdin(std::string("ab\r\0", 4));
  ASSERT_TRUE(k.step([](morva::Run& r, bool) {
    open_main(r, "in.txt");
    clear_pushback(r);
    read_line(r);  // the file's buffer is filled
    keyboard_begin(r, '>');
    int sum = 0;
    for (int i = 0; i < 3; ++i) sum = sum * 256 + read_char(r);  // a, b and the CR
    keyboard_end(r);
    return sum;
  }));
  ASSERT_TRUE(k.line());  // the end of input read ahead comes first
  EXPECT_EQ(k.last, 0);
  ASSERT_TRUE(k.line());
  EXPECT_EQ(k.last, 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(k.fast.r().in.line), "file line\n");
}

TEST(LineFastPath, ReadingFromTheFileEndsARunawayCount) {
  test::TestRun t;
  t.plat.files["in.txt"] = "plain line\nnext\n";
  ASSERT_TRUE(open_main(t.r(), "in.txt"));
  clear_pushback(t.r());
  for (long i = 1; i < kRunawayLimit; ++i) note_expansion(t.r());
  ASSERT_TRUE(read_line(t.r()));
  EXPECT_EQ(t.r().in.expansions, 0);
  EXPECT_NO_THROW(note_expansion(t.r()));
}

// A random file: mostly words and blanks, with every kind of byte the fast path stops at.
std::string random_file(std::mt19937& g, unsigned char insert) {
  std::uniform_int_distribution<int> pick(0, 999), len(0, 3 * kReadBufBytes);
  const int n = len(g);
  std::string s;
  const int long_lines = pick(g) < 200 ? 1 : 0;  // few line ends: lines run to the limit
  for (int i = 0; i < n; ++i) {
    int k = pick(g);
    char c;
    if (k < 600)
      c = static_cast<char>('a' + k % 26);
    else if (k < 750)
      c = ' ';
    else if (k < 800 - long_lines * 45)
      c = '\n';
    else if (k < 815)
      c = '\t';
    else if (k < 830)
      c = '\r';
    else if (k < 845)
      s += '\r', c = '\n';
    else if (k < 850)
      c = static_cast<char>(insert);
    else if (k < 852)
      c = '\0';
    else if (k < 853)
      c = '\x1a';
    else if (k < 880) {
      static const char high[] = {'\x8a', '\x8d', '\x9a', '\x80', '\xdc', '\xc8', '\xff'};
      c = high[k % 7];
    } else
      c = static_cast<char>(32 + k % 95);
    s += c;
  }
  return s;
}

TEST(LineFastPath, AgreesOnRandomFilesAndCallSequences) {
  std::mt19937 g(20261222);
  const unsigned char inserts[] = {'\\', '\\', '\\', 'a', ' ', '\t', '\n', '\r', 26, 200, 0};
  std::uniform_int_distribution<int> pick(0, 999);
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const unsigned char insert = inserts[trial % (sizeof inserts)];
    Pair p;
    p.add_file("in.txt", random_file(g, insert));
    p.add_file("INC", random_file(g, insert));
    std::string answers;
    for (int i = 0; i < 40; ++i) answers += pick(g) < 500 ? "v\n" : "\n";
    p.set_stdin(answers);
    ASSERT_TRUE(p.step([&](morva::Run& r, bool) {
      open_main(r, "in.txt");
      clear_pushback(r);
      r.par.insert.v[0] = insert;
      r.par.input_mask = trial % 3 == 0 ? 255 : 127;
      return 0;
    }));
    for (int op = 0; op < 400 && !p.ended; ++op) {
      const int k = pick(g);
      const int arg = pick(g);
      ::testing::AssertionResult ok = ::testing::AssertionSuccess();
      if (k < 700) {
        ok = p.line();
        // At the end of an included file the source loop returns to the including one.
        if (ok && !p.ended && p.fast.r().in.source_ended) {
          if (p.fast.r().in.depth == 0 && p.fast.r().in.npush == 0) break;
          ok = p.step([](morva::Run& r, bool) {
            if (r.in.npush == 0 && r.in.depth > 0) pop_source(r);
            return 0;
          });
        }
      } else if (k < 800) {
        ok = p.step([](morva::Run& r, bool) { return read_char(r); });
      } else if (k < 840) {
        static const char* texts[] = {"xy", "a\r", "\r", "\n", "\\#\\", "q\\", "ab\r\nc"};
        const char* text = texts[arg % 7];
        ok = p.step([text](morva::Run& r, bool) {
          push_text(r, reinterpret_cast<const unsigned char*>(text));
          return 0;
        });
      } else if (k < 870) {
        // Text as a macro call or a substitution leaves it: up to a whole line and more, with
        // every kind of byte but the NUL, which no pushed text holds.
        std::string text = random_file(g, insert).substr(0, static_cast<std::size_t>(arg % 300));
        text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
        ok = p.step([&text](morva::Run& r, bool) {
          push_text(r, reinterpret_cast<const unsigned char*>(text.c_str()));
          return 0;
        });
      } else if (k < 890) {
        ok = p.step([](morva::Run& r, bool) {
          clear_pushback(r);
          return 0;
        });
      } else if (k < 910) {
        ok = p.step([](morva::Run& r, bool) {
          r.par.input_mask = r.par.input_mask == 127 ? 255 : 127;
          return 0;
        });
      } else if (k < 930) {
        const unsigned char ins = inserts[arg % (sizeof inserts)];
        ok = p.step([ins](morva::Run& r, bool) {
          r.par.insert.v[0] = ins;
          return 0;
        });
      } else if (k < 950) {
        ok = p.step([](morva::Run& r, bool) {
          std::memcpy(r.in.line, ".SO inc\n", 9);
          include_file(r);
          return 0;
        });
      } else if (k < 970) {
        ok = p.step([](morva::Run& r, bool) {
          if (r.in.prompt == 0)
            keyboard_begin(r, '>');
          else
            keyboard_end(r);
          return 0;
        });
      } else {
        ok = p.step([arg](morva::Run& r, bool) {
          for (int i = 0; i < arg * 10; ++i) note_expansion(r);
          return 0;
        });
      }
      ASSERT_TRUE(ok) << "operation " << op << " (" << k << ")";
    }
  }
}

// A name for the substitution test: mostly short words, some long, some with characters that
// keep a name out of the buffer's fast path.
std::string random_name(std::mt19937& g) {
  static const char* const names[] = {"A", "BE", "THE", "WORD", "LONGER", "x1", "#", "R7", "SAME"};
  std::uniform_int_distribution<int> pick(0, 999);
  const int k = pick(g);
  if (k < 700) return names[k % 9];
  if (k < 850)
    return std::string(static_cast<std::size_t>(8 + k % 12), static_cast<char>('a' + k % 26));
  if (k < 900) return std::string(static_cast<std::size_t>(250 + k % 12), 'n');  // cut at 255
  if (k < 950) return "ta\tb";
  return std::string("hi") + static_cast<char>(0xc8);
}

// A value: plain words of every short length, and values that must go back through the
// pushback buffer: the insert character (a substitution of its own), a CR, values too long
// for the rest of the line or for the buffer.
std::string random_value(std::mt19937& g, unsigned char insert) {
  std::uniform_int_distribution<int> pick(0, 999);
  const int k = pick(g);
  if (k < 500)
    return std::string(static_cast<std::size_t>(k % 18), static_cast<char>('a' + k % 26));
  if (k < 600)
    return std::string("v") + static_cast<char>(insert) + "A" + static_cast<char>(insert);
  if (k < 650) return k % 2 ? "a\rb" : "ab\r";
  if (k < 700) return "tab\there";
  if (k < 750) return std::string("hi") + static_cast<char>(0xdc) + "gh";
  if (k < 800) return std::string(static_cast<std::size_t>(240 + k % 20), 'L');  // 254 and past it
  if (k < 850) return ".command-like";
  return std::string(static_cast<std::size_t>(20 + k % 100), 'm');
}

// A file of words, line ends and substitutions of the names, some left open or cut by the end
// of a line, on lines of every length up to past the step limit.
std::string substitution_file(std::mt19937& g, unsigned char insert) {
  std::uniform_int_distribution<int> pick(0, 999), len(0, 2 * kReadBufBytes);
  const std::size_t n = static_cast<std::size_t>(len(g));
  const int line_ends = pick(g) < 200 ? 5 : 60;  // per thousand: few line ends, long lines
  std::string s;
  while (s.size() < n) {
    const int k = pick(g);
    if (k < 300) {
      s += static_cast<char>(insert) + random_name(g) + static_cast<char>(insert);
    } else if (k < 310) {
      s += static_cast<char>(insert) + random_name(g);  // left open
    } else if (k < 315) {
      s += std::string(2, static_cast<char>(insert));
    } else if (k < 315 + line_ends) {
      s += k % 7 == 0 ? "\r\n" : "\n";
    } else {
      s += static_cast<char>('a' + k % 26);
      if (k % 5 == 0) s += ' ';
    }
  }
  return s;
}

// The edges of substitution in the file's buffer, each against the general way: values that
// must be read back (holding the insert character, a CR, too long for the line), each as the
// newest definition, which ends the pool's stored bytes, names of 15 to 17 characters and cut
// ones, a name across the buffer's end, a register's digits holding the insert character, the
// page number's name defined as a string.
TEST(LineFastPath, AgreesOnSubstitutionEdges) {
  const std::size_t kBuf = kReadBufBytes;
  struct Case {
    std::vector<std::string> defs;
    std::string file;
    unsigned char insert;
  } cases[] = {
      {{".DS /v/a\rb/\n"}, "x\\v\\y\n", '\\'},
      {{".DS /v/ab\r/\n"}, "x\\v\\\ny\n", '\\'},  // with the file's LF, one line end
      {{".DS /v/ab\r/\n", ".DS /w/in/\n"}, "x\\v\\\r\ny\n", '\\'},
      {{".DS /v/a\\w\\b/\n", ".DS /w/in/\n"}, "x\\v\\y\n", '\\'},
      {{".DS /w/in/\n", ".DS /v/a\\w\\b/\n"}, "x\\v\\y\n", '\\'},
      {{".DS /v/" + repeat('v', 200) + "/\n"}, repeat('x', 55) + "\\v\\" + "z\n", '\\'},
      {{".DS /v/" + repeat('v', 200) + "/\n"}, repeat('x', 56) + "\\v\\" + "z\n", '\\'},
      {{".DS /v/" + repeat('v', 16) + "/\n"}, repeat('x', 239) + "\\v\\\\v\\\n", '\\'},
      {{".DS /v/" + repeat('v', 16) + "/\n"}, repeat('x', 240) + "\\v\\\\v\\\n", '\\'},
      {{".DS /" + repeat('n', 15) + "/15/\n", ".DS /" + repeat('n', 16) + "/16/\n",
        ".DS /" + repeat('n', 17) + "/17/\n"},
       "\\" + repeat('n', 15) + "\\\\" + repeat('n', 16) + "\\\\" + repeat('n', 17) + "\\\n",
       '\\'},
      {{".DS /v/value/\n"}, "\\" + repeat('v', 300) + "\\\n", '\\'},
      {{".DS /v/value/\n"}, repeat('x', kBuf - 2) + "\\v\\y\n", '\\'},
      {{".DS /v/value/\n"}, repeat('x', kBuf - 3) + "\\v\\y\n", '\\'},
      {{".RG v 42\n"}, "x%v%y\n", '4'},
      {{".RG v 42\n"}, "x4v4y4#4\n", '4'},
      {{".RG v 17\n", ".DS /v/string/\n"}, "x%v%y%#%\n", '%'},
      // A string named "#" stands for the page number, and the lookup found last stays the
      // one of the name before it (with the buffer's end far enough for the quick loop).
      {{".DS /#/string/\n", ".DS /v/value/\n"},
       "x\\v\\y\\#\\z\\#\\\n" + repeat('w', 100) + "\n",
       '\\'},
      {{".DS /v/value/\n", ".DS /#/string/\n", ".RG r 5\n"},
       "\\r\\\\#\\\\v\\#\n" + repeat('w', 100) + "\n",
       '\\'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.substr(0, 60));
    Pair p;
    p.add_file("in.txt", c.file);
    p.set_stdin("answer\n");
    ASSERT_TRUE(p.step([&](morva::Run& r, bool) {
      for (const std::string& d : c.defs) {
        std::memcpy(r.in.line, d.c_str(), d.size() + 1);
        (d[1] == 'R' ? cmd_rg : cmd_ds)(r);
      }
      open_main(r, "in.txt");
      clear_pushback(r);
      r.par.insert.v[0] = c.insert;
      return 0;
    }));
    for (int i = 0; i < 100 && !p.ended; ++i) {
      ASSERT_TRUE(p.line()) << "line " << i;
      if (p.fast.r().in.source_ended && p.fast.r().in.npush == 0) break;
    }
  }
}

// What the string index knows of a value holds for every insert character: the same values
// are substituted under one insert character, then under another that some of them hold,
// and a string defined after the index was built is found with its own value.
TEST(LineFastPath, AgreesWhenTheInsertCharacterChanges) {
  Pair p;
  p.add_file("in.txt",
             "a\\u\\b\\v\\c\\w\\d\n"  // insert '\\': u and w hold it, v does not
             "a%u%b%v%c%w%d\n"        // insert '%': v holds it
             "a%u%b%v%c%w%d%x%e\n"    // x defined since
             "a4u4b4v4c4w4d4x4e\n");  // insert '4': x holds it
  const char* defs[] = {".DS /u/a\\b/\n", ".DS /v/c%d/\n", ".DS /w/\\\\/\n"};
  ASSERT_TRUE(p.step([&](morva::Run& r, bool) {
    for (const char* d : defs) {
      std::memcpy(r.in.line, d, std::strlen(d) + 1);
      cmd_ds(r);
    }
    open_main(r, "in.txt");
    clear_pushback(r);
    r.par.insert.v[0] = '\\';
    return 0;
  }));
  const struct {
    unsigned char insert;
    const char* def;
  } steps[] = {{'\\', nullptr}, {'%', nullptr}, {'%', ".DS /x/e4f/\n"}, {'4', nullptr}};
  for (const auto& st : steps) {
    SCOPED_TRACE(std::string(1, static_cast<char>(st.insert)));
    ASSERT_TRUE(p.step([&](morva::Run& r, bool) {
      if (st.def != nullptr) {
        std::memcpy(r.in.line, st.def, std::strlen(st.def) + 1);
        cmd_ds(r);
      }
      r.par.insert.v[0] = st.insert;
      return 0;
    }));
    ASSERT_TRUE(p.line());
  }
}

// Names at every place around the pieces that the buffer is read in (the plain bytes before
// them 0 to 80, names of 1 to 15 characters, the bytes between two names none to past 64,
// with a tab among them), then registers and strings given new values between the lines:
// each line against the general way.
TEST(LineFastPath, AgreesWhereverNamesStandAndWhenValuesChange) {
  std::string file;
  const char* names[] = {"v", "w7", "fifteen_chars_x", "dup"};
  for (int before = 0; before <= 80; ++before) {
    for (std::size_t between : {0, 1, 16, 17, 40, 63, 64, 65}) {
      const char* a = names[(before + between) % 4];
      const char* b = names[(before + 2 * between + 1) % 4];
      file += repeat('x', static_cast<std::size_t>(before)) + "\\" + a + "\\" +
              repeat('y', between) + (between == 40 ? "\t" : "") + "\\" + b + "\\z\n";
    }
  }
  const std::string changing = "a\\r\\b\\s\\c\\r\\\\s\\\n";
  for (int i = 0; i < 8; ++i) file += changing;
  Pair p;
  p.add_file("in.txt", file);
  p.set_stdin("answer\n");
  const char* defs[] = {
      ".DS /v/value/\n", ".DS /w7/seven/\n",          ".DS /fifteen_chars_x/15/\n",
      ".DS /dup/old/\n", ".DS /dup/newest of two/\n", ".DS /s/one/\n",
      ".RG r 5\n"};
  ASSERT_TRUE(p.step([&](morva::Run& r, bool) {
    for (const char* d : defs) {
      std::memcpy(r.in.line, d, std::strlen(d) + 1);
      (d[1] == 'R' ? cmd_rg : cmd_ds)(r);
    }
    open_main(r, "in.txt");
    clear_pushback(r);
    r.par.insert.v[0] = '\\';
    return 0;
  }));
  for (int i = 0; i < 81 * 8; ++i) ASSERT_TRUE(p.line()) << "line " << i;
  // One line after each change: more digits, fewer, the same value again, a string defined
  // anew with a longer value, with one that holds the insert character, with an empty one.
  const char* changes[] = {
      ".RG r 1234\n", ".RG r 7\n",      ".RG r 7\n",  ".DS /s/a longer value/\n",
      ".RG r +9\n",   ".DS /s/x\\y/\n", ".DS /s//\n", ".RG r 9999\n"};
  for (const char* change : changes) {
    SCOPED_TRACE(change);
    ASSERT_TRUE(p.step([&](morva::Run& r, bool) {
      std::memcpy(r.in.line, change, std::strlen(change) + 1);
      (change[1] == 'R' ? cmd_rg : cmd_ds)(r);
      return 0;
    }));
    ASSERT_TRUE(p.line());
  }
}

// Substitutions with strings and registers defined: the ones made in the file's buffer against
// the general way, line by line, with the whole reader state compared after each line.
TEST(LineFastPath, AgreesOnSubstitutions) {
  std::mt19937 g(1222);
  const unsigned char inserts[] = {'\\', '\\', '%', '4', 'a'};
  std::uniform_int_distribution<int> pick(0, 999);
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const unsigned char insert = inserts[trial % (sizeof inserts)];
    Pair p;
    p.add_file("in.txt", substitution_file(g, insert));
    std::string answers;
    for (int i = 0; i < 40; ++i) {
      const int k = pick(g);
      answers += k < 450 ? "answer\n" : k < 500 ? std::string(250 + k % 8, 'w') + "\n" : "\n";
    }
    p.set_stdin(answers);
    std::vector<std::string> defs;
    const int count = pick(g) % 12;
    for (int i = 0; i < count; ++i) {
      const std::string name = random_name(g);
      std::string d = pick(g) < 300 && name != "#"
                          ? ".RG " + name + " " + std::to_string(pick(g) * 10) + "\n"
                          : ".DS \x02" + name + "\x02" + random_value(g, insert) + "\x02\n";
      if (d.size() <= static_cast<std::size_t>(kLineBytes)) defs.push_back(d);
    }
    ASSERT_TRUE(p.step([&](morva::Run& r, bool) {
      for (const std::string& d : defs) {
        std::memcpy(r.in.line, d.c_str(), d.size() + 1);
        (d[1] == 'R' ? cmd_rg : cmd_ds)(r);
      }
      open_main(r, "in.txt");
      clear_pushback(r);
      r.par.insert.v[0] = insert;
      r.par.input_mask = trial % 3 == 0 ? 255 : 127;
      return 0;
    }));
    for (int i = 0; i < 20000 && !p.ended; ++i) {
      ASSERT_TRUE(p.line()) << "line " << i;
      if (p.fast.r().in.source_ended && p.fast.r().in.npush == 0) break;
    }
  }
}

}  // namespace
}  // namespace morva
