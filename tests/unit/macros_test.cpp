// Macros: the argument splitter, matching a call line, the expansion of a body into the
// pushback buffer, and ".DM" collecting a body from the input.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "commands/commands.h"
#include "defs_fixture.h"

namespace morva::test {
namespace {

using Args = std::array<std::string, kMacroArgs>;

Args split(const std::string& line) {
  MacroArgs a;
  split_arguments(u(line.c_str()), a);
  Args out;
  for (int i = 0; i < kMacroArgs; ++i) {
    out[i] = reinterpret_cast<const char*>(a.arg[i]);
    EXPECT_EQ(static_cast<std::size_t>(a.len[i]), out[i].size()) << line << " argument " << i;
  }
  return out;
}

TEST(SplitArguments, DelimiterRules) {
  struct Case {
    std::string line;
    Args args;
  } cases[] = {
      {".M a b  c\n", {"a", "b", "c"}},
      {".M\ta\tb \t\n", {"a", "b"}},   // a tab ends a blank-delimited argument
      {".M /x/y z/\n", {"x", "y z"}},  // one slash closes a value and opens the next
      {".M \"one two\" \"three\"\n", {"one two", " ", "three"}},
      {".M +1 -2 -x\n", {"+1", "-2", "-x"}},  // signed numbers are words
      {".M a,b c\n", {"a,b", "c"}},           // a letter first: blank-delimited
      {".M ,a,,b\n", {"a", "", "b"}},
      {".M a /b/c\n", {"a", "b", "c"}},  // the delimiter is chosen again after a blank
      {".M @3\n", {"3"}},                // '@' is punctuation: a delimiter
      {".M 1 2 3 4 5 6 7 8 9 10 11\n", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
      {".M\n", {}},
      {".M", {}},
      {".M a", {"a"}},
      {".M   \n", {}},
      {".Mname-only\n", {}},        // the first word is the name, whatever its length
      {".M a\nb c\n", {"a"}},       // the line ends at its LF
      {".M /x y\n", {"x y"}},       // an open value ends with the line
      {".M /x/\nq/\n", {"x", ""}},  // the LF ends the one after the delimiter
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.line), c.args) << c.line;
}

TEST(SplitArguments, LineOf256CharactersIsSplitWhole) {
  std::string line = ".M " + std::string(251, 'a') + " z";  // 256 characters, no LF
  ASSERT_EQ(line.size(), 256u);
  Args a = split(line);
  EXPECT_EQ(a[0], std::string(251, 'a'));
  EXPECT_EQ(a[1], "z");
}

using MacroTest = DefsTest;
using MacroExpansion = DefsTest;  // needs the character level of the input
using DefsWithInput = DefsTest;   // needs the line reader

TEST_F(MacroTest, MatchByExactNameUpToANonNameCharacter) {
  add_macro("SP", "sp body");
  add_macro("x", "old");
  add_macro("x", "new");
  EXPECT_EQ(pool_text(match_macro(r(), u(".SP 3\n"))), "sp body");
  EXPECT_EQ(pool_text(match_macro(r(), u(".SP\n"))), "sp body");
  EXPECT_EQ(pool_text(match_macro(r(), u(".SP\t3\n"))), "sp body");
  EXPECT_EQ(pool_text(match_macro(r(), u(".SP"))), "sp body");
  EXPECT_EQ(match_macro(r(), u(".sp 3\n")), kNone);  // case counts
  EXPECT_EQ(match_macro(r(), u(".SP3\n")), kNone);   // the name runs on to SP3
  EXPECT_EQ(match_macro(r(), u(".S\n")), kNone);
  EXPECT_EQ(pool_text(match_macro(r(), u(".x\n"))), "new");
  // The control and the translate characters end a name, like characters above 127.
  EXPECT_EQ(pool_text(match_macro(r(), u(".SP^b\n"))), "sp body");
  EXPECT_EQ(pool_text(match_macro(r(), u(".SP~b\n"))), "sp body");
  EXPECT_EQ(pool_text(match_macro(r(), u(".SP\xc8\n"))), "sp body");
  r().par.control.v[0] = 'P';
  EXPECT_EQ(match_macro(r(), u(".SP\n")), kNone);  // now the name is "S"
}

TEST_F(MacroTest, DmWithoutNameMakesNoEntry) {
  cmd(cmd_dm, ".DM  \n");
  EXPECT_EQ(t.plat.err, ".DM is UNnamed\n");
  EXPECT_EQ(r().defs.nmacros, 0);
  EXPECT_EQ(r().defs.next_free, 2);  // the empty name's place and the empty body
  EXPECT_EQ(r().defs.lock, 0);
}

TEST_F(MacroTest, DmNameIsTheRunOfNameCharacters) {
  cmd(cmd_dm, ".DM ab$c^d rest\n");
  ASSERT_EQ(r().defs.nmacros, 1);
  EXPECT_EQ(pool_text(r().defs.macros[0]), "ab$c");
  cmd(cmd_dm, ".DM ^x\n");  // not a name character: an entry with an empty name
  ASSERT_EQ(r().defs.nmacros, 2);
  EXPECT_EQ(pool_text(r().defs.macros[1]), "");
  // A line without its LF ends at its NUL, which is no name character either.
  cmd(cmd_dm, ".DM");
  cmd(cmd_dm, ".DM \t");
  ASSERT_EQ(r().defs.nmacros, 4);
  EXPECT_EQ(pool_text(r().defs.macros[3]), "");
  EXPECT_EQ(match_macro(r(), u(".\n")), r().defs.macros[3] + 1);
  EXPECT_EQ(t.plat.err, "");
  EXPECT_EQ(r().defs.lock, 0);
}

// The expansion is read back from the pushback buffer: these need the character level of
// the input (push_char and push_text) and its runaway count.
TEST_F(MacroExpansion, ReplacesReferences) {
  struct Case {
    std::string body;
    std::string call;
    std::string expanded;
  } cases[] = {
      {"$0-$1-$2\n", ".M A B C\n", "A-B-C\n"},
      {"$$1\n", ".M A B\n", "$B\n"},
      {"$12\n", ".M A B\n", "B2\n"},
      {"end$", ".M A\n", "end$"},
      {"$x $ $\n", ".M A\n", "$x $ $\n"},
      {"5$0", ".M A\n", "5A"},  // a digit at the start is never a reference
      {"[$9|$3]\n", ".M A B\n", "[|]\n"},
      {"<$0>\n", ".M a$1 z\n", "<a$1>\n"},  // an argument's own text is not searched again
      {"1:$0\n2:$1\n3:$2\n", ".M \"one two\" \"three\"\n", "1:one two\n2: \n3:three\n"},
      {"", ".M A\n", ""},
      {"$0|$1\n", ".M /x/" + std::string(240, 'y') + "/z\n", "x|" + std::string(240, 'y') + "\n"},
      {"$1\n", ".M /a/" + std::string(249, 'b'), std::string(249, 'b') + "\n"},  // 256 whole
      {"$0\n", ".M /a" + std::string(252, 'b') + "cut", "a" + std::string(251, 'b') + "\n"},
      {"$0,$1\n", ".M a\nb c\n", "a,\n"},  // the line's text ends at its LF
  };
  // The call line where the line reader leaves it, and anywhere else.
  for (bool in_line_buffer : {false, true}) {
    for (const Case& c : cases) {
      TestRun fresh;
      DefsState& d = fresh.r().defs;
      d.macros[0] = 0;
      d.nmacros = 1;
      std::string stored = std::string("M") + '\0' + c.body + '\0';
      std::memcpy(d.pool, stored.data(), stored.size());
      d.next_free = static_cast<int16_t>(stored.size());
      const unsigned char* line = u(c.call.c_str());
      if (in_line_buffer) {
        std::memcpy(fresh.r().in.line, c.call.c_str(), c.call.size() + 1);
        line = fresh.r().in.line;
      }
      int16_t body = match_macro(fresh.r(), line);
      ASSERT_EQ(body, 2) << c.call;
      call_macro(fresh.r(), body, line);
      std::string got;
      for (int i = fresh.r().in.npush - 1; i >= 0; --i)
        got += static_cast<char>(fresh.r().in.pushback[i]);
      EXPECT_EQ(got, c.expanded) << c.body << (in_line_buffer ? " in the line buffer" : "");
    }
  }
}

TEST_F(MacroExpansion, KeepsWaitingCharactersBelow) {
  add_macro("M", "ab\n");
  push_text(r(), u("rest"));
  call_macro(r(), match_macro(r(), u(".M\n")), u(".M\n"));
  EXPECT_EQ(pushed(), "ab\nrest");
}

TEST_F(MacroExpansion, ThatDoesNotFitIsFatal7) {
  add_macro("M", std::string(200, 'x') + "$0");
  call_macro(r(), match_macro(r(), u(".M\n")), u(".M\n"));  // 200 characters fit
  EXPECT_EQ(r().in.npush, 200);
  r().in.npush = 0;
  std::string call = ".M " + std::string(60, 'y') + "\n";
  EXPECT_THROW(call_macro(r(), match_macro(r(), u(call.c_str())), u(call.c_str())), morva::RunEnd);
  EXPECT_EQ(t.plat.err,
            "Too many characters on one line as a result of substitutions etc." + kSorry);
}

TEST_F(MacroExpansion, RunawayIsFatal7) {
  add_macro("M", "");
  int16_t body = match_macro(r(), u(".M\n"));
  for (long i = 1; i < kRunawayLimit; ++i) call_macro(r(), body, u(".M\n"));
  EXPECT_EQ(t.plat.err, "");
  EXPECT_THROW(call_macro(r(), body, u(".M\n")), morva::RunEnd);
  EXPECT_EQ(t.plat.err,
            "Too many characters on one line as a result of substitutions etc." + kSorry);
}

// ".DM" reads its body with the line reader: these need the input's line reader.
TEST_F(DefsWithInput, MacroBodyUpToEm) {
  source("line one\n.SP 2\n.DM inner\n\n.em\nafter\n");
  cmd(cmd_dm, ".DM mac\n");
  ASSERT_EQ(r().defs.nmacros, 1);
  int16_t body = match_macro(r(), u(".mac\n"));
  EXPECT_EQ(pool_text(body), "line one\n.SP 2\n.DM inner\n\n");
  EXPECT_EQ(r().defs.lock, 0);
  ASSERT_TRUE(read_line(r()));
  EXPECT_STREQ(cs(r().in.line), "after\n");
}

TEST_F(DefsWithInput, MacroEmByItsTwoLettersOnly) {
  source(" .EM\n.E\n.EMPTY\nnot read\n");
  cmd(cmd_dm, ".DM m\n");
  EXPECT_EQ(pool_text(match_macro(r(), u(".m\n"))), " .EM\n.E\n");
}

TEST_F(DefsWithInput, MacroEndOfSourceEndsBody) {
  source("a\nlast without LF");
  cmd(cmd_dm, ".DM m\n");
  EXPECT_EQ(pool_text(match_macro(r(), u(".m\n"))), "a\nlast without LF\n");
  EXPECT_EQ(r().defs.lock, 0);
  EXPECT_EQ(t.plat.err, "");
}

TEST_F(DefsWithInput, MacroUnnamedBodyIsStoredButNotListed) {
  source("x\n.EM\n");
  cmd(cmd_dm, ".DM\n");
  EXPECT_EQ(t.plat.err, ".DM is UNnamed\n");
  EXPECT_EQ(r().defs.nmacros, 0);
  EXPECT_EQ(r().defs.next_free, 4);  // NUL, "x\n", NUL
}

TEST_F(DefsWithInput, MacroBodyOverflowingThePoolIsFatal1WithEndingLine) {
  source(std::string(80, 'b') + "\n" + std::string(80, 'c') + "\n.EM end\n");
  r().defs.next_free = kPoolBytes - 100;
  line(".DM big\n");
  EXPECT_THROW(cmd_dm(r()), morva::RunEnd);
  EXPECT_EQ(r().defs.next_free, kPoolBytes);  // nothing written past the pool
  EXPECT_EQ(
      t.plat.err,
      "You have filled the space allocated for substitutions, macros etc.with .EM end\n." + kSorry);
}

TEST_F(DefsWithInput, MacroLockHeldWhileBodyIsRead) {
  // An undefined name in a body line asks for a definition while .DM holds the lock.
  source("text \\undefined\\ more\n.EM\n");
  line(".DM m\n");
  EXPECT_THROW(cmd_dm(r()), morva::RunEnd);
  EXPECT_EQ(t.plat.err,
            "ILLEGAL double access of TRTBL\nSimultaneous creation of two definitions not "
            "possible\n" +
                kSorry);
}

}  // namespace
}  // namespace morva::test
