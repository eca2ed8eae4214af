// The line reader, which assembles one input line in the line buffer and hands names between
// insert characters to inline substitution; and the source files: the driver's file, files
// included by .SO and the return to the including file.
#include <bit>
#include <cstring>

#include "commands/commands.h"
#include "defs/defs.h"
#include "driver/check.h"
#include "driver/fatal.h"
#include "driver/run.h"
#include "input/input.h"
#include "input/plain_run.h"
#include "input/reversed.h"
#include "platform/ascii.h"
#include "platform/bytes8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morva {

namespace {

// A NUL ends the text of the line; the rest of its input line, up to the LF, is dropped.
void drop_rest_of_line(Run& r) {
  for (int c = read_char(r); c != kEndOfInput && c != kLf; c = read_char(r)) {
  }
}

// Whether read_char would deliver the bytes below 128 buffered in the current source's
// reader as they stand (see plain_source_bytes). A source that is not open, or that has ended,
// has none buffered: its reader is at its end.
[[gnu::always_inline]] inline bool source_is_plain(const Run& r) {
  const InputState& in = r.in;
  return in.npush == 0 && !in.held && in.prompt == 0 && (r.par.input_mask & 127) == 127 &&
         !r.out.general_only;
}

// What plain_source_bytes gives, for the line reader's own use.
const unsigned char* source_bytes(Run& r, int* avail) {
  return source_is_plain(r) ? reader_peek_run(*r.in.source, avail) : nullptr;
}

// The fast path of the line reader for text waiting in the pushback buffer (a macro's body, a
// substituted value): copies the plain characters that come next there into `out`, at most
// `room` of them, and returns their count. read_char would deliver exactly these, one by one,
// taking each off the top of the buffer: a plain character is none of NUL, LF, CR and the
// insert character, and read_char passes pushed characters on unmasked; it leaves the
// expansion count alone, as read_char does for pushed characters. (Ctrl-Z and bytes of 128 or
// above stop the copy too, although only a file's reader treats them specially: the rule is
// the one of the file's fast path, and read_char then takes them as they are.) A LF that stops
// the copy is taken as in the file's fast path.
int take_pushed_run(InputState& in, unsigned char insert, unsigned char* out, int room,
                    bool* line_end) {
  int top = in.npush;
  const int stop = top > room ? top - room : 0;
  int n = 0;
#if defined(__SSE2__)
  // Sixteen at a time while none of them can stop the copy (the test of the file's fast path).
  const __m128i thirty_twos = _mm_set1_epi8(32);
  const __m128i inserts = _mm_set1_epi8(static_cast<char>(insert));
  while (top - stop >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.pushback + top - 16));
    if (_mm_movemask_epi8(_mm_or_si128(_mm_cmplt_epi8(v, thirty_twos), _mm_cmpeq_epi8(v, inserts))))
      break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), reverse16(v));
    n += 16;
    top -= 16;
  }
  // The last few at the bottom of the buffer, up to the first that may stop the copy, in one
  // piece: the sixteen bytes from the bottom are read, those above the top are no part of the
  // text.
  if (top > 0 && top < 16 && stop == 0) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.pushback));
    const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
                           _mm_cmplt_epi8(v, thirty_twos), _mm_cmpeq_epi8(v, inserts)))) &
                       ((1u << top) - 1);
    const int k = m == 0 ? top : top - std::bit_width(m);
    if (k > 0) {
      unsigned char reversed[16];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(reversed), reverse16(v));
      bytes8::copy_short(out + n, reversed + 16 - top, k);
      n += k;
      top -= k;
    }
  }
#endif
  while (top > stop && !stops_run(in.pushback[top - 1], insert)) out[n++] = in.pushback[--top];
  if (top > 0 && n < room && in.pushback[top - 1] == kLf && insert != kLf) {
    out[n++] = kLf;
    --top;
    *line_end = true;
  }
  in.npush = static_cast<int16_t>(top);
  return n;
}

// The end of a run of n plain bytes taken from the source's buffer at p: a LF that stopped it
// is taken too (see take_plain_run), and the reader moves on. Returns the bytes taken.
inline int end_source_run(Run& r, const unsigned char* p, int n, int limit, unsigned char* out,
                          unsigned char insert, bool* line_end) {
  InputState& in = r.in;
  if (n < limit && p[n] == kLf && insert != kLf) {
    out[n++] = kLf;
    *line_end = true;
    ++in.lines_read[in.depth];
  }
  if (n > 0) {
    reader_skip(in.files[in.depth], n);
    in.expansions = 0;  // characters were read from the file
  }
  return n;
}

// take_plain_run's way on from an insert character at p[n] in the source's buffer (`avail`
// bytes from p on, n of them copied to `out` already, `room` the steps left from out on): the
// substitutions made in the buffer there, each with the plain bytes after it. Returns the
// characters stored, values included; *substituted counts the substitutions.
[[gnu::noinline]] int take_substituted_run(Run& r, const unsigned char* p, int avail, int n,
                                           unsigned char* out, int room, unsigned char insert,
                                           bool* line_end, int* substituted) {
  const BufferRun b{p, avail, n, out, room, insert, line_end, substituted};
  return substitute_in_buffer(r, b);
}

// The fast path of the line reader: copies the plain bytes that come next, first from the
// pushback buffer, then from the current source's buffer, straight into `out`, at most `room`
// of them, and returns their count.
// For the source it applies only where read_char would deliver exactly these bytes, one by
// one, with no effect but moving the reader on and clearing the expansion count: nothing waits
// in the pushback buffer, no end of input is pending or has been met, no keyboard input runs,
// and the source is open. A plain byte is below 128, so the input mask (127 or 255) leaves it
// as it stands, and it is none of NUL, LF, CR, Ctrl-Z and the insert character: read_line would
// store it and count one step, as it does here. A LF that stops the run is taken too, unless
// it is the insert character: read_line would store it and end the line, and *line_end says
// so. An insert character that begins a name standing whole in the buffer is substituted
// there when substitute_in_buffer can, its value going into `out` with the rest; each of
// these, added to *substituted, takes one step besides the characters of its value. Any other
// byte that stops the run, and a buffer that has run empty, are left to read_char.
int take_plain_run(Run& r, unsigned char* out, int room, bool* line_end, int* substituted) {
  InputState& in = r.in;
  *line_end = false;
  const unsigned char insert = static_cast<unsigned char>(r.par.insert.v[0]);
  int pushed = 0;
  if (in.npush != 0) {
    pushed = take_pushed_run(in, insert, out, room, line_end);
    if (in.npush != 0 || *line_end) return pushed;
    out += pushed;
    room -= pushed;
  }
  int avail;
  const unsigned char* p = source_bytes(r, &avail);
  if (p == nullptr) return pushed;
  const int limit = avail < room ? avail : room;
  const int n = copy_plain_bytes(p, limit, out, insert);
  if (n < limit && p[n] == insert) [[unlikely]]
    return pushed + take_substituted_run(r, p, avail, n, out, room, insert, line_end, substituted);
  return pushed + end_source_run(r, p, n, limit, out, insert, line_end);
}

// A line that reached the step limit before its end: the rest is read as a line of its own.
[[gnu::noinline]] void line_split_finding(Run& r, int len) {
  finding(r, Level::kWarning, len + 1,
          "line longer than %d characters: the rest is read as a line of its own", kLineBytes - 1);
}

// Where the line about to be read comes from: the next line of the current source when
// nothing waits in the pushback buffer; otherwise the line that called the macro whose body
// waits there (the place stays), inside the innermost macro still waiting.
Place place_of_next_line(const InputState& in, InputState::MacroMark* marks, int16_t* nmarks) {
  Place at = in.place;
  if (in.npush == 0) {
    at.source = in.source_id[in.depth];
    at.line = in.lines_read[in.depth] + 1;
    at.macro = -1;
    *nmarks = 0;
    return at;
  }
  while (*nmarks > 0 && marks[*nmarks - 1].bottom >= in.npush) --*nmarks;
  if (*nmarks > 0) at.macro = marks[*nmarks - 1].name;
  return at;
}

// In a check, the place of the line about to be read, known while it is read for the
// findings; the place it replaces is kept in case no line comes.
[[gnu::noinline]] void begin_placed_line(Run& r) {
  InputState& in = r.in;
  in.place_before = in.place;
  in.place = place_of_next_line(in, in.marks, &in.nmarks);
  in.stripped = 0;
}

}  // namespace

const unsigned char* plain_source_bytes(Run& r, int* avail) {
  return source_bytes(r, avail);
}

void take_source_bytes(Run& r, int k) {
  reader_skip(r.in.files[r.in.depth], k);
  r.in.expansions = 0;  // characters were read from the file
}

namespace {

// The line reader's general way, from the `len` characters already in the line buffer, taken
// from the current source in `steps` steps: runs of plain characters, each other character
// through read_char, substitutions.
[[gnu::noinline]] bool read_rest_of_line(Run& r, int len, int steps) {
  unsigned char* line = r.in.line;
  for (;;) {
    bool line_end;
    int substituted = 0;
    const int run = take_plain_run(r, line + len, kLineBytes - steps, &line_end, &substituted);
    len += run;
    if (line_end) break;
    steps += run + substituted;
    if (steps == kLineBytes) {
      if (r.check.on) line_split_finding(r, len);
      break;
    }
    int c = read_char(r);
    if (c == kEndOfInput) {
      if (steps == 0) {
        // Nothing read: the line buffer stays as it was, and so does its place.
        if (r.check.on) [[unlikely]]
          r.in.place = r.in.place_before;
        return false;
      }
      break;
    }
    bool store = true;
    if (c == static_cast<unsigned char>(r.par.insert.v[0])) {
      r.in.insert_column = static_cast<int16_t>(len + 1);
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
    ++steps;
  }
  line[len] = 0;
  r.in.line_len = static_cast<int16_t>(len);
  return true;
}

// read_line's way on from the plain bytes it copied to the line buffer from the current
// source's buffer: the `len` of them before a byte that stopped the copy, or before the
// line's limit. An insert character there goes as take_plain_run takes it; anything else, the
// general way.
[[gnu::noinline]] bool read_line_on(Run& r, int len) {
  InputState& in = r.in;
  int avail;
  const unsigned char* p = reader_peek_run(*in.source, &avail);
  const unsigned char insert = static_cast<unsigned char>(r.par.insert.v[0]);
  if (len < (avail < kLineBytes ? avail : kLineBytes) && p[len] == insert) {
    bool line_end = false;
    int substituted = 0;
    len = take_substituted_run(r, p, avail, len, in.line, kLineBytes, insert, &line_end,
                               &substituted);
    if (!line_end) return read_rest_of_line(r, len, len + substituted);
    in.line[len] = 0;
    in.line_len = static_cast<int16_t>(len);
    return true;
  }
  if (len > 0) take_source_bytes(r, len);
  return read_rest_of_line(r, len, len);
}

// read_line where the next line is not the common one of the file's buffer: a line that
// waits whole in the pushback buffer (a macro's body, a substituted value) is taken as
// take_pushed_run and read_line would take it; anything else goes the general way.
[[gnu::noinline]] bool read_pushed_line(Run& r) {
  InputState& in = r.in;
  const unsigned char insert = static_cast<unsigned char>(r.par.insert.v[0]);
  if (in.npush == 0 || insert == kLf || r.out.general_only) return read_rest_of_line(r, 0, 0);
  const int n = copy_pushed_line(in.pushback, in.npush, in.line, insert);
  if (n < 0) return read_rest_of_line(r, 0, 0);
  in.npush = static_cast<int16_t>(in.npush - n - 1);
  in.line[n + 1] = 0;
  in.line_len = static_cast<int16_t>(n + 1);
  return true;
}

}  // namespace

bool read_line(Run& r) {
  InputState& in = r.in;
  if (r.check.on) [[unlikely]] {
    begin_placed_line(r);
    return read_rest_of_line(r, 0, 0);
  }
  // The common line: plain bytes up to a LF, all in the current source's buffer, copied at
  // once, as take_plain_run would take them; anything else goes on in read_line_on.
  const unsigned char insert = static_cast<unsigned char>(r.par.insert.v[0]);
  if (!source_is_plain(r) || insert == kLf) [[unlikely]]
    return read_pushed_line(r);
  TextReader& file = *in.source;
  int avail;
  const unsigned char* p = reader_peek_run(file, &avail);
  const int n = copy_plain_line(p, avail < kLineBytes ? avail : kLineBytes, in.line, insert);
  if (n < 0) [[unlikely]]
    return read_line_on(r, ~n);
  const int len = n + 1;
  reader_skip(file, len);
  ++in.lines_read[in.depth];
  in.expansions = 0;  // characters were read from the file
  in.line[len] = 0;
  in.line_len = static_cast<int16_t>(len);
  return true;
}

bool open_main(Run& r, const char* name) {
  InputState& in = r.in;
  close_main(r);
  // A check keeps its diversions in memory: one of the name is read from there.
  const std::string* kept = r.check.on ? kept_diversion(r, name) : nullptr;
  if (kept != nullptr) {
    reader_open_memory(in.files[0], kept);
  } else {
    // A hyphen alone is standard input, read as a file.
    int fd = name[0] == '-' && name[1] == 0 ? r.plat.open_stdin() : r.plat.open_read(name);
    if (fd < 0) return false;
    reader_open(in.files[0], fd);
  }
  in.source_open = true;
  in.source_ended = false;
  in.held = false;
  name_source(r, name);
  return true;
}

void name_source(Run& r, const char* name) {
  InputState& in = r.in;
  in.lines_read[in.depth] = 0;
  in.source_id[in.depth] = r.check.on ? check_source(r, name) : -1;
}

void close_main(Run& r) {
  InputState& in = r.in;
  for (int i = in.depth; i >= 0; --i) reader_close(r.plat, in.files[i]);
  set_depth(in, 0);
  in.source_open = false;
  in.source_ended = false;
}

void include_file(Run& r) {
  InputState& in = r.in;
  unsigned char name[kWordBytes];
  word_of_line(r, name);  // the command itself
  if (word_of_line(r, name) == 0) {
    if (r.check.on)
      finding(r, Level::kError, 1, ".SO names no file");
    else
      err_printf(r, ".SO has no name\n");
    return;
  }
  unsigned char written[kWordBytes];  // the name as the document spells it
  std::memcpy(written, name, sizeof written);
  for (unsigned char* p = name; *p != 0; ++p) *p = upper(*p);
  close_diversion_named(r, cs(name));
  if (in.depth == kSourceDepth) fatal_error(r, 12, name);
  set_depth(in, in.depth + 1);
  // A check keeps its diversions in memory: one of the name is read from there.
  const std::string* kept = r.check.on ? kept_diversion(r, cs(name)) : nullptr;
  if (kept != nullptr) {
    reader_open_memory(in.files[in.depth], kept);
  } else {
    // What a read finds must not depend on how much of a diversion is still buffered.
    flush_diversions(r);
    int fd = r.plat.open_read(cs(name));
    if (fd < 0) {
      if (r.check.on) {
        finding(r, Level::kError, 1, "can't open <%s>", cs(written));
        r.check.open_failed = true;
      } else {
        err_printf(r, "Can't open <%s>\n", cs(name));
        r.missing_input = true;
      }
      set_depth(in, in.depth - 1);
      clear_pushback(r);
      return;
    }
    reader_open(in.files[in.depth], fd);
  }
  // The new file starts afresh; characters waiting in the pushback buffer come first.
  in.source_open = true;
  in.source_ended = false;
  // An end of input read ahead after a CR belongs to the including file; CRs read ahead
  // before it still come first.
  drop_held_end(in);
  name_source(r, kept != nullptr ? cs(name) : cs(written));
}

void pop_source(Run& r) {
  InputState& in = r.in;
  if (in.depth > 0) {
    reader_close(r.plat, in.files[in.depth]);
    set_depth(in, in.depth - 1);
  }
  clear_pushback(r);
}

}  // namespace morva
