// The word reader against the byte-by-byte word reader it replaces: the same words, flags and
// text left behind (every byte of the buffer) on random texts and call sequences, the callers'
// changes to the text between calls included.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "commands/commands.h"

namespace morva {
namespace {

bool reference_is_white(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

void reference_strip_leading(unsigned char* text) {
  std::size_t skip = 0;
  while (reference_is_white(text[skip])) ++skip;
  if (skip) std::memmove(text, text + skip, std::strlen(reinterpret_cast<char*>(text + skip)) + 1);
}

// The word reader as it stood: strip, then a walk over the whole rest turning tabs into blanks.
int reference_read_word(unsigned char* text, unsigned char* word, int16_t* end_of_sentence) {
  reference_strip_leading(text);
  for (unsigned char* p = text; *p; ++p)
    if (*p == '\t') *p = ' ';
  *end_of_sentence = 0;
  if (text[0] == 0) {
    word[0] = 0;
    return 0;
  }
  int n = 0;
  unsigned char* p = text;
  while (*p && *p != ' ' && *p != '\n' && n < kWordBytes - 1) {
    word[n++] = *p;
    *p++ = ' ';
  }
  word[n] = 0;
  unsigned char last = word[n - 1];
  if (last == '!' || last == '?' || last == ':' || last == ';') {
    *end_of_sentence = 1;
  } else if (last == '.') {
    if (*p == '\n' || *p == 0 || (*p == ' ' && (p[1] == ' ' || p[1] == '\n'))) *end_of_sentence = 1;
  }
  return 1;
}

constexpr int kTextBytes = 700;  // room for texts longer than any word

// Texts whose words end sentences in every way, and whose words are sometimes longer than
// a word buffer holds.
std::string random_text(std::mt19937& g) {
  static const char kAlphabet[] = "ab.!?:;.. \t\n  \t\n\r\x01\xff\".)";
  std::uniform_int_distribution<int> len(0, 600), pick(0, sizeof kAlphabet - 2), few(0, 9);
  const bool long_words = few(g) == 0;
  std::string s;
  for (int n = len(g); n > 0; --n) {
    char c = kAlphabet[pick(g)];
    if (long_words && reference_is_white(static_cast<unsigned char>(c)) && len(g) > 10) c = 'w';
    s += c;
  }
  return s;
}

void fill_buffer(unsigned char* buf, const std::string& text, unsigned char junk) {
  std::memset(buf, junk, kTextBytes);  // what lies beyond the NUL must stay as it was, too
  std::memcpy(buf, text.data(), text.size());
  buf[text.size()] = 0;
}

TEST(WordReaderFast, MatchesTheByteByByteReaderOnRandomSequences) {
  std::mt19937 g(4711);
  std::uniform_int_distribution<int> pick(0, 99), junk(0, 255);
  for (int trial = 0; trial < 3000; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    unsigned char a[kTextBytes], b[kTextBytes];
    const std::string text = random_text(g);
    const unsigned char j = static_cast<unsigned char>(junk(g));
    fill_buffer(a, text, j);
    fill_buffer(b, text, j);
    unsigned char wa[kWordBytes], wb[kWordBytes];
    std::memset(wa, j, sizeof wa);
    std::memset(wb, j, sizeof wb);
    for (int call = 0; call < 400; ++call) {
      int16_t ea = 5, eb = 5;
      const int ra = read_word(a, wa, &ea);
      const int rb = reference_read_word(b, wb, &eb);
      ASSERT_EQ(ra, rb) << "call " << call;
      ASSERT_EQ(ea, eb) << "call " << call;
      ASSERT_EQ(std::memcmp(wa, wb, sizeof wa), 0) << "call " << call;
      ASSERT_EQ(std::memcmp(a, b, sizeof a), 0) << "call " << call;
      // What callers do between calls: change a byte, read a new line in, strip the text.
      const int k = pick(g);
      const std::size_t len = std::strlen(reinterpret_cast<char*>(a));
      if (k < 10 && len > 0) {
        const std::size_t at = static_cast<std::size_t>(junk(g)) % len;
        const unsigned char c = "\tx. \n"[junk(g) % 5];
        a[at] = b[at] = c;
      } else if (k < 15 || (rb == 0 && k < 60)) {
        const std::string next = random_text(g);
        fill_buffer(a, next, j);
        fill_buffer(b, next, j);
      } else if (k < 18) {
        strip_leading(a);
        reference_strip_leading(b);
        ASSERT_EQ(std::memcmp(a, b, sizeof a), 0);
      } else if (rb == 0) {
        break;
      }
    }
  }
}

}  // namespace
}  // namespace morva
