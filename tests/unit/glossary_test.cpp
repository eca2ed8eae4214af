// The glossary: its heading, one line per translated character 32..126 that shows the typed
// pair and what it prints, the translate character put back, and the page finished after it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/run.h"
#include "fake_platform.h"

namespace morva {
namespace {

using test::TestRun;

void command(TestRun& t, const char* line) {
  std::strcpy(reinterpret_cast<char*>(t.r().in.line), line);
  handle_command(t.r());
}

// The glossary on the console after the given command lines, all output flushed.
std::string glossary(TestRun& t, std::initializer_list<const char*> lines) {
  command(t, ".ST 0\n");  // no pause (and no bell) at the page top
  for (const char* line : lines) command(t, line);
  print_glossary(t.r());
  finish_output(t.r());
  return t.plat.out;
}

// Printed lines on the console end in a CR (the end of the printing pass).
std::string line(const std::string& text) {
  return "          " + text + "\r";
}

TEST(Glossary, ListsTranslationsInOrderOfTheCharacter) {
  TestRun t;
  std::string out = glossary(
      t, {".TR z H 5B 5A 5D .\n", ".TR a H 5B 41 5D .\n", ".TR e H .\n", ".TR \x7F H 21 .\n"});
  std::size_t heading = out.find(line("GLOSSARY:"));
  std::size_t use = out.find(line("USE     <GET>"));
  std::size_t a = out.find(line("~a      <[A]>"));
  std::size_t e = out.find(line("~e      <>"));  // an empty translation sends nothing
  std::size_t z = out.find(line("~z      <[Z]>"));
  ASSERT_NE(heading, std::string::npos) << out;
  ASSERT_NE(use, std::string::npos) << out;
  ASSERT_NE(a, std::string::npos) << out;
  ASSERT_NE(e, std::string::npos) << out;
  ASSERT_NE(z, std::string::npos) << out;
  EXPECT_LT(heading, use);
  EXPECT_LT(use, a);
  EXPECT_LT(a, e);
  EXPECT_LT(e, z);
  EXPECT_EQ(out.find('!'), std::string::npos);  // 127 is never listed
  EXPECT_EQ(out.back(), '\f');                  // the page is finished
  EXPECT_EQ(t.r().page.vl, t.r().par.page_length.v[0]);
  EXPECT_EQ(t.plat.err, "");
}

TEST(Glossary, WithoutTranslationsOnlyTheHeading) {
  TestRun t;
  std::string out = glossary(t, {});
  EXPECT_NE(out.find(line("GLOSSARY:")), std::string::npos) << out;
  EXPECT_NE(out.find(line("USE     <GET>")), std::string::npos) << out;
  EXPECT_EQ(out.find('~'), std::string::npos);
  EXPECT_EQ(out.back(), '\f');
}

TEST(Glossary, ShowsTheTranslateCharacterAndPutsItBack) {
  TestRun t;
  std::string out = glossary(t, {".TR a H 5B 41 5D .\n", ".TC !\n"});
  EXPECT_NE(out.find(line("!a      <[A]>")), std::string::npos) << out;
  const HistoryParam& tc = t.r().par.translate;
  EXPECT_EQ(tc.v[0], '!');
  EXPECT_EQ(tc.v[1], '~');  // the history is neither pushed nor popped
  EXPECT_EQ(tc.v[2], '~');
}

TEST(Glossary, ControlCharacterAfterTheTypedTranslateCharacterTakesNoColumns) {
  TestRun t;
  std::string out = glossary(t, {".TR ^ H 5E 5E .\n"});
  // '^' and the blank after it form an escape: the rest stands two columns further left.
  EXPECT_NE(out.find(line("~     <^^>")), std::string::npos) << out;
}

}  // namespace
}  // namespace morva
