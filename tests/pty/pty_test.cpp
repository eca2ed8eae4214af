// The terminal path of the real program, driven through a pseudo-terminal made by the test:
// single-key mode, Ctrl-C and Ctrl-S, and the terminal's settings restored on every way out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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
    if (job_ > 0 && job_ != pid_) kill(job_, SIGKILL);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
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

  // How the program is started. kLeader: as the session leader of the terminal (its group
  // is the foreground). kForegroundJob and kBackgroundJob: as a shell starts a job, in a
  // process group of its own below a session leader that waits for it, made the terminal's
  // foreground group or not; Ctrl-Z then stops it as job control does. A stopped background
  // job is killed and its leader exits with kStoppedInBackground.
  enum Mode { kLeader, kForegroundJob, kBackgroundJob };
  static constexpr int kStoppedInBackground = 77;

  void start(std::initializer_list<const char*> args, Mode mode = kLeader,
             bool stdout_piped = false) {
    int pids[2], out[2];
    if (pipe(pids) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      dup2(slave_, 0);
      dup2(stdout_piped ? out[1] : slave_, 1);
      dup2(slave_, 2);
      close(out[0]);
      close(out[1]);
      if (chdir(dir_.c_str()) != 0) _exit(120);
      std::vector<char*> argv{const_cast<char*>(MORVA_BINARY)};
      for (const char* a : args) argv.push_back(const_cast<char*>(a));
      argv.push_back(nullptr);
      if (mode == kLeader) {
        execv(MORVA_BINARY, argv.data());
        _exit(121);
      }
      pid_t job = fork();
      if (job == 0) {
        setpgid(0, 0);
        if (mode == kForegroundJob) {
          signal(SIGTTOU, SIG_IGN);
          tcsetpgrp(0, getpid());
          signal(SIGTTOU, SIG_DFL);
        }
        execv(MORVA_BINARY, argv.data());
        _exit(121);
      }
      setpgid(job, job);
      ssize_t put = write(pids[1], &job, sizeof job);
      (void)put;
      for (;;) {
        int status;
        if (waitpid(job, &status, WUNTRACED) != job) _exit(122);
        if (WIFSTOPPED(status)) {
          if (mode == kForegroundJob) continue;  // the test continues it
          kill(job, SIGKILL);
          _exit(kStoppedInBackground);
        }
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status));
      }
    }
    close(out[1]);
    out_ = out[0];
    job_ = pid_;
    if (mode != kLeader && read(pids[0], &job_, sizeof job_) != sizeof job_) job_ = -1;
    close(pids[0]);
    close(pids[1]);
  }

  // The program itself (not the leader that waits for a job).
  pid_t program() const { return job_; }
  // The program has stopped (job control), within the time.
  bool stopped(int millis = 3000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
    while (std::chrono::steady_clock::now() < end) {
      std::ifstream stat("/proc/" + std::to_string(job_) + "/stat");
      std::string line;
      std::getline(stat, line);
      auto paren = line.rfind(')');
      if (paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'T')
        return true;
      drain(10);
    }
    return false;
  }
  // What the program wrote to its standard output when that was a pipe, read to its end.
  std::string piped_output() {
    std::string s;
    char buf[65536];
    for (;;) {
      ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) return s;
      s.append(buf, static_cast<std::size_t>(n));
    }
  }
  // The terminal's settings now.
  termios settings() {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  // The terminal's settings as they were before the program ran, put back as a shell does
  // when a job of its own stops.
  void put_back_settings() { tcsetattr(slave_, TCSANOW, &before_); }
  bool same_as_before(const termios& t) {
    return t.c_lflag == before_.c_lflag && t.c_iflag == before_.c_iflag &&
           t.c_cc[VMIN] == before_.c_cc[VMIN];
  }
  // What a program reading the terminal next (the shell) would get, after `keys` are typed.
  std::string left_for_the_shell(const std::string& keys) {
    type(keys);
    std::string s;
    pollfd p{slave_, POLLIN, 0};
    while (poll(&p, 1, 200) > 0) {
      char buf[256];
      ssize_t n = read(slave_, buf, sizeof buf);
      if (n <= 0) break;
      s.append(buf, static_cast<std::size_t>(n));
    }
    return s;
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
        job_ = -1;  // a job ends before its leader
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
  int master_ = -1, slave_ = -1, out_ = -1;
  termios before_{};
  pid_t pid_ = -1, job_ = -1;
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
  EXPECT_NE(out.back(), '\x1a');                    // no end mark after an interrupt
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

// With standard output piped (into a viewer or a pager that reads the same terminal), the run
// never touches the terminal: its settings stay as they were all through the run.
TEST(Terminal, OutputPipedLeavesTheTerminalAlone) {
  PtyRun t;
  std::string doc = ".ST 0\n.NF\n";
  for (int i = 0; i < 20; ++i) doc += lines(1000);
  t.write_file("doc.txt", doc);
  t.start({"doc.txt"}, PtyRun::kLeader, true);
  // Nobody reads the pipe yet, so the run waits in the middle of its output.
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(t.same_as_before(t.settings())) << "after " << i * 10 << " ms";
  }
  EXPECT_TRUE(t.running());
  std::string out = t.piped_output();
  EXPECT_EQ(t.finish(), 0);
  EXPECT_NE(out.find("line 1000"), std::string::npos);
  EXPECT_EQ(out.find('\a'), std::string::npos);  // the bell is never in the output
  t.expect_settings_restored();
}

// An early fatal error (no argument) waits for one key without Enter and consumes it: the
// shell reading the terminal next gets only what is typed after the run.
TEST(Terminal, EarlyFatalErrorTakesItsKeyAndRestores) {
  PtyRun t;
  t.start({});
  ASSERT_TRUE(t.wait_for("Sorry this error is fatal."));
  ASSERT_TRUE(t.wait_for("\a"));
  t.type("k");
  EXPECT_EQ(t.finish(), 1);
  t.expect_settings_restored();
  EXPECT_EQ(t.left_for_the_shell("ls\n"), "ls\n");
}

// The page pause takes its key in single-key mode and consumes it, also with output piped.
TEST(Terminal, PagePauseWithOutputPipedTakesOneKey) {
  PtyRun t;
  t.write_file("doc.txt", "one line\n");
  t.start({"doc.txt"}, PtyRun::kLeader, true);
  ASSERT_TRUE(t.wait_for("\a"));  // the bell on the terminal (the error stream), not the pipe
  EXPECT_FALSE(t.same_as_before(t.settings()));  // single-key mode for the wait
  t.type("x");
  std::string out = t.piped_output();
  EXPECT_EQ(t.finish(), 0);
  EXPECT_EQ(out.find('\a'), std::string::npos);
  EXPECT_NE(out.find("one line"), std::string::npos);
  t.expect_settings_restored();
  EXPECT_EQ(t.left_for_the_shell("ls\n"), "ls\n");
}

// A run in the background never changes the terminal's settings and formats to the end; with
// the page pause on it stops at its first pause, as a read of the terminal stops any job.
TEST(Terminal, BackgroundRun) {
  {
    PtyRun t;
    t.write_file("doc.txt", ".ST 0\n.NF\n" + lines(200));
    t.start({"doc.txt", "&OUT.TXT"}, PtyRun::kBackgroundJob);
    EXPECT_EQ(t.finish(), 0);
    EXPECT_NE(t.read_file("OUT.TXT").find("line 200"), std::string::npos);
    t.expect_settings_restored();
  }
  {
    PtyRun t;
    t.write_file("doc.txt", ".NF\n" + lines(200));
    t.start({"doc.txt", "&OUT.TXT"}, PtyRun::kBackgroundJob);
    EXPECT_EQ(t.finish(), PtyRun::kStoppedInBackground);
    t.expect_settings_restored();
  }
}

// SIGQUIT ends the run with 131, as an ordinary exit, the terminal's settings restored.
TEST(Terminal, SigquitRestores) {
  PtyRun t;
  t.write_file("doc.txt", "text\n");
  t.start({"doc.txt", "&OUT.TXT"});
  ASSERT_TRUE(t.wait_for("\a"));  // the pause, in single-key mode
  kill(t.program(), SIGQUIT);
  EXPECT_EQ(t.finish(), 131);
  t.expect_settings_restored();
}

// Ctrl-Z gives the terminal its settings back before the run stops; continued, the run takes
// single-key mode again and goes on.
TEST(Terminal, CtrlZThenContinue) {
  PtyRun t;
  t.write_file("doc.txt", "text\n");
  t.start({"doc.txt", "&OUT.TXT"}, PtyRun::kForegroundJob);
  ASSERT_TRUE(t.wait_for("\a"));
  EXPECT_FALSE(t.same_as_before(t.settings()));
  t.type("\x1a");  // the terminal's suspend character
  ASSERT_TRUE(t.stopped());
  EXPECT_TRUE(t.same_as_before(t.settings()));
  kill(t.program(), SIGCONT);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (t.same_as_before(t.settings()) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(t.same_as_before(t.settings()));  // single-key mode again
  t.type("x");                                   // one key, no Enter, ends the pause
  EXPECT_EQ(t.finish(), 0);
  EXPECT_NE(t.read_file("OUT.TXT").find("text"), std::string::npos);
  t.expect_settings_restored();
}

// Stopped by another signal than Ctrl-Z (SIGSTOP), the run finds the terminal as the shell
// left it when it is continued in the foreground, and takes single-key mode again.
TEST(Terminal, StopByASignalThenContinue) {
  PtyRun t;
  t.write_file("doc.txt", "text\n");
  t.start({"doc.txt", "&OUT.TXT"}, PtyRun::kForegroundJob);
  ASSERT_TRUE(t.wait_for("\a"));
  EXPECT_FALSE(t.same_as_before(t.settings()));
  kill(t.program(), SIGSTOP);
  ASSERT_TRUE(t.stopped());
  t.put_back_settings();
  kill(t.program(), SIGCONT);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (t.same_as_before(t.settings()) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(t.same_as_before(t.settings()));  // single-key mode again
  t.type("x");                                   // one key, no Enter, ends the pause
  EXPECT_EQ(t.finish(), 0);
  EXPECT_NE(t.read_file("OUT.TXT").find("text"), std::string::npos);
  t.expect_settings_restored();
}

}  // namespace
