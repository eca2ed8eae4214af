// The input subsystem: the character reader over files, pushback and keyboard, the line
// reader, nested source files and keyboard lines.
#include "input/input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/fatal.h"
#include "fake_platform.h"

namespace morva {
namespace {

const unsigned char* u(const char* s) {
  return reinterpret_cast<const unsigned char*>(s);
}

struct InputTest : ::testing::Test {
  test::TestRun t;
  morva::Run& r() { return t.r(); }

  void open(const std::string& text) {
    t.plat.files["in.txt"] = text;
    ASSERT_TRUE(open_main(r(), "in.txt"));
    clear_pushback(r());
  }
  // Every character up to the first end of input.
  std::string chars() {
    std::string s;
    for (int c = read_char(r()); c != kEndOfInput; c = read_char(r())) s += static_cast<char>(c);
    return s;
  }
  // Every line up to the first end of input.
  std::vector<std::string> lines() {
    std::vector<std::string> v;
    while (read_line(r())) v.emplace_back(reinterpret_cast<const char*>(r().in.line));
    return v;
  }
  // The source loop's handling of sources: .SO lines are included, every other line kept.
  std::vector<std::string> lines_with_includes() {
    std::vector<std::string> v;
    for (int guard = 0; guard < 1000; ++guard) {
      if (!read_line(r())) {
        if (r().in.depth == 0) break;
        pop_source(r());
        continue;
      }
      if (std::strncmp(reinterpret_cast<const char*>(r().in.line), ".SO", 3) == 0)
        include_file(r());
      else
        v.emplace_back(reinterpret_cast<const char*>(r().in.line));
    }
    return v;
  }
};

using Lines = std::vector<std::string>;

TEST_F(InputTest, FileCharacters) {
  struct Case {
    std::string file;
    int16_t mask;
    std::string chars;
  } cases[] = {
      {"a\r\nb\n", 127, "a\nb\n"},  // CR LF reads as LF
      {"a\rb\r", 127, "a\rb\r"},    // a lone CR stays, also before the end
      // A run of CRs before a LF reads as one LF, whatever its length; before anything else
      // it reads back unchanged.
      {"a\r\r\nb", 127, "a\nb"},
      {"a\r\r\r\nb", 127, "a\nb"},
      {"a" + std::string(10000, '\r') + "\nb", 127, "a\nb"},
      {"a\r\r\rb\r\r", 127, "a\r\r\rb\r\r"},
      {std::string(10000, '\r') + "x", 127, std::string(10000, '\r') + "x"},
      {"a\r\x8d\r\x8a", 127, "a\n"},  // the run as the mask makes it
      {"a\r\x8d\r\n", 255, "a\r\x8d\n"},
      {"\xc8\n", 127, "H\n"},     // 200 masked to 72
      {"\xc8\n", 255, "\xc8\n"},  // after the mask is opened
      {"x\xff"
       "y",
       255, "x\xffy"},        // byte 255 is a character, not the end
      {"\x8d\n", 127, "\n"},  // the mask makes 141 a CR, which joins the LF
      {"ab\x1a"
       "cd\n",
       127, "ab"},  // the first Ctrl-Z ends the file
      {"", 127, ""},
  };
  for (const Case& c : cases) {
    open(c.file);
    r().par.input_mask = c.mask;
    EXPECT_EQ(chars(), c.chars) << c.file;
  }
}

TEST_F(InputTest, EndOfInputIsStickyButPushbackIsStillRead) {
  open("ab");
  EXPECT_EQ(chars(), "ab");
  EXPECT_EQ(read_char(r()), kEndOfInput);
  push_char(r(), 'x');
  EXPECT_EQ(read_char(r()), 'x');
  EXPECT_EQ(read_char(r()), kEndOfInput);
}

TEST_F(InputTest, CrBeforeEndOfInputKeepsTheEndBelowLaterPushback) {
  open("a\r");
  EXPECT_EQ(read_char(r()), 'a');
  EXPECT_EQ(read_char(r()), '\r');
  push_text(r(), u("xy"));
  EXPECT_EQ(chars(), "xy");
  EXPECT_EQ(r().in.npush, 0);
}

TEST_F(InputTest, CrRunsFromThePushbackBufferAndBelowIt) {
  open("");
  push_text(r(), u("a\r\r\n\rb\r\r"));
  EXPECT_EQ(chars(), "a\n\rb\r\r");
  // A run that begins in the pushback buffer goes on in the file.
  open("\r\r\nz\r\ry");
  push_text(r(), u("a\r\r"));
  EXPECT_EQ(chars(), "a\nz\r\ry");
  open("\r\rx");
  push_text(r(), u("\r"));
  EXPECT_EQ(chars(), "\r\r\rx");
}

TEST_F(InputTest, CrsReadAheadComeBeforeLaterPushbackIsDone) {
  // The run read ahead waits below what is pushed while it is read back, and is not lost
  // when the pushback buffer is emptied.
  open("a\r\r\rbc");
  EXPECT_EQ(read_char(r()), 'a');
  EXPECT_EQ(read_char(r()), '\r');
  push_text(r(), u("xy"));
  EXPECT_EQ(read_char(r()), 'x');
  clear_pushback(r());
  EXPECT_EQ(chars(), "\r\rbc");
}

TEST_F(InputTest, Lines) {
  struct Case {
    std::string file;
    Lines lines;
  } cases[] = {
      {"one\ntwo\n", {"one\n", "two\n"}},
      {"one\r\ntwo\r\n", {"one\n", "two\n"}},
      {"one\nlast", {"one\n", "last"}},
      {"", {}},
      {"\n\n", {"\n", "\n"}},
      {std::string(300, 'x') + "\n", {std::string(256, 'x'), std::string(44, 'x') + "\n"}},
      {std::string(256, 'y') + "\nz\n", {std::string(256, 'y'), "\n", "z\n"}},
      {"one\ntw\x1ao\n", {"one\n", "tw"}},
      // A NUL ends the line's text; the rest of that input line is dropped.
      {std::string("ab\0cd\\x\\\nef\n", 12), {"ab", "ef\n"}},
      {std::string("\0\n", 2), {""}},
  };
  for (const Case& c : cases) {
    open(c.file);
    EXPECT_EQ(lines(), c.lines) << c.file;
  }
}

TEST_F(InputTest, EndOfInputLeavesTheLineBuffer) {
  open("only\n");
  ASSERT_TRUE(read_line(r()));
  EXPECT_FALSE(read_line(r()));
  EXPECT_STREQ(reinterpret_cast<const char*>(r().in.line), "only\n");
}

TEST_F(InputTest, PushbackIsReadFirstInTextOrder) {
  open("file\n");
  push_text(r(), u(""));
  EXPECT_EQ(r().in.npush, 0);
  push_text(r(), u("pushed "));
  push_char(r(), '>');
  EXPECT_EQ(lines(), (Lines{">pushed file\n"}));
}

TEST_F(InputTest, PushbackHolds254) {
  open("");
  for (int i = 0; i < kPushbackBytes; ++i) push_char(r(), 'a' + i % 26);
  EXPECT_EQ(r().in.npush, kPushbackBytes);
  EXPECT_THROW(push_char(r(), 'z'), RunEnd);
  EXPECT_EQ(t.plat.err,
            "Too many characters on one line as a result of substitutions etc."
            "\n Sorry this error is fatal.\n");
}

TEST_F(InputTest, PushTextOverflowIsFatal) {
  open("");
  std::string big(kPushbackBytes + 1, 'q');
  EXPECT_THROW(push_text(r(), u(big.c_str())), RunEnd);
  EXPECT_NE(t.plat.err.find("Too many characters on one line"), std::string::npos);
}

TEST_F(InputTest, ClearPushbackEmptiesTheBuffer) {
  open("f\n");
  push_text(r(), u("gone\n"));
  clear_pushback(r());
  EXPECT_EQ(lines(), (Lines{"f\n"}));
}

TEST_F(InputTest, RunawayExpansionIsFatal) {
  open("ab");
  for (long i = 1; i < kRunawayLimit; ++i) note_expansion(r());
  EXPECT_EQ(read_char(r()), 'a');  // a character from the file starts the count afresh
  for (long i = 1; i < kRunawayLimit; ++i) note_expansion(r());
  push_char(r(), 'p');
  EXPECT_EQ(read_char(r()), 'p');  // one from the pushback buffer does not
  EXPECT_THROW(note_expansion(r()), RunEnd);
  EXPECT_NE(t.plat.err.find("Too many characters on one line"), std::string::npos);
}

// Six files below the driver's file may be open; each returns to the line after its .SO.
TEST_F(InputTest, IncludeNestsSixDeep) {
  t.plat.files["in.txt"] = "main 1\n.SO f1\nmain 2\n";
  for (int i = 1; i <= 6; ++i) {
    std::string next = i < 6 ? ".SO f" + std::to_string(i + 1) + " ignored words\n" : "";
    t.plat.files["F" + std::to_string(i)] =
        "f" + std::to_string(i) + "\n" + next + "end " + std::to_string(i) + "\n";
  }
  ASSERT_TRUE(open_main(r(), "in.txt"));
  EXPECT_EQ(lines_with_includes(),
            (Lines{"main 1\n", "f1\n", "f2\n", "f3\n", "f4\n", "f5\n", "f6\n", "end 6\n", "end 5\n",
                   "end 4\n", "end 3\n", "end 2\n", "end 1\n", "main 2\n"}));
  EXPECT_EQ(t.plat.err, "");
  close_main(r());
}

TEST_F(InputTest, SeventhNestedIncludeIsFatal) {
  t.plat.files["in.txt"] = ".SO f1\n";
  for (int i = 1; i <= 7; ++i)
    t.plat.files["F" + std::to_string(i)] = ".SO f" + std::to_string(i + 1) + "\n";
  ASSERT_TRUE(open_main(r(), "in.txt"));
  EXPECT_THROW(lines_with_includes(), RunEnd);
  EXPECT_EQ(r().in.depth, kSourceDepth);
  EXPECT_EQ(t.plat.err, "Too many files open simultaneously\n\n Sorry this error is fatal.\n");
  close_main(r());
}

TEST_F(InputTest, IncludeOfAMissingFileDropsThePushback) {
  open(".SO nothere.txt\nnext\n");
  ASSERT_TRUE(read_line(r()));
  push_text(r(), u("rest of a macro\n"));
  include_file(r());
  EXPECT_EQ(t.plat.err, "Can't open <NOTHERE.TXT>\n");
  EXPECT_EQ(r().in.depth, 0);
  EXPECT_EQ(r().in.npush, 0);
  EXPECT_EQ(lines(), (Lines{"next\n"}));
}

TEST_F(InputTest, IncludeReadsWaitingPushbackFirst) {
  t.plat.files["INC"] = "included\n";
  open(".SO inc\nafter\n");
  ASSERT_TRUE(read_line(r()));
  push_text(r(), u("rest of a macro\n"));
  include_file(r());
  EXPECT_EQ(r().in.depth, 1);
  EXPECT_EQ(lines_with_includes(), (Lines{"rest of a macro\n", "included\n", "after\n"}));
}

TEST_F(InputTest, IncludeWithoutName) {
  open(".SO \t \nnext\n");
  ASSERT_TRUE(read_line(r()));
  include_file(r());
  EXPECT_EQ(t.plat.err, ".SO has no name\n");
  EXPECT_EQ(r().in.depth, 0);
  EXPECT_EQ(lines(), (Lines{"next\n"}));
}

// A .SO on a last line without LF still includes its file; an empty file is popped at once.
TEST_F(InputTest, IncludeOnTheLastLineAndEmptyFiles) {
  t.plat.files["A"] = "a\n.SO empty";
  t.plat.files["EMPTY"] = "";
  t.plat.files["in.txt"] = "x\n.SO a";
  ASSERT_TRUE(open_main(r(), "in.txt"));
  EXPECT_EQ(lines_with_includes(), (Lines{"x\n", "a\n"}));
  EXPECT_EQ(r().in.depth, 0);
  EXPECT_EQ(t.plat.err, "");
}

TEST_F(InputTest, CrBeforeEndDoesNotEndAnIncludedFile) {
  // The last line's CR looked ahead to the end of the including file; the end belongs to it.
  t.plat.files["INC"] = "inc\n";
  open(".SO inc" + std::string(248, ' ') + "\r");
  ASSERT_TRUE(read_line(r()));
  include_file(r());
  EXPECT_EQ(lines_with_includes(), (Lines{"inc\n"}));
}

TEST_F(InputTest, CrsReadAheadBeforeAnEndStayWhenAFileIsIncluded) {
  // The line ends at its step limit in a run of CRs that the end of the file ends: the CRs
  // after the line still come, before the included file, and the end is the including
  // file's.
  t.plat.files["INC"] = "inc\n";
  open(".SO inc" + std::string(248, ' ') + "\r\r\r");
  ASSERT_TRUE(read_line(r()));
  include_file(r());
  EXPECT_EQ(lines_with_includes(), (Lines{"\r\rinc\n"}));
}

TEST_F(InputTest, OpenMainOfAMissingFile) {
  EXPECT_FALSE(open_main(r(), "missing"));
}

struct KeyboardTest : InputTest {
  void type(const std::string& s) {
    t.plat.stdin_data = s;
    keyboard_begin(r(), 'K');
  }
};

TEST_F(KeyboardTest, LinesWithPrompts) {
  type("one\r\ntwo\n");
  EXPECT_EQ(lines(), (Lines{"one\n", "two\n"}));
  EXPECT_EQ(t.plat.err, "KKK");  // the third prompt meets the end of standard input
  EXPECT_EQ(read_char(r()), kEndOfInput);
  EXPECT_EQ(t.plat.err, "KKK");
  keyboard_end(r());
  EXPECT_EQ(r().in.prompt, 0);
}

TEST_F(KeyboardTest, NotMaskedAndBeforeTheFileButAfterPushback) {
  t.plat.files["in.txt"] = "file\n";
  ASSERT_TRUE(open_main(r(), "in.txt"));
  type("\xc8\n");
  push_char(r(), 'p');
  EXPECT_EQ(chars(), "p\xc8\n");
  keyboard_end(r());
  EXPECT_EQ(lines(), (Lines{"file\n"}));
}

TEST_F(KeyboardTest, LongLinesComeInPieces) {
  struct Case {
    std::string typed;
    Lines lines;
    std::string prompts;
  } cases[] = {
      {std::string(300, 'x') + "\nz\n",
       {std::string(254, 'x') + "\n", std::string(46, 'x') + "\n", "z\n"},
       "KKKK"},
      {std::string(254, 'x') + "\r\nz\n", {std::string(254, 'x') + "\n", "z\n"}, "KKK"},
      {std::string(600, 'x') + "\n",
       {std::string(254, 'x') + "\n", std::string(254, 'x') + "\n", std::string(92, 'x') + "\n"},
       "KKKK"},
      // A CR that ends a piece is followed by the piece's LF and reads with it as one LF.
      {std::string(253, 'x') + "\r\r\nz\n", {std::string(253, 'x') + "\n", "z\n"}, "KKK"},
      {std::string(253, 'x') + "\rab\n", {std::string(253, 'x') + "\n", "ab\n"}, "KKK"},

  };
  for (const Case& c : cases) {
    t.plat.err.clear();
    t.plat.stdin_pos = 0;
    type(c.typed);
    EXPECT_EQ(lines(), c.lines) << c.typed.size();
    EXPECT_EQ(t.plat.err, c.prompts) << c.typed.size();
  }
}

TEST_F(KeyboardTest, LongLinesAreReadWholeBeforeAPieceIsDelivered) {
  // Lines of any length, the CR of a CR LF line end taken away wherever it falls; what
  // standard input holds after the line is unread while its pieces are delivered.
  for (const int length : {4095, 4096, 4097, 5000, 20000}) {
    t.plat.err.clear();
    t.plat.stdin_pos = 0;
    type(std::string(static_cast<std::size_t>(length), 'x') + "\r\nrest\n");
    Lines want;
    for (int left = length; left > 0; left -= 254)
      want.push_back(std::string(static_cast<std::size_t>(std::min(left, 254)), 'x') + "\n");
    for (const std::string& piece : want) {
      ASSERT_TRUE(read_line(r()));
      EXPECT_EQ(t.plat.stdin_pos, static_cast<std::size_t>(length) + 2) << length;
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(r().in.line)), piece) << length;
    }
    EXPECT_EQ(t.plat.err, std::string(want.size(), 'K')) << length;
    EXPECT_EQ(lines(), (Lines{"rest\n"})) << length;
  }
}

TEST_F(KeyboardTest, TypedNulEndsWhatIsDelivered) {
  struct Case {
    std::string typed;
    Lines lines;
    std::string prompts;
  } cases[] = {
      {std::string("ab\0cd\nef\n", 9), {"abef\n"}, "KKK"},
      {std::string("\0x\ny\n", 5), {"y\n"}, "KKK"},
      {std::string("ab\0", 3) + std::string(400, 'c') + "\nz\n", {"abz\n"}, "KKK"},
      // The last piece before the NUL has no LF, the ones before it have theirs.
      {std::string(300, 'a') + std::string("\0b\nz\n", 5),
       {std::string(254, 'a') + "\n", std::string(46, 'a') + "z\n"},
       "KKKK"},
      {std::string(254, 'a') + std::string("\0\nz\n", 4), {std::string(254, 'a') + "z\n"}, "KKK"},
  };
  for (const Case& c : cases) {
    t.plat.err.clear();
    t.plat.stdin_pos = 0;
    type(c.typed);
    EXPECT_EQ(lines(), c.lines);
    EXPECT_EQ(t.plat.err, c.prompts);
  }
}

TEST_F(KeyboardTest, EmptyStandardInput) {
  type("");
  EXPECT_FALSE(read_line(r()));
  EXPECT_EQ(t.plat.err, "K");
}

}  // namespace
}  // namespace morva
