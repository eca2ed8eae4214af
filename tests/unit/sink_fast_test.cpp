// The sink's fast paths against put byte itself: put_bytes and the inline put_byte_fast must
// leave every destination, the keyboard tests, the end of the run and the sink's state exactly
// as the same bytes sent one by one through put_byte do.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/fatal.h"
#include "fake_platform.h"

namespace morva {
namespace {

// A fake platform that notes, at every keyboard test, how many bytes the console and the
// output file have taken so far (written or still waiting in their buffers); it offers one
// key per test while keys are left, and can make one write fail.
class TracePlatform : public test::FakePlatform {
 public:
  const morva::Run* run = nullptr;
  std::string polls;     // "console/file " at each test
  int good_writes = -1;  // writes that succeed before one fails (the later ones succeed)
  bool key_waiting() override {
    polls += std::to_string(out.size() + run->out.console.len) + "/" +
             std::to_string(files["out.txt"].size() + run->out.file.len) + " ";
    if (stdin_pos >= stdin_data.size()) return false;
    offered_ = !offered_;  // true on the first question of a test, false on the second
    return offered_;
  }
  bool write_all(int fd, const unsigned char* p, std::size_t n) override {
    if (good_writes == 0) {
      good_writes = -1;
      return false;
    }
    if (good_writes > 0) --good_writes;
    return FakePlatform::write_all(fd, p, n);
  }

 private:
  bool offered_ = false;
};

// The conditions a test runs under.
struct Conditions {
  const char* name = "";
  std::string dest = "";  // the destination argument ("" for none)
  int16_t high_bit = 0;
  int16_t joining = 0;
  int16_t suppress = 0;
  unsigned char prev = 0;
  std::string keys = "";  // typed keys, one offered per keyboard test
  int prefill = 0;        // 'z' bytes sent through put_byte first
  int good_writes = -1;   // after the prefill
};

struct Outcome {
  std::string console, file, printer, err, polls;
  int status;  // how the run ended: -1 normally, else the RunEnd status
  int prev, countdown;
};

// One run under a setup; `sink` is what the run does with the sink.
template <class F>
Outcome run_with(const Conditions& s, F sink) {
  TracePlatform plat;
  auto run = std::make_unique<morva::Run>(plat);
  startup_reset(*run);
  plat.run = run.get();
  morva::Run& r = *run;
  std::string arg = s.dest;  // the run keeps the file name: alive to the end
  test::choose_destinations(r, arg);
  for (int i = 0; i < s.prefill; ++i) put_byte(r, 'z');
  r.out.high_bit = s.high_bit;
  r.out.joining = s.joining;
  r.out.suppress = s.suppress;
  r.out.prev = s.prev;
  plat.stdin_data = s.keys;
  plat.good_writes = s.good_writes;
  Outcome o{};
  o.status = -1;
  try {
    sink(r);
  } catch (const RunEnd& e) {
    o.status = e.status;
  }
  o.prev = r.out.prev;
  o.countdown = r.out.poll_countdown;
  const test::Destinations d = test::end_output(r, plat, o.status < 0);
  o.console = d.console;
  o.file = d.file;
  o.printer = d.printer;
  o.err = d.err;
  o.polls = plat.polls;
  return o;
}

void expect_same(const Outcome& slow, const Outcome& fast) {
  EXPECT_EQ(fast.console, slow.console);
  EXPECT_EQ(fast.file, slow.file);
  EXPECT_EQ(fast.printer, slow.printer);
  EXPECT_EQ(fast.err, slow.err);
  EXPECT_EQ(fast.polls, slow.polls);
  EXPECT_EQ(fast.status, slow.status);
  if (slow.status < 0) {  // after an early end the run is over: prev and the countdown are moot
    EXPECT_EQ(fast.prev, slow.prev);
    EXPECT_EQ(fast.countdown, slow.countdown);
  }
}

const std::vector<Conditions>& all_conditions() {
  static const std::vector<Conditions> all = {
      {.name = "console"},
      {.name = "output file", .dest = "&out.txt"},
      {.name = "console and file", .dest = "+&out.txt"},
      {.name = "printer and console", .dest = ")+"},
      {.name = "high bit", .high_bit = 128},
      {.name = "high bit with a low byte", .high_bit = 0x0A},  // ORs a LF's bits into bytes
      {.name = "joining after a letter", .joining = 1, .prev = 'x'},
      {.name = "joining after a blank", .dest = "+&out.txt", .joining = 1, .prev = ' '},
      {.name = "suppressed", .suppress = 1, .prev = 'q'},
      {.name = "suppressed, file", .dest = "&out.txt", .suppress = 1, .prev = 'q'},
      {.name = "keys", .keys = "ab\x13q"},
      {.name = "Ctrl-C at the third test", .keys = "ab\x03"},
      {.name = "Ctrl-C, output file", .dest = "&out.txt", .keys = "a\x03"},
      {.name = "console buffer nearly full", .prefill = kWriteBufBytes - 40},
      {.name = "file buffer nearly full", .dest = "&out.txt", .prefill = kWriteBufBytes - 3},
      {.name = "file write fails",
       .dest = "&out.txt",
       .prefill = kWriteBufBytes - 40,
       .good_writes = 0},
      {.name = "file write fails later", .dest = "&out.txt", .prefill = 100, .good_writes = 1},
      {.name = "console write fails", .prefill = kWriteBufBytes - 40, .good_writes = 0},
      {.name = "console and file, a write fails",
       .dest = "+&out.txt",
       .prefill = kWriteBufBytes - 40,
       .good_writes = 0},
      {.name = "console and file, a write fails later",
       .dest = "+&out.txt",
       .prefill = kWriteBufBytes - 40,
       .good_writes = 1},
      {.name = "console write fails later", .prefill = kWriteBufBytes - 40, .good_writes = 1},
      {.name = "console write fails, high bit",
       .high_bit = 128,
       .prefill = kWriteBufBytes - 2,
       .good_writes = 0},
  };
  return all;
}

std::string all_bytes() {
  std::string s;
  for (int c = 0; c < 256; ++c) s += static_cast<char>(c);
  return s;
}

TEST(PutBytes, SameAsByteByByte) {
  const std::string runs[] = {
      "",
      "a",
      "The quick brown fox.",
      std::string(100, ' '),
      "a\rb",
      "ab\ncd\n",
      "\r\n",
      "\x8a\x8d",
      std::string(kPollBytes - 1, 'x'),
      std::string(kPollBytes, 'x'),
      std::string(kPollBytes + 1, 'x'),
      std::string(1600, 'y'),
      std::string(700, 'y') + "\n" + std::string(700, 'w'),
      std::string(3 * kWriteBufBytes, 'v'),
      // A LF puts the keyboard tests out of step with the buffer's flushes.
      std::string(300, 'u') + "\n" + std::string(3 * kWriteBufBytes, 't'),
      all_bytes(),
  };
  for (const Conditions& s : all_conditions()) {
    for (const std::string& bytes : runs) {
      SCOPED_TRACE(std::string(s.name) + ", " + std::to_string(bytes.size()) + " bytes");
      const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
      const int n = static_cast<int>(bytes.size());
      Outcome slow = run_with(s, [&](morva::Run& r) {
        for (int k = 0; k < n; ++k) put_byte(r, p[k]);
      });
      Outcome fast = run_with(s, [&](morva::Run& r) { put_bytes(r, p, n); });
      expect_same(slow, fast);
    }
  }
}

TEST(PutBytes, PiecesMeetTheKeyboardTestWhereBytesWould) {
  // Runs of every length from 1 to 40 after a first one that leaves the countdown at 5:
  // each run that reaches the countdown's end is cut there, whatever its length.
  for (int n = 1; n <= 40; ++n) {
    SCOPED_TRACE(n);
    const std::string first(kPollBytes - 5, 'a');
    const std::string then(static_cast<std::size_t>(n), 'b');
    Conditions s{.name = "keys", .keys = "pqrstuvw"};
    auto send_as = [&](bool blocks) {
      return [&, blocks](morva::Run& r) {
        for (const std::string* t : {&first, &then, &then, &then}) {
          const auto* p = reinterpret_cast<const unsigned char*>(t->data());
          const int len = static_cast<int>(t->size());
          if (blocks) {
            put_bytes(r, p, len);
          } else {
            for (int k = 0; k < len; ++k) put_byte(r, p[k]);
          }
        }
      };
    };
    expect_same(run_with(s, send_as(false)), run_with(s, send_as(true)));
  }
}

// A fixed pseudo-random sequence (so that a failure can be repeated).
struct Lcg {
  uint32_t x;
  uint32_t next() {
    x = x * 1664525u + 1013904223u;
    return x >> 8;
  }
};

TEST(PutByteFast, SameAsPutByte) {
  // Long mixed sequences, with the high-bit value, joining and suppression switched between
  // bytes, through put_byte_fast with put_byte behind it, and through put_byte alone.
  struct Step {
    int what;  // 0: send `byte`; 1: high bit; 2: joining; 3: suppression (each to `byte`)
    int byte;
  };
  Lcg g{12345};
  std::vector<Step> steps;
  for (int i = 0; i < 3 * kWriteBufBytes; ++i) {
    const uint32_t k = g.next() % 1000;
    if (k < 4) {
      steps.push_back({1, (g.next() & 1) ? 128 : 0});
    } else if (k < 8) {
      steps.push_back({2, static_cast<int>(g.next() & 1)});
    } else if (k < 10) {
      steps.push_back({3, static_cast<int>(g.next() % 8 == 0)});
    } else if (k < 40) {
      steps.push_back({0, (g.next() & 1) ? 10 : 13});
    } else if (k < 60) {
      steps.push_back({0, static_cast<int>(g.next() % 256)});
    } else {
      steps.push_back({0, static_cast<int>(32 + g.next() % 96)});
    }
  }
  auto play = [&](bool fast) {
    return [&, fast](morva::Run& r) {
      for (const Step& st : steps) {
        switch (st.what) {
          case 0:
            if (!fast || !put_byte_fast(r.out, st.byte)) put_byte(r, st.byte);
            break;
          case 1:
            r.out.high_bit = static_cast<int16_t>(st.byte);
            break;
          case 2:
            r.out.joining = static_cast<int16_t>(st.byte);
            break;
          default:
            r.out.suppress = static_cast<int16_t>(st.byte);
            break;
        }
      }
    };
  };
  for (const Conditions& s : all_conditions()) {
    SCOPED_TRACE(s.name);
    expect_same(run_with(s, play(false)), run_with(s, play(true)));
  }
}

TEST(PutRunFast, SameAsPutBytes) {
  // Runs without CR and LF of every length up to a few hundred bytes, between single LFs and
  // switches of the high-bit value, through put_run_fast with put_bytes behind it and through
  // put_bytes alone: the keyboard tests and the flushes fall at every place within a run.
  Lcg g{777};
  std::vector<std::string> runs;
  for (int total = 0; total < 4 * kWriteBufBytes;) {
    const uint32_t k = g.next() % 100;
    std::string run;
    if (k < 5) {
      run = "\n";
    } else if (k < 7) {
      run = (g.next() & 1) ? "H" : "L";  // the high-bit value to 128 or 0
    } else {
      run.assign(1 + g.next() % (k < 20 ? 600 : 40), static_cast<char>('a' + g.next() % 26));
    }
    total += static_cast<int>(run.size());
    runs.push_back(run);
  }
  auto play = [&](bool fast) {
    return [&, fast](morva::Run& r) {
      for (const std::string& run : runs) {
        const auto* p = reinterpret_cast<const unsigned char*>(run.data());
        const int n = static_cast<int>(run.size());
        if (run == "H" || run == "L") {
          r.out.high_bit = run == "H" ? 128 : 0;
        } else if (run == "\n") {
          put_byte(r, '\n');
        } else if (!fast || !put_run_fast(r.out, p, n)) {
          put_bytes_between_breaks(r, p, n, true);
        }
      }
    };
  };
  for (const Conditions& s : all_conditions()) {
    SCOPED_TRACE(s.name);
    expect_same(run_with(s, play(false)), run_with(s, play(true)));
  }
}

TEST(PutByteFast, RefusesWithoutChangingAnything) {
  // Each condition that needs put byte's full steps: the fast path leaves the state alone.
  struct Case {
    const char* name;
    int byte;
    void (*prepare)(morva::Run&);
  } cases[] = {
      {"keyboard test due", 'a', [](morva::Run& r) { r.out.poll_countdown = 0; }},
      {"suppressed", 'a', [](morva::Run& r) { r.out.suppress = 1; }},
      {"LF", 10, [](morva::Run&) {}},
      {"CR while joining", 13, [](morva::Run& r) { r.out.joining = 1; }},
      {"LF by the high bit's low byte", 0, [](morva::Run& r) { r.out.high_bit = 0x10A; }},
      {"two destinations", 'a', [](morva::Run& r) { r.out.dest = kDestConsole | kDestPrinter; }},
      {"buffer full", 'a', [](morva::Run& r) { r.out.console.len = kWriteBufBytes - 1; }},
      {"general paths only", 'a', [](morva::Run& r) { r.out.general_only = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestRun t;
    morva::Run& r = t.r();
    r.out.poll_countdown = 7;
    r.out.prev = 'p';
    c.prepare(r);
    const int countdown = r.out.poll_countdown;
    const int len = r.out.console.len;
    EXPECT_FALSE(put_byte_fast(r.out, c.byte));
    EXPECT_EQ(r.out.poll_countdown, countdown);
    EXPECT_EQ(r.out.console.len, len);
    EXPECT_EQ(r.out.prev, 'p');
  }
  test::TestRun t;  // and the common case does take it
  t.r().out.poll_countdown = 7;
  t.r().out.joining = 1;
  EXPECT_TRUE(put_byte_fast(t.r().out, 'a'));
  EXPECT_EQ(t.r().out.poll_countdown, 6);
  EXPECT_EQ(t.r().out.prev, 'a');
}

}  // namespace
}  // namespace morva
