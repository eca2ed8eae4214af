// Diversions: ".DI" copies the following input lines, up to ".ED", into a file named by the
// upper-cased name (macro calls expanded); the file stays open until it is read or the run ends.
#include "commands/commands.h"
#include "defs/defs.h"
#include "defs/messages.h"
#include "driver/check.h"
#include "driver/fatal.h"
#include "driver/run.h"
#include "platform/ascii.h"

namespace morva {

using namespace defs_msg;

namespace {

const char* name_of(const Run& r, const Diversion& v) {
  return cs(r.defs.pool + v.name);
}

// Opens the diversion's file for writing (created or emptied); false when it cannot be. A
// check writes it in memory once it knows that the file could be created.
bool open_file(Run& r, Diversion& v, const unsigned char* name) {
  if (r.check.on) {
    if (!r.plat.can_create(cs(name))) return false;
    writer_open_memory(v.file, &v.kept, true);
    v.open = true;
    return true;
  }
  int fd = r.plat.open_write(cs(name));
  if (fd < 0) return false;
  writer_open(v.file, fd, true);
  v.open = true;
  return true;
}

// A new diversion of the (upper-cased) name, with its file open.
Diversion& declare(Run& r, const unsigned char* name) {
  DefsState& d = r.defs;
  take_lock(r);
  if (d.ndiversions >= kMaxDiversions) fatal_error(r, kFatalDiversions, name);
  int16_t i = d.ndiversions;
  d.diversions[i] = d.next_free;
  pool_store_text(r, name, cs(name));
  pool_limit_test(r, cs(name));
  d.ndiversions = static_cast<int16_t>(i + 1);
  release_lock(r);
  Diversion& v = d.div[i];
  v.name = d.diversions[i];
  v.chars = v.lines = 0;
  v.open = false;
  if (!open_file(r, v, name)) fatal_error(r, kFatalCreate, name);
  return v;
}

// Writes one line as the line reader delivered it and counts it.
void write_line(Run& r, Diversion& v, const unsigned char* line) {
  int n = 0;
  for (; line[n] != 0; ++n) writer_put(r.plat, v.file, line[n]);  // failures show at the close
  v.lines = static_cast<int16_t>(v.lines + 1);
  v.chars = static_cast<int16_t>(v.chars + n + 1);
}

void close_one(Run& r, Diversion& v) {
  if (!v.open) return;
  if (!r.check.on) err_printf(r, kClosing, name_of(r, v));
  writer_put(r.plat, v.file, kCtrlZ);
  bool ok = writer_close(r.plat, v.file) == 0;
  if (!r.check.on) err_printf(r, "%s", ok ? kCloseOk : kCloseBad);
  if (!ok) r.output_lost = true;
  // Closed either way: a file whose close failed is never written to or closed again.
  v.open = false;
}

// A diversion never empties a file that the run is reading at this moment (the input file,
// every file .SO has open, standard input read as "-"; in a check, also the diversion's own
// text in memory, `kept`, being read back): that ends the run as a file that cannot be created
// does. A file read and closed earlier may be written afresh.
void refuse_open_source(Run& r, const unsigned char* name, int code,
                        const std::string* kept = nullptr) {
  const InputState& in = r.in;
  if (!in.source_open) return;
  for (int i = 0; i <= in.depth; ++i) {
    const bool reading = (kept != nullptr && in.files[i].mem == kept) ||
                         r.plat.same_open_file(in.files[i].fd, cs(name));
    if (!reading) continue;
    if (r.check.on)
      finding(r, Level::kError, 1, "the diversion file <%s> is also an input file", cs(name));
    else
      err_printf(r, "Diversion file <%s> is also an input file.\n", cs(name));
    fatal_error(r, code, name);
  }
}

}  // namespace

void upper_case(unsigned char* text) {
  for (; *text != 0; ++text) *text = upper(*text);
}

void cmd_di(Run& r) {
  unsigned char name[kWordBytes];
  word_of_line(r, name);  // the command word
  if (!word_of_line(r, name)) {
    int i = 0;
    for (; kDefaultDiversion[i] != 0; ++i)
      name[i] = static_cast<unsigned char>(kDefaultDiversion[i]);
    name[i] = 0;
    if (r.check.on)
      finding(r, Level::kWarning, 1, ".DI names no diversion: %s is taken", cs(name));
    else
      err_printf(r, kDiNoName, cs(name));
  }
  upper_case(name);
  DefsState& d = r.defs;
  Diversion* v;
  if (lookup(r, name, d.diversions, d.ndiversions, d.diversion_index) != kNone) {
    v = &d.div[d.last_found];
    if (!v->open) {
      refuse_open_source(r, name, kFatalRewrite, &v->kept);
      if (r.check.on) {
        if (!open_file(r, *v, name)) fatal_error(r, kFatalRewrite, name);
        finding(r, Level::kWarning, 1, "diversion %s is written afresh", cs(name));
      } else {
        err_printf(r, kDiReopen, kBell, cs(name));
        if (!open_file(r, *v, name)) fatal_error(r, kFatalRewrite, name);
        err_printf(r, "%s", kDiRewritten);
      }
    }
  } else {
    refuse_open_source(r, name, kFatalCreate);
    v = &declare(r, name);
  }
  v->declared = r.in.place;

  while (read_line(r)) {
    const unsigned char* line = r.in.line;
    if (line[0] == '.') {
      if (command_number(line) == kCommandEd) break;
      int16_t body = match_macro(r, line);
      if (body != kNone) {
        call_macro(r, body, line);  // its lines are read, and copied, by the next rounds
        continue;
      }
    }
    write_line(r, *v, line);
  }
}

void close_diversion_named(Run& r, const char* name) {
  DefsState& d = r.defs;
  if (lookup(r, reinterpret_cast<const unsigned char*>(name), d.diversions, d.ndiversions,
             d.diversion_index) != kNone)
    close_one(r, d.div[d.last_found]);
}

void close_all_diversions(Run& r) {
  for (int i = r.defs.ndiversions - 1; i >= 0; --i) {
    Diversion& v = r.defs.div[i];
    if (r.check.on && v.open)
      finding_at(r, v.declared, Level::kWarning, 1, "diversion %s is still open at the end",
                 name_of(r, v));
    close_one(r, v);
  }
}

const std::string* kept_diversion(Run& r, const char* name) {
  DefsState& d = r.defs;
  if (lookup(r, reinterpret_cast<const unsigned char*>(name), d.diversions, d.ndiversions,
             d.diversion_index) == kNone)
    return nullptr;
  Diversion& v = d.div[d.last_found];
  close_one(r, v);
  return &v.kept;
}

void flush_diversions(Run& r) {
  for (int i = 0; i < r.defs.ndiversions; ++i)
    if (r.defs.div[i].open) writer_flush(r.plat, r.defs.div[i].file);
}

void drop_diversions(Run& r) {
  for (int i = r.defs.ndiversions - 1; i >= 0; --i) {
    Diversion& v = r.defs.div[i];
    if (!v.open) continue;
    writer_close(r.plat, v.file);
    v.open = false;
  }
}

}  // namespace morva
