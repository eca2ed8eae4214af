// Code sequences: the code notation and its number reader, the records in the pool, the
// commands .TR, .PC, .OU, .FR and .WH with their messages, and sequences over several lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/fatal.h"
#include "driver/run.h"
#include "fake_platform.h"

namespace morva {
namespace {

using test::TestRun;

// Runs one command as if it had just been read: the line, with its newline and closing null, goes
// into the input buffer that handle_command works on. A sequence without a period goes on to the
// current input, so a test that needs more lines calls input() before this.
void command(TestRun& t, const std::string& line) {
  // Strictly less, because the copy below also takes the closing null.
  ASSERT_LT(line.size(), sizeof t.r().in.line);
  std::memcpy(t.r().in.line, line.c_str(), line.size() + 1);
  handle_command(t.r());
}

// The bytes of the record at a pool position (after its count byte).
std::vector<int> record(const TestRun& t, int16_t at) {
  // A record is a count byte followed by that many code bytes, and `at` is the position of the
  // count. The bytes are widened to int, so a stored 255 compares equal to 255.
  const DefsState& d = t.run->defs;
  std::vector<int> bytes;
  for (int i = 0; i < d.pool[at]; ++i) bytes.push_back(d.pool[at + 1 + i]);
  return bytes;
}

// The line that follows the command in the input is `rest` (a file made current).
void input(TestRun& t, const std::string& rest) {
  t.plat.files["in.txt"] = rest;
  ASSERT_TRUE(open_main(t.r(), "in.txt"));
}

// Shows how much input a command has consumed: the line returned is the next one that is left. It
// overwrites the input buffer.
std::string next_line(TestRun& t) {
  if (!read_line(t.r())) return "<end>";
  return reinterpret_cast<const char*>(t.r().in.line);
}

// Each case gets a fresh run. The command stores a reference to the count byte, which lies where
// next_free stood before. Values are read in the base and cut to a byte: O 777 is 511 and is
// stored as 255, and q 17 gives 15, so Q reads octal like O.
TEST(Codes, NotationOnOneLine) {
  struct Case {
    const char* rest;  // after ".WH "
    std::vector<int> bytes;
  } cases[] = {
      {"H 1B 41 .\n", {27, 65}},
      {"hex 1b 41 .\n", {27, 65}},  // the base letter in either case, the rest of the word ignored
      {"D 300 .\n", {44}},          // stored modulo 256
      {"D 32767 .\n", {255}},
      {"D 65536 .\n", {0}},  // wraps to 0, which is not negative
      {"B 101 1 .\n", {5, 1}},
      {"O 777 .\n", {255}},
      {"q 17 .\n", {15}},
      {"H 7FFF ff .\n", {255, 255}},
      {"H .\n", {}},                  // a period alone: count 0
      {"H 41 .and more 42\n", {65}},  // a period-word ends it, whatever follows
      {"D\t12\t 13 .\n", {12, 13}},
      {"D 007 .\n", {7}},
  };
  for (const Case& c : cases) {
    TestRun t;
    int16_t start = t.r().defs.next_free;
    command(t, std::string(".WH ") + c.rest);
    EXPECT_EQ(t.plat.err, "") << c.rest;
    EXPECT_EQ(t.r().out.wh_code, start) << c.rest;
    EXPECT_EQ(record(t, start), c.bytes) << c.rest;
    // One count byte plus the code bytes: H 1B 41 moves next_free by 3, an empty sequence by 1.
    EXPECT_EQ(t.r().defs.next_free, start + 1 + static_cast<int>(c.bytes.size())) << c.rest;
    EXPECT_EQ(t.r().defs.lock, 0) << c.rest;
  }
}

// Words are blanked out as they are read, and the message prints the buffer from the refused word
// on. For 32768 that gives five blanks for the digits and the space after them, then the period.
TEST(Codes, RefusedWordsShowTheRestOfTheLine) {
  struct Case {
    const char* line;
    const char* rest;  // the line buffer where reading stopped
  } cases[] = {
      {".WH D 32768 .\n", "      .\n"},  // wraps to a negative value
      {".WH H FFFF 1 .\n", "     1 .\n"},
      {".WH D 12 4x 5 .\n", "   5 .\n"},
      {".WH D 12, .\n", "    .\n"},
      {".WH D -5 .\n", "   .\n"},
      {".WH D +5 .\n", "   .\n"},
      {".WH B 102 .\n", "    .\n"},
      {".WH O 8 .\n", "  .\n"},
      {".WH X 1 .\n", "  1 .\n"},  // no such base
      {".WH . 1\n", "  1\n"},      // a period is no base either
      {".WH\n", ""},               // no base word
  };
  for (const Case& c : cases) {
    TestRun t;
    // Starting from kNoCode makes a reference stored by a refused command visible.
    t.r().out.wh_code = kNoCode;
    int16_t start = t.r().defs.next_free;
    command(t, c.line);
    EXPECT_EQ(t.plat.err, std::string("\nError for .WH in:\n") + c.rest + "\n") << c.line;
    EXPECT_EQ(t.r().out.wh_code, kNoCode) << c.line;
    // Bytes stored before the refusal are given back too, such as the 12 in D 12 4x.
    EXPECT_EQ(t.r().defs.next_free, start) << c.line;
    EXPECT_EQ(t.r().defs.lock, 0) << c.line;
  }
}

// Translations and control codes are looked up in separate tables, so .PC B leaves B without a
// translation. Records are added one after another: the first takes a count byte and two codes,
// which puts the second 3 further on.
TEST(Codes, TranslationAndControlCode) {
  TestRun t;
  int16_t first = t.r().defs.next_free;
  command(t, ".TR a H 1B 41 .\n");
  EXPECT_EQ(lookup_translation(t.r(), 'a'), first);
  EXPECT_EQ(record(t, first), (std::vector<int>{27, 65}));

  int16_t second = t.r().defs.next_free;
  command(t, ".TR a D 66 .\n");  // a redefinition: the newer record, the older one stays
  EXPECT_EQ(lookup_translation(t.r(), 'a'), second);
  EXPECT_EQ(second, first + 3);
  EXPECT_EQ(record(t, first), (std::vector<int>{27, 65}));

  // An empty sequence still has a record with count 0, so its reference differs from kNoCode.
  int16_t empty = t.r().defs.next_free;
  command(t, ".TR b H .\n");
  EXPECT_EQ(lookup_translation(t.r(), 'b'), empty);
  EXPECT_TRUE(record(t, empty).empty());

  int16_t pc = t.r().defs.next_free;
  command(t, ".PC B O 33 .\n");
  EXPECT_EQ(lookup_control_code(t.r(), 'B'), pc);
  EXPECT_EQ(record(t, pc), (std::vector<int>{27}));
  EXPECT_EQ(lookup_translation(t.r(), 'B'), kNoCode);
  EXPECT_EQ(t.plat.err, "");
}

TEST(Codes, CharacterCommandsWithoutAWordDoNothing) {
  TestRun t;
  command(t, ".TR\n");
  command(t, ".PC  \n");
  command(t, ".FR\n");
  EXPECT_EQ(t.plat.err, "");
  EXPECT_EQ(t.r().defs.next_free, 0);
  EXPECT_EQ(t.r().out.steps, 1);
}

// The new sequence has to be read to its end before the table entry changes; a failure then leaves
// the old reference in place and next_free where it was. The errors pile up in plat.err in command
// order.
TEST(Codes, FailedCharacterDefinitionsKeepTheOldEntry) {
  TestRun t;
  command(t, ".TR a H 41 .\n");
  int16_t old = lookup_translation(t.r(), 'a');
  int16_t free_before = t.r().defs.next_free;
  command(t, ".TR a H 42 4G .\n");
  command(t, ".TR a\n");  // a character but no base word
  command(t, ".PC a D x\n");
  EXPECT_EQ(t.plat.err,
            "\nError for .TR; error in line:\n   .\n\n"
            "\nError for .TR; error in line:\n\n"
            "\nError for .PC; error in line:\n \n\n");
  EXPECT_EQ(lookup_translation(t.r(), 'a'), old);
  EXPECT_EQ(lookup_control_code(t.r(), 'a'), kNoCode);
  EXPECT_EQ(t.r().defs.next_free, free_before);
}

// Codes 200 and 31 have no entry, while 127 does. The refusal comes after the sequence has been
// read, so the message shows only the blank left by the period.
TEST(Codes, CharacterOutsideTheTablesIsRefusedAndItsSpaceGivenBack) {
  TestRun t;
  command(t, ".TR \xC8 H 41 42 .\n");
  command(t, ".PC \x1F H 41 .\n");
  EXPECT_EQ(t.plat.err,
            "\nError for .TR; error in line:\n \n\n"
            "\nError for .PC; error in line:\n \n\n");
  EXPECT_EQ(t.r().defs.next_free, 0);
  EXPECT_EQ(t.r().defs.lock, 0);
  command(t, ".TR \x7F H 41 .\n");  // 127 has an entry
  // Position 0 also shows that the two refused commands kept no space.
  EXPECT_EQ(lookup_translation(t.r(), 127), 0);
}

// The text is 1 + 126 * 2 + 3 = 256 characters long. It goes straight to getcode, without a
// command name in front, and fills 127 pool bytes with its count.
TEST(Codes, LongestSequenceOnOneLine) {
  TestRun t;
  std::string line = "D";
  for (int i = 0; i < 126; ++i) line += " 7";
  line += " .\n";
  ASSERT_EQ(line.size(), 256u);
  std::memcpy(t.r().in.line, line.c_str(), line.size() + 1);
  EXPECT_EQ(getcode(t.r()), '.');
  EXPECT_EQ(t.plat.err, "");
  EXPECT_EQ(record(t, 0), std::vector<int>(126, 7));
  EXPECT_EQ(t.r().defs.next_free, 127);
}

// The record made by .OU is temporary: next_free returns to its old value after success as well as
// after an error, unlike with .TR or .WH.
TEST(Codes, OutputCodeGivesItsSpaceBack) {
  TestRun t;
  command(t, ".TR a H 41 .\n");
  int16_t before = t.r().defs.next_free;
  command(t, ".OU H 1B 45 .\n");
  EXPECT_EQ(t.r().defs.next_free, before);
  command(t, ".OU H 1B 4G .\n");
  EXPECT_EQ(t.plat.err, "\nOCODE: error in:\n   .\n\n");
  EXPECT_EQ(t.r().defs.next_free, before);
  command(t, ".WH H 43 .\n");  // a later definition lands at the same place
  EXPECT_EQ(t.r().out.wh_code, before);
  EXPECT_EQ(record(t, before), std::vector<int>{0x43});
}

// The number is read up to the first character that doesn't belong to it, then wrapped to a signed
// 16-bit value and only then limited. So 65539 becomes 3, 32771 becomes negative and ends as 1,
// and -65534 becomes 2.
TEST(Codes, StepsPerLine) {
  struct Case {
    const char* line;
    int steps;
  } cases[] = {{".FR 9 H 1B 33 .\n", 4},
               {".FR 0 H .\n", 1},
               {".FR x H .\n", 1},
               {".FR @3 H .\n", 1},
               {".FR -3 H .\n", 1},
               {".FR 2x H .\n", 2},
               {".FR +3 H .\n", 3},
               {".FR +-3 H .\n", 1},
               // The number wraps in 16 bits before it is limited to 1..4.
               {".FR 65537 H .\n", 1},
               {".FR 65539 H .\n", 3},
               {".FR 32771 H .\n", 1},
               {".FR -65534 H .\n", 2},
               {".FR 99999999999 H .\n", 1},
               {".FR 131074 H .\n", 2},
               {".FR 196611 H .\n", 3}};
  for (const Case& c : cases) {
    TestRun t;
    command(t, c.line);
    EXPECT_EQ(t.r().out.steps, c.steps) << c.line;
    EXPECT_EQ(t.r().out.fr_code, 0) << c.line;
    EXPECT_EQ(t.plat.err, "") << c.line;
  }
}

// The step count is set before the sequence is read, so a failure leaves the new count beside the
// old code.
TEST(Codes, StepsPerLineWithoutASequenceKeepTheOldCode) {
  TestRun t;
  command(t, ".FR 2 H 1B 33 .\n");
  int16_t code = t.r().out.fr_code;
  int16_t free_before = t.r().defs.next_free;
  command(t, ".FR 3\n");
  EXPECT_EQ(t.plat.err, "\nError for .FR in:\n\n");
  EXPECT_EQ(t.r().out.steps, 3);  // set all the same
  EXPECT_EQ(t.r().out.fr_code, code);
  EXPECT_EQ(t.r().defs.next_free, free_before);
}

TEST(Codes, PoolNearlyFullWarnsAndGoesOn) {
  TestRun t;
  // With 128 bytes free there is no message; with 127 the warning appears, although this two-byte
  // record still fits and is stored.
  t.r().defs.next_free = kPoolBytes - 128;
  command(t, ".WH H 41 .\n");
  EXPECT_EQ(t.plat.err, "");
  t.r().defs.next_free = kPoolBytes - 127;
  command(t, ".WH H 41 .\n");
  EXPECT_EQ(t.plat.err, "\nTR table full\n");
  EXPECT_EQ(t.r().out.wh_code, kPoolBytes - 127);
  EXPECT_EQ(record(t, kPoolBytes - 127), std::vector<int>{0x41});
}

// The count byte and 41 take the last two bytes, and 42 raises the fatal error. The message prints
// the command line whole, with its newline, although its words are blanked in the buffer during
// reading. Here next_free isn't set back.
TEST(Codes, PoolFullIsFatalAndNamesTheCommandLine) {
  TestRun t;
  t.r().defs.next_free = kPoolBytes - 2;  // room for the count byte and one byte
  EXPECT_THROW(command(t, ".WH H 41 42 .\n"), RunEnd);
  EXPECT_EQ(t.plat.err,
            "\nTR table full\n"
            "You have filled the space allocated for substitutions, macros etc.with .WH H 41 42 "
            ".\n.\n Sorry this error is fatal.\n");
  EXPECT_EQ(t.r().defs.next_free, kPoolBytes);
}

// The lock counts as taken whoever holds it, so a sequence begun during another definition ends
// the run. This is why the other tests check that it is 0 again after success and failure.
TEST(Codes, HoldsTheDefinitionLockWhileStoring) {
  TestRun t;
  t.r().defs.lock = 1;  // another definition under construction
  EXPECT_THROW(command(t, ".TR a H 41 .\n"), RunEnd);
  EXPECT_NE(t.plat.err.find("ILLEGAL double access of TRTBL"), std::string::npos);
}

// The result tells how reading ended: a period means success, another character is the start of
// the refused word, and 0 means there was no valid base.
TEST(Codes, PublicReaderStartsAtTheBaseWord) {
  TestRun t;
  std::strcpy(reinterpret_cast<char*>(t.r().in.line), "h 41 42 .\n");
  EXPECT_EQ(getcode(t.r()), '.');
  EXPECT_EQ(record(t, 0), (std::vector<int>{0x41, 0x42}));
  std::strcpy(reinterpret_cast<char*>(t.r().in.line), "h 41 z2 .\n");
  EXPECT_EQ(getcode(t.r()), 'z');  // the first character of the word that stopped it
  std::strcpy(reinterpret_cast<char*>(t.r().in.line), "k 41 .\n");
  EXPECT_EQ(getcode(t.r()), 0);
  EXPECT_EQ(t.r().defs.lock, 0);
}

// Sequences whose words continue on the following input lines.

TEST(CodesWithInput, OverThreeLinesWithABlankLineAndAComment) {
  // Blank lines and comments are skipped between words, so neither 99 becomes a code. Reading
  // stops at the period, and the rest of that line is dropped with it.
  TestRun t;
  input(t, "\n; the bold face 99 zz\n   41 ;a 99\n \t\n42 . ignored\nnext\n");
  command(t, ".TR a H 1B\n");
  EXPECT_EQ(t.plat.err, "");
  int16_t ref = lookup_translation(t.r(), 'a');
  ASSERT_EQ(ref, 0);
  EXPECT_EQ(record(t, ref), (std::vector<int>{27, 0x41, 0x42}));
  EXPECT_EQ(next_line(t), "next\n");
}

// A word that begins with a period ends a sequence, and .SP is such a word. The untouched
// space_amount and vl show that it had no effect as a command.
TEST(CodesWithInput, ForgottenPeriodIsEndedByTheNextCommandLine) {
  TestRun t;
  input(t, "42\n.SP 3\ntext\n");
  command(t, ".TR a H 41\n");
  EXPECT_EQ(t.plat.err, "");
  EXPECT_EQ(record(t, lookup_translation(t.r(), 'a')), (std::vector<int>{0x41, 0x42}));
  EXPECT_EQ(next_line(t), "text\n");  // the command line was taken, not executed
  EXPECT_EQ(t.r().par.space_amount, 0);
  EXPECT_EQ(t.r().page.vl, -1);
}

TEST(CodesWithInput, EndOfInputBeforeThePeriodFails) {
  struct Case {
    const char* command;
    const char* message;
  } cases[] = {
      {".TR a H 41\n", "\nError for .TR; error in line:\n\n"},
      {".PC a H 41\n", "\nError for .PC; error in line:\n\n"},
      {".OU H 41\n", "\nOCODE: error in:\n\n"},
      {".FR 2 H 41\n", "\nError for .FR in:\n\n"},
      {".WH H 41\n", "\nError for .WH in:\n\n"},
  };
  // All four references are checked after every command, so a failure that stored its record under
  // the wrong one would show as well.
  for (const Case& c : cases) {
    TestRun t;
    input(t, "42\n\n");
    command(t, c.command);
    EXPECT_EQ(t.plat.err, c.message) << c.command;
    EXPECT_EQ(t.r().defs.next_free, 0) << c.command;
    EXPECT_EQ(t.r().defs.lock, 0) << c.command;
    EXPECT_EQ(lookup_translation(t.r(), 'a'), kNoCode) << c.command;
    EXPECT_EQ(lookup_control_code(t.r(), 'a'), kNoCode) << c.command;
    EXPECT_EQ(t.r().out.fr_code, kNoCode) << c.command;
    EXPECT_EQ(t.r().out.wh_code, kNoCode) << c.command;
    EXPECT_EQ(next_line(t), "<end>") << c.command;
  }
}

// The semicolon is blanked like a word that was read, and with no further line to replace the
// buffer the comment's text appears in the message.
TEST(CodesWithInput, EndOfInputInAComment) {
  TestRun t;
  input(t, "42 ; the period is missing");
  command(t, ".WH H 41\n");
  EXPECT_EQ(t.plat.err, "\nError for .WH in:\n  the period is missing\n");
  EXPECT_EQ(t.r().out.wh_code, kNoCode);
  EXPECT_EQ(t.r().defs.next_free, 0);
  EXPECT_EQ(next_line(t), "<end>");
}

// The character is refused only once the period on the second line has been reached. If the
// command gave up earlier, 42 and 43 would be left over as text.
TEST(CodesWithInput, CharacterOutsideTheTablesConsumesItsLines) {
  TestRun t;
  input(t, "42\n43 .\nnext\n");
  command(t, ".TR \xE9 H 41\n");
  EXPECT_EQ(t.plat.err, "\nError for .TR; error in line:\n \n\n");
  EXPECT_EQ(t.r().defs.next_free, 0);
  EXPECT_EQ(next_line(t), "next\n");
}

// The limit applies to the whole sequence and not to one line: 100 codes on the command line and
// 26 on the next make 126, which is accepted, and one more fails. The rest of the line that holds
// the 127th is dropped.
TEST(CodesWithInput, At127BytesTheSequenceIsTooLong) {
  std::string first = ".WH D";
  for (int i = 0; i < 100; ++i) first += " 7";
  std::string more;
  for (int i = 0; i < 26; ++i) more += "7 ";

  TestRun ok;  // 126 bytes
  input(ok, more + ".\n");
  command(ok, first + "\n");
  EXPECT_EQ(ok.plat.err, "");
  EXPECT_EQ(record(ok, ok.r().out.wh_code), std::vector<int>(126, 7));

  TestRun t;  // 127 bytes
  input(t, more + "7 . \nnext\n");
  command(t, first + "\n");
  EXPECT_EQ(t.plat.err, "\nGETCODE: code sequence too long\nError for .WH in:\n  . \n\n");
  EXPECT_EQ(t.r().out.wh_code, kNoCode);
  EXPECT_EQ(t.r().defs.next_free, 0);
  EXPECT_EQ(t.r().defs.lock, 0);
  EXPECT_EQ(next_line(t), "next\n");
}

// A name without a value would be asked for and defined, but the unfinished sequence already holds
// the definition lock, so the run ends before the question.
TEST(CodesWithInput, UndefinedNameInAContinuationLineIsADoubleAccess) {
  TestRun t;
  input(t, "42 \\nosuch\\ .\n");
  EXPECT_THROW(command(t, ".TR a H 41\n"), RunEnd);
  EXPECT_NE(t.plat.err.find("ILLEGAL double access of TRTBL"), std::string::npos);
  EXPECT_EQ(t.plat.err.find('\a'), std::string::npos);  // no prompt was printed
}

}  // namespace
}  // namespace morva
