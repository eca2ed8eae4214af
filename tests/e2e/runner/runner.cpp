// The end-to-end runner: runs the program on one case in a fresh temporary folder and compares
// what it produced with what the case expects, or shows what it produced in the case notation.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "case_file.h"
#include "diff.h"
#include "process.h"

// Runs a program on one case and judges or prints the result, or turns cases into fuzz seeds
// without running anything. For a run, main loads the case, run_case fills a Run with the outcome
// and captured streams, and then compare or show reads that Run together with the files left in
// its work folder. The folder must therefore stay until either of them has returned, and main
// removes it afterwards unless a failed run is to be kept. An empty report from compare is what
// counts as a pass.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kPassed = 0;               // exit status: the case passed
constexpr int kFailed = 1;               // exit status: the program did not do what the case says
constexpr int kBroken = 2;               // exit status: bad command line, bad case file, no folder
constexpr int kDefaultTimeout = 10;      // seconds a run may take before it is killed
constexpr char kOwnPrefix[] = "MORVA_";  // settings of the program, never inherited by a run
constexpr char kSelftestPart[] = "/runner-selftest/";  // cases of the runner itself

const char* const kUsage =
    "usage: morva_e2e_runner --morva PROGRAM [--timeout SECONDS] [--no-keep] CASE\n"
    "       morva_e2e_runner --morva PROGRAM [--timeout SECONDS] --show CASE\n"
    "       morva_e2e_runner --extract-seeds DIR CASE...\n"
    "Runs PROGRAM on the case and compares; --show prints what it produced as case sections\n"
    "(to be checked by hand before it goes into a case); --extract-seeds writes fuzz seeds.\n"
    "A failed case keeps the files of its run, unless --no-keep is given.\n";

// False means the file could not be opened, and then out is left as it was. An empty file gives
// true and an empty string.
bool read_file(const std::string& path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream s;
  s << f.rdbuf();
  out = s.str();
  return true;
}

bool write_file(const fs::path& path, const std::string& bytes) {
  std::error_code ec;
  // The error code is not looked at: if the folder could not be made, the open below fails and the
  // function returns false.
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Bytes may still sit in the stream's buffer after write, so a full disk may show only once they
  // are flushed.
  return static_cast<bool>(f.flush());
}

bool load_case(const std::string& path, e2e::Case& c) {
  std::string text, error;
  if (!read_file(path, text)) {
    std::cerr << path << ": cannot read the case file\n";
    return false;
  }
  if (!e2e::parse_case(text, c, error)) {
    std::cerr << path << ": " << error << "\n";
    return false;
  }
  return true;
}

// The environment of a run: the runner's own, less the program's settings, plus the case's.
std::vector<std::string> run_environment(const e2e::Case& c) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    // An entry without '=' makes find return npos, and the whole entry is then taken as the name.
    std::string name = entry.substr(0, entry.find('='));
    // sizeof counts the closing NUL of the array, so one is taken off to compare just the 6
    // characters of the prefix.
    if (name.compare(0, sizeof kOwnPrefix - 1, kOwnPrefix) == 0) continue;
    bool set_by_case = false;
    for (const auto& kv : c.env) set_by_case = set_by_case || kv.first == name;
    if (!set_by_case) env.push_back(entry);
  }
  // Added after the filter, so a case can still set a variable with the program's own prefix.
  // Inherited entries of the same name were dropped above, which leaves the case's value as the
  // one the run sees.
  for (const auto& kv : c.env) env.push_back(kv.first + "=" + kv.second);
  return env;
}

// One run of the program on a case, in root/work, with its streams in root/stdin etc.
struct Run {
  // Empty until the temporary folder exists; main relies on this to know whether there are files
  // to point to.
  fs::path root;
  fs::path work;
  e2e::Outcome outcome;
  std::string out, err;  // standard output and the error stream as produced
};

bool run_case(const std::string& program, int timeout_s, const e2e::Case& c, Run& r) {
  const char* tmp = getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/morva-e2e-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable buffer that ends in NUL.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) {
    std::cerr << "cannot make a folder from " << tmpl << ": " << std::strerror(errno) << "\n";
    return false;
  }
  std::error_code ec;
  // An absolute path is needed because the child changes folder before exec; with a relative
  // TMPDIR the name as made would depend on the current folder.
  r.root = fs::canonical(buf.data(), ec);
  if (ec) r.root = buf.data();
  // The stream files stay outside work, so show does not list them and they cannot clash with
  // names the case uses.
  r.work = r.root / "work";
  fs::create_directory(r.work, ec);
  for (const e2e::NamedBytes& f : c.files) {
    if (!write_file(r.work / f.name, f.bytes)) {
      std::cerr << "cannot write " << (r.work / f.name).string() << "\n";
      return false;
    }
  }
  e2e::Launch l;
  l.program = program;
  l.args = c.args;
  l.env = run_environment(c);
  l.cwd = r.work.string();
  // A case without standard input gets an immediate end of file. A section that is given but empty
  // makes a real file of 0 bytes instead.
  l.stdin_path = "/dev/null";
  if (c.stdin_bytes.given) {
    l.stdin_path = (r.root / "stdin").string();
    if (!write_file(l.stdin_path, c.stdin_bytes.bytes)) return false;
  }
  l.stdout_path = (r.root / "stdout").string();
  l.stderr_path = (r.root / "stderr").string();
  l.timeout_s = timeout_s;
  r.outcome = e2e::run_process(l);
  if (!r.outcome.started) {
    std::cerr << r.outcome.error << "\n";
    return false;
  }
  read_file(l.stdout_path, r.out);
  read_file(l.stderr_path, r.err);
  return true;
}

std::string how_it_ended(const e2e::Outcome& o, int timeout_s) {
  // Tested before the signal, because run_process ends a late program with SIGKILL and the outcome
  // would otherwise read as a plain death by signal 9.
  if (o.timed_out)
    return "it did not end within " + std::to_string(timeout_s) + " s and was killed";
  if (o.signal)
    return "it was killed by signal " + std::to_string(o.signal) + " (" + strsignal(o.signal) + ")";
  // Empty means the program exited by itself; the callers test for that.
  return "";
}

std::string command_line(const std::string& program, const e2e::Case& c) {
  std::string s = fs::path(program).filename().string();
  for (const std::string& a : c.args) s += " " + e2e::encode_word(a);
  return s;
}

void compare_bytes(const std::string& what, const std::string& expected, const std::string& actual,
                   std::string& report) {
  // Equal bytes add nothing, which keeps the report empty for a passing case.
  if (expected == actual) return;
  report += what + " differs: expected " + std::to_string(expected.size()) + " bytes, got " +
            std::to_string(actual.size()) + "\n";
  report += e2e::unified_diff(expected, actual, "expected " + what, "actual " + what);
}

// Compares the run with the case; the report of every difference, empty when the case passed.
std::string compare(const e2e::Case& c, const Run& r, int timeout_s) {
  std::string report;
  std::string ended = how_it_ended(r.outcome, timeout_s);
  if (!ended.empty()) report += "the program failed: " + ended + "\n";
  // A started run can still carry an error, namely when run_process failed while waiting for the
  // exit.
  if (!r.outcome.error.empty()) report += "the runner failed: " + r.outcome.error + "\n";
  if (c.stdout_bytes.given) compare_bytes("stdout", c.stdout_bytes.bytes, r.out, report);
  if (c.stderr_bytes.given)
    compare_bytes("stderr", c.stderr_bytes.bytes, e2e::without_banner(r.err), report);
  // After a signal or a timeout the status is just its default 0, so comparing it would add a
  // misleading second difference.
  if (ended.empty() && r.outcome.status != c.status)
    report += "exit status: expected " + std::to_string(c.status) + ", got " +
              std::to_string(r.outcome.status) + "\n";
  for (const e2e::NamedBytes& f : c.expect_files) {
    std::string actual;
    fs::path p = r.work / f.name;
    if (!fs::is_regular_file(p) || !read_file(p.string(), actual))
      report += "file " + f.name + " was not written\n";
    else
      compare_bytes("file " + f.name, f.bytes, actual, report);
  }
  for (const std::string& name : c.no_files) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as existing. A lookup that
    // fails for another reason than a missing file is reported too.
    if (fs::symlink_status(r.work / name, ec).type() != fs::file_type::not_found)
      report += "file " + name + " exists but must not\n";
  }
  return report;
}

void print_section(const std::string& header, const std::string& bytes) {
  e2e::Encoded e = e2e::encode_content(bytes);
  std::cout << header << (e.options.empty() ? "" : " " + e.options) << "\n" << e.lines;
}

// Prints what the run produced as sections to paste into a case once checked by hand.
void show(const e2e::Case& c, const Run& r) {
  print_section("@stdout", r.out);
  print_section("@stderr", e2e::without_banner(r.err));
  if (r.outcome.signal == 0 && !r.outcome.timed_out)
    std::cout << "@status " << r.outcome.status << "\n";
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(r.work, ec); !ec && it != fs::end(it);
       it.increment(ec))
    if (it->is_regular_file()) files.push_back(it->path());
  // Directory iteration has no fixed order; sorting makes the printed sections repeatable.
  std::sort(files.begin(), files.end());
  for (const fs::path& p : files) {
    std::string name = fs::relative(p, r.work).string(), bytes;
    read_file(p.string(), bytes);
    // An input file still holding the case's bytes is left out, while one the program rewrote is
    // printed like a new file.
    bool unchanged = false;
    for (const e2e::NamedBytes& f : c.files)
      unchanged = unchanged || (f.name == name && f.bytes == bytes);
    if (!unchanged) print_section("@expect-file " + e2e::encode_word(name), bytes);
  }
}

// Writes the inputs of the cases as seeds for the fuzz targets: each input file for
// fuzz_document, and the first two files with the arguments (file names become A and B),
// cut at NUL bytes, for fuzz_command_line.
int extract_seeds(const std::string& dir, const std::vector<std::string>& cases) {
  for (const std::string& path : cases) {
    if (path.find(kSelftestPart) != std::string::npos) continue;
    e2e::Case c;
    if (!load_case(path, c)) return kBroken;
    fs::path p(path);
    // The folder name keeps equal file names apart: cases/tabs/a.txt gives tabs-a, and its first
    // seed is tabs-a-1.
    std::string stem = p.parent_path().filename().string() + "-" + p.stem().string();
    int n = 0;
    for (const e2e::NamedBytes& f : c.files) {
      // Skipped before n is raised, so files of 5, 0 and 7 bytes give the numbers 1 and 2.
      if (f.bytes.empty()) continue;
      std::string name = dir + "/fuzz_document/" + stem + "-" + std::to_string(++n);
      if (!write_file(name, f.bytes)) return kBroken;
    }
    // NUL separates the fields of a command-line seed, so one inside a field would shift all that
    // follow. Without a NUL, find gives npos and the text is kept whole.
    auto cut = [](const std::string& s) { return s.substr(0, s.find('\0')); };
    std::string seed = c.files.size() > 0 ? cut(c.files[0].bytes) : "";
    // Both file fields are always present, even when empty. One file x holding "hi" with the
    // arguments x and -q gives hi, NUL, NUL, A, NUL, -q.
    seed += '\0';
    seed += c.files.size() > 1 ? cut(c.files[1].bytes) : "";
    for (const std::string& a : c.args) {
      seed += '\0';
      if (c.files.size() > 0 && a == c.files[0].name)
        seed += "A";
      else if (c.files.size() > 1 && a == c.files[1].name)
        seed += "B";
      else
        seed += cut(a);
    }
    if (!write_file(dir + "/fuzz_command_line/" + stem, seed)) return kBroken;
  }
  return kPassed;
}

}  // namespace

int main(int argc, char** argv) {
  std::string program, case_path, seeds_dir;
  std::vector<std::string> seed_cases;
  bool show_only = false;
  bool keep = true;
  int timeout_s = kDefaultTimeout;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option that lacks its value matches no branch below and ends in the usage text.
    bool has_value = i + 1 < argc;
    if (a == "--morva" && has_value) {
      program = argv[++i];
    } else if (a == "--timeout" && has_value) {
      timeout_s = std::atoi(argv[++i]);
    } else if (a == "--no-keep") {
      keep = false;
    } else if (a == "--show" && has_value) {
      show_only = true;
      case_path = argv[++i];
    } else if (a == "--extract-seeds" && has_value) {
      seeds_dir = argv[++i];
      // Takes every remaining argument as a case, so other options must come before this one.
      for (++i; i < argc; ++i) seed_cases.push_back(argv[i]);
    } else if (a[0] != '-' && case_path.empty()) {
      case_path = a;
    } else {
      std::cerr << kUsage;
      return kBroken;
    }
  }
  // Handled before the checks below, since making seeds needs neither a program nor a single case.
  if (!seeds_dir.empty()) return extract_seeds(seeds_dir, seed_cases);
  // atoi gives 0 for text that is no number, so "--timeout abc" is turned away here.
  if (program.empty() || case_path.empty() || timeout_s <= 0) {
    std::cerr << kUsage;
    return kBroken;
  }
  std::error_code ec;
  // The child executes the program after entering the work folder, where a relative path would no
  // longer lead to it.
  fs::path absolute = fs::canonical(program, ec);
  if (ec) {
    std::cerr << "no program " << program << "\n";
    return kBroken;
  }
  program = absolute.string();
  e2e::Case c;
  if (!load_case(case_path, c)) return kBroken;
  Run r;
  if (!run_case(program, timeout_s, c, r)) {
    if (!r.root.empty()) std::cerr << "files of the run kept in " << r.root.string() << "\n";
    return kBroken;
  }
  if (show_only) {
    show(c, r);
    fs::remove_all(r.root, ec);
    // The ending goes to the error stream, so standard output holds just the sections. It is taken
    // from r in memory, which is why the folder can already be gone.
    std::string ended = how_it_ended(r.outcome, timeout_s);
    if (ended.empty()) return kPassed;
    std::cerr << "note: " << ended << "\n";
    return kFailed;
  }
  std::string report = compare(c, r, timeout_s);
  if (report.empty()) {
    // With an error code, a folder that cannot be removed neither throws nor changes the verdict.
    fs::remove_all(r.root, ec);
    std::cout << "passed: " << case_path << "\n";
    return kPassed;
  }
  std::cout << "FAILED: " << case_path << "\nran: " << command_line(program, c) << "\n" << report;
  if (keep)
    std::cout << "files of the run kept in " << r.root.string()
              << " (work/ is the folder it ran in; stdout and stderr are beside it)\n";
  else
    fs::remove_all(r.root, ec);
  return kFailed;
}
