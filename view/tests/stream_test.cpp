// Tests of the stream reader: head motion in the text conventions of the output file and the
// console, printer codes, page ends, the FR and WH codes and fractional steps.
#include "stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers.h"

namespace morva::view {
namespace {

using test::code_of;
using test::page_pictures;
using test::visible;
using Pictures = std::vector<std::string>;

TEST(StreamTest, MotionAndStrikes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string picture;
  } cases[] = {
      {"output file: CR CR LF", "ab\r\r\ncd", "0,0:a 0,1:b 1,0:c 1,1:d"},
      {"console: CR CR CR LF", "ab\r\r\r\ncd", "0,0:a 0,1:b 1,0:c 1,1:d"},
      {"printer: CR LF", "ab\r\ncd", "0,0:a 0,1:b 1,0:c 1,1:d"},
      {"LF alone keeps the column", "ab\ncd", "0,0:a 0,1:b 1,2:c 1,3:d"},
      {"blanks move right", "a  b", "0,0:a 0,3:b"},
      {"underline pass", "ab\r__\r", "0,0:a_ 0,1:b_"},
      {"mark line", "ab\r--\r", "0,0:a- 0,1:b-"},
      {"overstrike after blanks", "x ab\r  a\r", "0,0:x 0,2:aa 0,3:b"},
      {"codes take no column",
       std::string("a\x01"
                   "b\x1b",
                   4),
       "0,0:a 0,1:<01>b 0,2:<1b>"},
      {"DEL, bytes above 126, tab and backspace are codes", "\x7f\x80\xff\t\bq",
       "0,0:<7f><80><ff><09><08>q"},
      {"a final Ctrl-Z is the end mark", "ab\x1a", "0,0:a 0,1:b"},
      {"an earlier Ctrl-Z is a code",
       "a\x1a"
       "b\x1a",
       "0,0:a 0,1:<1a>b"},
      {"a lone Ctrl-Z", "\x1a", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pictures pages = page_pictures(c.bytes, Motion{});
    if (c.picture.empty()) {
      EXPECT_TRUE(pages.empty());
    } else {
      EXPECT_EQ(pages, Pictures{c.picture});
    }
  }
}

TEST(StreamTest, LineFeedsMoveWholeLinesInStepsUntilTheFrCode) {
  Motion m;
  m.steps = 3;
  EXPECT_EQ(page_pictures("a\r\r\nb\r\r\nc", m), Pictures{"0,0:a 3,0:b 6,0:c"});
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
      {"codes after the last form feed make a page", "a\f\x1b", {"0,0:a", "0,0:<1b>"}},
      {"an empty stream has no page", "", {}},
      {"motion alone makes no page", "\r\r\n\r\r\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(page_pictures(c.bytes, Motion{}), c.pages);
  }
}

TEST(StreamTest, PagesAreNumberedInStreamOrder) {
  std::vector<int> numbers;
  int n = test::for_each_page("a\f\fb\f", Motion{},
                              [&](const Page& p) { numbers.push_back(p.number); });
  EXPECT_EQ(n, 3);
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3}));
}

TEST(StreamTest, PageLengthEndsPagesMadeWithoutFormFeeds) {
  Motion m;
  m.page_lines = 3;
  // Footer on line 2, then line feeds to line 3, which is line 0 of the next page.
  EXPECT_EQ(page_pictures("a\r\r\n\r\r\nf\r\r\nb\r\r\n\r\r\ng\r\r\n", m),
            (Pictures{"0,0:a 2,0:f", "0,0:b 2,0:g"}));
  // In steps: a half-line step left over at the page end is carried to the next page.
  m.steps = 2;
  m.fr = code_of(
      "\x1b"
      "3");
  m.wh = code_of(
      "\x1b"
      "2");
  EXPECT_EQ(page_pictures("a\r\r\n\r\r\n\x1b"
                          "3\r\r\n\x1b"
                          "2\r\r\nb\nc",
                          m),
            (Pictures{"0,0:a", "1,0:b 3,1:c"}));
}

// The stream of a plain line followed by a line with a raised word, at 2 steps per line, as the
// output file holds it: FR code, a half line, the raised word, a half line, the rest of the
// line; then the WH code and one whole line for the next plain line.
const char kRaised[] =
    "plain\r"
    "\x1b\x33\x12\r\r\n"
    "  up\r\r\r\n"
    "x   y\r"
    "\x1b\x32\r\r\n"
    "next\r\x1a";

TEST(StreamTest, FrAndWhCodesSwitchLineFeedsToStepsAndBack) {
  Motion m;
  m.steps = 2;
  m.fr = code_of("\x1b\x33\x12");
  m.wh = code_of("\x1b\x32");
  Pictures pages = page_pictures(kRaised, m);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0],
            "0,0:p 0,1:l 0,2:a 0,3:i 0,4:n 1,2:u 1,3:p 2,0:x 2,4:y "
            "4,0:n 4,1:e 4,2:x 4,3:t");
}

TEST(StreamTest, UnknownFrAndWhCodesAreCodesAndTheirPrintableBytesText) {
  Motion m;
  m.steps = 2;
  Pictures pages = page_pictures(kRaised, m);
  ASSERT_EQ(pages.size(), 1u);
  // Without the codes every line feed is a whole line, and the 3 and 2 of the codes print.
  EXPECT_EQ(pages[0],
            "0,0:p<1b>3 0,1:l<12> 0,2:a 0,3:i 0,4:n 2,2:u 2,3:p 4,0:x<1b>2 4,4:y "
            "6,0:n 6,1:e 6,2:x 6,3:t");
}

TEST(StreamTest, WithoutWhCodeFractionalModeStaysOn) {
  Motion m;
  m.steps = 2;
  m.fr = code_of(
      "\x1b"
      "3");
  EXPECT_EQ(page_pictures("a\x1b"
                          "3\r\r\nb\r\r\nc",
                          m),
            Pictures{"0,0:a 1,0:b 2,0:c"});
}

TEST(StreamTest, CodeMatchAllowsTheTextConventionsCrsBeforeEachLf) {
  CodeSeq code = code_of(
      "\x1b"
      "J\n");
  struct Case {
    std::string bytes;
    int used;
  } cases[] = {
      {"\x1bJ\n", 3},        // printer
      {"\x1bJ\r\n", 4},      // output file
      {"\x1bJ\r\r\nz", 5},   // console
      {"\x1bJ\r\r\r\n", 0},  // more CRs than either convention adds
      {"\x1bJ\r", 0},        // cut short
      {"\x1bK\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(visible(c.bytes));
    EXPECT_EQ(code_match(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                         static_cast<int>(c.bytes.size()), code),
              c.used);
  }
  EXPECT_EQ(code_match(reinterpret_cast<const unsigned char*>("x"), 1, CodeSeq{}), 0)
      << "no code matches nothing";
  // A code's own CR before its LF: the CR is matched, then the LF with its added CRs.
  CodeSeq crlf = code_of("\r\n");
  EXPECT_EQ(code_match(reinterpret_cast<const unsigned char*>("\r\r\r\n"), 4, crlf), 4);
}

TEST(StreamTest, CodeWithLineFeedIsRecognisedInTheConsoleConvention) {
  Motion m;
  m.steps = 2;
  m.fr = code_of(
      "\x1b"
      "A\n");
  m.wh = code_of(
      "\x1b"
      "B");
  EXPECT_EQ(page_pictures("a\x1b"
                          "A\r\r\n\r\r\r\nb\x1b"
                          "B\r\r\r\nc",
                          m),
            Pictures{"0,0:a 1,0:b 3,0:c"});
}

TEST(StreamTest, CodesAndLinesAcrossReadBufferRefills) {
  Motion m;
  m.steps = 2;
  m.fr = code_of("\x1b\x33\x12");
  // Blanks up to just before the end of the first read, then the FR code across its end.
  std::string bytes(kStreamBufBytes - 2, ' ');
  bytes += "\x1b\x33\x12\r\r\nz";
  EXPECT_EQ(page_pictures(bytes, m), Pictures{"1,0:z"});

  std::string many;
  for (int i = 0; i < 3000; i++) many += "ln\r\r\n";
  test::for_each_page(many + "end", Motion{}, [](const Page& p) {
    EXPECT_EQ(p.count, 3000 * 2 + 3);
    EXPECT_EQ(test::cell(p, 3000, 2), "d");
  });
}

TEST(StreamTest, ReadFailureIsReported) {
  std::FILE* f = std::fopen("/dev/null", "wb");  // reading a stream open for writing fails
  ASSERT_NE(f, nullptr);
  auto s = std::make_unique<Stream>();
  auto p = std::make_unique<Page>();
  stream_open(*s, f);
  EXPECT_EQ(stream_next_page(*s, Motion{}, *p), -1);
  EXPECT_NE(s->err, 0);
  std::fclose(f);
}

TEST(StreamTest, HeadMotionIsBoundedOnEndlessLines) {
  // Far more blanks and line feeds than a page holds: nothing overflows, nothing is struck.
  std::string bytes(kMaxCols + 10, ' ');
  bytes += "x";
  bytes += std::string(kMaxRows + 10, '\n');
  bytes += "\ry";
  test::for_each_page(bytes, Motion{}, [](const Page& p) {
    EXPECT_EQ(p.count, 0);
    EXPECT_EQ(p.dropped, 2);
  });
}

}  // namespace
}  // namespace morva::view
