// Runs one command with its standard input from /dev/null and its standard output into a
// given file, and prints the wall time, the CPU time and the peak resident memory of the
// command and of every process it waited for: "wall_s user_s sys_s maxrss_kib status".
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kExecFailed = 127;  // the status of a child that could not start its command

double seconds(const timespec& t) {
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}
double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::strcmp(argv[2], "--") != 0) {
    std::fprintf(stderr, "usage: morva_measure OUTPUT_FILE -- COMMAND [ARGUMENT...]\n");
    return 2;
  }
  int out = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int in = open("/dev/null", O_RDONLY);
  if (out < 0 || in < 0) {
    std::fprintf(stderr, "morva_measure: cannot open %s: %s\n", argv[1], std::strerror(errno));
    return 2;
  }
  timespec start{}, stop{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("morva_measure: fork");
    return 2;
  }
  if (pid == 0) {
    dup2(in, 0);
    dup2(out, 1);
    close(in);
    close(out);
    execvp(argv[3], argv + 3);
    std::fprintf(stderr, "morva_measure: cannot run %s: %s\n", argv[3], std::strerror(errno));
    _exit(kExecFailed);
  }
  close(in);
  close(out);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      std::perror("morva_measure: waitpid");
      return 2;
    }
  }
  clock_gettime(CLOCK_MONOTONIC, &stop);
  // The children's usage covers the command and every process it waited for (groff's
  // pipeline); their peak is the largest single process's peak.
  rusage use{};
  getrusage(RUSAGE_CHILDREN, &use);
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("%.6f %.6f %.6f %ld %d\n", seconds(stop) - seconds(start), seconds(use.ru_utime),
              seconds(use.ru_stime), use.ru_maxrss, code);
  return 0;
}
