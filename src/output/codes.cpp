// Printer code sequences: the reader of the code notation (a base letter, numbers over as
// many lines as needed, a period) and the commands .TR, .PC, .OU, .FR and .WH built on it.
#include <cstring>

#include "driver/fatal.h"
#include "driver/run.h"
#include "output/output.h"

namespace morva {

namespace {

constexpr int kMaxCodeBytes = 126;  // bytes one code sequence holds (its count byte 0..126)
constexpr int kPoolLowBytes = 128;  // fewer free pool bytes than this: "TR table full"

// The text of a line taken when a command starts, for the message of a full pool.
struct LineCopy {
  char text[kLineBytes + 1];
};

LineCopy copy_line(const Run& r) {
  LineCopy c;
  std::memcpy(c.text, r.in.line, sizeof c.text);
  c.text[kLineBytes] = 0;
  return c;
}

bool ends_word(unsigned char c) {
  return c == 0 || c == ' ' || c == '\t' || c == '\n';
}

// The base a base word's first letter chooses, or 0 for none.
int base_of(unsigned char letter) {
  switch (letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter) {
    case 'B':
      return 2;
    case 'D':
      return 10;
    case 'H':
      return 16;
    case 'O':
    case 'Q':
      return 8;
    default:
      return 0;
  }
}

// A character's digit value: 0..9, then 10..35 for the letters in either case; -1 for none.
int digit_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return -1;
}

// A word's value in the base as a 16-bit number (wrapping, so it may come out negative), or
// -1 when the word has a character that is no digit of the base.
int16_t read_number(int base, const unsigned char* word) {
  uint16_t value = 0;
  const unsigned char* p = word;
  for (;; ++p) {
    int d = digit_value(*p);
    if (d < 0 || d >= base) break;
    value = static_cast<uint16_t>(value * base + d);  // wraps in 16 bits
  }
  if (!ends_word(*p)) return -1;
  return static_cast<int16_t>(value);
}

// Takes the next word off the line buffer, reading further lines while the line holds none.
// False when the input ends first.
bool next_word(Run& r, unsigned char* word) {
  while (!word_of_line(r, word))
    if (!read_line(r)) return false;
  return true;
}

// Reads a sequence after the base word into the pool at the next-free position: a count byte
// and the bytes. Returns '.' when it was stored; otherwise 0 or the first character of the
// word that stopped it. `what` names the command line in the message of a full pool.
int16_t read_code(Run& r, const char* what) {
  if (pool_free(r) < kPoolLowBytes) {
    if (r.check.on)
      finding(r, Level::kWarning, 1, "the definition space is nearly full: %d bytes left",
              pool_free(r));
    else
      err_printf(r, "\nTR table full\n");
  }
  unsigned char word[kWordBytes];
  if (!word_of_line(r, word)) return 0;
  int base = base_of(word[0]);
  if (base == 0) return 0;

  take_lock(r);
  int16_t count_at = r.defs.next_free;
  pool_put(r, 0, what);  // the count byte, filled in at the period
  int stored = 0;
  for (;;) {
    if (stored > kMaxCodeBytes) {
      release_lock(r);
      if (r.check.on)
        finding(r, Level::kError, 1, "code sequence longer than %d bytes", kMaxCodeBytes);
      else
        err_printf(r, "\nGETCODE: code sequence too long");
      return 0;
    }
    if (!next_word(r, word)) break;
    if (word[0] == ';') {  // a comment: the rest of the line is dropped
      if (!read_line(r)) break;
      continue;
    }
    if (word[0] == '.') {
      r.defs.pool[count_at] = static_cast<unsigned char>(stored);
      release_lock(r);
      return '.';
    }
    int16_t value = read_number(base, word);
    if (value < 0) {
      release_lock(r);
      return word[0];
    }
    pool_put(r, static_cast<unsigned char>(value & 0xFF), what);
    ++stored;
  }
  // The input ended before the period.
  release_lock(r);
  return 0;
}

// A check's finding for a code sequence that failed: at the line where reading stopped.
void failed_code_finding(Run& r, const char* command) {
  finding(r, Level::kError, 1,
          "%s: code sequence not well formed (a base letter, numbers, a period)", command);
}

// .TR and .PC: a character word, then the sequence; the table entry refers to its record.
void define_char_code(Run& r, void (*set)(Run&, int, int16_t), const char* message,
                      const char* command) {
  LineCopy line = copy_line(r);
  unsigned char word[kWordBytes];
  word_of_line(r, word);  // the command itself
  if (!word_of_line(r, word)) return;
  int c = word[0];
  int16_t start = r.defs.next_free;
  bool stored = read_code(r, line.text) == '.';
  if (stored && c >= kTableFirst && c < kTableFirst + kTableChars) {
    set(r, c, start);
    return;
  }
  // Failed, or a character without a table entry: the pool space is given back.
  r.defs.next_free = start;
  if (!r.check.on)
    err_printf(r, message, cs(r.in.line));
  else if (stored)
    finding(r, Level::kError, 1, "%s: character %d has no table entry (only 32 to 127 have)",
            command, c);
  else
    failed_code_finding(r, command);
}

// .OU and .WH: the sequence follows the command. Returns the record's position, or kNoCode
// after the command's message.
int16_t command_code(Run& r, const char* message, const char* command) {
  LineCopy line = copy_line(r);
  unsigned char word[kWordBytes];
  word_of_line(r, word);  // the command itself
  int16_t start = r.defs.next_free;
  if (read_code(r, line.text) == '.') return start;
  r.defs.next_free = start;
  if (r.check.on)
    failed_code_finding(r, command);
  else
    err_printf(r, message, cs(r.in.line));
  return kNoCode;
}

// The leading decimal number of a word (an optional sign, then digits), 0 without digits, in
// 16-bit arithmetic that wraps (65537 reads as 1).
int16_t leading_number(const unsigned char* word) {
  const unsigned char* p = word;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint16_t n = 0;
  for (; *p >= '0' && *p <= '9'; ++p) n = static_cast<uint16_t>(n * 10 + (*p - '0'));
  return static_cast<int16_t>(negative ? static_cast<uint16_t>(-n) : n);
}

}  // namespace

int16_t getcode(Run& r) {
  LineCopy line = copy_line(r);
  return read_code(r, line.text);
}

void cmd_tr(Run& r) {
  define_char_code(r, set_translation, "\nError for .TR; error in line:\n%s\n", ".TR");
}

void cmd_pc(Run& r) {
  define_char_code(r, set_control_code, "\nError for .PC; error in line:\n%s\n", ".PC");
}

// OCODE: the sequence is sent at once and its pool space given back.
void cmd_ou(Run& r) {
  int16_t start = r.defs.next_free;
  int16_t ref = command_code(r, "\nOCODE: error in:\n%s\n", ".OU");
  if (ref != kNoCode) send_code(r, ref);
  r.defs.next_free = start;
}

void cmd_wh(Run& r) {
  int16_t ref = command_code(r, "\nError for .WH in:\n%s\n", ".WH");
  if (ref != kNoCode) r.out.wh_code = ref;
}

// Steps per line from the word after the command, then the code that switches to them.
void cmd_fr(Run& r) {
  LineCopy line = copy_line(r);
  unsigned char word[kWordBytes];
  word_of_line(r, word);  // the command itself
  if (!word_of_line(r, word)) return;
  const int16_t steps = leading_number(word);
  r.out.steps = static_cast<int16_t>(steps < 1 ? 1 : steps > kMaxSteps ? kMaxSteps : steps);
  if (r.out.steps != steps) out_of_range(r, r.out.steps, 1, kMaxSteps);
  int16_t start = r.defs.next_free;
  if (read_code(r, line.text) == '.') {
    r.out.fr_code = start;
    return;
  }
  r.defs.next_free = start;
  if (r.check.on)
    failed_code_finding(r, ".FR");
  else
    err_printf(r, "\nError for .FR in:\n%s\n", cs(r.in.line));
}

}  // namespace morva
