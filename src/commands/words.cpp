// Reading a command line: the command number, the numeric argument with its sign
// character, the word reader with its end-of-sentence flag, and white-space stripping.
#include <cstring>

#include "commands/commands.h"
#include "commands/params.h"
#include "driver/run.h"

namespace morva {

namespace {

bool is_white(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

constexpr WordClasses make_word_classes() {
  WordClasses c{};
  constexpr unsigned char kEnds[] = {0, ' ', '\t', '\n'};
  for (const unsigned char e : kEnds) c.of[e] = kEndsWord;
  return c;
}

}  // namespace

const WordClasses kWordClasses = make_word_classes();

Argument read_argument(const unsigned char* line) {
  const unsigned char* p = line[0] ? line + 1 : line;
  while (*p && !is_white(*p)) ++p;  // the command name, however long
  while (is_white(*p)) ++p;
  Argument a{kNoArg, *p};
  const unsigned char* q;
  if (*p == '+' || *p == '-' || *p == '@')
    q = p + 1;
  else if (*p >= '0' && *p <= '9')
    q = p;
  else
    return a;
  // A decimal integer as the run-time library reads one, kept to 16 bits.
  while (*q == ' ' || (*q >= '\t' && *q <= '\r')) ++q;
  bool negative = false;
  if (*q == '+' || *q == '-') negative = *q++ == '-';
  uint16_t n = 0;
  while (*q >= '0' && *q <= '9') n = static_cast<uint16_t>(n * 10u + (*q++ - '0'));
  if (negative) n = static_cast<uint16_t>(0u - n);
  a.n = static_cast<int16_t>(n);
  return a;
}

void strip_leading(unsigned char* text) {
  std::size_t skip = 0;
  while (is_white(text[skip])) ++skip;
  if (skip) std::memmove(text, text + skip, std::strlen(reinterpret_cast<char*>(text + skip)) + 1);
}

void strip_trailing(unsigned char* text) {
  std::size_t n = std::strlen(reinterpret_cast<char*>(text));
  while (n > 0 && is_white(text[n - 1])) text[--n] = 0;
}

int read_word(unsigned char* text, unsigned char* word, int16_t* end_of_sentence) {
  // Leading white space off, the rest moved to the front with its NUL (as strip_leading does),
  // and every tab left in the text made a blank: one strlen, one memmove and a memchr per tab
  // instead of a walk byte by byte.
  std::size_t skip = 0;
  while (is_white(text[skip])) ++skip;
  const std::size_t len = std::strlen(reinterpret_cast<char*>(text + skip));
  if (skip) std::memmove(text, text + skip, len + 1);
  unsigned char* const end = text + len;
  for (unsigned char* t = text; t < end; ++t) {
    t = static_cast<unsigned char*>(std::memchr(t, '\t', static_cast<std::size_t>(end - t)));
    if (t == nullptr) break;
    *t = ' ';
  }
  *end_of_sentence = 0;
  if (text[0] == 0) {
    word[0] = 0;
    return 0;
  }
  // The word (no tab is left to end it) goes to the word buffer, and blanks take its place.
  int n = 0;
  while (!(kWordClasses.of[text[n]] & kEndsWord)) ++n;
  if (n > kWordBytes - 1) n = kWordBytes - 1;
  std::memcpy(word, text, static_cast<std::size_t>(n));
  word[n] = 0;
  std::memset(text, ' ', static_cast<std::size_t>(n));
  *end_of_sentence = word_ends_sentence(word[n - 1], text + n);
  return 1;
}

int word_of_line(Run& r, unsigned char* word) {
  return read_word(r.in.line, word, &r.cmd.end_of_sentence);
}

}  // namespace morva
