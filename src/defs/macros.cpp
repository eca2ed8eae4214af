// Macros: ".DM" collects a body up to ".EM"; a line that names a macro is a call, whose
// body goes back into the input with $0 to $9 replaced by the call's arguments.
#include <bit>
#include <cstring>

#include "commands/commands.h"
#include "defs/defs.h"
#include "defs/messages.h"
#include "driver/fatal.h"
#include "driver/run.h"
#include "input/input.h"
#include "platform/ascii.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morva {

using namespace defs_msg;

namespace {

// Stores bytes of a definition that may not fit: once the pool is full nothing more is
// written, and the definition fails when it is complete.
struct BodyStore {
  Run& r;
  bool overflow = false;
  void put(unsigned char c) {
    if (!overflow && !pool_try_put(r, c)) overflow = true;
  }
};

// The first byte c from p on before `end`, or end. The sixteen bytes from end on are NULs, and
// c is not.
unsigned char* find_byte(unsigned char* p, unsigned char* end, unsigned char c) {
#if defined(__SSE2__)
  const __m128i cs = _mm_set1_epi8(static_cast<char>(c));
  for (; p < end; p += 16) {
    const unsigned m = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<__m128i*>(p)), cs)));
    if (m != 0) return p + std::countr_zero(m);
  }
  return end;
#else
  while (p < end && *p != c) ++p;
  return p;
#endif
}

// The first NUL, blank or tab from p on, in the work area, whose text is followed by sixteen
// NULs.
unsigned char* word_end(unsigned char* p) {
#if defined(__SSE2__)
  for (;; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<__m128i*>(p));
    const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()),
                                      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(kBlankByte)),
                                                   _mm_cmpeq_epi8(v, _mm_set1_epi8(kTabByte))));
    const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(ends));
    if (m != 0) return p + std::countr_zero(m);
  }
#else
  while (*p != 0 && !is_blank_or_tab(*p)) ++p;
  return p;
#endif
}

// The length of a line's text in the line buffer: up to its LF or NUL, at most kWorkBytes - 1
// bytes. The buffer's slack lets the scan read sixteen bytes at a time.
int line_text_length(const unsigned char* line) {
  static_assert(kWorkBytes - 1 + 15 < kLineBytes + 1 + kLineSlack);
#if defined(__SSE2__)
  for (int i = 0; i < kWorkBytes - 1; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
    const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
        _mm_cmpeq_epi8(v, _mm_setzero_si128()), _mm_cmpeq_epi8(v, _mm_set1_epi8(kLf)))));
    if (m != 0) {
      const int n = i + std::countr_zero(m);
      return n < kWorkBytes - 1 ? n : kWorkBytes - 1;
    }
  }
  return kWorkBytes - 1;
#else
  int n = 0;
  while (n < kWorkBytes - 1 && line[n] != 0 && line[n] != kLf) ++n;
  return n;
#endif
}

}  // namespace

void cmd_dm(Run& r) {
  take_lock(r);
  BodyStore store{r};
  const unsigned char* p = r.in.line;
  while (*p != 0 && !is_blank_or_tab(*p) && *p != '\n') ++p;
  while (is_blank_or_tab(*p)) ++p;
  // Only the LF means no name: a ".DM" line without its LF (the last line of a file) defines
  // a macro with the empty name, which a line of a period alone, or a period and a blank, calls.
  if (*p == '\n') {
    // No name: the body is read and stored all the same, but no call can reach it.
    if (r.check.on)
      finding(r, Level::kWarning, 1, ".DM names no macro: no call can reach its body");
    else
      err_printf(r, "%s", kDmUnnamed);
  } else {
    DefsState& d = r.defs;
    if (d.nmacros >= kMaxMacros) fatal_error(r, kFatalMacros, r.in.line);
    d.macros[d.nmacros] = d.next_free;
    d.nmacros = static_cast<int16_t>(d.nmacros + 1);
    while (is_name_char(r, *p)) store.put(*p++);
  }
  store.put(0);
  const Place begun = r.in.place;
  bool ended = false;
  while (read_line(r)) {
    const unsigned char* line = r.in.line;
    if (line[0] == '.' && command_number(line) == kCommandEm) {
      ended = true;
      break;
    }
    for (; *line != 0 && *line != '\n'; ++line) store.put(*line);
    store.put('\n');
  }
  if (!ended && r.check.on)
    finding_at(r, begun, Level::kWarning, 1, ".DM is never ended by .EM: the rest is its body");
  store.put(0);
  // The text names the line that ended the body (the last body line at the end of input).
  if (store.overflow) fatal_error(r, kFatalPoolFull, r.in.line);
  pool_limit_test(r, cs(r.in.line));
  release_lock(r);
}

int16_t match_macro(Run& r, const unsigned char* line) {
  // The name is looked up where it stands, after the period: its characters are those of
  // is_name_char.
  const unsigned char* name = line + 1;
  const unsigned char control = static_cast<unsigned char>(r.par.control.v[0]);
  const unsigned char translate = static_cast<unsigned char>(r.par.translate.v[0]);
  int n = 0;
  for (unsigned char c; n < kWorkBytes - 1 && (c = name[n]) >= 33 && c <= 127; ++n)
    if (c == control || c == translate) break;
  DefsState& d = r.defs;
  return lookup_ref(d, name_ref(name, n), d.macros, d.nmacros, d.macro_index);
}

void split_arguments(const unsigned char* line, MacroArgs& a) {
  // The line's text ends at its LF or NUL, and at kWorkBytes - 1 characters at the most.
  const void* nul = std::memchr(line, 0, kWorkBytes - 1);
  std::size_t len = nul != nullptr
                        ? static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - line)
                        : kWorkBytes - 1;
  if (const void* lf = std::memchr(line, '\n', len))
    len = static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - line);
  split_arguments(line, static_cast<int>(len), a);
}

void split_arguments(const unsigned char* line, int len, MacroArgs& a) {
  std::memcpy(a.work, line, static_cast<std::size_t>(len));
  std::memset(a.work + len, 0, kWorkSlack);  // the text's NUL and more, for the scans
  unsigned char* const end = a.work + len;
  // An argument the call does not give is empty: the text's NUL.
  static_assert(kMacroArgs % 2 == 0);
#if defined(__SSE2__) && defined(__x86_64__)
  const __m128i empty = _mm_set1_epi64x(reinterpret_cast<long long>(a.work + len));
  for (int k = 0; k < kMacroArgs; k += 2)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a.arg + k), empty);
#else
  for (const unsigned char*& arg : a.arg) arg = a.work + len;
#endif
  std::memset(a.len, 0, sizeof a.len);

  unsigned char* p = a.work;
  p = word_end(p);  // the period and the name
  while (is_blank_or_tab(*p)) ++p;
  bool decide = true;       // the next argument's first character chooses its delimiter
  unsigned char delim = 0;  // 0: blank-delimited
  for (int k = 0; k < kMacroArgs; ++k) {
    if (decide) {
      if (*p == 0) return;
      if (is_letter(*p) || is_digit(*p) || *p == '+' || *p == '-') {
        delim = 0;
      } else {
        delim = *p++;
      }
    }
    a.arg[k] = p;
    if (delim == 0) {
      p = word_end(p);
    } else {
      p = find_byte(p, end, delim);
    }
    a.len[k] = static_cast<int16_t>(p - a.arg[k]);
    if (*p == 0) return;
    *p++ = 0;
    if (delim == 0) {
      while (is_blank_or_tab(*p)) ++p;
      decide = true;
    } else {
      decide = false;  // one delimiter closes this argument and opens the next
    }
  }
}

void call_macro(Run& r, int16_t body, const unsigned char* line) {
  if (body < 0 || body >= kPoolBytes) return;
  note_expansion(r);
  MacroArgs a;
  if (line == r.in.line)
    split_arguments(line, line_text_length(line), a);
  else
    split_arguments(line, a);
  // The name, for the places of the body's lines: match_macro has just found it.
  const DefsState& d = r.defs;
  const int16_t found = d.last_found;
  int16_t name = found >= 0 && found < d.nmacros ? d.macros[found] : kNone;
  int text_len = -1;  // the body's, when the index knows it
  if (name != kNone) {
    // Its length is in the index where the lookup has indexed it, and so is the body's.
    const NameIndex& x = d.macro_index;
    const bool indexed = found < x.indexed && x.entry[found].len >= 0;
    const int len = indexed ? x.entry[found].len : pool_text_length(d, name);
    if (name + len + 1 != body)
      name = kNone;
    else if (indexed)
      text_len = x.entry[found].text_len;
  }
  const int16_t bottom = r.in.npush;
  const unsigned char* b = r.defs.pool + body;
  int i = (text_len >= 0 ? text_len : pool_text_length(r.defs, body)) - 1;
  // Pushed from the last character back, so that the body is read in its own order: each run
  // of the body's own text (b[i + 1] up to b[end - 1]) and each argument in turn.
  int end = i + 1;
  while (i >= 0) {
    unsigned char c = b[i];
    if (i > 0 && is_digit(c) && b[i - 1] == '$') {
      if (end - i - 1 > 0) push_run(r, b + i + 1, end - i - 1);
      if (a.len[c - '0'] > 0) push_run(r, a.arg[c - '0'], a.len[c - '0']);
      i -= 2;
      end = i + 1;
    } else {
      --i;
    }
  }
  if (end > 0) push_run(r, b, end);
  note_macro_body(r, bottom, name);
}

}  // namespace morva
