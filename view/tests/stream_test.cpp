// Tests of the stream reader and the printer: the form of the line ends found and undone,
// head motion, characters of the code page, escape codes passed over by their length, page
// ends, and the FR and WH codes with fractional steps.
#include "stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers.h"
#include "printer.h"

namespace morva::view {
namespace {

// The bytes of a string literal, NULs included.
#define B(s) std::string(s, sizeof(s) - 1)

using test::code_of;
using test::page_pictures;
using Pictures = std::vector<std::string>;

TEST(StreamTest, FormOfTheLineEnds) {
  auto file = [](const std::string& s) {
    return looks_like_file_form(reinterpret_cast<const unsigned char*>(s.data()),
                                static_cast<int>(s.size()));
  };
  EXPECT_TRUE(file("a\r\r\nb\r\r\n"));         // MORVA's CR LF stored as CR CR LF
  EXPECT_TRUE(file("a\r\r\nb\r\r\r\nc\r\n"));  // and a LF of a code stored as CR LF
  EXPECT_TRUE(file("a\r\n\x1a"));              // the end mark of a file
  EXPECT_FALSE(file("a\r\nb\r\n"));            // a printer capture
  EXPECT_FALSE(file("a\r\r\nb\nc\r\r\n"));     // a bare LF is never in a file
  EXPECT_FALSE(file(""));
}

TEST(StreamTest, KindOfInput) {
  auto kind = [](const std::string& s) {
    return kind_of(reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
  };
  EXPECT_EQ(kind("%PDF-1.5\n"), Kind::kPdf);
  EXPECT_EQ(kind(std::string("\x89PNG\r\n\x1a\n", 8)), Kind::kPng);
  EXPECT_EQ(kind("one\ntwo\n"), Kind::kUnixText);
  EXPECT_EQ(kind("one\r\ntwo\n"), Kind::kStream);
}

TEST(StreamTest, MotionAndStrikes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string picture;
  } cases[] = {
      {"output file: CR CR LF", "ab\r\r\ncd", "0,0:a 0,1:b 1,0:c 1,1:d"},
      {"printer: CR LF", "ab\r\ncd", "0,0:a 0,1:b 1,0:c 1,1:d"},
      {"a LF returns the carriage too", "ab\ncd", "0,0:a 0,1:b 1,0:c 1,1:d"},
      {"blanks move right", "a  b", "0,0:a 0,3:b"},
      {"underline pass", "ab\r__\r", "0,0:a_ 0,1:b_"},
      {"backspace overstrikes the cell", "cafe\b'", "0,0:c 0,1:a 0,2:f 0,3:e'"},
      {"backspace at the margin stays", "\bx", "0,0:x"},
      {"tab to the next stop of 8", "a\tb\tc", "0,0:a 0,8:b 0,16:c"},
      {"vertical tab is a line", "a\vb", "0,0:a 1,0:b"},
      {"control codes take no column",
       "a\x01\x0e\x0f\x12\x14\x7f"
       "b",
       "0,0:a 0,1:b"},
      {"code page 437 above 127", "\xc9\xcd\xbb\x84\x81", "0,0:╔ 0,1:═ 0,2:╗ 0,3:ä 0,4:ü"},
      {"a final Ctrl-Z is the end mark", "ab\x1a", "0,0:a 0,1:b"},
      {"an earlier Ctrl-Z takes no column",
       "a\x1a"
       "b",
       "0,0:a 0,1:b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(page_pictures(c.bytes, Motion{}), Pictures{c.picture});
  }
}

TEST(StreamTest, ConventionUndoneOnlyInTheFileForm) {
  // ESC J 10 feeds 10/216 inch: a file stores its LF as CR LF, a printer capture does not.
  const std::string file = "a\r\r\n\x1bJ\r\nb\r\r\nc";
  const Pictures fed{"0,0:a 1.27778,0:b 2.27778,0:c"};
  EXPECT_EQ(page_pictures(file, Motion{}), fed);
  EXPECT_EQ(page_pictures(file, Motion{}, From::kFile), fed);
  // Read as a printer capture, the CR is the parameter (13/216 inch) and the LF a line.
  EXPECT_EQ(page_pictures(file, Motion{}, From::kPrinter),
            Pictures{"0,0:a 2.36111,0:b 3.36111,0:c"});
  const std::string printer = "a\r\n\x1bJ\nb\r\nc";
  EXPECT_EQ(page_pictures(printer, Motion{}), fed);
  EXPECT_EQ(page_pictures(printer, Motion{}, From::kFile), fed);
  // A CR right before a LF at the end of a read block waits for the block after it.
  std::string big(kRawBytes - 1, 'x');
  big += "\r\r\ny";
  big.replace(0, 6, "a\r\r\nb ");
  Pictures pages = page_pictures(big, Motion{});
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NE(pages[0].find("2,0:y"), std::string::npos);
}

TEST(StreamTest, EscapeCodesArePassedOverByTheirLength) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string picture;
  } cases[] = {
      {"no parameter",
       B("\x1b@\x1b"
         "E\x1b"
         "F\x1b"
         "4\x1b"
         "5a"),
       "0,0:a"},
      {"one parameter, even a letter",
       B("\x1b-1\x1bWQ\x1bx\x01\x1bR\x02\x1bt\x01"
         "a"),
       "0,0:a"},
      {"ESC 3 with a LF as its parameter",
       B("\x1b"
         "3\na"),
       "0,0:a"},
      {"ESC C n and ESC C 0 n",
       B("\x1b"
         "C\x42"
         "a\x1b"
         "C\x00\x0b"
         "b"),
       "0,0:a 0,1:b"},
      {"positions take two",
       B("\x1b$\x10\x00\x1b\\\x01\x00"
         "a"),
       "0,0:a"},
      {"bit image with its columns",
       B("\x1bK\x03\x00xyz"
         "a"),
       "0,0:a"},
      {"ESC * 24-dot image",
       B("\x1b*\x27\x02\x00"
         "abcdef"
         "g"),
       "0,0:g"},
      {"ESC ( with its bytes",
       B("\x1b(U\x01\x00\x0a"
         "a"),
       "0,0:a"},
      {"tab stops up to a NUL",
       B("\x1b"
         "D\x08\x10\x00"
         "a"),
       "0,0:a"},
      {"any other code takes one letter", B("\x1b~a"), "0,0:a"},
      {"a code cut off at the end", B("a\x1bK\x05\x00xy"), "0,0:a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(page_pictures(c.bytes, Motion{}, From::kPrinter, Model::kNone), Pictures{c.picture});
  }
}

TEST(StreamTest, PagesEndAtFormFeeds) {
  struct Case {
    const char* name;
    std::string bytes;
    Pictures pages;
  } cases[] = {
      {"two pages", "one\fb\r\r\ntwo\f\x1a", {"0,0:o 0,1:n 0,2:e", "0,0:b 1,0:t 1,1:w 1,2:o"}},
      {"a form feed returns the carriage", "ab\fc", {"0,0:a 0,1:b", "0,0:c"}},
      {"a blank page between two", "a\f\fb", {"0,0:a", "", "0,0:b"}},
      {"motion after the last form feed makes no page", "a\f\r\r\n\r\r\n\x1a", {"0,0:a"}},
      {"an empty stream has no page", "", {}},
      {"motion alone makes no page", "\r\r\n\r\r\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(page_pictures(c.bytes, Motion{}), c.pages);
  }
}

TEST(StreamTest, PageLengthEndsPagesMadeWithoutFormFeeds) {
  Motion m;
  m.page_lines = 3;
  EXPECT_EQ(page_pictures("a\r\r\n\r\r\nf\r\r\nb\r\r\n\r\r\ng\r\r\n", m),
            (Pictures{"0,0:a 2,0:f", "0,0:b 2,0:g"}));
}

TEST(StreamTest, FrAndWhCodesSwitchLineFeedsToStepsAndBack) {
  // A plain line, a raised word half a line below it, the rest of the line, then the WH code
  // and the next line, as the output file holds it.
  const char raised[] =
      "plain\r"
      "\x1b\x33\x12\r\r\n"
      "  up\r\r\r\n"
      "x   y\r"
      "\x1b\x32\r\r\n"
      "next\r\x1a";
  Motion m;
  m.steps = 2;
  m.fr = code_of("\x1b\x33\x12");
  m.wh = code_of("\x1b\x32");
  EXPECT_EQ(page_pictures(raised, m),
            Pictures{"0,0:p 0,1:l 0,2:a 0,3:i 0,4:n 0.5,2:u 0.5,3:p 1,0:x 1,4:y "
                     "2,0:n 2,1:e 2,2:x 2,3:t"});
  // The printer model sees ESC 3 18 set half lines by itself.
  EXPECT_EQ(page_pictures(raised, Motion{}), page_pictures(raised, m));
  // Without the codes and the model every line feed is a whole line; the codes are still
  // passed over.
  EXPECT_EQ(page_pictures(raised, Motion{}, From::kAuto, Model::kNone),
            Pictures{"0,0:p 0,1:l 0,2:a 0,3:i 0,4:n 1,2:u 1,3:p 2,0:x 2,4:y "
                     "3,0:n 3,1:e 3,2:x 3,3:t"});
}

}  // namespace
}  // namespace morva::view
