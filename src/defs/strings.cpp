// Substitution strings (".DS", and the answers to substitution prompts) and registers
// (".RG", with "#" standing for the next page number).
#include "commands/commands.h"
#include "commands/params.h"
#include "defs/defs.h"
#include "defs/messages.h"
#include "driver/fatal.h"
#include "driver/run.h"
#include "platform/ascii.h"

namespace morva {

using namespace defs_msg;

namespace {

constexpr int kRegisterMin = 0;  // bounds of a register's value
constexpr int kRegisterMax = 9999;
constexpr int kNextPageMin = 1;  // bounds of the next page number set by ".RG #"
constexpr int kNextPageMax = 9999;

// Stores a new string (name, then body) in the string table; the table has room.
int16_t store_string(Run& r, const unsigned char* name, const unsigned char* body,
                     const char* what) {
  DefsState& d = r.defs;
  d.strings[d.nstrings] = d.next_free;
  pool_store_text(r, name, what);
  int16_t at = d.next_free;
  pool_store_text(r, body, what);
  d.nstrings = static_cast<int16_t>(d.nstrings + 1);
  pool_limit_test(r, what);
  return at;
}

}  // namespace

void cmd_ds(Run& r) {
  DefsState& d = r.defs;
  const unsigned char* p = r.in.line;
  while (*p != 0 && !is_blank_or_tab(*p) && *p != '\n') ++p;
  while (is_blank_or_tab(*p)) ++p;
  // The first character after the blanks is the delimiter, whatever it is.
  unsigned char delim = *p;
  if (delim != 0 && delim != '\n') ++p;
  if (d.nstrings >= kMaxStrings) fatal_error(r, kFatalStrings, r.in.line);

  unsigned char name[kWorkBytes], body[kWorkBytes];
  unsigned char* out = name;
  field_copy(p, out, delim);
  out = body;
  field_copy(p, out, delim);

  int16_t old = lookup(r, name, d.strings, d.nstrings, d.string_index);
  if (old != kNone && r.check.on) {
    finding(r, Level::kWarning, 1, "string <%s> redefined: it was <%.*s>, now it is <%s>", cs(name),
            pool_text_length(d, old), cs(d.pool + old), cs(body));
  } else if (old != kNone) {
    err_printf(r, kDsWarning, kBell, cs(name), pool_text_length(d, old), cs(d.pool + old));
    err_printf(r, kDsNow, cs(body));
  }
  store_string(r, name, body, cs(name));
}

int16_t add_prompted_string(Run& r, const unsigned char* name, const unsigned char* answer) {
  if (r.defs.nstrings >= kMaxStrings) fatal_error(r, kFatalStrings, answer);
  return store_string(r, name, answer, cs(answer));
}

int16_t find_string(Run& r, const unsigned char* name) {
  return lookup(r, name, r.defs.strings, r.defs.nstrings, r.defs.string_index);
}

bool find_register(Run& r, const unsigned char* name, int16_t* value) {
  if (lookup(r, name, r.defs.registers, r.defs.nregisters, r.defs.register_index) == kNone)
    return false;
  *value = r.defs.reg_value[r.defs.last_found];
  return true;
}

int16_t* find_or_create_register(Run& r, const unsigned char* name) {
  DefsState& d = r.defs;
  if (lookup(r, name, d.registers, d.nregisters, d.register_index) != kNone)
    return &d.reg_value[d.last_found];
  take_lock(r);
  if (d.nregisters >= kMaxRegisters) fatal_error(r, kFatalRegisters, name);
  int16_t i = d.nregisters;
  d.registers[i] = d.next_free;
  pool_store_text(r, name, cs(name));
  pool_limit_test(r, cs(name));
  d.reg_value[i] = d.reg_default;
  release_lock(r);
  d.nregisters = static_cast<int16_t>(i + 1);
  return &d.reg_value[i];
}

void cmd_rg(Run& r) {
  unsigned char word[kWordBytes];
  word_of_line(r, word);  // the command word
  strip_leading(r.in.line);
  // The line now starts with the name, which the argument reader skips like a command name.
  Argument a = read_argument(r.in.line);
  if (!word_of_line(r, word)) {
    if (r.check.on)
      finding(r, Level::kWarning, 1, ".RG names no register");
    else
      err_printf(r, "%s", kRgNoName);
    return;
  }
  if (word[0] == '#' && word[1] == 0) {
    int16_t& next = r.page.next_page;
    if (single_set(next, a.n, a.sign, next, kNextPageMin, kNextPageMax))
      out_of_range(r, next, kNextPageMin, kNextPageMax);
    return;
  }
  int16_t* value = find_or_create_register(r, word);
  if (single_set(*value, a.n, a.sign, r.defs.reg_default, kRegisterMin, kRegisterMax))
    out_of_range(r, *value, kRegisterMin, kRegisterMax);
}

}  // namespace morva
