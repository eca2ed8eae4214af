// Starting the program of a case with fork and exec, and waiting for it with a time limit.
// Failures between fork and exec come back to the parent through a close-on-exec pipe.
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace e2e {

namespace {

constexpr int kLastSignal = 31;  // the classic signals whose dispositions the child resets
constexpr auto kMaxPoll = std::chrono::milliseconds(20);  // longest sleep between two checks

// In the child: report what failed (as errno and a step number) and end.
[[noreturn]] void child_fail(int report_fd, int step) {
  int msg[2] = {step, errno};
  ssize_t ignored = write(report_fd, msg, sizeof msg);
  (void)ignored;
  _exit(127);
}

const char* const kSteps[] = {"open standard input", "create standard output",
                              "create the error stream", "enter the folder", "execute"};

}  // namespace

Outcome run_process(const Launch& l) {
  Outcome o;
  std::vector<char*> argv, envp;
  argv.push_back(const_cast<char*>(l.program.c_str()));
  for (const std::string& a : l.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : l.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    o.error = std::string("pipe: ") + std::strerror(errno);
    return o;
  }
  pid_t pid = fork();
  if (pid < 0) {
    o.error = std::string("fork: ") + std::strerror(errno);
    close(report[0]);
    close(report[1]);
    return o;
  }
  if (pid == 0) {
    close(report[0]);
    setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s = 1; s <= kLastSignal; ++s)
      if (s != SIGKILL && s != SIGSTOP) signal(s, SIG_DFL);
    int in = open(l.stdin_path.c_str(), O_RDONLY);
    if (in < 0 || dup2(in, 0) < 0) child_fail(report[1], 0);
    int out = open(l.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || dup2(out, 1) < 0) child_fail(report[1], 1);
    int err = open(l.stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err < 0 || dup2(err, 2) < 0) child_fail(report[1], 2);
    close(in);
    close(out);
    close(err);
    if (chdir(l.cwd.c_str()) != 0) child_fail(report[1], 3);
    execve(l.program.c_str(), argv.data(), envp.data());
    child_fail(report[1], 4);
  }
  setpgid(pid, pid);  // also here, so that the group exists whichever side runs first
  close(report[1]);
  int msg[2];
  ssize_t got = read(report[0], msg, sizeof msg);  // ends at exec (close-on-exec) or a report
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof msg)) {
    waitpid(pid, nullptr, 0);
    o.error = std::string("cannot ") + kSteps[msg[0]] + " for " + l.program + ": " +
              std::strerror(msg[1]);
    return o;
  }
  o.started = true;

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(l.timeout_s);
  auto pause = std::chrono::milliseconds(1);
  // The exit is seen without reaping, so that the group's id stays reserved until whatever
  // the program started and left behind is killed too.
  for (;;) {
    siginfo_t info;
    info.si_pid = 0;
    int rc = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (rc == 0 && info.si_pid == pid) break;
    if (rc < 0 && errno != EINTR) {
      o.error = std::string("waitid: ") + std::strerror(errno);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      o.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(pause);
    if (pause < kMaxPoll) pause *= 2;
  }
  kill(-pid, SIGKILL);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(wstatus)) o.signal = WTERMSIG(wstatus);
  if (WIFEXITED(wstatus)) o.status = WEXITSTATUS(wstatus);
  return o;
}

}  // namespace e2e
