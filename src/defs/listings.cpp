// The listings of the name tables on the error stream ("-I", "-M", "-R", "-D"): a heading,
// one block per entry from the newest to the oldest, and a separator line.
#include "defs/defs.h"
#include "defs/messages.h"
#include "driver/fatal.h"

namespace morva {

using namespace defs_msg;

namespace {

// A stored text for a "%.*s": its length and its first byte.
struct Text {
  int len;
  const char* p;
};
Text text_at(const Run& r, int pos) {
  int16_t at = static_cast<int16_t>(pos);
  return Text{pool_text_length(r.defs, at), cs(r.defs.pool + at)};
}
// The body after a stored name.
Text body_after(const Run& r, const Text& name) {
  int pos = static_cast<int>(name.p - cs(r.defs.pool)) + name.len + 1;
  if (pos >= kPoolBytes) return Text{0, ""};
  return text_at(r, pos);
}

// A listing of a table whose entries have a name and a body, newest first.
void list_bodies(Run& r, const char* head, const char* entry, const int16_t* table, int16_t count) {
  err_printf(r, "%s", head);
  for (int i = count - 1; i >= 0; --i) {
    Text name = text_at(r, table[i]);
    Text body = body_after(r, name);
    err_printf(r, entry, name.len, name.p, body.len, body.p);
  }
  err_printf(r, "%s", kListEnd);
}

}  // namespace

void list_strings(Run& r) {
  list_bodies(r, kStringsHead, kStringEntry, r.defs.strings, r.defs.nstrings);
}

void list_macros(Run& r) {
  list_bodies(r, kMacrosHead, kMacroEntry, r.defs.macros, r.defs.nmacros);
}

void list_registers(Run& r) {
  err_printf(r, "%s", kRegistersHead);
  for (int i = r.defs.nregisters - 1; i >= 0; --i) {
    Text name = text_at(r, r.defs.registers[i]);
    err_printf(r, kRegisterEntry, name.len, name.p, r.defs.reg_value[i]);
  }
  err_printf(r, "%s", kListEnd);
}

void list_diversions(Run& r) {
  err_printf(r, "%s", kDiversionsHead);
  for (int i = r.defs.ndiversions - 1; i >= 0; --i) {
    const Diversion& v = r.defs.div[i];
    Text name = text_at(r, r.defs.diversions[i]);
    err_printf(r, kDiversionEntry, name.len, name.p, v.chars, v.lines, v.open ? kOpen : kClosed);
  }
  err_printf(r, "%s", kListEnd);
}

}  // namespace morva
