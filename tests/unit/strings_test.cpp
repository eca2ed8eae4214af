// Substitution strings and registers: ".DS" with any delimiter and its redefinition warning,
// ".RG" with its value forms and "#", and the strings stored for prompt answers.
#include <gtest/gtest.h>

#include <string>

#include "defs_fixture.h"

namespace morva::test {
namespace {

using StringsTest = DefsTest;

TEST_F(StringsTest, DsFields) {
  struct Case {
    std::string line;
    std::string name, body;
  } cases[] = {
      {".DS /page/7/\n", "page", "7"},
      {".DS\t |a b|c d|\n", "a b", "c d"},
      {".DS /x/body without end\n", "x", "body without end"},
      {".DS /only\n", "only", ""},
      {".DS /a/b/third part/\n", "a", "b"},
      {".DS //\n", "", ""},
      {".DS\n", "", ""},
      {".DS", "", ""},
      {".DS   \n", "", ""},
      // The delimiter is the first character, even a letter: the name runs to the next n.
      {".DS name and more\n", "ame a", "d more"},
      {".DS word rest\n", "ord rest", ""},
      {".DSX /a/b/\n", "a", "b"},  // the command word runs to the first blank
  };
  for (const Case& c : cases) {
    // A fresh run for each case, so the count is 1 and the first entry sits at pool offset 0
    // whatever the earlier cases stored.
    TestRun fresh;
    DefsState& d = fresh.r().defs;
    std::strcpy(reinterpret_cast<char*>(fresh.r().in.line), c.line.c_str());
    cmd_ds(fresh.r());
    ASSERT_EQ(d.nstrings, 1) << c.line;
    EXPECT_EQ(d.strings[0], 0) << c.line;
    // The length is given explicitly because the pool text holds NULs: "page" with body "7" is 4 +
    // 1 + 1 + 1 = 7 bytes, name and body each closed by a NUL. An empty name and body still take
    // two bytes.
    std::string stored(reinterpret_cast<const char*>(d.pool), d.next_free);
    EXPECT_EQ(stored, c.name + '\0' + c.body + '\0') << c.line;
    EXPECT_EQ(fresh.plat.err, "") << c.line;
    EXPECT_EQ(d.lock, 0);
  }
}

// The messages of all four commands pile up in err. The third names "one" and the fourth "two", so
// a warning quotes the latest earlier body, not the first; /b/ is new and stays silent.
TEST_F(StringsTest, RedefinitionWarnsWithNewestEarlierBody) {
  cmd(cmd_ds, ".DS /a/one/\n");
  cmd(cmd_ds, ".DS /b/other/\n");
  cmd(cmd_ds, ".DS /a/two/\n");
  cmd(cmd_ds, ".DS /a//\n");
  EXPECT_EQ(t.plat.err,
            "\aWarning: <a> was defined to be <one>\n...now it is defined to be <two>\n"
            "\aWarning: <a> was defined to be <two>\n...now it is defined to be <>\n");
  EXPECT_EQ(r().defs.nstrings, 4);
  EXPECT_EQ(pool_text(find_string(r(), u("a"))), "");
  // An index counted from 0: the fourth definition, with the empty body, answered the lookup of
  // "a" just above.
  EXPECT_EQ(r().defs.last_found, 3);
  EXPECT_EQ(pool_text(find_string(r(), u("b"))), "other");
  // Names are compared with regard to case.
  EXPECT_EQ(find_string(r(), u("A")), kNone);
}

TEST_F(StringsTest, DsDoesNotTakeTheLock) {
  take_lock(r());
  cmd(cmd_ds, ".DS /a/b/\n");
  EXPECT_EQ(r().defs.nstrings, 1);
  EXPECT_EQ(t.plat.err, "");
}

// The steps share one run and their order matters: each starts from the register and default
// values the earlier ones left. "@5" sets both x and the default, so y starts at 5 and z, new with
// "+1", gets 5 + 1 = 6. Then w goes from 2 by -5 to -3, which is clamped to 0.
TEST_F(StringsTest, RgValueForms) {
  struct Step {
    const char* line;
    const char* name;
    int16_t value;
    int16_t reg_default;
  } steps[] = {
      {".RG x\n", "x", 0, 0},  // new, no value: the default register value
      {".RG x @5\n", "x", 5, 5},
      {".RG y\n", "y", 5, 5},
      {".RG z +1\n", "z", 6, 5},
      {".RG w 2\n", "w", 2, 5},
      {".RG w -5\n", "w", 0, 5},
      {".RG w 12000\n", "w", 9999, 5},
      {".RG w +3 ignored words\n", "w", 9999, 5},
      {".RG   w\t\t-9999\n", "w", 0, 5},
      {".RG x abc\n", "x", 5, 5},  // not a number: no value
      {".RG x @20000\n", "x", 9999, 9999},
      {".RG x 99999\n", "x", 0, 9999},  // 16 bits: 99999 reads as -31073
      {".RG v\n", "v", 9999, 9999},
      {".RG x @-3\n", "x", 0, 0},  // the number after '@' has its own sign; clamped
      {".RG X 4\n", "X", 4, 0},
      {".RG #x 8\n", "#x", 8, 0},  // only "#" alone is the page number
  };
  for (const Step& s : steps) {
    cmd(cmd_rg, s.line);
    // Outside the range 0 to 9999, so a lookup that leaves v unwritten cannot pass for a register
    // value.
    int16_t v = -1;
    EXPECT_TRUE(find_register(r(), u(s.name), &v)) << s.line;
    EXPECT_EQ(v, s.value) << s.line;
    EXPECT_EQ(r().defs.reg_default, s.reg_default) << s.line;
  }
  // Sixteen steps but seven names: setting an existing register reuses its entry.
  EXPECT_EQ(r().defs.nregisters, 7);  // x y z w v X #x
  int16_t v = 0;
  EXPECT_FALSE(find_register(r(), u("q"), &v));
  EXPECT_EQ(t.plat.err, "");
  EXPECT_EQ(r().defs.lock, 0);
}

// The page number is kept within 1 to 9999, where registers may go down to 0: 7 - 20 = -13 becomes
// 1. Without a value it stays as it is.
TEST_F(StringsTest, RgHashSetsTheNextPageNumber) {
  struct Step {
    const char* line;
    int16_t next_page;
  } steps[] = {
      {".RG # 5\n", 5}, {".RG #\n", 5},          {".RG # +2\n", 7}, {".RG # -20\n", 1},
      {".RG # 0\n", 1}, {".RG # 12345\n", 9999}, {".RG # @3\n", 3}, {".RG #\n", 3},
  };
  for (const Step& s : steps) {
    cmd(cmd_rg, s.line);
    EXPECT_EQ(r().page.next_page, s.next_page) << s.line;
  }
  EXPECT_EQ(r().defs.nregisters, 0);
  // Even "@3" left the default register value alone.
  EXPECT_EQ(r().defs.reg_default, 0);
}

TEST_F(StringsTest, RgWithoutNameDoesNothing) {
  for (const char* l : {".RG\n", ".RG", ".RG  \t \n"}) {
    t.plat.err.clear();
    cmd(cmd_rg, l);
    EXPECT_EQ(t.plat.err, ".RG has no name\n") << l;
  }
  EXPECT_EQ(r().defs.nregisters, 0);
  EXPECT_EQ(r().defs.next_free, 0);
}

// Changing a value works while the lock is held; only adding a name ends the run.
TEST_F(StringsTest, NewRegisterNeedsTheLockAnExistingOneDoesNot) {
  cmd(cmd_rg, ".RG old 1\n");
  take_lock(r());
  cmd(cmd_rg, ".RG old 2\n");
  int16_t v = 0;
  EXPECT_TRUE(find_register(r(), u("old"), &v));
  EXPECT_EQ(v, 2);
  line(".RG new 1\n");
  EXPECT_THROW(cmd_rg(r()), morva::RunEnd);
  EXPECT_EQ(t.plat.err,
            "ILLEGAL double access of TRTBL\nSimultaneous creation of two definitions not "
            "possible\n" +
                kSorry);
}

TEST_F(StringsTest, RegisterAndStringOfOneNameLiveSideBySide) {
  cmd(cmd_ds, ".DS /n/text/\n");
  cmd(cmd_rg, ".RG n 12\n");
  int16_t v = 0;
  EXPECT_TRUE(find_register(r(), u("n"), &v));
  EXPECT_EQ(v, 12);
  EXPECT_EQ(pool_text(find_string(r(), u("n"))), "text");
}

// The second definition of w draws no warning, unlike a repeated .DS. The value returned locates
// the body in the pool, not the name.
TEST_F(StringsTest, PromptedStringIsStoredWithoutTakingTheLock) {
  take_lock(r());  // the prompt has taken it
  cmd(cmd_ds, ".DS /w/first/\n");
  int16_t body = add_prompted_string(r(), u("w"), u("typed answer"));
  EXPECT_EQ(pool_text(body), "typed answer");
  EXPECT_EQ(pool_text(find_string(r(), u("w"))), "typed answer");
  EXPECT_EQ(r().defs.nstrings, 2);
  EXPECT_EQ(r().defs.lock, 1);  // the caller releases it
  // Name and answer end at a LF.
  body = add_prompted_string(r(), u("a\nb"), u("c\nd"));
  EXPECT_EQ(pool_text(body), "c");
  EXPECT_EQ(pool_text(find_string(r(), u("a"))), "c");
  EXPECT_EQ(t.plat.err, "");
}

TEST_F(StringsTest, PromptedStringWhenTableIsFullIsFatal6WithAnswer) {
  // Only the count is raised; the entries themselves stay unfilled, so fullness has to be judged
  // by the count.
  r().defs.nstrings = kMaxStrings;
  EXPECT_THROW(add_prompted_string(r(), u("nm"), u("the answer")), morva::RunEnd);
  EXPECT_EQ(t.plat.err, " No room for the answer.\nOnly 256 substitution strings allowed" + kSorry);
}

// Distinct names s0 to s255 keep warnings out and need 1682 bytes of pool, NULs included. The
// 257th definition ends the run.
TEST_F(StringsTest, TwoHundredFiftySixStringsFit) {
  for (int i = 0; i < kMaxStrings; ++i) cmd(cmd_ds, ".DS /s" + std::to_string(i) + "/v/\n");
  EXPECT_EQ(r().defs.nstrings, kMaxStrings);
  EXPECT_EQ(pool_text(find_string(r(), u("s255"))), "v");
  line(".DS /one/more/\n");
  EXPECT_THROW(cmd_ds(r()), morva::RunEnd);
}

}  // namespace
}  // namespace morva::test
