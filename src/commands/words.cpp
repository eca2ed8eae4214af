// Reading a command line: the command number, the numeric argument with its sign
// character, the word reader with its end-of-sentence flag, and white-space stripping.
#include <cstring>

#include "commands/commands.h"
#include "commands/params.h"
#include "driver/run.h"

namespace morva {

namespace {

constexpr int kCommandComment = 20;  // ".IG", and every line beginning with two periods

// Command names by number; "" for the numbers that name no command.
constexpr const char kNames[55][3] = {
    "",   "FI", "TI", "BP", "BR", "CE", "",   "IN", "LS", "NF", "PL", "RM", "SP", "ST",
    "FO", "HE", "M1", "M2", "M3", "M4", "IG", "NE", "FF", "SC", "OW", "TS", "EH", "OH",
    "EF", "OF", "AB", "",   "TC", "TR", "CF", "IC", "OU", "JU", "NJ", "WH", "FR", "DS",
    "DM", "EM", "RG", "DI", "ED", "SO", "PC", "SA", "BJ", "PF", "RF", "AL", "AS",
};

bool is_white(unsigned char c) { return c == ' ' || c == '\t' || c == '\n'; }
unsigned char upper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

}  // namespace

int command_number(const unsigned char* line) {
  if (line[1] == '.') return kCommandComment;
  if (line[1] == 0) return -1;
  unsigned char a = upper(line[1]), b = upper(line[2]);
  for (int i = 1; i < 55; ++i)
    if (kNames[i][0] == a && kNames[i][1] == b && a != 0) return i;
  return -1;
}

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
  strip_leading(text);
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
    // A period ends a sentence at the end of a line (or of the text) or before two blanks.
    if (*p == '\n' || *p == 0 || (*p == ' ' && (p[1] == ' ' || p[1] == '\n'))) *end_of_sentence = 1;
  }
  return 1;
}

int word_of_line(Run& r, unsigned char* word) {
  return read_word(r.in.line, word, &r.cmd.end_of_sentence);
}

}  // namespace morva
