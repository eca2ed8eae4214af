// The character reader: the pushback buffer first, then the keyboard while keyboard input
// runs, then the current source file; a run of CRs before a LF reads as one LF from every one
// of them.
#include <cstring>

#include "driver/fatal.h"
#include "driver/run.h"
#include "input/input.h"
#include "input/reversed.h"
#include "platform/ascii.h"

namespace morva {

namespace {

constexpr int kTypedPiece = kKeyboardBytes - 2;  // typed characters delivered at a time
constexpr int kTypedChunk = 4096;  // bytes of a typed line asked of standard input at a time

void clear_keyboard(InputState& in) {
  in.typed.clear();
  in.typed_pos = 0;
  in.typed_cut = false;
  in.keyboard[0] = 0;
  in.key_pos = 0;
  in.keyboard_ended = false;
}

void prompt_char(Run& r) {
  err_printf(r, "%c", r.in.prompt);
  r.plat.err_flush();
}

// Reads the next typed line from standard input whole, without its line end (LF, or CR LF),
// into in.typed; a typed NUL ends it there. Returns false at the end of standard input.
bool read_typed_line(Run& r) {
  InputState& in = r.in;
  in.typed.clear();
  in.typed_pos = 0;
  in.typed_cut = false;
  r.plat.line_mode_begin();
  bool complete = false;
  int reads = 0;
  while (!complete) {
    const std::size_t at = in.typed.size();
    in.typed.resize(at + kTypedChunk);
    const int n = r.plat.read_line(in.typed.data() + at, kTypedChunk, &complete);
    in.typed.resize(at + static_cast<std::size_t>(n < 0 ? 0 : n));
    if (n < 0) break;  // the end of standard input: the line ends there
    ++reads;
  }
  r.plat.line_mode_end();
  if (reads == 0) return false;
  const void* nul = in.typed.empty() ? nullptr : std::memchr(in.typed.data(), 0, in.typed.size());
  if (nul != nullptr) {
    in.typed.resize(
        static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - in.typed.data()));
    in.typed_cut = true;
  }
  return true;
}

// Fills the keyboard line buffer with the next piece of typed text: the rest of the typed
// line, up to kTypedPiece characters of it, after its own prompt character, or else the next
// typed line's first piece. Each piece ends with a LF, except the last one of a line that a
// typed NUL ended (a line that ends at its NUL delivers nothing more). Returns false at the
// end of standard input.
bool next_typed_piece(Run& r) {
  InputState& in = r.in;
  if (in.typed_pos < in.typed.size()) {
    prompt_char(r);
  } else {
    do {
      prompt_char(r);
      if (!read_typed_line(r)) return false;
    } while (in.typed_cut && in.typed.empty());
  }
  const std::size_t left = in.typed.size() - in.typed_pos;
  const int n = left < kTypedPiece ? static_cast<int>(left) : kTypedPiece;
  std::memcpy(in.keyboard, in.typed.data() + in.typed_pos, static_cast<std::size_t>(n));
  in.typed_pos += static_cast<std::size_t>(n);
  int end = n;
  if (!(in.typed_cut && in.typed_pos == in.typed.size())) in.keyboard[end++] = kLf;
  in.keyboard[end] = 0;
  in.key_pos = 0;
  return true;
}

int read_keyboard_char(Run& r) {
  InputState& in = r.in;
  if (in.keyboard_ended) return kEndOfInput;
  if (in.keyboard[in.key_pos] == 0 && !next_typed_piece(r)) {
    in.keyboard_ended = true;
    return kEndOfInput;
  }
  in.expansions = 0;
  return in.keyboard[in.key_pos++];
}

int read_source_char(Run& r) {
  InputState& in = r.in;
  if (!in.source_open || in.source_ended) return kEndOfInput;
  int c = reader_get(r.plat, in.files[in.depth]);
  if (c < 0) {
    in.source_ended = true;
    return kEndOfInput;
  }
  in.expansions = 0;
  if (c == kLf) ++in.lines_read[in.depth];
  return c & r.par.input_mask;
}

// One character of the keyboard while keyboard input runs, else of the current source.
int source_char(Run& r) {
  return r.in.prompt != 0 ? read_keyboard_char(r) : read_source_char(r);
}

// One character by the order of precedence, before the CR look-ahead.
int next_char(Run& r) {
  InputState& in = r.in;
  if (in.npush > 0) return in.pushback[--in.npush];
  if (in.held) {
    if (in.held_crs > 0) {
      --in.held_crs;
      return kCr;
    }
    in.held = false;
    if (in.held_char != kNoHeldChar) return in.held_char;
  }
  return source_char(r);
}

}  // namespace

void input_reset(InputState& in) {
  in.npush = 0;
  in.held = false;
  in.held_crs = 0;
  in.held_char = 0;
  for (TextReader& f : in.files) reader_open(f, -1);
  set_depth(in, 0);
  in.source_open = false;
  in.source_ended = false;
  clear_keyboard(in);
  in.prompt = 0;
  in.line[0] = 0;
  in.line_len = -1;
  in.name[0] = 0;
  in.expansions = 0;
  for (int i = 0; i <= kSourceDepth; ++i) {
    in.source_id[i] = -1;
    in.lines_read[i] = 0;
  }
  in.place = Place{};
  in.stripped = 0;
  in.insert_column = 1;
  in.nmarks = 0;
}

int read_char(Run& r) {
  int c = next_char(r);
  if (c != kCr) return c;
  // A run of CRs followed by a LF reads as one LF, whatever its length; a run followed by
  // anything else reads back unchanged. The rest of the run is looked at where it stands:
  // first in the pushback buffer, in place.
  InputState& in = r.in;
  int i = in.npush;
  while (i > 0 && in.pushback[i - 1] == kCr) --i;
  if (i > 0) {
    if (in.pushback[i - 1] != kLf) return kCr;
    in.npush = static_cast<int16_t>(i - 1);
    return kLf;
  }
  // A run read ahead before ends in something else than a LF, unless its end was dropped.
  if (in.held && in.held_char != kNoHeldChar) return kCr;
  // The keyboard or the file: the CRs that follow are read and counted, and when something
  // else than a LF ends them, they and it wait below the pushback buffer.
  int64_t crs = in.held ? in.held_crs : 0;
  in.held = false;
  int next;
  while ((next = source_char(r)) == kCr) ++crs;
  if (next == kLf) {
    in.npush = 0;
    return kLf;
  }
  in.held = true;
  in.held_crs = crs;
  in.held_char = next;
  return kCr;
}

void push_char(Run& r, int c) {
  InputState& in = r.in;
  if (in.npush >= kPushbackBytes) fatal_error(r, 7);
  in.pushback[in.npush++] = static_cast<unsigned char>(c);
}

void push_run(Run& r, const unsigned char* text, int n) {
  InputState& in = r.in;
  // From the last character back, as far as the buffer has room; fatal error 7 beyond.
  const int k = n < kPushbackBytes - in.npush ? n : kPushbackBytes - in.npush;
  copy_reversed(in.pushback + in.npush, text + n - k, k);
  in.npush = static_cast<int16_t>(in.npush + k);
  if (k < n) fatal_error(r, 7);
}

void push_text(Run& r, const unsigned char* text) {
  push_run(r, text, static_cast<int>(std::strlen(cs(text))));
}

void drop_held_end(InputState& in) {
  if (in.held && in.held_char == kEndOfInput) in.held_char = kNoHeldChar;
}

void clear_pushback(Run& r) {
  InputState& in = r.in;
  in.npush = 0;
  // What the CR look-ahead read from the file or the keyboard stays; an end of input read
  // ahead is no longer sticky.
  drop_held_end(in);
  in.source_ended = false;
  in.keyboard_ended = false;
}

void note_expansion(Run& r) {
  if (++r.in.expansions >= kRunawayLimit) fatal_error(r, 7);
}

void note_macro_body(Run& r, int16_t bottom, int16_t name) {
  InputState& in = r.in;
  if (in.npush <= bottom || in.nmarks >= kMacroMarks) return;
  in.marks[in.nmarks++] = InputState::MacroMark{bottom, name};
}

void keyboard_begin(Run& r, unsigned char prompt) {
  clear_keyboard(r.in);
  r.in.prompt = prompt;
}

void keyboard_end(Run& r) {
  clear_keyboard(r.in);
  r.in.prompt = 0;
}

}  // namespace morva
