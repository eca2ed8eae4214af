// Inline substitution: a name between two insert characters is replaced by the page number,
// a register's value or a string's body, or by the answer the user gives when asked for it;
// the value is pushed back and read again as input.
#include <bit>
#include <cstdint>
#include <cstring>

#include "defs/defs.h"
#include "driver/fatal.h"
#include "driver/run.h"
#include "input/input.h"
#include "input/plain_run.h"
#include "page/page.h"
#include "platform/ascii.h"
#include "platform/bytes8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The number a name stands for, written into `digits` (sixteen bytes, all set): the page
// number for "#", else a register's value. Returns its length, -1 when it is neither.
[[gnu::always_inline]] inline int number_of(Run& r, const NameRef& name, unsigned char* digits) {
  int16_t number;
  if (name.len == 1 && name.text[0] == '#') {
    std::memset(digits, 0, 16);
    const PageState& pg = r.page;
    bool in_page = pg.vl >= 0 && pg.vl < r.par.page_length.v[0];
    return number_to_text(in_page ? pg.page_no : pg.next_page, digits, kValueDigits);
  }
  if (r.defs.nregisters != 0 && find_register(r.defs, name, &number)) {
    std::memset(digits, 0, 16);
    if (number >= 0 && number <= 9999) {
      // The common values, written as number_to_text writes them.
      int v = number;
      const int n = v >= 1000 ? 4 : v >= 100 ? 3 : v >= 10 ? 2 : 1;
      digits[n] = 0;
      for (int i = n - 1; i >= 0; --i, v /= 10)
        digits[i] = static_cast<unsigned char>('0' + v % 10);
      return n;
    }
    return number_to_text(number, digits, kValueDigits);
  }
  return -1;
}

// The value of a name: its number (number_of), else a string's body; nullptr when it has
// none.
const unsigned char* value_of(Run& r, const NameRef& name, unsigned char* digits) {
  if (number_of(r, name, digits) >= 0) return digits;
  const int16_t body = find_string(r.defs, name);
  return body >= 0 && body < kPoolBytes ? r.defs.pool + body : nullptr;
}

// The name after an insert character at p[-1], with `avail` bytes readable from p on:
// printable characters up to the closing insert character, which must stand among them (at
// most kNameChars before it). Its length is 0 when there is none such.
NameRef name_after(const unsigned char* p, int avail, unsigned char insert) {
#if defined(__SSE2__)
  if (avail >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned ends = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(insert)))));
    // As signed bytes, those below 32 and those of 128 or above are less than 32.
    const unsigned bad =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(32))));
    // The first of them all must be an insert character, not the first byte.
    const unsigned stops = ends | bad;
    if (stops != 0) {
      const int n = std::countr_zero(stops);
      if (n == 0 || (ends >> n & 1u) == 0) return NameRef{p, 0, 0, 0};
      return name_ref_padded(p, n);
    }
  }
#endif
  const int end = avail < kNameChars + 1 ? avail : kNameChars + 1;
  int n = 0;
  while (n < end && p[n] >= 32 && p[n] < 128 && p[n] != insert) ++n;
  return n < end && p[n] == insert ? name_ref(p, n) : NameRef{p, 0, 0, 0};
}

}  // namespace

BufferSubstitutions substitute_in_buffer(Run& r, const unsigned char* p, int avail,
                                         unsigned char* out, int room) {
  BufferSubstitutions s{0, 0, 0, 0};
  const unsigned char insert = p[0];
  if (insert < 32 || insert >= 127) return s;
  const unsigned char* const from = p;
  const unsigned char* const end = p + avail;
  unsigned char* const start = out;
  // Pushed back, a value would have to fit in the pushback buffer as well.
  const int pushable = kPushbackBytes - r.in.npush;
  int trailing = 0;  // plain bytes after the last substitution
  for (;;) {
    // p[0] is the insert character; the substitution takes one step, its value one each.
    const NameRef name = name_after(p + 1, static_cast<int>(end - p) - 1, insert);
    const int n = name.len;
    if (n == 0) break;
    unsigned char digits[16];  // kValueDigits and a NUL, and room for a sixteen-byte test
    static_assert(kValueDigits + 1 <= 16);
    // The value goes straight into the line where reading it back from the pushback buffer
    // would store it there character by character, unchanged, with no other effect: none of
    // its characters is the insert character (a substitution of its own), a CR (which may
    // begin a line end) or a LF, and all of them fit in the steps left.
    const int fits = room - 1 < pushable ? room - 1 : pushable;
    // The line has room for sixteen bytes from out on where its steps left are more.
    const bool spare = room > 16;
    int len = number_of(r, name, digits);
    if (len >= 0) {
      // Digits and a minus sign: of the bytes that stop a value only the insert character can
      // be among them.
      const bool may_hold = insert == '-' || (insert >= '0' && insert <= '9');
      if (len > fits || (may_hold && std::memchr(digits, insert, static_cast<std::size_t>(len))))
        break;
      if (spare)
        std::memcpy(out, digits, 16);
      else
        for (int j = 0; j < len; ++j) out[j] = digits[j];
    } else {
      // A string: its index entry knows its length and which bytes it holds.
      DefsState& d = r.defs;
      const int16_t body = find_string(d, name);
      if (body < 0 || body >= kPoolBytes) break;
      const int i = d.last_found;
      len = d.string_index.value_len[i];
      if (len < 0 || len > fits || value_holds(d.string_index, i, insert)) break;
      if (len > 16)
        std::memcpy(out, d.pool + body, static_cast<std::size_t>(len));
      else if (spare)
        std::memcpy(out, d.string_index.value_head[i], 16);
      else
        bytes8::copy_short(out, d.string_index.value_head[i], len);
    }
    s.last = static_cast<int>(out - start);
    ++s.count;
    p += n + 2;
    out += len;
    room -= len + 1;
    const int limit = end - p < room ? static_cast<int>(end - p) : room;
    trailing = copy_plain_bytes(p, limit, out, insert);
    p += trailing;
    out += trailing;
    room -= trailing;
    if (trailing == limit || p[0] != insert) break;
  }
  s.taken = static_cast<int>(p - from);
  s.stored = static_cast<int>(out - start);
  // Characters read from the file clear the count; a substitution after them counts one.
  if (s.count > 0) r.in.expansions = trailing > 0 ? 0 : 1;
  return s;
}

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

  const int n = static_cast<int>(std::strlen(cs(name)));
  const NameRef ref = name_ref(name, n);
  unsigned char digits[16];  // see value_of
  unsigned char answer[kNameBytes];
  const unsigned char* value = value_of(r, ref, digits);
  if (value == nullptr) {
    ask_for_value(r, answer);
    value = answer;
  }
  push_text(r, value);
  note_expansion(r);
  return SubstOutcome::substituted;
}

}  // namespace morva
