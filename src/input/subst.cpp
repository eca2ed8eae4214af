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

// The digits of a number from 0 to 9999 in sixteen bytes, zeros after them, as
// number_to_text writes them. Returns their count.
int digits_of(int number, unsigned char* digits) {
  std::memset(digits, 0, 16);
  const int n = number >= 1000 ? 4 : number >= 100 ? 3 : number >= 10 ? 2 : 1;
  for (int i = n - 1; i >= 0; --i, number /= 10)
    digits[i] = static_cast<unsigned char>('0' + number % 10);
  return n;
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
    if (number >= 0 && number <= 9999) return digits_of(number, digits);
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
  const int end = avail < kNameChars + 1 ? avail : kNameChars + 1;
  int n = 0;
  while (n < end && p[n] >= 32 && p[n] < 128 && p[n] != insert) ++n;
  return n < end && p[n] == insert ? name_ref(p, n) : NameRef{p, 0, 0, 0, 0};
}

// The n plain bytes before the insert character, where nothing is substituted: they are taken
// as the line reader takes them.
int take_plain_bytes(Run& r, int n) {
  if (n > 0) take_source_bytes(r, n);
  return n;
}

// Where substitute_in_buffer stands between its substitutions.
struct BufferCursor {
  const unsigned char* p;  // the next byte of the buffer, an insert character or a stop
  unsigned char* out;      // where the next character of the line goes
  int room;                // the steps left from out on
  int count;               // substitutions made
  int trailing;            // plain bytes after the last of them
  unsigned char* last;     // where its value begins
};

// What the quick loop leaves to its caller.
enum class Left {
  nothing,   // the bytes at the cursor are not substituted here
  one,       // the insert character at the cursor, for substitute_one
  the_rest,  // the plain bytes at the cursor, for copy_rest
};

#if defined(__SSE2__)

// The bytes of the 64 from p on that may end plain bytes or a name, one bit each: those below
// 32, those of 128 or above and the insert character.
[[gnu::always_inline]] inline uint64_t special_bytes(const unsigned char* p, __m128i inserts) {
  // As signed bytes, those below 32 and those of 128 or above are less than 32.
  const __m128i thirty_twos = _mm_set1_epi8(32);
  const auto piece = [&](int k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i m = _mm_or_si128(_mm_cmpgt_epi8(thirty_twos, v), _mm_cmpeq_epi8(v, inserts));
    return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m)));
  };
  return piece(0) | piece(1) << 16 | piece(2) << 32 | piece(3) << 48;
}

[[gnu::always_inline]] inline void copy16(unsigned char* out, const unsigned char* p) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Copies n bytes in pieces of sixteen: up to fifteen bytes after them are read and written.
[[gnu::always_inline]] inline void copy_pieces(unsigned char* out, const unsigned char* p, int n) {
  for (int k = 0; k < n; k += 16) copy16(out + k, p + k);
}

// The common substitutions of substitute_in_buffer, from the insert character at the cursor
// on, in a loop that makes no call: names of up to fifteen characters, standing for a string's
// value of up to sixteen characters (its quick_len) or for a register's value of 0 to 9999.
// The buffer is read 64 bytes at a time, with a bit for each byte that may end plain bytes or
// a name (special_bytes); the plain bytes between two of them go to the line in pieces of
// sixteen. Whatever else the cursor meets is left to the caller, and so are the last bytes of
// the buffer, the last steps of the line and a full pushback buffer. The strings' index, and
// the registers' when there are registers, are up to date.
// It is made twice, for tables with registers and without, each loop with only the lookups
// it needs.
template <bool kRegisters>
[[gnu::always_inline]] inline Left quick_loop(DefsState& d, BufferCursor& c,
                                              const unsigned char* end, int pushable,
                                              unsigned char insert) {
  const unsigned char* p = c.p;  // the next byte to take: plain bytes from p on are not copied
  // The values of up to sixteen characters fit in the pushback buffer; the steps left are
  // enough for a value and sixteen more.
  if (end - p < 81 || pushable < 16 || c.room < 33) return Left::one;
  // The 64 bytes from q on are read while q is at most blocks_end: then a special byte s
  // among them has sixteen bytes after it, for a name, and the plain bytes before it can be
  // read in pieces of sixteen.
  const unsigned char* const blocks_end = end - 81;
  unsigned char* out = c.out;
  // A value goes at o where o is at most out_limit: then the steps from o on hold it and the
  // step of its substitution (seventeen). Each substitution takes one step more than the
  // characters it stores, which moves out_limit back by one. The cursor's `last` is written
  // as the loop goes.
  unsigned char* const limit_before = out + c.room - 17;
  unsigned char* out_limit = limit_before;
  const NameIndex& strings = d.string_index;
  const __m128i inserts = _mm_set1_epi8(static_cast<char>(insert));
  const unsigned char* q = p;  // the 64 bytes from q on are described by `special`
  uint64_t special = special_bytes(q, inserts);
  Left left = Left::nothing;
  std::ptrdiff_t copied = 0;  // plain bytes copied where the loop ends, after its last substitution
  for (;;) {
    if (special == 0) {
      q += 64;
      if (q > blocks_end) {
        left = Left::the_rest;
        break;
      }
      special = special_bytes(q, inserts);
      continue;
    }
    const unsigned char* const s = q + static_cast<unsigned>(std::countr_zero(special));
    special &= special - 1;
    const std::ptrdiff_t plain = s - p;
    unsigned char* const o = out + plain;  // where the byte at s goes
    if (*s != insert) [[unlikely]] {
      // A tab, or another byte below 32 that does not end plain bytes, is a plain byte.
      if (*s < 32 && (kControlStops >> *s & 1u) == 0) continue;
      // A byte that ends plain bytes: those before it go to the line, when sixteen steps
      // are left from o on.
      if (o > out_limit + 1) {
        if (plain > 0) left = Left::the_rest;
        break;
      }
      copy_pieces(out, p, static_cast<int>(plain));
      copied = plain;
      out = o;
      p = s;
      break;
    }
    // The plain bytes before the insert character go to the line in pieces, and so does the
    // value of the name after it: both within the steps left.
    if (o > out_limit) [[unlikely]] {
      left = plain > 0 ? Left::the_rest : Left::one;
      break;
    }
    copy16(out, p);
    if (s > p + 16) [[unlikely]]
      copy_pieces(out + 16, p + 16, static_cast<int>(plain - 16));
    out = o;
    p = s;
    // The name: up to the next special byte, which must be an insert character.
    std::ptrdiff_t n;
    if (special != 0) [[likely]] {
      n = q + static_cast<unsigned>(std::countr_zero(special)) - s - 1;
    } else {
      // It runs past the 64 bytes: the next 64 begin with the byte that ends it, so that
      // the loop goes on as if it had ended among these.
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 1));
      const unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(32)), _mm_cmpeq_epi8(v, inserts))));
      n = stops == 0 ? 16 : std::countr_zero(stops);
      q = s + n + 1;
      if (q > blocks_end) {
        left = Left::one;
        copied = plain;
        break;
      }
      special = special_bytes(q, inserts);
    }
    if (static_cast<std::size_t>(n - 1) > 14u || s[n + 1] != insert) [[unlikely]] {
      // Two insert characters, a long name, or none.
      if (n > 15) left = Left::one;
      copied = plain;
      break;
    }
    const uint64_t first = bytes8::load(s + 1) & kChunkMasks.first[n];
    const uint64_t second = bytes8::load(s + 9) & kChunkMasks.second[n];
    const uint64_t hash = name_hash(first, second);
    const unsigned char* head = nullptr;  // the value's first sixteen bytes, zeros after it
    std::ptrdiff_t len = -1;
    int16_t i = kNone;
    if constexpr (kRegisters) {
      // The page number, and a register's value that may hold the insert character, are the
      // caller's.
      if ((n == 1 && s[1] == '#') || (insert >= '0' && insert <= '9')) {
        left = Left::one;
        copied = plain;
        break;
      }
      NameIndex& regs = d.register_index;
      i = find_short_entry(regs, first, second, hash);
      if (i != kNone) {
        // The digits of the register's value, written again when it has changed.
        NameEntry& e = regs.entry[i];
        const int number = d.reg_value[i];
        if (e.quick_len < 0 || e.shown != number) [[unlikely]] {
          if (number < 0 || number > 9999) {
            left = Left::one;
            copied = plain;
            break;
          }
          e.quick_len = static_cast<int16_t>(digits_of(number, e.value_head));
          e.shown = static_cast<int16_t>(number);
        }
        len = e.quick_len;
        head = e.value_head;
      }
    }
    if (!kRegisters || i == kNone) {
      // A string whose value goes into the line as it stands (its quick_len). A string named
      // "#" has none: the page number stands for that name. Where the loop stops, the way on
      // looks the name up again (and "#" not at all).
      i = strings.head[name_bucket(hash)];
      for (;;) {
        if (i == kNone) [[unlikely]]
          break;
        const NameEntry& e = strings.entry[i];
        if (e.first == first && e.second == second) [[likely]] {
          len = e.quick_len;
          head = e.value_head;
          break;
        }
        i = e.older;
      }
      if (i == kNone) [[unlikely]] {
        if (n == 1 && s[1] == '#') left = Left::one;
        copied = plain;
        break;
      }
      if (len < 0) [[unlikely]] {
        left = Left::one;
        copied = plain;
        break;
      }
    }
    d.last_found = i;
    // The value takes one step besides its characters: at most seventeen.
    copy16(o, head);
    c.last = o;
    out = o + len;
    --out_limit;
    p = s + n + 2;
    special &= special - 1;  // the closing insert character
  }
  const int made = static_cast<int>(limit_before - out_limit);
  c.count += made;
  c.trailing = (made > 0 ? 0 : c.trailing) + static_cast<int>(copied);
  c.p = p;
  c.out = out;
  c.room = static_cast<int>(out_limit + 17 - out);
  return left;
}

template <bool kRegisters>
[[gnu::noinline]] Left substitute_quickly(DefsState& d, BufferCursor& c, const unsigned char* end,
                                          int pushable, unsigned char insert) {
  return quick_loop<kRegisters>(d, c, end, pushable, insert);
}

// substitute_quickly for the tables as they are.
inline Left quickly(DefsState& d, BufferCursor& c, const unsigned char* end, int pushable,
                    unsigned char insert) {
  return d.nregisters != 0 ? substitute_quickly<true>(d, c, end, pushable, insert)
                           : substitute_quickly<false>(d, c, end, pushable, insert);
}

#endif

// The plain bytes at the cursor, up to the limit that the line and the buffer set: true when
// an insert character stops them.
bool copy_rest(BufferCursor& c, const unsigned char* end, unsigned char insert) {
  const int limit = end - c.p < c.room ? static_cast<int>(end - c.p) : c.room;
  const int n = copy_plain_bytes(c.p, limit, c.out, insert);
  c.p += n;
  c.out += n;
  c.room -= n;
  c.trailing += n;
  return n < limit && c.p[0] == insert;
}

// One substitution of substitute_in_buffer at the cursor, of any name, and the plain bytes
// after it: true when an insert character stops them.
[[gnu::noinline]] bool substitute_one(Run& r, BufferCursor& c, const unsigned char* end,
                                      int pushable, unsigned char insert) {
  const unsigned char* p = c.p;
  unsigned char* out = c.out;
  const NameRef name = name_after(p + 1, static_cast<int>(end - p) - 1, insert);
  const int n = name.len;
  if (n == 0) return false;
  unsigned char digits[16];  // kValueDigits and a NUL, and room for a sixteen-byte test
  static_assert(kValueDigits + 1 <= 16);
  const int fits = c.room - 1 < pushable ? c.room - 1 : pushable;
  // The line has room for sixteen bytes from out on where its steps left are more.
  const bool spare = c.room > 16;
  int len = number_of(r, name, digits);
  if (len >= 0) {
    // Digits and a minus sign: of the bytes that stop a value only the insert character can
    // be among them.
    const bool may_hold = insert == '-' || (insert >= '0' && insert <= '9');
    if (len > fits || (may_hold && std::memchr(digits, insert, static_cast<std::size_t>(len))))
      return false;
    if (spare)
      std::memcpy(out, digits, 16);
    else
      for (int j = 0; j < len; ++j) out[j] = digits[j];
  } else {
    DefsState& d = r.defs;
    const int16_t body = find_string(d, name);
    if (body < 0 || body >= kPoolBytes) return false;
    const NameEntry& e = d.string_index.entry[d.last_found];
    len = e.value_len;
    if (len < 0 || len > fits || value_holds(e, insert)) return false;
    if (len > 16)
      std::memcpy(out, d.pool + body, static_cast<std::size_t>(len));
    else if (spare)
      std::memcpy(out, e.value_head, 16);
    else
      bytes8::copy_short(out, e.value_head, len);
  }
  c.last = out;
  ++c.count;
  c.p = p + n + 2;
  c.out = out + len;
  c.room -= len + 1;
  c.trailing = 0;
  return copy_rest(c, end, insert);
}

// The way on after the quick loop: what it left, and on while insert characters follow.
[[gnu::noinline]] void substitute_the_rest(Run& r, BufferCursor& c, const unsigned char* end,
                                           int pushable, unsigned char insert, Left left) {
  for (;;) {
    const bool more =
        left == Left::one ? substitute_one(r, c, end, pushable, insert) : copy_rest(c, end, insert);
    if (!more) return;
#if defined(__SSE2__)
    left = quickly(r.defs, c, end, pushable, insert);
#else
    left = Left::one;
#endif
    if (left == Left::nothing) return;
  }
}

// The indexes that substitute_in_buffer reads, brought up to date: the strings' with their
// quick lengths for the insert character, and the registers' when there are registers.
[[gnu::noinline]] void prepare_indexes(DefsState& d, unsigned char insert) {
  if (d.nstrings != d.string_index.indexed) index_entries(d, d.strings, d.nstrings, d.string_index);
  index_quick_values(d.string_index, insert);
  if (d.nregisters != 0 && d.nregisters != d.register_index.indexed)
    index_entries(d, d.registers, d.nregisters, d.register_index);
}

// The end of substitute_in_buffer's work, from what the cursor has done.
[[gnu::always_inline]] inline int finish(Run& r, const BufferRun& b, BufferCursor& c) {
  if (c.count == 0) [[unlikely]]
    return take_plain_bytes(r, b.n);
  InputState& in = r.in;
  in.insert_column = static_cast<int16_t>(c.last - in.line + 1);
  *b.substituted += c.count;
  // Characters read from the file clear the count; a substitution after them counts one.
  in.expansions = c.trailing > 0 ? 0 : 1;
  // A LF after them ends the line, when a step is left for it (the insert character is not a
  // LF).
  const unsigned char* taken = c.p;
  if (taken < b.p + b.avail && c.room > 0 && *taken == kLf) {
    *c.out++ = kLf;
    ++taken;
    *b.line_end = true;
    ++in.lines_read[in.depth];
    in.expansions = 0;
  }
  reader_skip(in.files[in.depth], static_cast<int>(taken - b.p));
  return static_cast<int>(c.out - b.out);
}

// The way on where the quick loop leaves something, and the end.
[[gnu::noinline]] int finish_the_rest(Run& r, const BufferRun& b, BufferCursor& c, Left left) {
  substitute_the_rest(r, c, b.p + b.avail, kPushbackBytes - r.in.npush, b.insert, left);
  return finish(r, b, c);
}

// substitute_in_buffer for tables with registers or without. What it was given stays where
// the caller keeps it, and is read from there again at the end, so that only the loop's own
// values are kept while it runs.
template <bool kRegisters>
[[gnu::noinline]] int substitute_with(Run& r, const BufferRun& b) {
  const unsigned char insert = b.insert;
  if (insert < 32 || insert >= 127) [[unlikely]]
    return take_plain_bytes(r, b.n);
  DefsState& d = r.defs;
  // Nothing below changes a table: the indexes are brought up to date once.
  const NameIndex& strings = d.string_index;
  if (d.nstrings != strings.indexed || strings.quick_upto != strings.indexed ||
      strings.quick_insert != insert || (kRegisters && d.nregisters != d.register_index.indexed))
      [[unlikely]]
    prepare_indexes(d, insert);
  BufferCursor c{b.p + b.n, b.out + b.n, b.room - b.n, 0, 0, b.out + b.n};
#if defined(__SSE2__)
  // Pushed back, a value would have to fit in the pushback buffer as well.
  const Left left =
      quick_loop<kRegisters>(d, c, b.p + b.avail, kPushbackBytes - r.in.npush, insert);
#else
  const Left left = Left::one;
#endif
  if (left != Left::nothing) [[unlikely]]
    return finish_the_rest(r, b, c, left);
  return finish(r, b, c);
}

}  // namespace

int substitute_in_buffer(Run& r, const BufferRun& b) {
  return r.defs.nregisters != 0 ? substitute_with<true>(r, b) : substitute_with<false>(r, b);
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
