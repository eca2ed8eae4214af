// Runs a table of end-to-end cases of morva-view, one case a line:
//   NAME | ARGUMENTS | INPUT | EXPECTED
// The input bytes are written to a file, the program is run on it with the arguments (split at
// blanks), and its standard output, less the rule that opens each page, must be EXPECTED; the
// exit status must be 0. Fields are trimmed; in INPUT and EXPECTED \e is ESC, \r CR, \n LF,
// \t tab, \b backspace, \f form feed, \0 NUL, \xHH any byte, \\ a backslash and \| a bar.
// Lines that are empty or begin with # are comments.
// Usage: view_table_runner PROGRAM TABLE
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "visible.h"

namespace {

using morva::view::test::visible;

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// The fields of a row, split at bars that no backslash escapes.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> f(1);
  for (size_t i = 0; i < line.size(); i++) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      f.back() += line[i];
      f.back() += line[++i];
    } else if (line[i] == '|') {
      f.emplace_back();
    } else {
      f.back() += line[i];
    }
  }
  for (std::string& s : f) s = trim(s);
  return f;
}

bool unescape(const std::string& s, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    if (++i == s.size()) return false;
    switch (s[i]) {
      case 'e':
        out += '\x1b';
        break;
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case '0':
        out += '\0';
        break;
      case '\\':
        out += '\\';
        break;
      case '|':
        out += '|';
        break;
      case 'x': {
        std::string hex = s.substr(i + 1, 2);
        char* end = nullptr;
        long v = std::strtol(hex.c_str(), &end, 16);
        if (hex.size() != 2 || *end != '\0') return false;
        out += static_cast<char>(v);
        i += 2;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

std::string slurp(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Runs the program on `input` with `args`; returns its output and sets *status.
std::string run(const std::string& program, const std::vector<std::string>& args,
                const std::string& input, const std::string& tmp, int* status) {
  const std::string in_name = tmp + ".in", out_name = tmp + ".out";
  std::ofstream(in_name, std::ios::binary) << input;
  pid_t pid = fork();
  if (pid == 0) {
    int fd0 = open("/dev/null", O_RDONLY);
    int fd1 = open(out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int fd2 = open("/dev/null", O_WRONLY);
    if (fd0 < 0 || fd1 < 0 || fd2 < 0) _exit(126);
    dup2(fd0, 0);
    dup2(fd1, 1);
    dup2(fd2, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(const_cast<char*>(in_name.c_str()));
    argv.push_back(nullptr);
    unsetenv("NO_COLOR");
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  *status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  std::string out = slurp(out_name);
  std::remove(in_name.c_str());
  std::remove(out_name.c_str());
  // The rules that open the pages are left out.
  std::string kept;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("-- page ") != std::string::npos && line.find("------") != std::string::npos)
      continue;
    kept += line + "\n";
  }
  return kept;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PROGRAM TABLE\n", argv[0]);
    return 2;
  }
  const std::string program = argv[1];
  std::ifstream table(argv[2]);
  if (!table) {
    std::perror(argv[2]);
    return 2;
  }
  const std::string tmp = "/tmp/view_table_runner." + std::to_string(getpid());
  int failed = 0, checked = 0, number = 0;
  for (std::string line; std::getline(table, line);) {
    number++;
    if (trim(line).empty() || trim(line)[0] == '#') continue;
    std::vector<std::string> f = fields(line);
    std::string input, expected;
    if (f.size() != 4 || !unescape(f[2], input) || !unescape(f[3], expected)) {
      std::printf("FAIL line %d: not NAME | ARGUMENTS | INPUT | EXPECTED with good escapes\n",
                  number);
      failed++;
      continue;
    }
    std::vector<std::string> args;
    std::istringstream words(f[1]);
    for (std::string w; words >> w;) args.push_back(w);
    int status = -1;
    std::string got = run(program, args, input, tmp, &status);
    checked++;
    if (got != expected || status != 0) {
      std::printf("FAIL %s (line %d), status %d\n--- expected\n%s\n--- got\n%s\n---\n",
                  f[0].c_str(), number, status, visible(expected).c_str(), visible(got).c_str());
      failed++;
    }
  }
  std::printf("%d of %d rows passed\n", checked - failed, checked);
  return failed == 0 && checked > 0 ? 0 : 1;
}
