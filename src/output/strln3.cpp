// STRLN3: the printed width of a word or a line with its inline escapes, whether it is well
// formed for printing, and the vertical extents of its characters.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "driver/fatal.h"
#include "driver/run.h"
#include "output/output.h"
#include "output/quick_measure.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morva {

namespace {

constexpr int16_t kUnsaved = QuickMeasure::kUnsaved;  // a saved width that was never saved
constexpr int kSlots = 3;                             // saved widths: paren, bracket, brace

constexpr const char kIllFormed[] = "STRLN3:<%s> is illegally formed\n";

bool plain_printable(unsigned char c, unsigned char tc, unsigned char cc) {
  return c >= 33 && c <= 127 && c != tc && c != cc;
}

struct Measurement {
  int16_t width = 0;
  int16_t max = 0;  // the largest width reached before a move backwards
  int16_t level = 0;
  int16_t upper = 0;
  int16_t lower = 0;
  int16_t slot[kSlots] = {kUnsaved, kUnsaved, kUnsaved};
};

// A move backwards first raises the maximum to the width.
void before_back(Measurement& m) {
  m.max = std::max(m.max, m.width);
}

// The escape character after the control character; false when it makes the text ill formed.
inline bool measure_escape(const Run& r, Measurement& m, unsigned char e) {
  switch (e) {
    case '(':
      m.slot[0] = m.width;
      return true;
    case '[':
      m.slot[1] = m.width;
      return true;
    case '{':
      m.slot[2] = m.width;
      return true;
    case ')':
      before_back(m);
      m.width = m.slot[0];
      return true;
    case ']':
      before_back(m);
      m.width = m.slot[1];
      return true;
    case '}':
      before_back(m);
      m.width = m.slot[2];
      return true;
    case '+':
      m.level = wrap16(m.level - 1);
      m.upper = std::min(m.upper, m.level);
      return true;
    case '-':
      m.level = wrap16(m.level + 1);
      m.lower = std::max(m.lower, m.level);
      return true;
    case '7':
    case '8':
    case 'X':
    case 'x':
      return true;
    case 'H':
    case 'h':
      before_back(m);
      if (m.width == 0) return false;
      m.width = wrap16(m.width - 1);
      return true;
    default:
      return lookup_control_code(r, e) != kNoCode;  // a NUL has no code
  }
}

// Leaves the extents of a well-formed measurement in the mode's pair.
void store_extents(Run& r, Measure mode, int16_t upper, int16_t lower) {
  if (mode == Measure::kWord) {
    r.out.word_upper = upper;
    r.out.word_lower = lower;
  } else {
    r.out.line_upper = upper;
    r.out.line_lower = lower;
  }
}

// The measurement proper, from `from` on with the state in m; false when the text is ill
// formed.
bool measure(Run& r, const unsigned char* from, Measure mode, int16_t page, Measurement& m) {
  const unsigned char tc = static_cast<unsigned char>(r.par.translate.v[0]);
  const unsigned char cc = static_cast<unsigned char>(r.par.control.v[0]);
  for (const unsigned char* p = from; *p != 0; ++p) {
    unsigned char c = *p;
    if (c != '#' && c == cc) {
      const unsigned char e = *++p;
      if (e == tc || !measure_escape(r, m, e)) return false;
      continue;
    }
    if (c != '#' && c == tc) {
      // The translated character counts as an ordinary byte.
      c = *++p;
      if (!plain_printable(c, tc, cc)) return false;
    }
    if (c == '#')
      m.width = wrap16(m.width + page_number_columns(page));
    else if ((c >= 33 && c <= 127) || mode == Measure::kLine)
      m.width = wrap16(m.width + 1);
    else
      return false;  // a blank or another byte outside 33 to 127 in a word
  }
  if (m.level != 0) return false;
  store_extents(r, mode, m.upper, m.lower);
  return m.width >= m.max;
}

// Everything but the fast path of strln3: the general loop from the first byte that is not
// plain, `from`, with the width `width` that the plain bytes before it left. Kept out of line
// so that the fast path runs without its stack frame.
[[gnu::noinline]] Extent measure_rest(Run& r, const unsigned char* text, const unsigned char* from,
                                      int16_t width, Measure mode, int16_t page_number) {
  Measurement m;
  m.width = width;
  if (r.check.on) check_printed(r, text);
  if (measure(r, from, mode, page_number, m)) return Extent{m.width, m.upper, m.lower};
  if (r.check.on)
    finding(r, Level::kError, column_of(r, text),
            "<%s> is ill-formed (an escape, a translation or a character that can't stand "
            "there)",
            cs(text));
  else
    err_printf(r, kIllFormed, cs(text));
  const int16_t length = wrap16(static_cast<int>(std::strlen(cs(text))));
  if (mode == Measure::kWord) return Extent{length, r.out.word_upper, r.out.word_lower};
  return Extent{length, r.out.line_upper, r.out.line_lower};
}

}  // namespace

void check_printed(Run& r, const unsigned char* text) {
  const unsigned char tc = static_cast<unsigned char>(r.par.translate.v[0]);
  const unsigned char cc = static_cast<unsigned char>(r.par.control.v[0]);
  const int column = column_of(r, text);
  for (int i = 0; text[i] != 0; ++i) {
    const unsigned char c = text[i];
    if (c == tc) {
      const unsigned char t = text[++i];
      if (t == 0) return;
      if (t > ' ' && t < kTableFirst + kTableChars && lookup_translation(r, t) == kNoCode)
        finding(r, Level::kWarning, column + i - 1, "%c%c has no translation: it prints %c?", tc, t,
                tc);
    } else if (c == cc) {
      if (text[++i] == 0) return;
    } else if (kByteClasses.of[c] == kWeird) {
      finding(r, Level::kWarning, column + i, "character %d is dropped when printed", c);
    }
  }
}

bool measure_word_quickly(Run& r, const unsigned char* word, int n, Extent& e) {
  // A check looks at every measured text; a run held to the general paths measures them all.
  if (r.check.on || r.out.general_only) return false;
  const unsigned char tc = static_cast<unsigned char>(r.par.translate.v[0]);
  const unsigned char cc = static_cast<unsigned char>(r.par.control.v[0]);
  QuickMeasure m;
  // A byte of 33 to 127 adds one column: an ordinary one, and '#' too (page 1 has one digit)
  // even where it is the translate or the control character. Only the other bytes, the
  // stops, need a look of their own; the columns of the bytes between them are counted in one.
  int pos = 0;  // the next byte not yet counted
#if defined(__SSE2__)
  // As signed bytes, those below 33 and those of 128 or above are less than 33. A special
  // character that is '#' stops nothing; the NUL it is replaced by stops anyway.
  const __m128i thirty_threes = _mm_set1_epi8(33);
  const __m128i tcs = _mm_set1_epi8(static_cast<char>(tc == '#' ? 0 : tc));
  const __m128i ccs = _mm_set1_epi8(static_cast<char>(cc == '#' ? 0 : cc));
  for (int base = 0; base < n; base += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(word + base));
    const __m128i stop = _mm_or_si128(_mm_cmplt_epi8(v, thirty_threes),
                                      _mm_or_si128(_mm_cmpeq_epi8(v, tcs), _mm_cmpeq_epi8(v, ccs)));
    unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(stop));
    if (n - base < 16) stops &= (1u << (n - base)) - 1;
    if (pos > base) stops &= ~0u << (pos - base);  // the byte after an escape at the last one
    for (; stops != 0; stops &= stops - 1) {
      const int at = base + std::countr_zero(stops);
      if (at < pos) continue;  // the byte after an escape or a translate character
#else
  for (int at = 0; at < n; ++at) {
    {
      const unsigned char b = word[at];
      if (static_cast<unsigned>(b - 33) < 95 && ((b != tc && b != cc) || b == '#')) continue;
#endif
      // An escape or a translate character, with the byte after it; any other stop is a
      // blank or a byte outside 33 to 127.
      if (at + 1 >= n) return false;  // cut off by the word's end
      const unsigned char c = word[at];
      if (c != cc && c != tc) return false;
      m.width += at - pos;
      pos = at + 2;
      if (!m.pair(r, c, word[at + 1], tc, cc)) return false;
#if !defined(__SSE2__)
      at = pos - 1;
#endif
    }
  }
  m.width += n - pos;
  return m.finish(r, e);
}

Extent strln3(Run& r, const unsigned char* text, Measure mode, int16_t page_number) {
  const unsigned char tc = static_cast<unsigned char>(r.par.translate.v[0]);
  const unsigned char cc = static_cast<unsigned char>(r.par.control.v[0]);
  // Fast path: a text mostly starts with, or is made of, bytes 33 to 127 that are none of '#',
  // the control and the translate character. In either mode each of them adds exactly one
  // column and changes nothing else, so they are only counted. Lower-case letters, the bulk
  // of most texts, are all such bytes unless the translate or the control character is one of
  // them ('#' never is); while neither is, a letter is known plain after one comparison and
  // only the other bytes take the full test.
  const bool letter_special =
      static_cast<unsigned>(tc - 'a') < 26 || static_cast<unsigned>(cc - 'a') < 26;
  const unsigned letters = letter_special ? 0 : 26;
  const unsigned char* p = text;
  for (;; ++p) {
    const unsigned char c = *p;
    if (static_cast<unsigned>(c - 'a') < letters) continue;
    if (!plain_printable(c, tc, cc) || c == '#') break;
  }
  const std::size_t n = static_cast<std::size_t>(p - text);
  if (*p == 0 && n <= static_cast<std::size_t>(INT16_MAX)) {
    // The whole text is plain: level 0, no move backwards, extents 0 and 0, width n.
    store_extents(r, mode, 0, 0);
    return Extent{static_cast<int16_t>(n), 0, 0};
  }
  // The general loop goes on from the first other byte with the state the plain bytes leave:
  // the width n (kept to 16 bits), nothing else changed.
  return measure_rest(r, text, p, wrap16(static_cast<int>(n & 0xFFFF)), mode, page_number);
}

}  // namespace morva
