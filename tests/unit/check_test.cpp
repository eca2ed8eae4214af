// The check mode: each document of the table, checked whole in a sandbox folder, gives
// exactly these findings on standard output and this status, and writes no file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "platform/sandbox.h"

namespace {

namespace fs = std::filesystem;

// The names in files are bare and sorted, so a test can compare them with a literal list.
struct Result {
  int status;
  std::string out;                 // the findings
  std::string err;                 // the summary line
  std::vector<std::string> files;  // every file in the folder after the run
};

// Runs the whole program once in a fresh folder: it writes the given files, puts the program name
// and --check before args, and collects status, output and file names before the folder is
// deleted.
Result check(const std::vector<std::pair<std::string, std::string>>& files,
             std::vector<std::string> args, const std::string& stdin_data = "") {
  char tmpl[] = "/tmp/morva-check-XXXXXX";
  // mkdtemp replaces the six X's in place, so tmpl has to be a writable array and root can be
  // copied from it only after this call.
  EXPECT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = tmpl;
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes each
  // file before the run opens it.
  for (const auto& [name, data] : files) std::ofstream(root + "/" + name, std::ios::binary) << data;
  morva::SandboxPlatform p(root, stdin_data);
  // This has to come before the pointers are taken: the insertion moves the strings, and pointers
  // into them would dangle.
  args.insert(args.begin(), {"morva", "--check"});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Result res;
  res.status = morva::run_program(p, static_cast<int>(args.size()), argv.data());
  for (const auto& e : fs::directory_iterator(root)) res.files.push_back(e.path().filename());
  std::sort(res.files.begin(), res.files.end());
  fs::remove_all(root);
  res.out = p.out;
  res.err = p.err;
  return res;
}

// A small page without pause or titles, so that a case shows only its own findings.
const std::string kSetup = ".ST 0\n.M1 0\n.M2 0\n.M3 0\n.M4 0\n.PL 10\n";
// Has to equal the number of lines in kSetup, since at() adds it to each expected position.
constexpr int kSetupLines = 6;

// Turns a line of a case's own text, counted from 1, into its place in the whole document: at(2)
// is doc:8. The caller adds the column.
std::string at(int line) {
  return "doc:" + std::to_string(line + kSetupLines);
}

// One row of the table: doc is appended to kSetup, and findings is the whole of standard output.
// The rows expect status 0 for no finding, 1 for warnings alone, 2 when there is an error and 3
// when an included file can't be opened.
struct Case {
  const char* what;
  std::string doc;
  std::string findings;
  int status;
};

// Makes n copies of line, putting the copy's number, counted from 0, in place of its first #. So
// 257 copies of m# run from m0 to m256, one more than the 256 macros allowed.
std::string repeat(const std::string& line, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    std::string l = line;
    const std::size_t k = l.find('#');
    if (k != std::string::npos) l.replace(k, 1, std::to_string(i));
    s += l;
  }
  return s;
}

class CheckTable : public ::testing::TestWithParam<Case> {};

// Every row runs with &out.txt as its destination, so the file list would show an output file if
// the check created one.
TEST_P(CheckTable, FindsExactlyTheseProblems) {
  const Case& c = GetParam();
  const Result res = check({{"doc", kSetup + c.doc}}, {"doc", "&out.txt"});
  EXPECT_EQ(res.out, c.findings) << c.what;
  EXPECT_EQ(res.status, c.status) << c.what;
  // Nothing is written: not the output file, not a diversion.
  EXPECT_EQ(res.files, std::vector<std::string>{"doc"}) << c.what;
}

const Case kCases[] = {
    {"a clean document", "Some text\nand more.\n", "", 0},
    {"an unknown command", "text\n.XY 3\n", at(2) + ":1: error: unknown command .XY\n", 2},
    {"a redefined string", ".DS /a/one/\n.DS /a/two/\n",
     at(2) + ":1: warning: string <a> redefined: it was <one>, now it is <two>\n", 1},
    {"an undefined name, asked for once", "x \\nm\\ and \\nm\\\n",
     at(1) + ":3: error: <nm> has no value: a run asks for one, at the end of input it stands for "
             "itself\n",
     2},
    {"an argument out of range", ".RM 500\n",
     at(1) + ":1: warning: argument of .RM out of range 11 to 80: 80 is taken\n", 1},
    {"a register out of range", ".RG r -5\n",
     at(1) + ":1: warning: argument of .RG out of range 0 to 9999: 0 is taken\n", 1},
    {"steps out of range", ".FR 9 H 1B .\n",
     at(1) + ":1: warning: argument of .FR out of range 1 to 4: 4 is taken\n", 1},
    {"a failed code sequence", ".TR a H 1G .\n",
     at(1) + ":1: error: .TR: code sequence not well formed (a base letter, numbers, a period)\n",
     2},
    {"a code sequence across lines, failing on its second", ".WH H 1B\n 1C zz .\n",
     at(2) + ":1: error: .WH: code sequence not well formed (a base letter, numbers, a period)\n",
     2},
    {"an ill-formed escape", "good ^q bad\n",
     at(1) + ":6: error: <^q> is ill-formed (an escape, a translation or a character that can't "
             "stand there)\n",
     2},
    {"a translation without code", ".NF\nsee ~q here\n",
     at(2) + ":5: warning: ~q has no translation: it prints ~?\n", 1},
    {"a character the run drops", ".NF\nab\x01z\n",
     at(2) + ":3: warning: character 1 is dropped when printed\n", 1},
    {"a word wider than the room", ".IN 0\n.RM 10\n  short averyveryverylongword\n",
     at(3) +
         ":9: warning: word 21 columns wide in a room of 10 columns: it sticks out past the right "
         "margin\n",
     1},
    {"a line longer than 255 characters", std::string(300, 'a') + "\n",
     at(1) +
         ":257: warning: line longer than 255 characters: the rest is read as a line of its "
         "own\n" +
         at(1) +
         ":1: warning: word 256 columns wide in a room of 60 columns: it sticks out past the "
         "right margin\n",
     1},
    {"a macro body's line, at the calling line", ".DM hd\ntext\n.ZZ\n.EM\nx\n.hd\n",
     at(6) + ":1: error: unknown command .ZZ in macro .hd\n", 2},
    {".DM without .EM", ".DM m\nbody\n",
     at(1) + ":1: warning: .DM is never ended by .EM: the rest is its body\n", 1},
    {"a diversion read back, at its own lines", ".DI toc\nline\n.YY\n.ED\n.SO toc\n",
     "TOC:2:1: error: unknown command .YY\n", 2},
    {"a diversion never read back", "x\n.DI d\nline\n.ED\n",
     at(2) + ":1: warning: diversion D is still open at the end\n", 1},
    {"a diversion without a name", ".DI\n.ED\n.SO JUNK.$$$\n",
     at(1) + ":1: warning: .DI names no diversion: JUNK.$$$ is taken\n", 1},
    {"a title part that does not fit",
     ".M1 1\n.OW 70\n.HE /" + std::string(66, 'l') + "//right/\ntext\n",
     at(3) + ":1: warning: the right part of the title, <right>, doesn't fit the output width 70 "
             "and is left out\n",
     1},
    {".SO of a missing file", ".SO gone.txt\n", at(1) + ":1: error: can't open <gone.txt>\n", 3},
    // Every fatal error ends the check at the line that raised it.
    {".AB", "x\n.AB 5\n.XY\n", at(2) + ":1: error: .AB: the run is aborted here\n", 2},
    {"fatal 1: the pool is full", repeat(".DS /s#/" + std::string(200, 'v') + "/\n", 60),
     at(49) + ":1: error: the space for macros, strings and code sequences (10000 bytes) is full "
              "with <s48>; the run ends here\n",
     2},
    {"fatal 5: too many macros", repeat(".DM m#\n.EM\n", 257),
     at(513) + ":1: error: no room for the macro of <.DM m256>: at most 256 macros; the run ends "
               "here\n",
     2},
    {"fatal 6: too many strings", repeat(".DS /s#/v/\n", 257),
     at(257) + ":1: error: no room for the string of <.DS /s256/v/>: at most 256 strings; the "
               "run ends here\n",
     2},
    {"fatal 7: a macro that calls itself", ".DM m\n.m\n.EM\n.m\n",
     at(4) + ":1: error: too many characters on one line from substitutions or macro calls; the "
             "run ends here in macro .m\n",
     2},
    {"fatal 9: a prompt inside a code sequence", ".TR a H\n\\zz\\ 1B .\n",
     at(2) + ":1: error: a definition begun while another is under construction; the run ends "
             "here\n",
     2},
    {"fatal 11: a diversion file that can't be created", ".DI nofolder/toc\n",
     at(1) + ":1: error: can't create the diversion file <NOFOLDER/TOC>; the run ends here\n", 2},
    {"fatal 13: too many registers", repeat(".RG r# 1\n", 257),
     at(257) + ":1: error: too many registers for <r256>: at most 256; the run ends here\n", 2},
    {"fatal 14: too many diversions", repeat(".DI d#\n.ED\n", 21),
     at(41) + ":1: error: too many diversion files for <D20>: at most 20; the run ends here\n", 2},
};

// Each row becomes a separate test, numbered from 0 by its position in kCases, so inserting a row
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Findings, CheckTable, ::testing::ValuesIn(kCases));

// In the second run .XY is the error and the new value of s the warning; b has no finding but
// still counts as a file.
TEST(Check, SummaryOnTheErrorStreamOnlyWhenSomethingIsFound) {
  EXPECT_EQ(check({{"doc", kSetup + "text\n"}}, {"doc"}).err, "");
  const Result res =
      check({{"a", kSetup + ".XY\n.DS /s/1/\n.DS /s/2/\n"}, {"b", kSetup + "t\n"}}, {"a", "b"});
  EXPECT_EQ(res.err, "1 error, 1 warning in 2 files; 1 page\n");
}

// The column is the argument's place after --check: missing is 1, +x is 3 and after is 4. The
// destination's warnings come out ahead of the missing input file, so findings don't follow the
// order of the arguments.
TEST(Check, CommandLineFindings) {
  const Result res = check({{"doc", kSetup + "text\n"}}, {"missing", "doc", "+x", "after"});
  EXPECT_EQ(res.out,
            "(command line):1:3: warning: <x> of the destination is ignored\n"
            "(command line):1:4: warning: <after> after the destination is dropped\n"
            "(command line):1:1: error: can't open <missing>\n");
  EXPECT_EQ(res.status, 3);
}

// Column 0 stands for no argument at all. Naming an input file as the output gives two findings,
// the clash and then the fatal one.
TEST(Check, FatalErrorsOfTheCommandLine) {
  struct {
    std::vector<std::string> args;
    std::string findings;
  } cases[] = {
      {{}, "(command line):1:0: error: no file is named; the run ends here\n"},
      {{"doc", "&"},
       "(command line):1:2: error: invalid destination: & names no file; the run ends here\n"},
      {{"doc", "&doc"},
       "(command line):1:2: error: the output file <doc> is also an input file\n"
       "(command line):1:2: error: can't create the output file <doc>; the run ends here\n"},
      {{"doc", "&nofolder/out"},
       "(command line):1:2: error: can't create the output file <nofolder/out>; the run ends "
       "here\n"},
  };
  for (const auto& c : cases) {
    const Result res = check({{"doc", kSetup + "text\n"}}, c.args);
    EXPECT_EQ(res.out, c.findings);
    EXPECT_EQ(res.status, 2);
    EXPECT_EQ(res.files, std::vector<std::string>{"doc"});
  }
}

TEST(Check, NothingWaitsAndNothingIsPrinted) {
  // A keyboard option reads nothing, the page pause does not wait, no banner or progress line
  // appears and standard input is left alone.
  const Result res =
      check({{"doc", ".PL 10\ntext\n.BP\nmore\n"}}, {"-x", "doc", "-M", "-S"}, "typed text\n");
  EXPECT_EQ(res.out, "");
  EXPECT_EQ(res.err, "");
  EXPECT_EQ(res.status, 0);
}

// If the D on disk were read, the finding would name .QQ. For .SO old the file OLD is found, but
// the finding keeps the spelling used in the command.
TEST(Check, DiversionsAreLookedUpInMemoryFirstThenOnDisk) {
  // OLD exists only on disk; D is diverted in this run, and its file on disk is not read.
  const Result res = check(
      {{"doc", kSetup + ".DI d\n.ZZ\n.ED\n.SO d\n.SO old\n"}, {"D", ".QQ\n"}, {"OLD", "x\n.WW\n"}},
      {"doc"});
  EXPECT_EQ(res.out,
            "D:1:1: error: unknown command .ZZ\n"
            "old:2:1: error: unknown command .WW\n");
  EXPECT_EQ(res.files, (std::vector<std::string>{"D", "OLD", "doc"}));
}

TEST(Check, RewritingADiversionWhileItIsReadBackIsFatalAsInARun) {
  const Result res = check({{"doc", kSetup + ".DI d\n.DI d\n.ED\n.ED\n.SO d\n"}}, {"doc"});
  EXPECT_EQ(res.out,
            "D:1:1: error: the diversion file <D> is also an input file\n"
            "D:1:1: error: diversion file <D> can't be rewritten; the run ends here\n");
  EXPECT_EQ(res.status, 2);
}

// Each level reads the same one-line file, so the finding shows self:1:1 whatever the depth. The
// inclusions that succeed report nothing.
TEST(Check, SelfIncludingFileEndsAtTheSeventhLevel) {
  const Result res = check({{"self", ".SO self\n"}}, {"self"});
  EXPECT_EQ(res.out,
            "self:1:1: error: too many files open at once: .SO nests at most 6 deep; the run ends "
            "here\n");
  EXPECT_EQ(res.status, 2);
}

}  // namespace
