// Spreading a line of words to the margin: the share of each gap, sentence gaps, the
// rotating start, lines that are left alone, and the buffer's capacity.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fill/fill.h"

namespace morva {
namespace {

// Spreads `text` in a buffer of `cap` bytes; the result as a string.
std::string spread_text(const std::string& text, int cap, int16_t extra, int16_t words,
                        int16_t* rotation) {
  std::vector<unsigned char> buf(cap + 16, 0xAA);  // bytes past the capacity must stay
  std::memcpy(buf.data(), text.c_str(), text.size() + 1);
  spread(buf.data(), cap, extra, words, rotation);
  for (int k = cap; k < cap + 16; ++k) EXPECT_EQ(buf[k], 0xAA) << "written past the capacity";
  return std::string(reinterpret_cast<char*>(buf.data()));
}

TEST(Spread, Table) {
  struct Case {
    const char* what;
    const char* text;
    int16_t extra, words, rotation;
    const char* expect;
  } cases[] = {
      // Three words, five extra blanks: at rotation 0 the right gap gets 2, the left 3.
      {"rotation 0", "aaa bbb ccc ", 5, 3, 0, "aaa    bbb   ccc"},
      // At rotation 8 the accumulator starts at 3: the right gap gets 4, the left only the
      // 1 that is left of the five.
      {"rotation 8", "aaa bbb ccc ", 5, 3, 8, "aaa  bbb     ccc"},
      // The two blanks after a sentence end are one gap, served once.
      {"sentence gap", "aa.  bb cc ", 3, 3, 0, "aa.    bb  cc"},
      // Four gaps, seven blanks: 1 on the right, then 2, 2, 2 as the accumulator carries.
      {"four gaps", "a b c d e ", 7, 5, 0, "a   b   c   d  e"},
      // One gap whose share (11) exceeds the blanks to place (7): exactly seven go in.
      {"one gap, overshoot", "a b ", 7, 2, 11, "a        b"},
      // The right gap takes 6 of 7, the left gap gets the 1 that remains (share 4).
      {"two gaps, overshoot", "a b c ", 7, 3, 6, "a  b       c"},
      // Trailing tabs and LFs go with the trailing blanks.
      {"trailing white", "aaa bbb\t\n", 2, 2, 0, "aaa   bbb"},
      // Nothing to do: the line is left exactly as it was, trailing blanks included.
      {"no extra blanks", "aaa bbb ", 0, 2, 0, "aaa bbb "},
      {"negative extra", "aaa bbb ", -3, 2, 0, "aaa bbb "},
      {"one word", "aaa ", 5, 1, 0, "aaa "},
      {"no words", "", 5, 0, 0, ""},
      // A line that begins with a blank puts what is left in front of it.
      {"leading blank", " ab cd", 2, 3, 0, "  ab  cd"},
  };
  for (const Case& c : cases) {
    int16_t rot = c.rotation;
    EXPECT_EQ(spread_text(c.text, 255, c.extra, c.words, &rot), c.expect) << c.what;
    EXPECT_EQ(rot, (c.rotation + 8) % 13) << c.what;
  }
}

TEST(Spread, RotationTurnsOnEveryCall) {
  const int16_t expected[] = {0, 8, 3, 11, 6, 1, 9, 4, 12, 7, 2, 10, 5, 0};
  int16_t rot = 0;
  unsigned char buf[8] = "a b ";
  for (int16_t want : expected) {
    EXPECT_EQ(rot, want);
    spread(buf, sizeof buf, 0, 2, &rot);  // no blanks to place: only the rotation turns
  }
  EXPECT_STREQ(reinterpret_cast<char*>(buf), "a b ");
}

TEST(Spread, SuccessiveLinesAlternate) {
  // The same line spread twice in a row gets its larger gap first on the left, then on the
  // right.
  int16_t rot = 0;
  EXPECT_EQ(spread_text("aaa bbb ccc ", 255, 5, 3, &rot), "aaa    bbb   ccc");
  EXPECT_EQ(spread_text("aaa bbb ccc ", 255, 5, 3, &rot), "aaa  bbb     ccc");
  EXPECT_EQ(rot, 3);
}

TEST(Spread, CapacityLimitsTheBlanksButCutsNothing) {
  int16_t rot = 0;
  // A buffer of 10 bytes holds 9 bytes of text: two of the five blanks go in.
  EXPECT_EQ(spread_text("aaa bbb ", 10, 5, 2, &rot), "aaa   bbb");

  // A line of more than 254 bytes (escapes take bytes but no columns) in a large buffer
  // keeps every byte and gets every blank.
  std::string left(150, 'x'), right(150, 'y');
  rot = 0;
  std::string out = spread_text(left + " " + right + " ", kFillBytes + 1, 3, 2, &rot);
  EXPECT_EQ(out, left + "    " + right);

  // Text filling the buffer to its last byte: nothing can be inserted, nothing is lost.
  std::string full(8, 'a');
  full[3] = ' ';
  rot = 0;
  EXPECT_EQ(spread_text(full, 9, 4, 2, &rot), full);
}

}  // namespace
}  // namespace morva
