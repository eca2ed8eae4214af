// Command recognition, the argument reader and the word reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/params.h"

namespace morva {
namespace {

const unsigned char* u(const char* s) { return reinterpret_cast<const unsigned char*>(s); }

// A command is known by the two characters after the dot, in either case, so ".FIll" still gives
// 1. A second dot gives 20 whatever follows it, and a line too short for two characters gives -1.
TEST(CommandNumber, Table) {
  struct Case {
    const char* line;
    int number;
  } cases[] = {
      {".fi\n", 1},   {".FI\n", 1},   {".FIll\n", 1}, {".Sp 3\n", 12}, {"..\n", 20},
      {"..x\n", 20},  {".IG\n", 20},  {".AS 8\n", 54}, {".M4\n", 19},  {".F\n", -1},
      {".\n", -1},    {".", -1},      {".XY\n", -1},   {".ED", 46},    {".em\n", 43},
  };
  for (const Case& c : cases) EXPECT_EQ(command_number(u(c.line)), c.number) << c.line;
}

// The sign is the argument's first character, a digit standing for itself, and 0 when there is no
// argument. A number after '-' keeps its magnitude: "-3" gives 3, while "--32768" gives -32768
// because only the first minus is the sign. A lone '+' counts as 0, not as kNoArg.
TEST(ArgumentReader, Forms) {
  struct Case {
    const char* line;
    // Sixteen bits, so large numbers wrap: 99999 - 65536 = 34463, which is stored as -31073.
    int16_t n;
    unsigned char sign;
  } cases[] = {
      {".SP 3\n", 3, '3'},
      {".SP +3\n", 3, '+'},
      {".SP @3\n", 3, '@'},
      {".SP -3\n", 3, '-'},
      {".SP\n", kNoArg, 0},
      {".SP x\n", kNoArg, 'x'},
      {".SP3\n", kNoArg, 0},
      {".SP\t \t7\n", 7, '7'},
      {".AL +\n", 0, '+'},
      {".SP 32767\n", 32767, '3'},
      {".SP 99999\n", static_cast<int16_t>(99999 - 65536), '9'},
      {".SP --32768\n", -32768, '-'},
      {".SP 12abc\n", 12, '1'},
      {".SP", kNoArg, 0},
  };
  for (const Case& c : cases) {
    Argument a = read_argument(u(c.line));
    EXPECT_EQ(a.n, c.n) << c.line;
    EXPECT_EQ(a.sign, c.sign) << c.line;
  }
}

struct Words {
  std::string text;
  std::vector<std::pair<std::string, int>> words;  // word and its end-of-sentence flag
};

// Works on a writable copy because read_word changes the text it reads; input beyond 299 bytes
// would be cut off.
Words take_all(const char* s) {
  Words w;
  unsigned char text[300];
  std::snprintf(reinterpret_cast<char*>(text), sizeof text, "%s", s);
  unsigned char word[kWordBytes];
  // 7 is neither flag value, so the check after the loop shows that the last call, which found no
  // word, still wrote 0.
  int16_t eos = 7;
  while (read_word(text, word, &eos)) w.words.emplace_back(reinterpret_cast<char*>(word), eos);
  EXPECT_EQ(eos, 0);
  w.text = reinterpret_cast<char*>(text);
  return w;
}

TEST(WordReader, SentenceEnds) {
  using V = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(take_all("end.  Next\n").words, (V{{"end.", 1}, {"Next", 0}}));
  EXPECT_EQ(take_all("e.g. this\n").words, (V{{"e.g.", 0}, {"this", 0}}));
  EXPECT_EQ(take_all("Why?").words, (V{{"Why?", 1}}));
  EXPECT_EQ(take_all("a: b; c! d.\n").words, (V{{"a:", 1}, {"b;", 1}, {"c!", 1}, {"d.", 1}}));
  EXPECT_EQ(take_all("done.").words, (V{{"done.", 1}}));  // ended by the end of the text
  // Only the word's last character counts, so a dot before a bracket or quote ends no sentence,
  // even with two blanks after it.
  EXPECT_EQ(take_all("(x.)  y.\"\n").words, (V{{"(x.)", 0}, {"y.\"", 0}}));
  EXPECT_EQ(take_all("a.\tb\n").words, (V{{"a.", 0}, {"b", 0}}));  // the tab is one blank
  // One blank is enough when the line ends right after it.
  EXPECT_EQ(take_all("a. \n").words, (V{{"a.", 1}}));
  EXPECT_EQ(take_all(" \t\n").words, V{});
}

TEST(WordReader, BlanksOutWhatItTakes) {
  unsigned char text[] = "  one two\n";
  unsigned char word[kWordBytes];
  int16_t eos;
  ASSERT_EQ(read_word(text, word, &eos), 1);
  EXPECT_STREQ(reinterpret_cast<char*>(word), "one");
  // Stripping moves "one" to the front, then its three letters become blanks; with the blank
  // before "two" that makes four.
  EXPECT_STREQ(reinterpret_cast<char*>(text), "    two\n");
}

TEST(WordReader, LongestLineIsOneWord) {
  std::string line(256, 'x');
  // 256 characters and the NUL; kWordBytes must be at least 257 for the word to come back whole.
  unsigned char text[257];
  std::memcpy(text, line.c_str(), 257);
  unsigned char word[kWordBytes];
  int16_t eos;
  ASSERT_EQ(read_word(text, word, &eos), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(word)), line);
}

TEST(WhiteSpace, Strippers) {
  unsigned char a[] = " \t\n x y \t\n";
  strip_leading(a);
  EXPECT_STREQ(reinterpret_cast<char*>(a), "x y \t\n");
  strip_trailing(a);
  EXPECT_STREQ(reinterpret_cast<char*>(a), "x y");
  // An empty text has no last character to look at, and both strippers must leave it empty.
  unsigned char e[] = "";
  strip_trailing(e);
  strip_leading(e);
  EXPECT_STREQ(reinterpret_cast<char*>(e), "");
}

}  // namespace
}  // namespace morva
