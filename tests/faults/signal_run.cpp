// signal_run [--ignore SIG] DELAY SIG[,SIG...] LIMIT COMMAND...: runs COMMAND, sends it each
// signal DELAY seconds after the one before, and exits with the command's own exit status. A
// command that died of signal N gives 200 + N; one that took longer than LIMIT seconds from
// the last signal to its end gives 199 (it is killed 5 s after the limit).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>

namespace {

int signal_number(const std::string& name) {
  const struct {
    const char* name;
    int number;
  } names[] = {{"INT", SIGINT}, {"TERM", SIGTERM}, {"HUP", SIGHUP}, {"QUIT", SIGQUIT}};
  for (const auto& n : names)
    if (name == n.name) return n.number;
  std::fprintf(stderr, "signal_run: unknown signal %s\n", name.c_str());
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  int ignore = 0;
  if (argc > 2 && std::strcmp(argv[1], "--ignore") == 0) {
    ignore = signal_number(argv[2]);
    arg = 3;
  }
  if (argc - arg < 4) {
    std::fprintf(stderr, "usage: signal_run [--ignore SIG] DELAY SIG[,SIG...] LIMIT COMMAND...\n");
    return 2;
  }
  const auto delay = std::chrono::duration<double>(std::atof(argv[arg]));
  const std::string signals = argv[arg + 1];
  const auto limit = std::chrono::duration<double>(std::atof(argv[arg + 2]));
  char** command = argv + arg + 3;
  pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    if (ignore) signal(ignore, SIG_IGN);
    execvp(command[0], command);
    _exit(127);
  }
  auto sent = std::chrono::steady_clock::now();
  std::stringstream list(signals);
  for (std::string name; std::getline(list, name, ',');) {
    std::this_thread::sleep_for(delay);
    kill(pid, signal_number(name));
    sent = std::chrono::steady_clock::now();
  }
  for (;;) {
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      const auto took = std::chrono::steady_clock::now() - sent;
      if (WIFSIGNALED(status)) return 200 + WTERMSIG(status);
      if (took > limit) {
        std::fprintf(stderr, "signal_run: the run took %.3f s to end\n",
                     std::chrono::duration<double>(took).count());
        return 199;
      }
      return WEXITSTATUS(status);
    }
    if (std::chrono::steady_clock::now() - sent > limit + std::chrono::seconds(5)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return 199;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
