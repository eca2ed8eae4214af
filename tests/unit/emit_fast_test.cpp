// The straight road of plain output lines and the block of CR LF pairs against the general
// paths: whole documents formatted twice, once held to the general paths, must leave the same
// bytes in every destination, the same keyboard tests before the same bytes, the same end of
// the run and the same state; and the straight road refuses every condition it does not
// handle without changing anything.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/fatal.h"
#include "fake_platform.h"
#include "fill/fill.h"
#include "input/input.h"

namespace morva {
namespace {

// A platform whose standard input is no keyboard, as when it is a file or a pipe. Each
// keyboard test asks it whether a signal has arrived; it notes there how many bytes the
// console and the output file have taken (written or waiting in their buffers), and answers
// yes from its `signal_at`-th question on. It can make one write fail. Made calm, it raises
// an attention flag as the POSIX platform's signal handlers do, and the keyboard tests ask
// only once the flag is up: it goes up at the `raise_at`-th write, as if a signal had come
// while the output was written.
class NoKeysPlatform : public test::FakePlatform {
 public:
  NoKeysPlatform() { set_keys_possible(false); }
  const morva::Run* run = nullptr;
  std::string polls;
  int questions = 0;
  int signal_at = 0;     // 0: never
  int good_writes = -1;  // writes that succeed before one fails (the later ones succeed)
  volatile sig_atomic_t attention = 0;
  int raise_at = 0;  // 0: never
  int writes = 0;
  int continue_at = 0;  // the question from which keys can be read, as after a stop; 0: never
  bool interrupted() override {
    polls += std::to_string(out.size() + run->out.console.len) + "/" +
             std::to_string(files["out.txt"].size() + run->out.file.len) + " ";
    ++questions;
    if (questions == continue_at) set_keys_possible(true);
    return signal_at > 0 && questions >= signal_at;
  }
  bool write_all(int fd, const unsigned char* p, std::size_t n) override {
    if (++writes == raise_at) attention = 1;
    if (good_writes == 0) {
      good_writes = -1;
      return false;
    }
    if (good_writes > 0) --good_writes;
    return FakePlatform::write_all(fd, p, n);
  }
};

// The surroundings of a formatting run.
struct Surroundings {
  const char* name;
  std::string dest = "";  // the destination argument ("" for none)
  int prefill = 0;        // 'z' bytes sent through put_byte before the document
  int good_writes = -1;
  int signal_at = 0;
  bool calm = false;      // the keyboard tests read an attention flag first
  int raise_at = 0;       // the write at which the flag goes up
  int continue_at = 0;    // the keyboard test from which keys can be read
  std::string keys = "";  // typed ahead, read once keys can be
};

struct Outcome {
  std::string console, file, printer, err, polls, state;
  int status = -1;  // -1: a normal end, else the RunEnd status
  uint32_t straight = 0;
};

// The state the line emitter and the sink leave, which later lines depend on.
std::string state_of(const morva::Run& r) {
  const PageState& pg = r.page;
  const OutputState& o = r.out;
  std::string s;
  for (int v :
       {int{pg.vl}, int{pg.pl}, int{pg.printer_frac}, int{pg.target_frac}, int{pg.frac_mode},
        int{pg.last_line}, int{pg.prev_lower}, int{pg.pairs_sent}, int{pg.page_no}, int{o.prev},
        o.poll_countdown, int{o.mark_flag}, int{o.eol_mark}, o.last_mark, int{o.image_len},
        int{r.fill.len}, int{r.fill.rotation}, int{r.fill.pending_extra}, int{r.par.cur_indent}})
    s += std::to_string(v) + " ";
  return s;
}

Outcome format(const std::string& doc, const Surroundings& s, bool general) {
  NoKeysPlatform plat;
  auto run = std::make_unique<morva::Run>(plat);
  morva::Run& r = *run;
  startup_reset(r);
  plat.run = &r;
  r.out.general_only = general;
  if (s.calm) plat.set_attention(&plat.attention);
  plat.raise_at = s.raise_at;
  plat.continue_at = s.continue_at;
  plat.stdin_data = s.keys;
  plat.keys_waiting = s.keys.empty() ? 0 : 1;
  plat.files["in.txt"] = doc;
  std::string arg = s.dest;  // the run keeps the file name: alive to the end
  test::choose_destinations(r, arg);
  Outcome o;
  try {
    for (int i = 0; i < s.prefill; ++i) put_byte(r, 'z');
    plat.good_writes = s.good_writes;
    plat.signal_at = s.signal_at;
    if (open_main(r, "in.txt")) {
      source_loop(r);
      if (r.page.vl > 0 || r.fill.len > 0) space(r, 136);
      close_main(r);
    }
  } catch (const RunEnd& e) {
    o.status = e.status;
  }
  o.state = state_of(r);
  const test::Destinations d = test::end_output(r, plat, o.status < 0);
  o.console = d.console;
  o.file = d.file;
  o.printer = d.printer;
  o.err = d.err;
  o.polls = plat.polls;
  o.straight = r.out.straight_lines;
  return o;
}

// A document of random text and the commands that change how its lines go out: indents
// (some wide enough to put a keyboard test inside a line), margins, line spacing, filling and
// justification, centring, no-fill lines, paragraph mode, the required-space character,
// escapes that raise, lower and underline, marks, the high bit, line joining, page lengths
// and margins that end pages, titles, form feeds and fractional line feeds.
// `escaped`: the share of words, in percent, that carry escapes which only move the column or
// switch the marks (underlines, overstrikes, backspaces, marked words), as in a document
// heavy with them.
std::string random_document(std::mt19937& rng, int escaped = 0) {
  std::uniform_int_distribution<int> pct(0, 99), word_len(1, 11), words(1, 13);
  auto pick = [&](std::initializer_list<const char*> list) {
    return std::string(list.begin()[rng() % list.size()]);
  };
  std::string d = ".ST 0\n";
  d += ".PL " + std::to_string(8 + rng() % 60) + "\n";
  d += ".M1 " + std::to_string(rng() % 4) + "\n.M2 " + std::to_string(rng() % 3) + "\n";
  d += ".M3 " + std::to_string(rng() % 3) + "\n.M4 " + std::to_string(rng() % 4) + "\n";
  d += ".HE /left/Page #/right/\n.FO //- # -//\n";
  if (pct(rng) < 30) d += ".FR 2 H 1B 33 .\n.WH H 1B 32 .\n";
  if (pct(rng) < 20) d += ".FF 1\n";
  for (int line = 0; line < 260; ++line) {
    const int p = pct(rng);
    if (p < 12) {
      d += pick({".IN 0",  ".IN 5",   ".IN 12", ".IN 300", ".TI 3", ".TI 0", ".RM 30", ".RM 65",
                 ".RM 76", ".RM 600", ".LS 1",  ".LS 2",   ".LS 3", ".LS 0", ".JU",    ".NJ",
                 ".SP 0",  ".SP 1",   ".SP 4",  ".BR",     ".CE 1", ".NE 6", ".BP",    ".OW 70",
                 ".PF",    ".RF",     ".SC ~",  ".SC",     ".AS"});
      d += "\n";
      continue;
    }
    if (p < 14) {
      d += ".NF\nno fill, a line as it stands\n  and  another\n.FI\n";
      continue;
    }
    if (p < 15) {
      d += ".OU D 27 120 49 .\n";  // bytes of a code sequence in the middle of the text
      continue;
    }
    const int n = words(rng);
    for (int w = 0; w < n; ++w) {
      const int k = pct(rng);
      if (pct(rng) < escaped) {
        d += pick({"^(under^)_____", "^Xmarked^x", "^Xtwo words^x", "ab^H^H__", "^[x^]y",
                   "^(over^)OVER", "^{a^}b^(cd^)__", "^Xa^(b^)_^x", "^Hq", "^qz",
                   "^(ab^)__^)==^)--", "^(a b^)_ ^)_^X_^)__^x"});
      } else if (k < 2) {
        d += "^(under^)_____";
      } else if (k < 3) {
        d += "x^+up^-";
      } else if (k < 4) {
        d += "y^-down^+";
      } else if (k < 5) {
        d += "^Xmarked^x";
      } else if (k < 6) {
        d += "^8high^7";
      } else if (k < 7) {
        d += "req~space";
      } else {
        const int len = word_len(rng);
        for (int c = 0; c < len; ++c) d += static_cast<char>('a' + rng() % 26);
      }
      if (pct(rng) < 8) d += '.';
      d += w + 1 < n ? (pct(rng) < 10 ? "  " : " ") : "";
    }
    d += "\n";
  }
  return d;
}

// random_document with title commands of random parts put between its lines (plain text,
// '#', blanks, parts wider than the output width, now and then an escape, a translation or a
// control byte), and commands that change the output width, the special characters and the
// page numbers (numbers of five digits measured as four columns).
std::string random_titled_document(std::mt19937& rng) {
  static const char* const pieces[] = {
      "Page",   "#",           " ",  "  ",
      "- ",     "Chapter one", "##", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
      "^+up^-", "~a",          "\t", "^(u^)_"};
  static const char* const commands[] = {".HE", ".OH", ".EH", ".FO", ".OF", ".EF"};
  static const char* const settings[] = {".OW 20", ".OW 80", ".OW 136", ".BP 9999", ".BP 99",
                                         ".TC 5",  ".TC ~",  ".CF -",   ".CF ^",    ".SC #",
                                         ".SC",    ".M1 2",  ".M4 2"};
  const std::string doc = random_document(rng);
  std::string out;
  std::size_t at = 0;
  while (at < doc.size()) {
    const std::size_t end = doc.find('\n', at) + 1;
    out.append(doc, at, end - at);
    at = end;
    if (rng() % 6 == 0) {
      std::string title = std::string(commands[rng() % 6]) + " /";
      for (int part = 0; part < 3; ++part) {
        for (int n = static_cast<int>(rng() % 4); n > 0; --n) {
          const std::size_t pick = rng() % (sizeof pieces / sizeof *pieces);
          if (pick < 8 || rng() % 4 == 0) title += pieces[pick];
        }
        title += "/";
      }
      out += title + "\n";
    }
    if (rng() % 25 == 0) out += std::string(settings[rng() % 13]) + "\n";
  }
  return out;
}

const std::vector<Surroundings>& setups() {
  static const std::vector<Surroundings> all = {
      {.name = "console"},
      {.name = "output file", .dest = "&out.txt"},
      {.name = "console and file", .dest = "+&out.txt"},
      {.name = "printer and console", .dest = ")+"},
      {.name = "countdown at 1", .prefill = kPollBytes - 1},
      {.name = "countdown at 2, file", .dest = "&out.txt", .prefill = kPollBytes - 2},
      {.name = "console buffer nearly full", .prefill = kWriteBufBytes - 30},
      {.name = "file write fails", .dest = "&out.txt", .good_writes = 2},
      {.name = "console write fails", .good_writes = 1},
      {.name = "console and file, a write fails", .dest = "+&out.txt", .good_writes = 0},
      {.name = "console and file, a write fails later", .dest = "+&out.txt", .good_writes = 3},
      {.name = "console and file, countdown at 1", .dest = "+&out.txt", .prefill = kPollBytes - 1},
      {.name = "signal at the first test", .signal_at = 1},
      {.name = "signal at the 40th test", .signal_at = 40},
      {.name = "signal at the 333rd test, file", .dest = "&out.txt", .signal_at = 333},
      {.name = "signal at the 41st test, console and file", .dest = "+&out.txt", .signal_at = 41},
      // Continued after a stop within a line that went in as a block: the keys typed ahead
      // are read from the next test on, and a Ctrl-S shows the console's bytes so far.
      {.name = "continued, Ctrl-S", .continue_at = 3, .keys = "\x13q"},
      {.name = "continued later, Ctrl-S", .continue_at = 50, .keys = "\x13q"},
      {.name = "continued, Ctrl-S, console and file",
       .dest = "+&out.txt",
       .continue_at = 7,
       .keys = "\x13q"},
      {.name = "continued, Ctrl-C", .continue_at = 9, .keys = "\x03"},
      {.name = "calm console", .calm = true},
      {.name = "calm output file", .dest = "&out.txt", .calm = true},
      {.name = "calm console and file", .dest = "+&out.txt", .calm = true},
      {.name = "calm, countdown at 1", .prefill = kPollBytes - 1, .calm = true},
      {.name = "calm, buffer nearly full", .prefill = kWriteBufBytes - 30, .calm = true},
      {.name = "calm, console write fails", .good_writes = 1, .calm = true},
      {.name = "calm, file write fails", .dest = "&out.txt", .good_writes = 2, .calm = true},
      {.name = "calm, raised at the 2nd write", .calm = true, .raise_at = 2},
      {.name = "calm, raised at the 2nd write, signal at the 30th test",
       .signal_at = 30,
       .calm = true,
       .raise_at = 2},
      {.name = "calm file, raised at the 3rd write, signal at the 9th test",
       .dest = "&out.txt",
       .signal_at = 9,
       .calm = true,
       .raise_at = 3},
      // Calm until a signal comes, after which the run is continued and reads the keys typed
      // ahead: a Ctrl-S, and a Ctrl-C.
      {.name = "calm, raised at the 2nd write, continued, Ctrl-S",
       .calm = true,
       .raise_at = 2,
       .continue_at = 2,
       .keys = "\x13q"},
      {.name = "calm file, raised at the 3rd write, continued, Ctrl-C",
       .dest = "&out.txt",
       .calm = true,
       .raise_at = 3,
       .continue_at = 4,
       .keys = "\x03"},
  };
  return all;
}

void expect_same(const Outcome& slow, const Outcome& fast) {
  EXPECT_EQ(fast.console, slow.console);
  EXPECT_EQ(fast.file, slow.file);
  EXPECT_EQ(fast.printer, slow.printer);
  EXPECT_EQ(fast.err, slow.err);
  EXPECT_EQ(fast.polls, slow.polls);
  EXPECT_EQ(fast.status, slow.status);
  if (slow.status < 0) {  // after an early end the state is moot
    EXPECT_EQ(fast.state, slow.state);
  }
}

TEST(EmitFast, DocumentsGoOutAsOnTheGeneralPaths) {
  std::mt19937 rng(2026);
  uint32_t straight = 0;
  for (int doc = 0; doc < 12; ++doc) {
    const std::string text = random_document(rng);
    for (const Surroundings& s : setups()) {
      SCOPED_TRACE("document " + std::to_string(doc) + ", " + s.name);
      const Outcome slow = format(text, s, true);
      const Outcome fast = format(text, s, false);
      expect_same(slow, fast);
      EXPECT_EQ(slow.straight, 0u);
      straight += fast.straight;
      if (::testing::Test::HasFailure()) return;
    }
  }
  EXPECT_GT(straight, 5000u);  // most plain lines took the straight road
}

TEST(EmitFast, EscapeLinesGoOutAsOnTheGeneralPaths) {
  // Documents where most lines carry escapes that only move the column or switch the marks:
  // such a line is cut and composed in one walk, its passes straight into the writer's buffer.
  std::mt19937 rng(4242);
  for (int doc = 0; doc < 8; ++doc) {
    const std::string text = random_document(rng, 30);
    for (const Surroundings& s : setups()) {
      SCOPED_TRACE("document " + std::to_string(doc) + ", " + s.name);
      expect_same(format(text, s, true), format(text, s, false));
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(EmitFast, SettingsChangedBetweenPlainLines) {
  // Justified plain paragraphs with one change between them of what decides whether a line
  // may go out as it is: a command, an escape that stays on past its line, a page end. The
  // plain lines after the change go out as the general paths put them, and those before it
  // take the straight road.
  const char* changes[] = {
      ".SC %\nreq%space and more\n",
      ".SC %\n",
      ".TC %\nand 100%plain\n",
      ".CC @\nsome @8words\n",
      "high ^8bit stays on\n",
      "high ^8bit on\n.BR\nand ^7off\n",
      "^Xmarks stay on\n",
      "^Xmarks on\n.BR\n^xand off\n",
      "raised^+ and left so\n",
      "lowered^- and left so\n",
      ".FR 2 H 1B 33 .\n.WH H 1B 32 .\nup^+ and down^-\n",
      ".FR 3\n",
      ".LS 2\n",
      ".LS 0\n",
      ".OU D 27 120 49 .\n",
      ".PL 12\n",
      ".FF 1\n.M1 0\n.M4 0\n.PL 9\n",
      ".PF\n",
      ".IN 20\n",
      "\n",
  };
  std::string para;
  for (int i = 0; i < 6; ++i)
    para += "The quick brown fox jumps over the lazy dog. Pack my box with five dozen jugs.\n";
  for (const char* change : changes) {
    const std::string doc = ".ST 0\n.PL 40\n.M1 1\n.M2 1\n.HE /left/Page #/right/\n" + para +
                            change + para + change + para;
    for (const Surroundings& s : setups()) {
      SCOPED_TRACE(std::string(change) + ", " + s.name);
      const Outcome fast = format(doc, s, false);
      expect_same(format(doc, s, true), fast);
      if (s.calm && s.raise_at == 0 && s.prefill == 0 && s.good_writes < 0) {
        EXPECT_GE(fast.straight, 5u);
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(EmitFast, TitlesGoOutAsOnTheGeneralPaths) {
  // Documents whose titles change often: plain titles are laid out in one go, straight into
  // the writer's buffer where they can.
  std::mt19937 rng(7);
  for (int doc = 0; doc < 8; ++doc) {
    const std::string text = random_titled_document(rng);
    for (const Surroundings& s : setups()) {
      SCOPED_TRACE("document " + std::to_string(doc) + ", " + s.name);
      expect_same(format(text, s, true), format(text, s, false));
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(EmitFast, PlainTextOnEveryCountdown) {
  // A plain justified document with no header, after every count of bytes up to two keyboard
  // tests' worth: the first line's pairs and text meet the test at every place.
  std::string doc = ".ST 0\n.M1 0\n.M2 1\n.IN 7\n";
  for (int i = 0; i < 20; ++i)
    doc += "The quick brown fox jumps over the lazy dog.  Pack my box with five dozen jugs.\n";
  for (int prefill = 0; prefill <= 2 * kPollBytes + 2; ++prefill) {
    for (bool calm : {false, true}) {
      SCOPED_TRACE(std::to_string(prefill) + (calm ? " calm" : ""));
      const char* dests[] = {"", "&out.txt", "+&out.txt"};
      Surroundings s{.name = "", .dest = dests[prefill % 3], .prefill = prefill, .calm = calm};
      const Outcome fast = format(doc, s, false);
      expect_same(format(doc, s, true), fast);
      ASSERT_GT(fast.straight, 10u);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// A fill line of one plain word, as filling leaves it: solid, its words judged plain.
void fill_with_word(FillState& f) {
  fill_reset(f);
  std::memcpy(f.line, "words ", 7);
  f.len = 6;
  f.words = 1;
  f.starts[0] = 0;
  f.width = 6;
}

TEST(EmitFast, StraightRoadRefusesWithoutChangingAnything) {
  // Each condition under which bytes would take another step of put byte than the copy, or
  // the line another step of the emitter: nothing is sent and nothing changes, whether the
  // keyboard tests read an attention flag first or not.
  struct Case {
    const char* name;
    void (*prepare)(morva::Run&, test::FakePlatform&);
  } cases[] = {
      {"keys can be waiting",
       [](morva::Run&, test::FakePlatform& p) { p.set_keys_possible(true); }},
      {"general paths only", [](morva::Run& r, test::FakePlatform&) { r.out.general_only = true; }},
      {"suppressed", [](morva::Run& r, test::FakePlatform&) { r.out.suppress = 1; }},
      {"joining", [](morva::Run& r, test::FakePlatform&) { r.out.joining = 1; }},
      {"high bit", [](morva::Run& r, test::FakePlatform&) { r.out.high_bit = 128; }},
      {"two destinations",
       [](morva::Run& r, test::FakePlatform&) { r.out.dest = kDestConsole | kDestPrinter; }},
      {"marks", [](morva::Run& r, test::FakePlatform&) { r.out.mark_flag = 1; }},
      {"a mark line waits", [](morva::Run& r, test::FakePlatform&) { r.out.last_mark = 3; }},
      {"buffer nearly full",
       [](morva::Run& r, test::FakePlatform&) { r.out.console.len = kWriteBufBytes - 20; }},
  };
  const unsigned char words[] = "words";
  volatile sig_atomic_t attention = 0;
  for (const Case& c : cases) {
    for (bool calm : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (calm ? ", calm" : ""));
      test::TestRun t;
      t.plat.set_keys_possible(false);
      if (calm) t.plat.set_attention(&attention);
      morva::Run& r = t.r();
      put_characters(r, words, 6);
      r.out.poll_countdown = 7;
      c.prepare(r, t.plat);
      const int len = r.out.console.len;
      EXPECT_FALSE(put_plain_image_line(r, 2, 5));
      FillState f;
      fill_with_word(f);
      image_clear(r.out);
      EXPECT_FALSE(put_plain_fill_line(r, f, 2, 3));
      EXPECT_EQ(r.out.console.len, len);
      EXPECT_EQ(r.out.poll_countdown, 7);
      EXPECT_EQ(r.out.straight_lines, 0u);
    }
  }
  // And the common case takes the line: two pairs, the text and its CR; the fill line after
  // its indent.
  for (bool calm : {false, true}) {
    SCOPED_TRACE(calm ? "calm" : "");
    test::TestRun t;
    t.plat.set_keys_possible(false);
    if (calm) t.plat.set_attention(&attention);
    morva::Run& r = t.r();
    put_characters(r, words, 6);
    r.out.poll_countdown = 7;
    ASSERT_TRUE(put_plain_image_line(r, 2, 5));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.out.console.buf), r.out.console.len),
              "\r\r\r\n\r\r\r\nwords\r");
    EXPECT_EQ(r.out.poll_countdown, kPollBytes - 6);
    EXPECT_EQ(r.out.prev, '\r');
    EXPECT_TRUE(image_empty(r.out));
    FillState f;
    fill_with_word(f);
    ASSERT_TRUE(put_plain_fill_line(r, f, 1, 3));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.out.console.buf), r.out.console.len),
              "\r\r\r\n\r\r\r\nwords\r\r\r\r\n   words\r");
    EXPECT_EQ(r.out.poll_countdown, kPollBytes - 9);
    EXPECT_EQ(r.out.straight_lines, 2u);
  }
}

TEST(EmitFast, PairsGoAsPutByteSendsThem) {
  // Blocks of pairs against put byte, from every countdown and near the buffer's end, to the
  // console and to the output file.
  for (const char* dest : {"", "&out.txt", "+&out.txt"}) {
    for (int prefill : {0, 1, kPollBytes - 2, kPollBytes - 1, kPollBytes, kWriteBufBytes - 9,
                        kWriteBufBytes - 2}) {
      for (int n : {1, 2, 3, 7, 40}) {
        SCOPED_TRACE(std::string(dest) + " " + std::to_string(prefill) + " " + std::to_string(n));
        auto send = [&](bool block) {
          NoKeysPlatform plat;
          auto run = std::make_unique<morva::Run>(plat);
          morva::Run& r = *run;
          startup_reset(r);
          plat.run = &r;
          std::string arg = dest;
          test::choose_destinations(r, arg);
          for (int i = 0; i < prefill; ++i) put_byte(r, 'z');
          if (block) {
            put_pairs(r, n);
          } else {
            for (int i = 0; i < n; ++i) {
              put_byte(r, '\r');
              put_byte(r, '\n');
            }
          }
          const std::string st = std::to_string(r.out.poll_countdown) + " " +
                                 std::to_string(r.out.prev) + " " + plat.polls;
          finish_output(r);
          return st + "|" + plat.out + "|" + plat.files["out.txt"];
        };
        EXPECT_EQ(send(true), send(false));
      }
    }
  }
}

TEST(EmitFast, KeyboardTestAsksForNoKeyWhereNoneCanBeWaiting) {
  // A Ctrl-C typed ahead is never read while the platform says no key can be waiting (as
  // after a stop the run was continued in the background), and ends the run at the first
  // keyboard test once keys can be read again.
  test::TestRun t;
  morva::Run& r = t.r();
  t.plat.terminal = true;
  t.plat.keys_waiting = 1;
  t.plat.stdin_data = "\x03";
  t.plat.set_keys_possible(false);
  for (const char c : std::string("one\ntwo\n")) put_byte(r, c);
  EXPECT_EQ(t.plat.stdin_pos, 0u);
  t.plat.set_keys_possible(true);
  int status = -1;
  try {
    put_byte(r, 'x');
  } catch (const RunEnd& e) {
    status = e.status;
  }
  EXPECT_EQ(status, kStatusInterrupt);
  EXPECT_EQ(t.plat.stdin_pos, 1u);
}

}  // namespace
}  // namespace morva
