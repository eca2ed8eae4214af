// Inline substitution: a name between two insert characters is replaced by the page number,
// a register's value or a string's body, or by the answer the user gives when asked for it;
// the value is pushed back and read again as input.
#include <cstring>

#include "defs/defs.h"
#include "driver/fatal.h"
#include "driver/run.h"
#include "input/input.h"
#include "page/page.h"
#include "platform/ascii.h"

namespace morva {

namespace {

constexpr unsigned char kBell = 7;
constexpr int kNameChars = kNameBytes - 1;  // characters kept of a name or an answer
constexpr int kValueDigits = 10;            // digits of a number put in place of a name

// Reads the name into r.in.name up to the closing insert character, a LF or the end of
// input, and returns what ended it. Characters beyond kNameChars, and after a NUL, which
// ends the name's text, are read and dropped. A LF after a name is left for the line.
int read_name(Run& r, unsigned char insert) {
  unsigned char* name = r.in.name;
  int n = 0;
  // The common case straight from the file's buffer: printable characters and the closing
  // insert character, itself printable, all there. Anything else goes the way below, from the
  // start of the name.
  int avail;
  const unsigned char* p = plain_source_bytes(r, &avail);
  if (p != nullptr && insert >= 32 && insert < 127) {
    if (avail > kNameChars + 1) avail = kNameChars + 1;
    while (n < avail && p[n] >= 32 && p[n] < 128 && p[n] != insert) ++n;
    if (n < avail && p[n] == insert) {
      std::memcpy(name, p, static_cast<std::size_t>(n));
      name[n] = 0;
      take_source_bytes(r, n + 1);
      return insert;
    }
    n = 0;
  }
  bool cut = false;
  for (;;) {
    int c = read_char(r);
    if (c == kEndOfInput || c == insert) {
      name[n] = 0;
      return c;
    }
    if (c == kLf) {
      name[n] = 0;
      if (n > 0) push_char(r, kLf);
      return c;
    }
    if (c == 0) cut = true;
    if (!cut && n < kNameChars) name[n++] = static_cast<unsigned char>(c);
  }
}

// One line of standard input without its line end, cut at kNameChars characters (the rest
// of the line is read and dropped). Returns false when standard input is exhausted.
bool read_answer(Run& r, unsigned char* answer) {
  Platform& p = r.plat;
  bool complete = false;
  p.line_mode_begin();
  int n = p.read_line(answer, kNameChars, &complete);
  if (n >= 0 && !complete) {
    unsigned char scratch[kNameBytes];
    bool first = true;
    while (!complete) {
      int m = p.read_line(scratch, kNameChars, &complete);
      if (m < 0) break;
      // A CR that ended the kept part and is followed by the LF was the CR of a CR LF.
      if (first && m == 0 && complete && n > 0 && answer[n - 1] == kCr) --n;
      first = false;
    }
  }
  p.line_mode_end();
  if (n < 0) return false;
  answer[n] = 0;
  return true;
}

// Asks the user for the value of a name that has none and keeps it as a new string.
// A check asks nothing: the name gets the answer of the end of input, itself.
void ask_for_value(Run& r, unsigned char* answer) {
  take_lock(r);  // the new string is a definition: none may be under construction
  if (r.check.on) {
    finding(r, Level::kError, r.in.insert_column,
            "<%s> has no value: a run asks for one, at the end of input it stands for itself",
            cs(r.in.name));
    std::memcpy(answer, r.in.name, std::strlen(cs(r.in.name)) + 1);
    add_prompted_string(r, r.in.name, answer);
    release_lock(r);
    return;
  }
  err_printf(r, "\n%cPlease define <%s>:", kBell, cs(r.in.name));
  r.plat.err_flush();
  if (!read_answer(r, answer)) std::memcpy(answer, r.in.name, std::strlen(cs(r.in.name)) + 1);
  add_prompted_string(r, r.in.name, answer);
  release_lock(r);
}

}  // namespace

SubstOutcome inline_substitution(Run& r, int* c) {
  const unsigned char insert = static_cast<unsigned char>(r.par.insert.v[0]);
  const int end = read_name(r, insert);
  const unsigned char* name = r.in.name;

  if (name[0] == 0) {
    if (end == insert) {  // two insert characters: one literal insert character
      *c = insert;
      return SubstOutcome::store;
    }
    // An insert character at the end of a line joins the next line to this one.
    *c = read_char(r);
    return *c == kEndOfInput ? SubstOutcome::line_end : SubstOutcome::store;
  }

  unsigned char digits[kValueDigits + 1];
  unsigned char answer[kNameBytes];
  const unsigned char* value;
  int16_t number;
  int16_t body;
  if (name[0] == '#' && name[1] == 0) {
    const PageState& pg = r.page;
    bool in_page = pg.vl >= 0 && pg.vl < r.par.page_length.v[0];
    number_to_text(in_page ? pg.page_no : pg.next_page, digits, kValueDigits);
    value = digits;
  } else if (find_register(r, name, &number)) {
    number_to_text(number, digits, kValueDigits);
    value = digits;
  } else if ((body = find_string(r, name)) >= 0 && body < kPoolBytes) {
    value = r.defs.pool + body;
  } else {
    ask_for_value(r, answer);
    value = answer;
  }
  push_text(r, value);
  note_expansion(r);
  return SubstOutcome::substituted;
}

}  // namespace morva
