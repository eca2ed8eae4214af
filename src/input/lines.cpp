// The line reader, which assembles one input line in the line buffer and hands names between
// insert characters to inline substitution; and the source files: the driver's file, files
// included by .SO and the return to the including file.
#include "commands/commands.h"
#include "defs/defs.h"
#include "driver/fatal.h"
#include "driver/run.h"
#include "input/input.h"

namespace morva {

namespace {

constexpr unsigned char kLf = 10;

unsigned char upper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

// A NUL ends the text of the line; the rest of its input line, up to the LF, is dropped.
void drop_rest_of_line(Run& r) {
  for (int c = read_char(r); c != kEndOfInput && c != kLf; c = read_char(r)) {
  }
}

}  // namespace

bool read_line(Run& r) {
  int c = read_char(r);
  if (c == kEndOfInput) return false;
  unsigned char* line = r.in.line;
  int len = 0;
  for (int steps = 0;;) {
    bool store = true;
    if (c == static_cast<unsigned char>(r.par.insert.v[0])) {
      SubstOutcome o = inline_substitution(r, &c);
      if (o == SubstOutcome::line_end) break;
      store = o == SubstOutcome::store;
    }
    if (store) {
      line[len++] = static_cast<unsigned char>(c);
      if (c == 0) {
        drop_rest_of_line(r);
        break;
      }
      if (c == kLf) break;
    }
    if (++steps == kLineBytes) break;
    c = read_char(r);
    if (c == kEndOfInput) break;
  }
  line[len] = 0;
  return true;
}

bool open_main(Run& r, const char* name) {
  InputState& in = r.in;
  close_main(r);
  int fd = r.plat.open_read(name);
  if (fd < 0) return false;
  reader_open(in.files[0], fd);
  in.source_open = true;
  in.source_ended = false;
  in.eof_pushed = false;
  return true;
}

void close_main(Run& r) {
  InputState& in = r.in;
  for (int i = in.depth; i >= 0; --i) reader_close(r.plat, in.files[i]);
  in.depth = 0;
  in.source_open = false;
  in.source_ended = false;
}

void include_file(Run& r) {
  InputState& in = r.in;
  unsigned char name[kWordBytes];
  word_of_line(r, name);  // the command itself
  if (word_of_line(r, name) == 0) {
    err_printf(r, ".SO has no name\n");
    return;
  }
  for (unsigned char* p = name; *p != 0; ++p) *p = upper(*p);
  close_diversion_named(r, cs(name));
  if (in.depth == kSourceDepth) fatal_error(r, 12, name);
  ++in.depth;
  // What a read finds must not depend on how much of a diversion is still buffered.
  flush_diversions(r);
  int fd = r.plat.open_read(cs(name));
  if (fd < 0) {
    err_printf(r, "Can't open <%s>\n", cs(name));
    --in.depth;
    clear_pushback(r);
    return;
  }
  // The new file starts afresh; characters waiting in the pushback buffer come first.
  reader_open(in.files[in.depth], fd);
  in.source_open = true;
  in.source_ended = false;
  in.eof_pushed = false;
}

void pop_source(Run& r) {
  InputState& in = r.in;
  if (in.depth > 0) {
    reader_close(r.plat, in.files[in.depth]);
    --in.depth;
  }
  clear_pushback(r);
}

}  // namespace morva
