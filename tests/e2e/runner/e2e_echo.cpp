// A tiny stand-in for the formatter, for the runner's own cases: it writes given bytes to its
// streams and files, copies standard input or files, and ends as told. Steps run in order.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

constexpr int kBadUse = 99;  // exit status when the steps themselves are wrong

const char* const kUsage =
    "e2e_echo STEP...\n"
    "  -o TEXT      write TEXT to standard output     -e TEXT   ... to the error stream\n"
    "  -f NAME TEXT write TEXT to the file NAME       -r NAME   copy the file NAME to stdout\n"
    "  -c           copy standard input to stdout     -v NAME   print the variable NAME\n"
    "  -t           tell whether stdin is a terminal  -b        write a 12-line banner to stderr\n"
    "  -s SECONDS   sleep                             -k SIGNAL kill itself with SIGNAL\n"
    "  -x STATUS    exit with STATUS                  -A ARG... print each ARG in <>\n";

// Copies a stream to standard output (an empty one too, which << rdbuf() would take as failure).
void copy(std::istream& in) {
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::cout << bytes << std::flush;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string step = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::cerr << kUsage;
        std::exit(kBadUse);
      }
      return argv[++i];
    };
    if (step == "-o") {
      std::cout << value() << std::flush;
    } else if (step == "-e") {
      std::cerr << value() << std::flush;
    } else if (step == "-f") {
      const char* name = value();
      const char* text = value();
      std::ofstream(name, std::ios::binary) << text;
    } else if (step == "-r") {
      std::ifstream f(value(), std::ios::binary);
      if (!f) return 3;
      copy(f);
    } else if (step == "-c") {
      copy(std::cin);
    } else if (step == "-v") {
      const char* v = std::getenv(value());
      std::cout << (v ? v : "<unset>") << "\n" << std::flush;
    } else if (step == "-t") {
      std::cout << (isatty(0) ? "stdin is a terminal\n" : "stdin is not a terminal\n")
                << std::flush;
    } else if (step == "-b") {
      std::cerr << "MORVA 0.0  stand-in\n";
      for (int line = 2; line <= 12; ++line) std::cerr << (line == 3 ? "" : "banner line") << "\n";
      std::cerr << std::flush;
    } else if (step == "-s") {
      sleep(static_cast<unsigned>(std::atoi(value())));
    } else if (step == "-k") {
      raise(std::atoi(value()));
    } else if (step == "-x") {
      return std::atoi(value());
    } else if (step == "-A") {
      for (++i; i < argc; ++i) std::cout << "<" << argv[i] << ">\n";
    } else {
      std::cerr << kUsage;
      return kBadUse;
    }
  }
  return 0;
}
