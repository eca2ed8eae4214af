// The output sink: the destination argument, the DOS text convention of each destination,
// the end mark, the high-bit value, line joining, suppression and the keyboard poll.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/fatal.h"
#include "fake_platform.h"

namespace morva {
namespace {

using test::FakePlatform;
using test::TestRun;

// An argument vector as main() gets it, with the null entry after the last argument.
struct Args {
  explicit Args(std::vector<std::string> a) : text(std::move(a)) {
    for (std::string& s : text) ptrs.push_back(s.data());
    ptrs.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(text.size()); }
  char** argv() { return ptrs.data(); }
  std::vector<std::string> text;
  std::vector<char*> ptrs;
};

void send(morva::Run& r, const std::string& bytes) {
  for (unsigned char c : bytes) put_byte(r, c);
}

// The console's bytes so far (the console is buffered).
const std::string& console(TestRun& t) {
  writer_flush(t.r().plat, t.r().out.console);
  return t.plat.out;
}

std::string file_or_none(const FakePlatform& p, const std::string& name) {
  auto it = p.files.find(name);
  return it == p.files.end() ? "<none>" : it->second;
}

TEST(Destinations, EachDestinationGetsItsBytes) {
  // "A CR LF B" is sent; the console adds a CR before the LF and stores the LF as CR LF,
  // the file stores the LF as CR LF and ends with one Ctrl-Z, the devices take it raw.
  const std::string sent = "A\r\nB";
  const std::string on_console = "A\r\r\r\nB";
  const std::string in_file = std::string("A\r\r\nB") + "\x1a";
  struct Case {
    std::vector<std::string> args;
    int argc;
    int dest;
    std::string console, file, printer, serial;
  } cases[] = {
      {{"morva", "in.txt"}, 2, 0, on_console, "<none>", "<none>", "<none>"},
      {{"morva", "in.txt", "&out.txt"}, 2, kDestFile, "", in_file, "<none>", "<none>"},
      {{"morva", "in.txt", "+&out.txt"},
       2,
       kDestFile | kDestConsole,
       on_console,
       in_file,
       "<none>",
       "<none>"},
      {{"morva", "in.txt", ")]"}, 2, kDestPrinter | kDestSerial, "", "<none>", sent, sent},
      {{"morva", "in.txt", "]+)+"},
       2,
       kDestConsole | kDestPrinter | kDestSerial,
       on_console,
       "<none>",
       sent,
       sent},
      // Letters end the reading: the console alone, the ')' is never read.
      {{"morva", "in.txt", "+abc)"}, 2, kDestConsole, on_console, "<none>", "<none>", "<none>"},
      // The first destination argument cuts the list; the rest is never looked at.
      {{"morva", "a", "+", "b", "&out.txt"},
       2,
       kDestConsole,
       on_console,
       "<none>",
       "<none>",
       "<none>"},
      // Everything after '&' is the name, whatever it holds.
      {{"morva", "in.txt", "&out.txt+"}, 2, kDestFile, "", "<none>", "<none>", "<none>"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    TestRun t;
    Args a(c.args);
    int argc = a.argc();
    parse_destinations(t.r(), argc, a.argv());
    EXPECT_EQ(argc, c.argc);
    EXPECT_EQ(a.argv()[argc], nullptr);
    EXPECT_EQ(t.r().out.dest, c.dest);
    send(t.r(), sent);
    EXPECT_EQ(finish_output(t.r()), 0);
    EXPECT_EQ(t.plat.out, c.console);
    EXPECT_EQ(file_or_none(t.plat, "out.txt"), c.file);
    EXPECT_EQ(file_or_none(t.plat, "printer"), c.printer);
    EXPECT_EQ(file_or_none(t.plat, "serial"), c.serial);
    EXPECT_EQ(t.plat.err, "");
  }
}

TEST(Destinations, NameUsedWhole) {
  TestRun t;
  const std::string name(60, 'n');
  Args a({"morva", "x", "&" + name + ".txt"});
  int argc = a.argc();
  parse_destinations(t.r(), argc, a.argv());
  send(t.r(), "z");
  EXPECT_EQ(finish_output(t.r()), 0);
  EXPECT_EQ(file_or_none(t.plat, name + ".txt"), "z\x1a");
}

TEST(Destinations, AmpersandWithoutName) {
  for (const char* arg : {"&", ")&", "+]&"}) {
    SCOPED_TRACE(arg);
    TestRun t;
    Args a({"morva", "x", arg});
    int argc = a.argc();
    try {
      parse_destinations(t.r(), argc, a.argv());
      ADD_FAILURE() << "no fatal error";
    } catch (const RunEnd& e) {
      EXPECT_EQ(e.status, kStatusFatal);
    }
    EXPECT_EQ(t.plat.err,
              "Invalid redirection specifier in command line.\n Sorry this error is fatal.\n");
    flush_output_abnormal(t.r());  // what the driver does next: must be harmless
    EXPECT_EQ(t.plat.files.count("printer"), 0u);
  }
}

// A platform on which nothing can be created and no device opened.
class ClosedPlatform : public FakePlatform {
 public:
  int open_write(const char*) override { return -1; }
  int open_printer(const char** shown) override {
    *shown = "|lp -o raw -";
    return -1;
  }
  int open_serial(const char** shown) override {
    *shown = "/dev/ttyS0";
    return -1;
  }
};

TEST(Destinations, FileThatCannotBeCreated) {
  ClosedPlatform plat;
  auto run = std::make_unique<morva::Run>(plat);
  Args a({"morva", "x", "+&no/such/dir/out.txt"});
  int argc = a.argc();
  EXPECT_THROW(parse_destinations(*run, argc, a.argv()), RunEnd);
  EXPECT_EQ(plat.err,
            "Can't create file no/such/dir/out.txt specified in command line. \n"
            " Sorry this error is fatal.\n");
  flush_output_abnormal(*run);
}

TEST(Destinations, DeviceThatCannotBeOpenedIsSkipped) {
  ClosedPlatform plat;
  auto run = std::make_unique<morva::Run>(plat);
  Args a({"morva", "x", "])"});
  int argc = a.argc();
  parse_destinations(*run, argc, a.argv());
  startup_reset(*run);
  EXPECT_EQ(plat.err, "can't open printer <|lp -o raw ->\ncan't open serial port </dev/ttyS0>\n");
  send(*run, "text\n");
  EXPECT_EQ(finish_output(*run), 0);
  EXPECT_EQ(plat.out, "");  // the console is not chosen: the bytes go nowhere
}

TEST(Destinations, StartUpResetKeepsThem) {
  // The driver reads the destinations before the start-up reset.
  FakePlatform plat;
  auto run = std::make_unique<morva::Run>(plat);
  Args a({"morva", "x", "+&out.txt"});
  int argc = a.argc();
  parse_destinations(*run, argc, a.argv());
  startup_reset(*run);
  send(*run, "ok");
  EXPECT_EQ(finish_output(*run), 0);
  EXPECT_EQ(plat.files["out.txt"], "ok\x1a");
  EXPECT_EQ(plat.out, "ok");
}

TEST(Finish, EndMarkOnlyOnNormalEnd) {
  {
    TestRun t;
    Args a({"morva", "x", "&out.txt"});
    int argc = a.argc();
    parse_destinations(t.r(), argc, a.argv());
    send(t.r(),
         "\x1a"
         "ab\n");  // a Ctrl-Z sent as text stays as it is
    EXPECT_EQ(finish_output(t.r()), 0);
    EXPECT_EQ(t.plat.files["out.txt"],
              "\x1a"
              "ab\r\n\x1a");
  }
  {
    TestRun t;
    Args a({"morva", "x", "&out.txt"});
    int argc = a.argc();
    parse_destinations(t.r(), argc, a.argv());
    send(t.r(), "ab\n");
    flush_output_abnormal(t.r());
    flush_output_abnormal(t.r());  // safe to repeat
    EXPECT_EQ(t.plat.files["out.txt"], "ab\r\n");
  }
}

TEST(Finish, CloseOrWriteFailureGivesMinusOne) {
  for (bool fail_close : {true, false}) {
    TestRun t;
    Args a({"morva", "x", "&out.txt"});
    int argc = a.argc();
    parse_destinations(t.r(), argc, a.argv());
    send(t.r(), "ab");
    if (fail_close)
      t.plat.fail_close = true;
    else
      t.plat.fail_writes = true;
    EXPECT_EQ(finish_output(t.r()), -1) << fail_close;
  }
}

TEST(Finish, AbnormalFlushBeforeDestinations) {
  TestRun t;  // parse_destinations never ran: the console alone
  send(t.r(), "x");
  flush_output_abnormal(t.r());
  EXPECT_EQ(t.plat.out, "x");
}

TEST(Sink, FileWriteFailureIsFatal) {
  TestRun t;
  Args a({"morva", "x", "&out.txt"});
  int argc = a.argc();
  parse_destinations(t.r(), argc, a.argv());
  t.plat.fail_writes = true;
  int sent = 0;
  try {
    for (; sent <= kWriteBufBytes; ++sent) put_byte(t.r(), 'a');
    ADD_FAILURE() << "no fatal error";
  } catch (const RunEnd& e) {
    EXPECT_EQ(e.status, kStatusFatal);
  }
  EXPECT_LE(sent, kWriteBufBytes);  // at the latest when the buffer had to be written
  EXPECT_EQ(t.plat.err,
            "Error in file output, possibly a full disc.\n Sorry this error is fatal.\n");
  flush_output_abnormal(t.r());
}

TEST(Sink, OtherDestinationFailuresReportedOnceEachAndTheOutputLost) {
  TestRun t;
  Args a({"morva", "x", "+)]"});
  int argc = a.argc();
  parse_destinations(t.r(), argc, a.argv());
  t.plat.fail_writes = true;
  for (int i = 0; i < 3 * kWriteBufBytes; ++i) put_byte(t.r(), 'a');
  EXPECT_EQ(finish_output(t.r()), 0);  // the output file alone gives the close's result
  EXPECT_EQ(t.plat.err,
            "morva: can't write to the console: write failed\n"
            "morva: can't write to the printer <printer>: write failed\n"
            "morva: can't write to the serial port <serial>: write failed\n");
  EXPECT_TRUE(t.r().output_lost);
}

TEST(Sink, PrintCommandThatEndsBadlyGetsOneLineOnly) {
  const struct {
    int end;
    bool writes_fail;
    const char* line;
  } cases[] = {
      {3, false, "morva: the printer command <rinter> failed with status 3\n"},
      {3, true, "morva: the printer command <rinter> failed with status 3\n"},
      {kKilledBySignal + 9, true, "morva: the printer command <rinter> was killed by signal 9\n"},
      {0, false, ""},
  };
  for (const auto& c : cases) {
    TestRun t;
    Args a({"morva", "x", ")"});
    int argc = a.argc();
    parse_destinations(t.r(), argc, a.argv());
    t.plat.fail_writes = c.writes_fail;
    t.plat.device_status = c.end;
    put_byte(t.r(), 'a');
    finish_output(t.r());
    EXPECT_EQ(t.plat.err, c.line);
    EXPECT_EQ(t.r().output_lost, c.end != 0);
  }
}

TEST(Sink, HighBitEscapesJoiningAndConsoleCr) {
  TestRun t;
  Args a({"morva", "x", "+&out.txt"});
  int argc = a.argc();
  parse_destinations(t.r(), argc, a.argv());
  t.r().out.high_bit = 128;
  t.r().out.joining = 1;
  send(t.r(), "A\r\n");
  EXPECT_EQ(t.r().out.prev, 138);
  finish_output(t.r());
  EXPECT_EQ(t.plat.out, "\xc1\x8d\x8a");
  EXPECT_EQ(t.plat.files["out.txt"], "\xc1\x8d\x8a\x1a");
}

TEST(Sink, LineJoining) {
  struct Case {
    unsigned char prev;
    std::string sent, shown;
    unsigned char prev_after;
  } cases[] = {
      {'x', "\r\n\r\n", " ", ' '},  // CR LF CR LF after a letter: one blank
      {' ', "\n", "", ' '},         // a LF after a blank: nothing
      {0, "a\r\nb", "a b", 'b'},   {0, "a \r\nb", "a b", 'b'},
      {0, "a\n\n\n", "a ", ' '},  // dropped bytes leave the previous byte as it was
      {'x', "\r", "", 'x'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    TestRun t;
    t.r().out.prev = c.prev;
    t.r().out.joining = 1;
    send(t.r(), c.sent);
    EXPECT_EQ(console(t), c.shown);
    EXPECT_EQ(t.r().out.prev, c.prev_after);
  }
}

TEST(Sink, SuppressedBytesGoNowhereButTheKeyboardIsPolled) {
  TestRun t;
  t.r().out.prev = 'q';
  t.r().out.suppress = 1;
  send(t.r(), "abc\n");
  EXPECT_EQ(console(t), "");
  EXPECT_EQ(t.r().out.prev, 'q');
  t.plat.terminal = true;
  t.plat.keys_waiting = 1;
  t.plat.stdin_data = "\x03";
  try {
    send(t.r(), "d");  // a LF was sent last: this byte is tested
    ADD_FAILURE() << "Ctrl-C not seen";
  } catch (const RunEnd& e) {
    EXPECT_EQ(e.status, kStatusInterrupt);
  }
}

// A test run whose terminal holds keys; the poll tests before the first byte.
struct KeyRun : TestRun {
  explicit KeyRun(const std::string& keys) {
    plat.terminal = true;
    plat.stdin_data = keys;
    plat.keys_waiting = static_cast<int>(keys.size());
  }
};

TEST(Poll, CtrlCEndsTheRun) {
  KeyRun t("x\x03");
  try {
    put_byte(t.r(), 'a');
    ADD_FAILURE() << "Ctrl-C not seen";
  } catch (const RunEnd& e) {
    EXPECT_EQ(e.status, kStatusInterrupt);
  }
  EXPECT_EQ(console(t), "");  // the byte that met the Ctrl-C was not sent
}

TEST(Poll, CtrlSWaitsForOneKeyWhateverItIs) {
  KeyRun t("ab\x13\x03");   // the Ctrl-C after Ctrl-S only ends the pause
  t.plat.keys_waiting = 3;  // a, b and Ctrl-S are waiting; the Ctrl-C comes during the pause
  send(t.r(), "xy");
  EXPECT_EQ(t.plat.stdin_pos, 4u);
  EXPECT_EQ(console(t), "xy");
}

TEST(Poll, CtrlSAtTheEndOfInputGoesOn) {
  KeyRun t("\x13");
  send(t.r(), "x");
  EXPECT_EQ(console(t), "x");
}

TEST(Poll, CtrlSShowsTheOutputBeforeWaiting) {
  TestRun t;
  send(t.r(), "line\n");
  t.plat.terminal = true;
  t.plat.stdin_data = "\x13 ";
  t.plat.keys_waiting = 1;
  send(t.r(), "more");
  EXPECT_EQ(t.plat.out, "line\r\r\n");  // flushed at the pause, before "more"
}

TEST(Poll, BatchedTests) {
  // After a test, keys are seen once kPollBytes bytes or a LF have been sent.
  struct Case {
    std::string before;  // sent after the first test, with a Ctrl-C then waiting
    bool seen_by_next;   // the next byte meets the Ctrl-C
  } cases[] = {
      {"b", false},
      {"b\n", true},
      {"b\r", false},
      {std::string(kPollBytes - 2, 'b'), false},
      {std::string(kPollBytes - 1, 'b'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before.size());
    TestRun t;
    put_byte(t.r(), 'a');  // the first test: nothing waiting
    t.plat.terminal = true;
    t.plat.keys_waiting = 1;
    t.plat.stdin_data = "\x03";
    send(t.r(), c.before);
    bool ended = false;
    try {
      put_byte(t.r(), 'c');
    } catch (const RunEnd& e) {
      ended = e.status == kStatusInterrupt;
    }
    EXPECT_EQ(ended, c.seen_by_next);
  }
}

class SignalledPlatform : public FakePlatform {
 public:
  bool interrupted() override { return true; }
};

TEST(Poll, SignalEndsTheRun) {
  SignalledPlatform plat;
  auto run = std::make_unique<morva::Run>(plat);
  startup_reset(*run);
  try {
    put_byte(*run, 'a');
    ADD_FAILURE() << "signal not seen";
  } catch (const RunEnd& e) {
    EXPECT_EQ(e.status, kStatusInterrupt);
  }
}

TEST(Bell, AtTheTerminalNeverInTheOutput) {
  TestRun t;
  Args a({"morva", "x", "+&out.txt"});
  int argc = a.argc();
  parse_destinations(t.r(), argc, a.argv());
  put_byte(t.r(), 'b');
  bell(t.r());
  EXPECT_EQ(t.plat.bells, "\a");
  EXPECT_EQ(t.plat.out, "b");  // the console is flushed first, so the bell follows what it shows
  finish_output(t.r());
  EXPECT_EQ(t.plat.out, "b");
  EXPECT_EQ(t.plat.files["out.txt"], "b\x1a");
}

}  // namespace
}  // namespace morva
