// Runs the end-to-end cases of morva-view: for each case NAME in the cases folder, the program
// is run in that folder with the arguments of NAME.args (one a line), then NAME.in as the input
// file if it exists, and standard input from NAME.stdin (or nothing). Its standard output is
// compared with NAME.out (colour left to the program: off, since the output is no terminal)
// and, run again with --color=always, with NAME.color; its error stream with NAME.err (empty
// when missing) and its exit status with NAME.status (0 when missing).
// Usage: view_case_runner PROGRAM CASES-FOLDER
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "visible.h"

namespace {

using morva::view::test::visible;

bool exists(const std::string& name) {
  return access(name.c_str(), F_OK) == 0;
}

std::string slurp(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

struct Result {
  std::string out, err;
  int status = -1;
};

// Runs the program in `dir` with `args`, standard input from `in` (a name in dir, or empty).
Result run(const std::string& program, const std::string& dir, const std::vector<std::string>& args,
           const std::string& in, const std::string& tmp) {
  Result r;
  std::string out_name = tmp + ".out", err_name = tmp + ".err";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int fd0 = open(in.empty() ? "/dev/null" : in.c_str(), O_RDONLY);
    int fd1 = open(out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int fd2 = open(err_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd0 < 0 || fd1 < 0 || fd2 < 0) _exit(126);
    dup2(fd0, 0);
    dup2(fd1, 1);
    dup2(fd2, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    unsetenv("NO_COLOR");
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.out = slurp(out_name);
  r.err = slurp(err_name);
  std::remove(out_name.c_str());
  std::remove(err_name.c_str());
  return r;
}

bool same(const std::string& name, const char* what, const std::string& want,
          const std::string& got) {
  if (want == got) return true;
  std::printf("FAIL %s: %s differs\n--- expected\n%s\n--- got\n%s\n---\n", name.c_str(), what,
              visible(want).c_str(), visible(got).c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PROGRAM CASES-FOLDER\n", argv[0]);
    return 2;
  }
  std::string program = argv[1];
  if (program[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) return 2;
    program = std::string(cwd) + "/" + program;
  }
  std::string dir = argv[2];
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    std::perror(dir.c_str());
    return 2;
  }
  for (dirent* e; (e = readdir(d)) != nullptr;) {
    std::string f = e->d_name;
    for (const char* ext : {".in", ".args", ".stdin"}) {
      std::string x = ext;
      if (f.size() > x.size() && f.compare(f.size() - x.size(), x.size(), x) == 0)
        names.insert(f.substr(0, f.size() - x.size()));
    }
  }
  closedir(d);

  std::string tmp = "/tmp/view_case_runner." + std::to_string(getpid());
  int failed = 0, checked = 0;
  for (const std::string& name : names) {
    std::string base = dir + "/" + name;
    std::vector<std::string> args;
    if (exists(base + ".args")) {
      std::istringstream lines(slurp(base + ".args"));
      for (std::string line; std::getline(lines, line);) args.push_back(line);
    }
    if (exists(base + ".in")) args.push_back(name + ".in");
    std::string in = exists(base + ".stdin") ? name + ".stdin" : "";
    std::string err = exists(base + ".err") ? slurp(base + ".err") : "";
    int status = exists(base + ".status") ? std::atoi(slurp(base + ".status").c_str()) : 0;

    struct Run {
      const char* expected;  // file extension of the expected standard output
      const char* flag;      // argument put first, or nullptr
    } runs[] = {{".out", nullptr}, {".color", "--color=always"}};
    bool any = false;
    for (const Run& k : runs) {
      if (!exists(base + k.expected)) continue;
      any = true;
      std::vector<std::string> a = args;
      if (k.flag != nullptr) a.insert(a.begin(), k.flag);
      Result r = run(program, dir, a, in, tmp);
      std::string label = name + k.expected;
      bool ok = same(label, "standard output", slurp(base + k.expected), r.out);
      ok = same(label, "error stream", err, r.err) && ok;
      if (r.status != status) {
        std::printf("FAIL %s: exit status %d, expected %d\n", label.c_str(), r.status, status);
        ok = false;
      }
      checked++;
      if (!ok) failed++;
    }
    if (!any) {
      std::printf("FAIL %s: neither %s.out nor %s.color\n", name.c_str(), name.c_str(),
                  name.c_str());
      failed++;
    }
  }
  std::printf("%d of %d case runs passed\n", checked - failed, checked);
  return failed == 0 && checked > 0 ? 0 : 1;
}
