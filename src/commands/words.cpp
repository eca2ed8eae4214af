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

bool is_white(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n';
}
unsigned char upper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

// The bytes that end a word: the white space (blank, tab, LF) and the NUL, as one lookup.
struct WordEnds {
  bool at[256];
};
constexpr WordEnds make_word_ends() {
  WordEnds e{};
  e.at[0] = e.at[' '] = e.at['\t'] = e.at['\n'] = true;
  return e;
}
constexpr WordEnds kWordEnds = make_word_ends();

// The end-of-sentence rule, on a word's last character, the terminator t and the character
// after it (read only after a blank terminator), a tab reading as a blank: !, ?, : and ;
// always end a sentence; a period does at the end of a line or of the text, or before two
// blanks (or a blank and a LF).
inline int16_t ends_sentence(unsigned char last, const unsigned char* t) {
  if (last == '!' || last == '?' || last == ':' || last == ';') return 1;
  if (last != '.') return 0;
  auto blank_tab = [](unsigned char c) { return c == '\t' ? static_cast<unsigned char>(' ') : c; };
  const unsigned char c = blank_tab(t[0]);
  if (c == '\n' || c == 0) return 1;
  if (c != ' ') return 0;
  const unsigned char d = blank_tab(t[1]);
  return d == ' ' || d == '\n' ? 1 : 0;
}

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
  while (!kWordEnds.at[text[n]]) ++n;
  if (n > kWordBytes - 1) n = kWordBytes - 1;
  std::memcpy(word, text, static_cast<std::size_t>(n));
  word[n] = 0;
  std::memset(text, ' ', static_cast<std::size_t>(n));
  *end_of_sentence = ends_sentence(word[n - 1], text + n);
  return 1;
}

// The same steps without changing the text: the white space is skipped from the cursor on,
// a tab ends a word as the blank it would have become does, and the cursor stays at the
// terminator, which is where the next call's skip begins.
int read_word_at(const unsigned char* text, int* pos, unsigned char* word,
                 int16_t* end_of_sentence) {
  const unsigned char* p = text + *pos;
  while (is_white(*p)) ++p;
  // The word runs to the next white space or the NUL; a word buffer takes its first
  // kWordBytes - 1 bytes, and the rest begins the next word.
  int n = 0;
  while (!kWordEnds.at[p[n]]) ++n;
  if (n > kWordBytes - 1) n = kWordBytes - 1;
  std::memcpy(word, p, static_cast<std::size_t>(n));
  word[n] = 0;
  p += n;
  *pos = static_cast<int>(p - text);
  *end_of_sentence = n > 0 ? ends_sentence(word[n - 1], p) : 0;
  return n;
}

int word_of_line(Run& r, unsigned char* word) {
  return read_word(r.in.line, word, &r.cmd.end_of_sentence);
}

}  // namespace morva
