// The terminal path of morva-view, driven through a pseudo-terminal made by the test: on a
// terminal the pages go through $PAGER with their attributes, LESS is given its usual
// settings, --no-pager and an empty PAGER write directly, and a pager that cannot be run is
// reported; with no input named, the terminal is not read.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Result {
  std::string out;  // all the terminal showed
  int status = -1;
};

// Runs morva-view on a stream with a fresh pseudo-terminal as its standard output and error
// stream, PAGER set to `pager` (unset when null).
Result run_on_terminal(const std::vector<std::string>& args, const char* pager,
                       bool with_file = true) {
  const std::string in = testing::TempDir() + "morva_view_pager_" + std::to_string(getpid());
  std::ofstream(in, std::ios::binary) << "plain \x1b"
                                         "Ebold\x1b"
                                         "F\r\n\f";
  Result r;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (pager != nullptr) {
      setenv("PAGER", pager, 1);
    } else {
      unsetenv("PAGER");
    }
    unsetenv("LESS");
    unsetenv("NO_COLOR");
    std::vector<char*> argv{const_cast<char*>(MORVA_VIEW_PROGRAM)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    if (with_file) argv.push_back(const_cast<char*>(in.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;
    char buf[4096];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    r.out.append(buf, static_cast<size_t>(n));
  }
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  close(master);
  std::remove(in.c_str());
  return r;
}

TEST(PagerTest, PagesGoThroughThePagerWithTheirAttributes) {
  // The pager here marks what it is given, so that the test sees it went through it.
  Result r = run_on_terminal({}, "sed 's/^/paged: /'");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("paged: plain \x1b[1mbold\x1b[0m"), std::string::npos) << r.out;
}

TEST(PagerTest, TheUsualSettingsOfLessAreGiven) {
  Result r = run_on_terminal({}, "cat >/dev/null; echo \"LESS=$LESS\"");
  EXPECT_NE(r.out.find("LESS=FRX"), std::string::npos) << r.out;
}

TEST(PagerTest, NoPagerAndAnEmptyPagerWriteDirectly) {
  for (const auto& [args, pager] :
       {std::pair<std::vector<std::string>, const char*>{{"--no-pager"}, "sed 's/^/paged: /'"},
        {{}, ""}}) {
    Result r = run_on_terminal(args, pager);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("paged: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("plain \x1b[1mbold\x1b[0m"), std::string::npos) << r.out;
  }
}

TEST(PagerTest, APagerThatCannotBeRunIsReported) {
  Result r = run_on_terminal({}, "no-such-pager-anywhere");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("morva-view: the pager 'no-such-pager-anywhere' could not be run"),
            std::string::npos)
      << r.out;
}

TEST(PagerTest, NoInputOnATerminalIsAWrongCommandLine) {
  // Standard input is the terminal too: nothing would come but what the user types.
  Result r = run_on_terminal({}, "cat", false);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("morva-view: no input: name a file, pipe morva's output in, or use --run"),
            std::string::npos)
      << r.out;
}

}  // namespace
