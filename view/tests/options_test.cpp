// Tests of the command line: each option in its forms, code bytes in hexadecimal, page
// ranges, and the exact message of each usage error.
#include "options.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

namespace morva::view {
namespace {

// Parses a command line. Its words are kept until the test ends, since the options point
// into them.
class OptionsTest : public testing::Test {
 protected:
  // Returns what parse_options returns: in these tests 0 for a command line that is accepted and 2
  // for a usage error. The words come by value, so a caller can add to its own vector and parse
  // again.
  int parse(std::vector<std::string> args, Options& o, std::string* message = nullptr) {
    args.insert(args.begin(), "morva-view");
    kept_.push_back(std::move(args));
    // The pointers are taken from the kept copy, after the insert and the move, because adding a
    // word can reallocate the vector and move its strings.
    std::vector<char*> argv;
    for (std::string& a : kept_.back()) argv.push_back(a.data());
    argv.push_back(nullptr);
    char msg[kMessageBytes];
    // The closing null is not counted: {"--steps", "2"} makes four entries with the program's
    // name, and argc is 3.
    int r = parse_options(static_cast<int>(argv.size()) - 1, argv.data(), o, msg, sizeof msg);
    if (message != nullptr) *message = msg;
    return r;
  }

 private:
  // A list, because its elements stay where they are as more are added; a test that parses several
  // times keeps its earlier pointers valid.
  std::list<std::vector<std::string>> kept_;
};

// Takes the length from the code, so a zero byte inside it does not cut the string short.
std::string bytes_of(const CodeSeq& c) {
  return std::string(reinterpret_cast<const char*>(c.bytes), c.len);
}

TEST_F(OptionsTest, Defaults) {
  Options o;
  ASSERT_EQ(parse({}, o), 0);
  EXPECT_EQ(o.input, nullptr);
  EXPECT_EQ(o.output, nullptr);
  EXPECT_EQ(o.target, Target::kTty);
  EXPECT_EQ(o.color, ColorMode::kAuto);
  EXPECT_EQ(o.paper, Paper::kA4);
  EXPECT_EQ(o.motion.steps, 1);
  // A length of 0 stands for a code that was not given.
  EXPECT_EQ(o.motion.fr.len, 0);
  EXPECT_EQ(o.motion.page_lines, 0);
  EXPECT_EQ(o.first_page, 1);
  EXPECT_EQ(o.last_page, kMaxPageNumber);
}

TEST_F(OptionsTest, ValuesInTheirForms) {
  Options o;
  // Mixes values attached to their option with values in the next word, and code bytes in separate
  // words with bytes joined by a comma.
  ASSERT_EQ(parse({"--steps", "2", "--fr", "1b", "33", "12", "out.txt", "--wh=1B,32", "-Tpdf", "-o",
                   "x.pdf", "--paper=letter", "--length", "72", "--pages=3-5"},
                  o),
            0);
  EXPECT_EQ(o.motion.steps, 2);
  EXPECT_EQ(bytes_of(o.motion.fr), "\x1b\x33\x12");
  EXPECT_EQ(bytes_of(o.motion.wh), "\x1b\x32");
  EXPECT_STREQ(o.input, "out.txt") << "the byte list ends at the first word that is no byte";
  EXPECT_EQ(o.target, Target::kPdf);
  EXPECT_STREQ(o.output, "x.pdf");
  EXPECT_EQ(o.paper, Paper::kLetter);
  EXPECT_EQ(o.motion.page_lines, 72);
  EXPECT_EQ(o.first_page, 3);
  EXPECT_EQ(o.last_page, 5);

  // One word may hold several bytes, and a single digit is a byte too. Since "ab" would also read
  // as a byte, only the -- makes it the input's name.
  ASSERT_EQ(parse({"--fr", "1b 4a", "0", "--", "ab"}, o), 0);
  // The explicit length 3 is needed: built from the bare literal, the string would end before its
  // zero byte.
  EXPECT_EQ(bytes_of(o.motion.fr), std::string("\x1b\x4a\x00", 3));
  EXPECT_STREQ(o.input, "ab") << "-- ends the byte list and the options";

  ASSERT_EQ(parse({"-", "-T", "tty", "-ofile", "--color"}, o), 0);
  EXPECT_STREQ(o.input, "-");
  EXPECT_STREQ(o.output, "file");
  EXPECT_EQ(o.color, ColorMode::kAlways);
  ASSERT_EQ(parse({"--color=never"}, o), 0);
  EXPECT_EQ(o.color, ColorMode::kNever);
  // The later of two settings wins.
  ASSERT_EQ(parse({"--color=always", "--color=auto"}, o), 0);
  EXPECT_EQ(o.color, ColorMode::kAuto);
  ASSERT_EQ(parse({"--help"}, o), 0);
  EXPECT_TRUE(o.help);
  ASSERT_EQ(parse({"--version"}, o), 0);
  EXPECT_TRUE(o.version);
}

// An end left out falls back to the first page or to kMaxPageNumber. In "-7" the word after
// --pages is taken as its value although it starts with a hyphen.
TEST_F(OptionsTest, PageRanges) {
  struct Case {
    const char* range;
    int first, last;
  } cases[] = {
      {"4", 4, 4}, {"3-5", 3, 5}, {"2-", 2, kMaxPageNumber}, {"-7", 1, 7}, {"6-6", 6, 6},
  };
  for (const Case& c : cases) {
    // Fresh options for each range, so a bound left by the case before cannot satisfy the checks.
    Options o;
    ASSERT_EQ(parse({"--pages", c.range}, o), 0) << c.range;
    EXPECT_EQ(o.first_page, c.first) << c.range;
    EXPECT_EQ(o.last_page, c.last) << c.range;
  }
}

// A word after --fr or --wh that is no byte leaves the list empty, so the option "needs" bytes,
// while a bad value attached with = is quoted back. The page number 99999999999 is beyond a 32-bit
// int and must be refused, not wrapped.
TEST_F(OptionsTest, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--steps"}, "option '--steps' needs a value"},
      {{"--steps="}, "option '--steps' needs a value"},
      {{"-o"}, "option '-o' needs a value"},
      {{"--steps", "5"}, "option '--steps' takes 1 to 4, not '5'"},
      {{"--steps", "0"}, "option '--steps' takes 1 to 4, not '0'"},
      {{"--steps=2x"}, "option '--steps' takes 1 to 4, not '2x'"},
      {{"--length", "137"}, "option '--length' takes 1 to 136 lines, not '137'"},
      {{"--pages", "5-3"}, "option '--pages' takes N, N-M, N- or -M, not '5-3'"},
      {{"--pages", "0"}, "option '--pages' takes N, N-M, N- or -M, not '0'"},
      {{"--pages", "-"}, "option '--pages' takes N, N-M, N- or -M, not '-'"},
      {{"--pages", "99999999999"}, "option '--pages' takes N, N-M, N- or -M, not '99999999999'"},
      {{"--paper", "a5"}, "option '--paper' takes a4, letter or fanfold, not 'a5'"},
      {{"--printer=pcl"}, "option '--printer' takes escp or none, not 'pcl'"},
      {{"--from", "disk"}, "option '--from' takes file, printer or auto, not 'disk'"},
      {{"--dpi", "5"}, "option '--dpi' takes 10 to 600, not '5'"},
      {{"-T", "ps"}, "option '-T' takes tty, pdf, png or svg, not 'ps'"},
      {{"--color=sometimes"}, "option '--color' takes always, never or auto, not 'sometimes'"},
      {{"--fr"}, "option '--fr' needs the code's bytes in hexadecimal, as in --fr 1b 33 12"},
      {{"--wh", "file"},
       "option '--wh' needs the code's bytes in hexadecimal, as in --wh 1b 33 12"},
      {{"--fr=1b,xyz"}, "option '--fr' takes bytes in hexadecimal, not '1b,xyz'"},
      {{"--fr=123"}, "option '--fr' takes bytes in hexadecimal, not '123'"},
      {{"--help=yes"}, "option '--help' takes no value"},
      {{"a", "b"}, "more than one input file ('b')"},
  };
  for (const Case& c : cases) {
    Options o;
    std::string msg;
    // EXPECT, not ASSERT, so one wrong message does not hide the cases after it.
    EXPECT_EQ(parse(c.args, o, &msg), 2) << c.message;
    EXPECT_EQ(msg, c.message);
  }
}

TEST_F(OptionsTest, CodeLengthLimit) {
  std::vector<std::string> args{"--fr"};
  for (int i = 0; i < kMaxCodeBytes; i++) args.push_back("20");
  Options o;
  // Exactly kMaxCodeBytes bytes still fit; the one added below is the first too many, and the
  // message's 126 ties the test to the constant's value.
  ASSERT_EQ(parse(args, o), 0);
  EXPECT_EQ(o.motion.fr.len, kMaxCodeBytes);
  args.push_back("20");
  std::string msg;
  EXPECT_EQ(parse(args, o, &msg), 2);
  EXPECT_EQ(msg, "option '--fr' takes at most 126 bytes");
}

}  // namespace
}  // namespace morva::view
