// Inline substitution in the line reader: literal and line-joining insert characters, the
// page number, the prompt for a name without value, and the lookups among the definitions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "defs/defs.h"
#include "driver/fatal.h"
#include "fake_platform.h"
#include "input/input.h"

namespace morva {
namespace {

using Lines = std::vector<std::string>;

struct SubstTest : ::testing::Test {
  test::TestRun t;
  morva::Run& r() { return t.r(); }

  void open(const std::string& text) {
    t.plat.files["in.txt"] = text;
    ASSERT_TRUE(open_main(r(), "in.txt"));
    clear_pushback(r());
  }
  // Lines up to the first end of input (at most 100, so a fault cannot loop forever).
  Lines lines() {
    Lines v;
    while (v.size() < 100 && read_line(r()))
      v.emplace_back(reinterpret_cast<const char*>(r().in.line));
    return v;
  }
  // A command line handled by a definitions command.
  void command(const char* line, void (*cmd)(morva::Run&)) {
    std::strcpy(reinterpret_cast<char*>(r().in.line), line);
    cmd(r());
  }
};

struct Case {
  std::string file;
  Lines lines;
};

// Substitutions that need no definitions and no prompt.
TEST_F(SubstTest, InsertCharacters) {
  const Case cases[] = {
      {R"(a\\b\\)"
       "\n",
       {R"(a\b\)"
        "\n"}},                              // a doubled insert character is literal
      {"ab\\\ncd\n", {"abcd\n"}},            // at the end of a line: joins the next
      {"ab\\\n\\cd\\\\\n", {"ab\\cd\\\n"}},  // the joined line's first character is literal
      {"ab\\\r\ncd\n", {"abcd\n"}},          // also at a CR LF line end
      {"ab\\\n\ncd\n", {"ab\n", "cd\n"}},    // joined with an empty line
      {"ab\\\n", {"ab"}},                    // joined with nothing: the line ends
      {"x\\#\ny\n", {"x1\n", "y\n"}},        // a name left open at the line end
      {"x\\#", {"x1"}},                      // a name left open at the end of input
      {"\\#\\\\#\\\n", {"11\n"}},
      {"p\\#\\q\\#\\\n", {"p1q1\n"}},
  };
  for (const Case& c : cases) {
    open(c.file);
    EXPECT_EQ(lines(), c.lines) << c.file;
  }
  EXPECT_EQ(t.plat.err, "");
}

TEST_F(SubstTest, ChangedInsertCharacter) {
  r().par.insert.v[0] = '%';
  open("a\\b%#%c%%\n");
  EXPECT_EQ(lines(), (Lines{"a\\b1c%\n"}));
}

TEST_F(SubstTest, PageNumber) {
  struct PageCase {
    int16_t vl, page_no, next_page;
    const char* value;
  } cases[] = {
      {-1, 0, 1, "1"},  // before the first page: the next page's number
      {10, 3, 4, "3"},  // in the middle of page 3
      {0, 3, 4, "3"},   // on the page's first line
      {65, 3, 4, "3"},  // on its last line (page length 66)
      {66, 3, 4, "4"},  // the page has ended
      {10, -12, 4, "-12"},
  };
  for (const PageCase& c : cases) {
    r().page.vl = c.vl;
    r().page.page_no = c.page_no;
    r().page.next_page = c.next_page;
    open("<\\#\\>\n");
    EXPECT_EQ(lines(), (Lines{std::string("<") + c.value + ">\n"})) << c.vl;
  }
}

// The substitution that is the 256th step ends the line; its value begins the next one.
TEST_F(SubstTest, SubstitutionAsTheLastStep) {
  open(std::string(255, 'a') + "\\#\\b\n");
  EXPECT_EQ(lines(), (Lines{std::string(255, 'a'), "1b\n"}));
  open(std::string(254, 'a') + "\\#\\b\n");
  EXPECT_EQ(lines(), (Lines{std::string(254, 'a') + "1", "b\n"}));
}

TEST_F(SubstTest, PromptAnswerIsTheValue) {
  t.plat.stdin_data = "the answer\r\nnext\n";
  open("<\\nm\\>\n");
  EXPECT_EQ(lines(), (Lines{"<the answer>\n"}));
  EXPECT_EQ(t.plat.err, "\n\aPlease define <nm>:");
  EXPECT_EQ(t.plat.stdin_pos, 12u);  // one line taken from standard input
}

TEST_F(SubstTest, PromptAnswerIsReadAgain) {
  t.plat.stdin_data = "(\\#\\)\n\n";
  open("\\a\\\\b\\.\n");
  EXPECT_EQ(lines(), (Lines{"(1).\n"}));  // b's answer is the empty line
  EXPECT_EQ(t.plat.err, "\n\aPlease define <a>:\n\aPlease define <b>:");
}

TEST_F(SubstTest, PromptAtTheEndOfStandardInput) {
  open("<\\nm\\>\n");
  EXPECT_EQ(lines(), (Lines{"<nm>\n"}));
  EXPECT_EQ(t.plat.err, "\n\aPlease define <nm>:");
}

TEST_F(SubstTest, EndOfInputInsideAName) {
  open("a\\nm");
  EXPECT_EQ(lines(), (Lines{"anm"}));
  EXPECT_EQ(t.plat.err, "\n\aPlease define <nm>:");
}

TEST_F(SubstTest, LongNamesAndAnswersAreCut) {
  std::string name(300, 'n');
  t.plat.stdin_data = "v\n";
  open("\\" + name + "\\.\n");
  EXPECT_EQ(lines(), (Lines{"v.\n"}));
  EXPECT_EQ(t.plat.err, "\n\aPlease define <" + std::string(255, 'n') + ">:");

  // An answer too long for the pushback buffer: the rest of its line has been read.
  t.plat.stdin_data = std::string(400, 'v') + "\nnext\n";
  t.plat.stdin_pos = 0;
  open("\\x\\\n");
  EXPECT_THROW(lines(), RunEnd);
  EXPECT_EQ(t.plat.stdin_pos, 401u);
}

TEST_F(SubstTest, ValueTooLongForThePushbackIsFatal) {
  t.plat.stdin_data = std::string(kPushbackBytes + 1, 'v') + "\n";
  open("\\x\\\n");
  EXPECT_THROW(lines(), RunEnd);
  EXPECT_NE(t.plat.err.find("Too many characters on one line as a result of substitutions etc."),
            std::string::npos);
}

// The cases below use the definitions: strings and registers, the definition lock.
struct SubstWithDefs : SubstTest {};

TEST_F(SubstWithDefs, RegisterBeatsString) {
  command(".DS /v/string/\n", cmd_ds);
  command(".RG v 42\n", cmd_rg);
  command(".DS /w/only a string/\n", cmd_ds);
  open("\\v\\,\\w\\\n");
  EXPECT_EQ(lines(), (Lines{"42,only a string\n"}));
  EXPECT_EQ(t.plat.err, "");
}

TEST_F(SubstWithDefs, AnswerIsStoredAndNotAskedAgain) {
  t.plat.stdin_data = "val\n";
  open("\\nm\\ \\nm\\\n");
  EXPECT_EQ(lines(), (Lines{"val val\n"}));
  EXPECT_EQ(t.plat.err, "\n\aPlease define <nm>:");
  int16_t body = find_string(r(), reinterpret_cast<const unsigned char*>("nm"));
  ASSERT_GE(body, 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(r().defs.pool + body), "val");
}

TEST_F(SubstWithDefs, PromptWhileADefinitionIsBuiltIsFatal) {
  t.plat.stdin_data = "val\n";
  open("\\nm\\\n");
  take_lock(r());
  EXPECT_THROW(lines(), RunEnd);
  EXPECT_EQ(t.plat.err.find("Please define"), std::string::npos);
  EXPECT_NE(t.plat.err.find("ILLEGAL double access of TRTBL"), std::string::npos);
}

TEST_F(SubstWithDefs, StringNamingItselfIsStopped) {
  command(".DS /x/a\\x\\/\n", cmd_ds);
  open("\\x\\\n");
  EXPECT_THROW(lines(), RunEnd);
  EXPECT_NE(t.plat.err.find("Too many characters on one line as a result of substitutions etc."),
            std::string::npos);
}

TEST_F(SubstWithDefs, StringsThatNameEachOtherAreStopped) {
  command(".DS /x/\\y\\/\n", cmd_ds);
  command(".DS /y/\\x\\/\n", cmd_ds);
  open("\\x\\\n");
  EXPECT_THROW(lines(), RunEnd);
  EXPECT_NE(t.plat.err.find("Too many characters on one line"), std::string::npos);
}

}  // namespace
}  // namespace morva
