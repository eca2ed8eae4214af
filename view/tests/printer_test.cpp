// Tests of the ESC/P printer model: where the codes put the head and with what, the widths of
// the pitches, the international sets, the dots of bit images and the length of the form.
#include "printer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "helpers.h"
#include "render.h"
#include "tty.h"

namespace morva::view {
namespace {

#define B(s) std::string(s, sizeof(s) - 1)

// Reads the one page of `bytes` (a printer capture) and hands it to fn.
template <typename Fn>
void with_page(const std::string& bytes, Fn fn) {
  int pages = test::for_each_page(bytes, Motion{}, fn, From::kPrinter);
  EXPECT_EQ(pages, 1);
}

TEST(PrinterTest, NationalSetsReplaceTheirTwelveCodePoints) {
  // The twelve code points: # $ @ [ \ ] ^ ` { | } ~
  struct Case {
    int set;
    const char* shown;  // UTF-8
  } cases[] = {
      {0, "#$@[\\]^`{|}~"}, {1, "#$à°ç§^`éùè¨"},  {2, "#$§ÄÖÜ^`äöüß"},  {3, "£$@[\\]^`{|}~"},
      {4, "#$@ÆØÅ^`æøå~"},  {5, "#¤ÉÄÖÅÜéäöåü"},  {6, "#$@°\\é^ùàòèì"}, {7, "₧$@¡Ñ¿^`¨ñ}~"},
      {8, "#$@[¥]^`{|}~"},  {9, "#¤ÉÆØÅÜéæøåü"},  {10, "#$ÉÆØÅÜéæøåü"}, {11, "#$á¡Ñ¿é`íñóú"},
      {12, "#$á¡Ñ¿éüíñóú"}, {13, "#$@[₩]^`{|}~"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    std::string bytes = "\x1bR";
    bytes += static_cast<char>(c.set);
    bytes += "#$@[\\]^`{|}~ aZ";
    std::string text;
    with_page(bytes, [&](Page& p) {
      page_sort_by_place(p);
      for (int i = 0; i < p.count; i++) {
        char u[8];
        text.append(u, static_cast<size_t>(utf8_put(u, p.strikes[i].cp)));
      }
    });
    EXPECT_EQ(text, std::string(c.shown) + "aZ") << "letters stay";
  }
  // A set the printer has not: the one before stays.
  with_page(B("\x1bR\x02\x1bR\x63@"), [](Page& p) { EXPECT_EQ(p.strikes[0].cp, U'§'); });
}

TEST(PrinterTest, PitchesGiveTheirWidths) {
  struct Case {
    std::string codes;
    int32_t width;  // [units of 1/2160 inch]
  } cases[] = {
      {"", 216},           // 10 to the inch
      {"\x1bM", 180},      // 12
      {"\x1bg", 144},      // 15
      {"\x0f", 126},       // condensed 10: 17.14
      {"\x1bM\x0f", 108},  // condensed 12: 20
      {"\x1bW1", 432},     // double width
      {"\x0e", 432},       // double width for the line
      {"\x1bM\x0f\x1bW1", 216},
      {"\x0f\x12", 216},    // condensed off
      {"\x1bM\x1bP", 216},  // back to 10
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::visible(c.codes));
    with_page(c.codes + "ab", [&](Page& p) {
      ASSERT_EQ(p.count, 2);
      EXPECT_EQ(p.strikes[0].width, c.width);
      EXPECT_EQ(p.strikes[1].x, c.width);
      EXPECT_EQ(p.strikes[1].col, 1) << "one column on the terminal whatever the width";
    });
  }
}

TEST(PrinterTest, FineFeedsAndSpacingPlaceLinesExactly) {
  struct Case {
    std::string bytes;
    int32_t y;  // of the b [units]
  } cases[] = {
      {B("a\r\nb"), 360},  // 1/6 inch
      {B("\x1b"
         "0a\r\nb"),
       270},  // 1/8
      {B("\x1b"
         "1a\r\nb"),
       210},  // 7/72
      {B("\x1b"
         "3\x12"
         "a\r\nb"),
       180},  // 18/216
      {B("\x1b"
         "A\x0c"
         "a\r\nb"),
       360},  // 12/72
      {B("a\x1bJ\x6c"
         "b"),
       1080},  // 108/216: half an inch, the column kept
      {B("a\r\n\r\n\x1bj\x24"
         "b"),
       360},  // back 36/216
      {B("\x1bj\x24"
         "b"),
       0},  // not above the top
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::visible(c.bytes));
    with_page(c.bytes, [&](Page& p) {
      ASSERT_GE(p.count, 1);
      page_sort_by_place(p);
      EXPECT_EQ(p.strikes[p.count - 1].y, c.y);
    });
  }
  with_page(B("a\x1bJ\x6c"
              "b"),
            [](Page& p) { EXPECT_EQ(p.strikes[1].x, 216); });
}

TEST(PrinterTest, FormLengthEndsPagesAtItsEnd) {
  // ESC C 2: forms of two lines; ESC C 0 1: of one inch (six lines).
  EXPECT_EQ(test::page_pictures("\x1b"
                                "C\x02"
                                "a\r\nb\r\nc\r\nd\r\ne",
                                Motion{}),
            (std::vector<std::string>{"0,0:a 1,0:b", "0,0:c 1,0:d", "0,0:e"}));
  std::vector<int32_t> lengths;
  test::for_each_page(B("\x1b"
                        "C\x00\x01"
                        "a\r\n\r\n\r\n\r\n\r\n\r\nb\f"),
                      Motion{}, [&](Page& p) { lengths.push_back(p.length); });
  EXPECT_EQ(lengths, (std::vector<int32_t>{2160, 2160}));
}

TEST(PrinterTest, BitImagesBecomeDots) {
  // ESC K, two columns at 60 to the inch: 0x81 (top and bottom dot), then 0xFF (a full column).
  with_page(B("a\x1bK\x02\x00\x81\xff"
              "b"),
            [](Page& p) {
              ASSERT_EQ(p.count, 2);
              EXPECT_EQ(p.strikes[1].x, 216 + 2 * 36) << "text goes on after the image";
              std::vector<std::string> dots;
              for (int i = 0; i < p.dot_count; i++) {
                const Dot& d = p.dots[i];
                dots.push_back(std::to_string(d.x) + "," + std::to_string(d.y) + "," +
                               std::to_string(d.w) + "x" + std::to_string(d.h));
              }
              // The top and bottom dots of the two columns join into runs of two.
              EXPECT_EQ(dots,
                        (std::vector<std::string>{"216,0,72x30", "216,210,72x30", "252,30,36x30",
                                                  "252,60,36x30", "252,90,36x30", "252,120,36x30",
                                                  "252,150,36x30", "252,180,36x30"}));
            });
  // ESC * 39: 24 dots a column, 180 to the inch; two columns with their top dot side by side
  // make one run.
  with_page(B("\x1b*\x27\x02\x00\x80\x00\x00\x80\x00\x01"), [](Page& p) {
    ASSERT_EQ(p.dot_count, 2);
    EXPECT_EQ(p.dots[0].w, 24);
    EXPECT_EQ(p.dots[0].h, 12);
    EXPECT_EQ(p.dots[1].y, 23 * 12);
  });
}

TEST(PrinterTest, MarginsAndPositions) {
  // ESC l 5 at the start of a line: printing begins there, and each carriage return goes back
  // to it; ESC $ counts from it in 60ths of an inch.
  with_page(B("\x1bl\x05"
              "a\r\nb\x1b$\x06\x00"
              "c"),
            [](Page& p) {
              ASSERT_EQ(p.count, 3);
              EXPECT_EQ(p.strikes[0].x, 5 * 216);
              EXPECT_EQ(p.strikes[1].x, 5 * 216);
              EXPECT_EQ(p.strikes[2].x, 5 * 216 + 6 * 36);
              EXPECT_EQ(p.strikes[2].col, 6);
            });
  // ESC Q 3: the fourth character goes to the next line.
  EXPECT_EQ(test::page_pictures("\x1bQ\x03"
                                "abcd",
                                Motion{}),
            std::vector<std::string>{"0,0:a 0,1:b 0,2:c 1,0:d"});
}

TEST(PrinterTest, ResetRestoresThePowerOnState) {
  with_page(B("\x1b"
              "E\x1b"
              "4\x1bM\x1bR\x02\x1b"
              "3\x12\x1b@@\r\nx"),
            [](Page& p) {
              ASSERT_EQ(p.count, 2);
              EXPECT_EQ(p.strikes[0].cp, U'@');
              EXPECT_EQ(p.strikes[0].attr, 0);
              EXPECT_EQ(p.strikes[0].width, 216);
              EXPECT_EQ(p.strikes[1].y, 360);
            });
}

TEST(PrinterTest, RandomBytesAreShownWithoutHarm) {
  // Bytes of every kind, escape codes and their letters more often than by chance, through
  // both models, onto the terminal and into a PDF.
  std::mt19937 rng(20261222);
  const unsigned char often[] = {27,  27,  27,  '*', 'K', 'C', 'J', 'j', '$', '\\', '(', 'l', 'Q',
                                 'R', 't', 'D', 0,   8,   9,   10,  11,  12,  13,   14,  15,  255};
  std::string bytes;
  for (int i = 0; i < (1 << 19); i++) {
    unsigned r = rng();
    bytes += static_cast<char>(r % 3 == 0 ? often[(r >> 8) % sizeof often] : (r >> 8) & 255);
  }
  std::FILE* devnull = std::fopen("/dev/null", "wb");
  ASSERT_NE(devnull, nullptr);
  for (Model model : {Model::kEscp, Model::kNone}) {
    auto r = std::make_unique<Renderer>();
    r->out = devnull;
    ASSERT_TRUE(render_begin(*r));
    int pages = test::for_each_page(
        bytes, Motion{},
        [&](Page& p) {
          EXPECT_TRUE(tty_page(devnull, p, true));
          if (p.number <= 20) {
            EXPECT_TRUE(render_page(*r, p));
          }
        },
        From::kAuto, model);
    EXPECT_GT(pages, 0);
    EXPECT_TRUE(render_end(*r));
  }
  std::fclose(devnull);
  render_release_caches();
}

}  // namespace
}  // namespace morva::view
