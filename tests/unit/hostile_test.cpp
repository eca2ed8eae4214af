// Hostile documents: whatever arrives, a whole run ends with one of the program's own
// statuses, within a bounded time, and without touching memory it does not own (the
// sanitizer build checks that part).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "platform/sandbox.h"

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr double kSecondsPer64K = 10.0;  // sanitizers slow every access down
#else
// One unit of time: expect_sane grants one for the run itself and a further one for each 64 KiB of
// input.
constexpr double kSecondsPer64K = 1.0;
#endif

// What a test can judge once run has deleted the directory: the returned status, the wall time of
// the program alone, and its error text.
struct Outcome {
  int status;
  double seconds;
  std::string err;
};

// Gives each run a fresh directory holding just the named files, so nothing written by one run is
// there for the next. The caller leaves out the program name, which is put in here, and by default
// standard input is empty.
Outcome run(const std::vector<std::pair<std::string, std::string>>& files,
            std::vector<std::string> args, const std::string& stdin_data = "") {
  // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/morva-hostile-XXXXXX";
  EXPECT_NE(mkdtemp(tmpl), nullptr);
  std::string root = tmpl;
  // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
  // before the program opens the file.
  for (const auto& [name, data] : files) std::ofstream(root + "/" + name, std::ios::binary) << data;
  morva::SandboxPlatform p(root, stdin_data);
  args.insert(args.begin(), "morva");
  // The pointers lead into the strings of args, so they are taken after the insert above, which
  // moves the strings; args must not change from here until the run returns.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The clock starts after the files are written and stops before they are removed, so disk setup
  // does not count against the budget.
  auto start = std::chrono::steady_clock::now();
  int status = morva::run_program(p, static_cast<int>(args.size()), argv.data());
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  fs::remove_all(root);
  return {status, seconds, p.err};
}

void expect_sane(const Outcome& o, std::size_t input_bytes, const char* what) {
  EXPECT_TRUE(o.status == 0 || o.status == 1) << what << ": status " << o.status;
  // With 65536 bytes the budget is two units, 2 s in a plain build and 20 s under the address
  // sanitizer; with an input of 0 it is still one unit.
  double budget = kSecondsPer64K * (1.0 + static_cast<double>(input_bytes) / 65536.0);
  EXPECT_LT(o.seconds, budget) << what;
}

std::string random_bytes(std::size_t n, unsigned seed) {
  // The standard fixes the output of mt19937 for a given seed, so a failing seed can be replayed
  // anywhere.
  std::mt19937 g(seed);
  std::string s(n, '\0');
  for (char& c : s) {
    c = static_cast<char>(g() & 0xff);
    if (c == 26) c = 'z';  // a Ctrl-Z would end the file at once
  }
  return s;
}

TEST(Hostile, RandomBytes) {
  for (unsigned seed = 1; seed <= 8; ++seed) {
    std::string doc = random_bytes(65536, seed);
    expect_sane(run({{"IN", doc}}, {"IN", "+&OUT"}), doc.size(), "random bytes");
  }
}

TEST(Hostile, RandomDotLines) {
  // Lines that all look like commands, with random arguments.
  std::mt19937 g(7);
  const char* names[] = {"FI", "TI", "BP", "BR", "CE", "IN", "LS", "NF", "PL", "RM", "SP", "ST",
                         "FO", "HE", "M1", "M2", "M3", "M4", "IG", "NE", "FF", "SC", "OW", "TS",
                         "EH", "OH", "EF", "OF", "TC", "TR", "CF", "IC", "OU", "JU", "NJ", "WH",
                         "FR", "DS", "DM", "EM", "RG", "DI", "ED", "PC", "SA", "BJ", "PF", "RF",
                         "AL", "AS"};
  // The numbers include both ends of the 16-bit signed range and 99999, which lies outside it.
  const char* args[] = {"", " 0", " -1", " +5", " @3", " 32767", " -32768", " 99999", " x", " @",
                        " +", " /a/b/c/", " H 1B .", " D 300 .", " ^X~a^H", " JUNK", " #"};
  std::string doc;
  while (doc.size() < 60000) {
    doc += '.';
    doc += names[g() % std::size(names)];
    doc += args[g() % std::size(args)];
    // About a third of the commands are followed by a line of text, so that the settings they
    // leave behind are also put to use.
    doc += (g() % 3 == 0) ? "\nsome words of text.  More^Hx ~q.\n" : "\n";
  }
  expect_sane(run({{"IN", doc}}, {"IN", "&OUT"}), doc.size(), "random commands");
}

TEST(Hostile, LongLinesAndManyDefinitions) {
  std::string longline(10000, 'w');
  // The line reader cuts at 256 characters, so the first line arrives as 39 full pieces and one of
  // 16 with the line end.
  longline += "\n" + std::string(10000, ' ') + "x\n" + std::string(5000, '^') + "\n";
  expect_sane(run({{"IN", longline}}, {"IN", "&OUT"}), longline.size(), "10,000-byte lines");

  std::string defs;
  for (int i = 0; i < 10000; ++i) defs += ".RG r" + std::to_string(i) + " " + std::to_string(i) + "\n";
  Outcome o = run({{"IN", defs}}, {"IN", "&OUT"});
  expect_sane(o, defs.size(), "10,000 registers");
  // r256 is the 257th name, so this also pins the table's capacity: r0 to r255 must be accepted.
  EXPECT_NE(o.err.find("Too many registers already defined for r256"), std::string::npos);

  std::string strings;
  for (int i = 0; i < 10000; ++i) strings += ".DS /s" + std::to_string(i) + "/body/\n";
  o = run({{"IN", strings}}, {"IN", "&OUT"});
  expect_sane(o, strings.size(), "10,000 strings");
  // Stricter than expect_sane, which would also accept 0: running out of room for strings has to
  // end the run with an error.
  EXPECT_EQ(o.status, 1);
}

TEST(Hostile, DeepIncludesAndRunaways) {
  Outcome o = run({{"A", ".SO B\n"}, {"B", ".SO A\n"}}, {"A"});
  expect_sane(o, 0, "include loop");
  EXPECT_NE(o.err.find("Too many files open simultaneously"), std::string::npos);

  // The body holds two calls of the macro itself, so every expansion leaves more work than it
  // takes away and only a limit can end the run.
  o = run({{"IN", ".DM m\n.m\n.m\n.EM\n.m\n"}}, {"IN"});
  expect_sane(o, 0, "macro calling itself twice");
  EXPECT_EQ(o.status, 1);

  // After C++ unescaping the definitions hold doubled backslashes and the last line a plain \a\,
  // which sets off the endless exchange between the two strings.
  o = run({{"IN", ".DS /a/\\\\b\\\\/\n.DS /b/\\\\a\\\\/\n\\a\\\n"}}, {"IN"});
  expect_sane(o, 0, "strings naming each other");
  EXPECT_NE(o.err.find("Too many characters on one line"), std::string::npos);
}

TEST(Hostile, UnterminatedSequencesPromptsAndPauses) {
  // Code sequences the input ends, prompts and page pauses at the end of standard input.
  Outcome o = run({{"IN", ".TR a H 1B 41\n42 43\n"}}, {"IN"});
  expect_sane(o, 0, "unterminated sequence");
  EXPECT_NE(o.err.find("Error for .TR"), std::string::npos);
  o = run({{"IN", "\\undefined\\ and \\#\\ text\n"}}, {"IN", "-x"});
  expect_sane(o, 0, "prompt at end of input");
  std::string pages;
  for (int i = 0; i < 2000; ++i) pages += "line\n.BP\n";
  // Unlike the tests that begin with .ST 0, this document leaves the page pauses on, and the empty
  // standard input has no key to answer them.
  o = run({{"IN", ".NF\n" + pages}}, {"IN", "-S", "IN"});
  expect_sane(o, pages.size(), "page pauses at end of input");
}

TEST(Hostile, TitlesFullOfEscapes) {
  std::string doc = ".ST 0\n.HE /^X^(^[^{~a^}^]^)^+^-^8^7/" + std::string(200, '#') + "/^H^H^H/\n";
  doc += ".FO x^+^+^+^+x##########x" + std::string(100, '~') + "x\n.FR 4 H 1B .\n.WH H 1C .\n";
  for (int i = 0; i < 200; ++i) doc += "^+^+w^-^-^-^-l^+^+ ^X~~^8^H^H^(a^)b^[c^]d ~\n";
  expect_sane(run({{"IN", doc}}, {"IN", "+&OUT"}), doc.size(), "escapes everywhere");
}

TEST(Hostile, CommandLines) {
  const std::vector<std::vector<std::string>> lines = {
      {"-O", "-O99999-", "-O-0", "-O65535-65535", "IN"},
      {"-", "-x", "-G", "-M", "-D", "-I", "-R", "-F", "IN"},
      {"IN", "&"},
      {"IN", "+)]&"},
      {"IN", "]]]))+++"},
      {"IN", "&/nonexistent/dir/out"},
      {"IN", "IN", "IN", "-G", "+&OUT"},
  };
  for (const auto& args : lines) {
    Outcome o = run({{"IN", ".TR a D 65 .\n~a text\n"}}, args, "keys\n");
    // The document is tiny, so a size of 0 gives the plain one-unit budget; the last argument
    // serves as the label in a failure message.
    expect_sane(o, 0, args.back().c_str());
  }
}

}  // namespace
