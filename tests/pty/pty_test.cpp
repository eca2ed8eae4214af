// The terminal path of the real program, driven through a pseudo-terminal made by the test:
// single-key mode, Ctrl-C and Ctrl-S, and the terminal's settings restored on every way out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A run of the program with the slave side of a fresh pseudo-terminal as its standard input,
// output and error stream, in a folder of its own.
class PtyRun {
 public:
  PtyRun() {
    char tmpl[] = "/tmp/morva-pty-XXXXXX";
    dir_ = mkdtemp(tmpl);
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    tcgetattr(slave_, &before_);
  }
  ~PtyRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
    fs::remove_all(dir_);
  }

  void write_file(const std::string& name, const std::string& data) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << data;
  }
  std::string read_file(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  void start(std::initializer_list<const char*> args) {
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      dup2(slave_, 0);
      dup2(slave_, 1);
      dup2(slave_, 2);
      if (chdir(dir_.c_str()) != 0) _exit(120);
      std::vector<char*> argv{const_cast<char*>(MORVA_BINARY)};
      for (const char* a : args) argv.push_back(const_cast<char*>(a));
      argv.push_back(nullptr);
      execv(MORVA_BINARY, argv.data());
      _exit(121);
    }
  }

  // Collects what the program writes until `text` has appeared (true) or the time is up.
  bool wait_for(const std::string& text, int millis = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
    while (screen_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) return false;
      drain(20);
    }
    return true;
  }
  void drain(int millis) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, millis) > 0) {
      char buf[4096];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0) screen_.append(buf, static_cast<std::size_t>(n));
    }
  }
  void type(const std::string& keys) {
    ssize_t n = write(master_, keys.data(), keys.size());
    EXPECT_EQ(n, static_cast<ssize_t>(keys.size()));
  }
  bool running() {
    int status;
    return waitpid(pid_, &status, WNOHANG) == 0;
  }
  // The exit status, or -1 when the program did not end in time or died of a signal.
  int finish(int millis = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
    for (;;) {
      int status;
      pid_t got = waitpid(pid_, &status, WNOHANG);
      if (got == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (std::chrono::steady_clock::now() > end) return -1;
      drain(20);
    }
  }
  void expect_settings_restored() {
    termios after;
    ASSERT_EQ(tcgetattr(slave_, &after), 0);
    EXPECT_EQ(after.c_lflag, before_.c_lflag);
    EXPECT_EQ(after.c_iflag, before_.c_iflag);
    EXPECT_EQ(after.c_cc[VMIN], before_.c_cc[VMIN]);
  }

  std::string screen_;

 private:
  std::string dir_;
  int master_ = -1, slave_ = -1;
  termios before_{};
  pid_t pid_ = -1;
};

std::string lines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

TEST(Terminal, CtrlCAtThePagePauseEndsTheRunWithOutputKept) {
  PtyRun t;
  t.write_file("doc.txt", ".DI keep\nkept line\n.ED\n.NF\n" + lines(100));
  t.start({"doc.txt", "&OUT.TXT"});
  ASSERT_TRUE(t.wait_for("\a"));  // the pause before page 1
  t.type("x");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  t.type("\x03");  // Ctrl-C, as the terminal's interrupt, while page 2 waits
  EXPECT_EQ(t.finish(), 130);
  std::string out = t.read_file("OUT.TXT");
  EXPECT_NE(out.find("line 58"), std::string::npos);  // page 1 was flushed
  EXPECT_EQ(out.find("line 59"), std::string::npos);
  ASSERT_FALSE(out.empty());
  EXPECT_NE(out.back(), '\x1a');  // no end mark after an interrupt
  EXPECT_EQ(t.read_file("KEEP"), "kept line\r\n");  // the open diversion, flushed as it was
  t.expect_settings_restored();
}

TEST(Terminal, CtrlSPausesUntilTheNextKey) {
  PtyRun t;
  t.write_file("doc.txt", "one line\n");
  t.start({"doc.txt", "&OUT.TXT"});
  ASSERT_TRUE(t.wait_for("\a"));
  t.type(std::string("x") + "\x13");  // the pause's key, then Ctrl-S before the first byte
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(t.running());
  t.type("z");
  EXPECT_EQ(t.finish(), 0);
  EXPECT_NE(t.read_file("OUT.TXT").find("one line"), std::string::npos);
  t.expect_settings_restored();
}

TEST(Terminal, SettingsRestoredAfterAbort) {
  PtyRun t;
  t.write_file("doc.txt", ".AB 3\n");
  t.start({"doc.txt", "&OUT.TXT"});
  EXPECT_EQ(t.finish(), 3);
  t.expect_settings_restored();
}

TEST(Terminal, FatalErrorRingsUntilAKeyAndRestores) {
  PtyRun t;
  t.write_file("A", ".SO A\n");  // nests without end: too many files open
  t.start({"A"});
  ASSERT_TRUE(t.wait_for("Sorry this error is fatal."));
  ASSERT_TRUE(t.wait_for("\a"));
  t.type("k");
  EXPECT_EQ(t.finish(), 1);
  t.expect_settings_restored();
}

}  // namespace
