// The printing of the line image: character classes, the level scan and
// the count to print, the passes of one level with its mark line (and the fast path of a plain
// line), translated characters, control codes and the sending of code sequences.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "driver/fatal.h"
#include "driver/run.h"
#include "output/output.h"
#include "output/straight.h"
#include "platform/ascii.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morva {

namespace {

constexpr unsigned char kMarkByte = '-';
constexpr unsigned char kNoTranslation = '?';
constexpr int kSlots = 3;        // saved columns of a pass: paren, bracket, brace
constexpr int kBlankBlock = 64;  // blanks sent to the sink in one piece

constexpr const char kWeirdMessage[] = "\nweird character value[octal]: %o\n";

struct Blanks {
  unsigned char b[kBlankBlock];
};
constexpr Blanks make_blanks() {
  Blanks t{};
  for (unsigned char& c : t.b) c = kBlankByte;
  return t;
}
constexpr Blanks kBlanks = make_blanks();

unsigned char translate_char(const Run& r) {
  return static_cast<unsigned char>(r.par.translate.v[0]);
}
unsigned char control_char(const Run& r) {
  return static_cast<unsigned char>(r.par.control.v[0]);
}

// The table entry of a character, or -1 for one outside 32 to 127.
int table_index(int c) {
  return c >= kTableFirst && c < kTableFirst + kTableChars ? c - kTableFirst : -1;
}

// One byte through the sink: put byte's common case inline, put byte itself otherwise.
inline void emit(Run& r, int c) {
  if (!put_byte_fast(r.out, c)) put_byte(r, c);
}

// n > 0 bytes without CR and LF through the sink: put bytes' common case inline.
inline void emit_run(Run& r, const unsigned char* p, int n) {
  if (!put_run_fast(r.out, p, n)) put_bytes_between_breaks(r, p, n, true);
}

// n blanks through the sink.
void send_blanks(Run& r, int n) {
  while (n > 0) {
    const int k = std::min(n, kBlankBlock);
    emit_run(r, kBlanks.b, k);
    n -= k;
  }
}

// The state of one pass. Columns are plain ints: tabs can carry a line of a few hundred
// bytes beyond what 16 bits hold, and the head must still reach the right column.
struct Pass {
  int head = 0;    // columns the head has moved since the pass began
  int column = 0;  // logical column of the next character
  int level = 0;   // current print level [steps]; negative is above the base line
  int slot[kSlots] = {0, 0, 0};
};

// The state of one level's passes.
struct LevelState {
  int left;    // characters still to print at this level
  bool first;  // the first pass of the level (only it makes marks)
};

// Blanks bring the head to the logical column.
void move_head(Run& r, Pass& p) {
  if (p.head >= p.column) return;
  send_blanks(r, p.column - p.head);
  p.head = p.column;
}

void mark_step(OutputState& o, const Pass& p, const LevelState& lv) {
  if (o.mark_flag == 0 || !lv.first) return;
  if (p.column < 0 || p.column >= kMarkColumns) return;  // beyond the mark line: not marked
  o.mark[p.column] = kMarkByte;
  o.last_mark = p.column;
}

void print_translated(Run& r, unsigned char c) {
  const int i = table_index(c);
  if (i >= 0 && r.out.translation[i] != kNoCode) {
    send_code(r, r.out.translation[i]);
    return;
  }
  emit(r, translate_char(r));
  emit(r, i < 0 ? c : kNoTranslation);
}

// The escape character after the control character, as a pass acts on it.
void pass_escape(Run& r, Pass& p, unsigned char e) {
  const int16_t code = lookup_control_code(r, e);
  if (code != kNoCode) {
    move_head(r, p);
    send_code(r, code);
    return;
  }
  switch (e & 0x7F) {
    case '(':
      p.slot[0] = p.column;
      break;
    case ')':
      p.column = p.slot[0];
      break;
    case '[':
      p.slot[1] = p.column;
      break;
    case ']':
      p.column = p.slot[1];
      break;
    case '{':
      p.slot[2] = p.column;
      break;
    case '}':
      p.column = p.slot[2];
      break;
    case '+':
      --p.level;
      break;
    case '-':
      ++p.level;
      break;
    case '7':
      r.out.high_bit = 0;
      break;
    case '8':
      r.out.high_bit = 128;
      break;
    case 'X':
      r.out.mark_flag = 1;
      break;
    case 'x':
      r.out.mark_flag = 0;
      break;
    case 'H':
    case 'h':
      if (p.column > 0) --p.column;
      break;
    default:
      break;
  }
}

// One step of a pass at image byte i: a character, a blank, a translated character or an
// escape with the byte after it, a tab, a weird byte or the line end. Returns the bytes it
// took, or 0 when the pass ends there.
inline int pass_step(Run& r, Pass& p, LevelState& lv, int level, int i, int& printed,
                     unsigned char tc, unsigned char cc, int tab) {
  OutputState& o = r.out;
  unsigned char* img = o.image;
  const unsigned char c = img[i];
  switch (classify_byte(c, tc, cc)) {
    case kPrintable:
      if (p.head <= p.column && p.level <= level) {
        move_head(r, p);
        emit(r, c);
        ++p.head;
        img[i] = kBlankByte;
        mark_step(o, p, lv);
        --lv.left;
        ++printed;
      }
      ++p.column;
      return 1;
    case kTranslate: {
      // The image always holds a NUL at kImageBytes, so img[i + 1] is inside it.
      const unsigned char t = img[i + 1];
      if (t == kNul) return 0;
      if (p.head <= p.column && p.level <= level && t != kBlankByte) {
        move_head(r, p);
        print_translated(r, t);
        ++p.head;
        img[i + 1] = kBlankByte;
        mark_step(o, p, lv);
        --lv.left;
        ++printed;
      }
      ++p.column;
      return 2;
    }
    case kBlank:
      ++p.column;
      return 1;
    case kControl: {
      const unsigned char e = img[i + 1];
      if (e == kNul) return 0;
      pass_escape(r, p, e);
      return 2;
    }
    case kEnd:
      img[i] = kNul;  // the line ends here for this pass and all later ones
      return 0;
    case kTab:
      p.column = (p.column / tab + 1) * tab;
      return 1;
    case kWeird:
      // A check has found it in the text already (check_printed).
      if (!r.check.on) err_printf(r, kWeirdMessage, static_cast<unsigned>(c));
      return 1;
  }
  return 1;
}

// One left-to-right pass over the line image at the level, byte by byte; the number of
// characters it printed.
int print_pass(Run& r, int level, LevelState& lv) {
  OutputState& o = r.out;
  const unsigned char* img = o.image;
  const int16_t mark_at_start = o.mark_flag;
  const int tab = std::max<int>(r.par.tab_size.v[0], 1);
  // Nothing a pass does changes the translate or the control character.
  const unsigned char tc = translate_char(r);
  const unsigned char cc = control_char(r);
  Pass p;
  int printed = 0;
  int i = 0;
  while (i < kImageBytes && img[i] != kNul) {
    const int took = pass_step(r, p, lv, level, i, printed, tc, cc, tab);
    if (took == 0) break;
    i += took;
  }
  o.eol_mark = o.mark_flag;
  o.mark_flag = mark_at_start;
  return printed;
}

// The line image cut into pieces once for all the passes of a level: runs of plain bytes
// (blanks and characters 33 to 127, none the translate or the control character) and, between
// them, the bytes a pass takes one step at a time (see pass_step).
struct Piece {
  int16_t at;     // first byte in the image
  int16_t len;    // bytes of a run; 0 for a step of its own
  int16_t count;  // characters (non-blanks) of a run
  // One past the run's last character that no pass has printed yet (0 when none is left).
  // The passes print each run from some character to this end, so the run's bytes from here
  // on are all blanks and those before it stand as they were put in.
  int16_t unprinted;
};
struct Pieces {
  Piece of[kImageBytes];
  int n;
  bool translated;  // a translate character stands in the image
};

#if defined(__SSE2__)
// The bits of the bytes of v that are not blanks.
inline unsigned non_blank_bits(__m128i v) {
  return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(32)))) & 0xFFFFu;
}
#endif

// The bits set in a byte, and in sixteen bits (a mask of sixteen bytes), without relying on
// a population count instruction.
struct BitCounts {
  uint8_t of[256];
};
constexpr BitCounts make_bit_counts() {
  BitCounts t{};
  for (int v = 0; v < 256; ++v)
    t.of[v] = static_cast<uint8_t>(std::popcount(static_cast<unsigned>(v)));
  return t;
}
constexpr BitCounts kBitCounts = make_bit_counts();
inline int bits16(unsigned m) {
  return kBitCounts.of[m & 0xFF] + kBitCounts.of[m >> 8 & 0xFF];
}

// The characters (non-blanks) among the n bytes at s, which lie in the image at `img`. Sixteen
// bytes are looked at in one go as long as they lie in the image, those beyond the n masked.
int count_non_blanks(const unsigned char* img, const unsigned char* s, int n) {
  int count = 0;
  int i = 0;
#if defined(__SSE2__)
  const int room = static_cast<int>(img + kImageBytes + 1 - s);  // bytes of the image from s
  for (; i < n && i + 16 <= room; i += 16) {
    unsigned bits = non_blank_bits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
    if (n - i < 16) bits &= (1u << (n - i)) - 1;
    count += bits16(bits);
  }
#else
  (void)img;
#endif
  for (; i < n; ++i) count += s[i] != kBlankByte;
  return count;
}

// The run of plain bytes from i: returns where it ends (at most at kImageBytes, where the NUL
// is), with its characters in *count and one past its last character in *last (i for none).
int plain_run(const unsigned char* img, int i, unsigned char tc, unsigned char cc, int* count,
              int* last) {
  int n = 0;
  int end = i;
#if defined(__SSE2__)
  // As signed bytes, those below 32 and those of 128 or above are less than 32.
  const __m128i thirty_twos = _mm_set1_epi8(32);
  const __m128i tcs = _mm_set1_epi8(static_cast<char>(tc));
  const __m128i ccs = _mm_set1_epi8(static_cast<char>(cc));
  while (i + 16 <= kImageBytes) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(img + i));
    const __m128i stop = _mm_or_si128(_mm_cmplt_epi8(v, thirty_twos),
                                      _mm_or_si128(_mm_cmpeq_epi8(v, tcs), _mm_cmpeq_epi8(v, ccs)));
    const unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(stop));
    unsigned chars = non_blank_bits(v);
    if (stops != 0) chars &= (1u << std::countr_zero(stops)) - 1;
    n += bits16(chars);
    if (chars != 0) end = i + 32 - std::countl_zero(chars);
    if (stops != 0) {
      *count = n;
      *last = end;
      return i + std::countr_zero(stops);
    }
    i += 16;
  }
#endif
  for (; i < kImageBytes && img[i] >= 32 && img[i] <= 127 && img[i] != tc && img[i] != cc; ++i) {
    if (img[i] != kBlankByte) {
      ++n;
      end = i + 1;
    }
  }
  *count = n;
  *last = end;
  return i;
}

// Cuts the image into pieces, up to the step that ends every pass: a line end, or a translate
// or control character with the NUL after it.
void cut_image(const unsigned char* img, unsigned char tc, unsigned char cc, Pieces& ps) {
  int n = 0;
  int i = 0;
  ps.translated = false;
  while (i < kImageBytes && img[i] != kNul) {
    int count, last;
    const int end = plain_run(img, i, tc, cc, &count, &last);
    if (end > i) {
      ps.of[n++] = Piece{static_cast<int16_t>(i), static_cast<int16_t>(end - i),
                         static_cast<int16_t>(count), static_cast<int16_t>(last - i)};
      i = end;
      continue;
    }
    ps.of[n++] = Piece{static_cast<int16_t>(i), 0, 0, 0};
    const CharClass k = classify_byte(img[i], tc, cc);
    if (k == kEnd) break;
    if (k == kTranslate) ps.translated = true;
    if (k == kTranslate || k == kControl) {
      if (img[i + 1] == kNul) break;
      i += 2;
    } else {
      i += 1;
    }
  }
  ps.n = n;
}

// count_to_print on an image without a translate character, from its pieces: the characters
// of the runs that stand at the level or above it. Of the single steps only the escapes count,
// moving the level by their '+' and '-'; the rest are blanks, tabs and weird bytes, or the
// end.
int count_in_pieces(const unsigned char* img, unsigned char cc, const Pieces& ps, int level) {
  int at = 0;
  int count = 0;
  for (int k = 0; k < ps.n; ++k) {
    const Piece& pc = ps.of[k];
    if (pc.len > 0) {
      if (at <= level) count += pc.count;
    } else if (img[pc.at] == cc) {
      if (img[pc.at + 1] == '+') --at;
      if (img[pc.at + 1] == '-') ++at;
    }
  }
  return count;
}

// A run of plain bytes in a pass, as pass_step would take it byte by byte. Its characters at
// columns left of the head are passed over; from the first one the head has reached, every
// character prints, so the pass sends the run from that character to its last unprinted one
// as it stands: the blanks between them are the ones that would bring the head on. The
// printed characters become blanks, and on the first pass with the mark flag on each gets its
// mark.
inline void pass_run(Run& r, Pass& p, LevelState& lv, int level, Piece& pc, int& printed) {
  OutputState& o = r.out;
  const int c0 = p.column;
  p.column = c0 + pc.len;
  if (p.level > level) return;
  unsigned char* s = o.image + pc.at;
  const int start = std::max(p.head - c0, 0);
  if (start >= pc.unprinted) return;
  int from = start;
  while (s[from] == kBlankByte) ++from;  // the byte before `unprinted` is a character
  const int to = pc.unprinted;
  const int count = count_non_blanks(o.image, s + from, to - from);
  if (p.head < c0 + from) send_blanks(r, c0 + from - p.head);
  emit_run(r, s + from, to - from);
  if (o.mark_flag != 0 && lv.first) {
    for (int q = from; q < to; ++q) {
      const int column = c0 + q;
      if (s[q] != kBlankByte && column < kMarkColumns) {
        o.mark[column] = kMarkByte;
        o.last_mark = column;
      }
    }
  }
  std::memset(s + from, kBlankByte, static_cast<std::size_t>(to - from));
  int left = start;
  while (left > 0 && s[left - 1] == kBlankByte) --left;
  pc.unprinted = static_cast<int16_t>(left);
  p.head = c0 + to;
  lv.left -= count;
  printed += count;
}

// One pass as print_pass makes it, over the pieces of the image.
int print_pass_in_pieces(Run& r, int level, LevelState& lv, Pieces& ps) {
  OutputState& o = r.out;
  const int16_t mark_at_start = o.mark_flag;
  const int tab = std::max<int>(r.par.tab_size.v[0], 1);
  const unsigned char tc = translate_char(r);
  const unsigned char cc = control_char(r);
  Pass p;
  int printed = 0;
  for (int k = 0; k < ps.n; ++k) {
    Piece& pc = ps.of[k];
    if (pc.len > 0) {
      pass_run(r, p, lv, level, pc, printed);
    } else if (o.image[pc.at] == kNul ||
               pass_step(r, p, lv, level, pc.at, printed, tc, cc, tab) == 0) {
      break;
    }
  }
  o.eol_mark = o.mark_flag;
  o.mark_flag = mark_at_start;
  return printed;
}

// An image whose escapes only move the column or switch the mark flag (the saved columns of
// '(', '[' and '{', their restores, the backspaces 'H' and 'h', 'X' and 'x', and the escape
// characters that do nothing), whose other bytes are all blanks and characters 33 to 127 that
// are neither the translate nor the control character. Everything in it stands on level 0, and
// each pass meets the same escapes in the same order: every character has one column and one
// mark flag in all the passes, known before the first. Such an image is cut into spans of
// plain bytes with their columns in one walk, which composes the first pass on the way: each
// pass walks its spans left to right with the head, and sends a span from the first column the
// head has reached to its last unprinted character (its blanks copied over the pass's blanks
// change nothing). What lies left of the head waits for a later pass, as a span of its own:
// the later passes work on those spans alone. So the pieces a pass sends stand left to right,
// and a pass is composed in one go, each piece written after the one before.

// The n >= 0 blanks at p in stores of sixteen bytes, the first whatever n is: up to 16 bytes
// after them are overwritten too, which the bytes composed after them then overwrite again.
inline void blanks_over(unsigned char* p, int n) {
  std::memcpy(p, kBlanks.b, 16);
  for (int k = 16; k < n; k += 16) std::memcpy(p + k, kBlanks.b, 16);
}

// The n > 0 bytes of the image at `from`, which end at its NUL at kImageBytes at the latest,
// to `to` in moves of sixteen bytes, up to 15 bytes after them overwritten in the same way
// (the image can be read 15 bytes past that NUL).
inline void copy_over(unsigned char* to, const unsigned char* from, int n) {
  for (int k = 0; k < n; k += 16) std::memcpy(to + k, from + k, 16);
}

// The marks of the n > 0 bytes at `chars` of the image, printed from `column` on: a mark
// under each character, a blank under each blank, written at `to` in stores of sixteen bytes
// that may reach up to 15 bytes past them, as the pass's own bytes are. The bytes end at the
// image's NUL at kImageBytes at the latest, as for copy_over.
inline void marks_over(unsigned char* to, const unsigned char* chars, int n) {
  int q = 0;
#if defined(__SSE2__)
  const __m128i blanks = _mm_set1_epi8(static_cast<char>(kBlankByte));
  const __m128i dashes = _mm_set1_epi8(static_cast<char>(kMarkByte));
  for (; q < n; q += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + q));
    const __m128i blank = _mm_cmpeq_epi8(v, blanks);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + q),
                     _mm_or_si128(_mm_and_si128(blank, blanks), _mm_andnot_si128(blank, dashes)));
  }
#endif
  for (; q < n; ++q) to[q] = chars[q] != kBlankByte ? kMarkByte : kBlankByte;
}

// The next stop from i on (a byte below 32, 128 or above, the translate or the control
// character; the image's NUL at kImageBytes at the latest). With `to`, the bytes from i on are
// copied there as they are scanned, in stores of sixteen bytes that may reach up to 15 bytes
// past the stop.
inline int find_stop(const unsigned char* img, int i, unsigned char tc, unsigned char cc,
                     unsigned char* to) {
#if defined(__SSE2__)
  const __m128i thirty_twos = _mm_set1_epi8(32);
  const __m128i tcs = _mm_set1_epi8(static_cast<char>(tc));
  const __m128i ccs = _mm_set1_epi8(static_cast<char>(cc));
  // The NUL at kImageBytes is a stop, and the image can be read 15 bytes past it.
  for (const unsigned char* p = img + i;; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (to != nullptr) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v);
      to += 16;
    }
    // As signed bytes, those below 32 and those of 128 or above are less than 32.
    const __m128i stop = _mm_or_si128(_mm_cmplt_epi8(v, thirty_twos),
                                      _mm_or_si128(_mm_cmpeq_epi8(v, tcs), _mm_cmpeq_epi8(v, ccs)));
    const unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(stop));
    if (stops != 0) return static_cast<int>(p - img) + std::countr_zero(stops);
  }
#else
  int k = i;
  for (; img[k] >= 32 && img[k] <= 127 && img[k] != tc && img[k] != cc; ++k)
    if (to != nullptr) to[k - i] = img[k];
  return k;
#endif
}

// What an escape's second byte does to the column walk of cut_column_image: a save or a restore
// of one of the three columns, the mark flag on or off, a backspace, nothing, the end of the
// text (the NUL), or what only the general passes do (levels and the high-bit value). Bytes
// other than the NUL decide by their low seven bits.
enum ColumnStep : uint8_t {
  kStepNothing,
  kStepSave0,
  kStepSave1,
  kStepSave2,
  kStepRestore0,
  kStepRestore1,
  kStepRestore2,
  kStepMarkOn,
  kStepMarkOff,
  kStepBack,
  kStepEnd,
  kStepGeneral,
};
struct ColumnSteps {
  ColumnStep of[256];
};
constexpr ColumnSteps make_column_steps() {
  ColumnSteps t{};
  for (int e = 0; e < 256; ++e) {
    ColumnStep s = kStepNothing;
    switch (e & 0x7F) {
      case '(':
        s = kStepSave0;
        break;
      case '[':
        s = kStepSave1;
        break;
      case '{':
        s = kStepSave2;
        break;
      case ')':
        s = kStepRestore0;
        break;
      case ']':
        s = kStepRestore1;
        break;
      case '}':
        s = kStepRestore2;
        break;
      case 'X':
        s = kStepMarkOn;
        break;
      case 'x':
        s = kStepMarkOff;
        break;
      case 'H':
      case 'h':
        s = kStepBack;
        break;
      case '+':
      case '-':
      case '7':
      case '8':
        s = kStepGeneral;
        break;
      default:
        break;
    }
    t.of[e] = s;
  }
  t.of[kNul] = kStepEnd;
  return t;
}
constexpr ColumnSteps kColumnSteps = make_column_steps();

// Every plain byte of an image of column escapes blanked (the escapes stay): the image as the
// passes leave it once they have printed every character.
void blank_printed(unsigned char* img, unsigned char cc) {
  int i = 0;
  while (i < kImageBytes && img[i] != kNul) {
    if (img[i] == cc) {
      if (img[i + 1] == kNul) break;
      i += 2;
    } else {
      img[i++] = kBlankByte;
    }
  }
}

// A later pass over the spans that waited: each prints from the head's column on, and what
// lies left of it waits again. Returns the pass's length up to its last character.
int compose_later_pass(const unsigned char* img, ColumnLine& cl, unsigned char* out) {
  int head = 0;
  int kept = 0;
  for (int k = 0; k < cl.n; ++k) {
    const ColumnSpan s = cl.waiting[k];
    int start = head - s.column;
    int from = 0;
    if (start > 0) {
      if (start >= s.unprinted) {
        cl.waiting[kept++] = s;
        continue;
      }
      from = start;
      while (start > 0 && img[s.at + start - 1] == kBlankByte) --start;
      if (start > 0) cl.waiting[kept++] = ColumnSpan{s.at, s.column, start, s.marked};
    }
    const int column = s.column + from;  // the head's column or right of it
    blanks_over(out + head, column - head);
    copy_over(out + column, img + s.at + from, s.unprinted - from);
    head = s.column + s.unprinted;
  }
  cl.n = kept;
  return head;
}

}  // namespace

namespace {

// The walk of cut_column_image once the image is known to be one the spans can print (no
// blank is the translate or the control character, no marks wait); with_codes: some control
// codes may be set, and each escape looks whether its own is.
template <bool with_codes>
[[gnu::always_inline]] inline bool cut_walk(Run& r, ColumnLine& cl, unsigned char* first) {
  OutputState& o = r.out;
  const unsigned char tc = translate_char(r);
  const unsigned char cc = control_char(r);
  // A control character that is the NUL or the translate character begins no escape.
  const int escape = cc != kNul && cc != tc ? cc : -1;
  unsigned char* img = o.image;
  img[kImageBytes] = kNul;
  int column = 0;
  int slot[kSlots] = {0, 0, 0};
  int mark = o.mark_flag;
  // The first pass is composed up to `composed` [columns]: its head stands at the column after
  // its last character there, which is `head` or right of it, on a character or a blank that
  // a later span may print over. The head is found where a span begins left of `composed`.
  int head = 0;
  int composed = 0;
  int marked = 0;       // the mark line is composed up to here [columns]: marks and blanks
  int second_head = 0;  // where the second pass's head stands [columns]
  int n = 0;
  int i = 0;
  for (;;) {
    if (column < composed) [[unlikely]] {
      while (composed > head && first[composed - 1] == kBlankByte) --composed;
      head = composed;
    }
    int end;
    if (column >= composed) [[likely]] {
      // The head has not passed the span: it goes into the first pass as it is scanned.
      blanks_over(first + composed, column - composed);
      end = find_stop(img, i, tc, cc, first + column);
      if (mark != 0) [[unlikely]] {
        // The marks go left to right as the pieces do.
        blanks_over(cl.marks + marked, column - marked);
        marks_over(cl.marks + column, img + i, end - i);
        marked = column + end - i;
      }
      column += end - i;
      composed = column;
    } else {
      // The head stands within or right of the span: what lies left of it waits for a later
      // pass (up to its last character), the rest goes into the first pass from the head.
      // The second pass takes what waits as the spans come, as compose_later_pass would: from
      // its head's column on, and what lies left of that head waits for the passes after it.
      // Where its head has not reached the span, the span goes into it as it is scanned.
      const bool second_free = column >= second_head;
      if (second_free) blanks_over(cl.second + second_head, column - second_head);
      end = find_stop(img, i, tc, cc, second_free ? cl.second + column : nullptr);
      const int len = end - i;
      const int from = std::min(head - column, len);
      int wait = from;
      while (wait > 0 && img[i + wait - 1] == kBlankByte) --wait;
      if (wait > 0 && second_free) {
        second_head = column + wait;
      } else if (wait > 0) {
        int start = second_head - column;
        int from2 = 0;
        if (start >= wait) {
          cl.waiting[n++] = ColumnSpan{i, column, wait, mark};
          from2 = wait;
        } else if (start > 0) {
          from2 = start;
          while (start > 0 && img[i + start - 1] == kBlankByte) --start;
          if (start > 0) cl.waiting[n++] = ColumnSpan{i, column, start, mark};
        }
        if (from2 < wait) {
          blanks_over(cl.second + second_head, column + from2 - second_head);
          copy_over(cl.second + column + from2, img + i + from2, wait - from2);
          second_head = column + wait;
        }
      }
      if (from < len) {
        copy_over(first + head, img + i + from, len - from);
        if (mark != 0) {
          blanks_over(cl.marks + marked, head - marked);
          marks_over(cl.marks + head, img + i + from, len - from);
          marked = column + len;
        }
        composed = column + len;
      }
      column += len;
    }
    i = end;
    const int c = img[i];
    if (c != escape) [[unlikely]] {
      if (c == kNul) break;
      return false;  // a translate character, a tab, a weird byte, a break
    }
    const unsigned char e = img[i + 1];
    if constexpr (with_codes) {
      if (lookup_control_code(r, e) != kNoCode) return false;
    }
    switch (kColumnSteps.of[e]) {
      case kStepSave0:
        slot[0] = column;
        break;
      case kStepSave1:
        slot[1] = column;
        break;
      case kStepSave2:
        slot[2] = column;
        break;
      case kStepRestore0:
        column = slot[0];
        break;
      case kStepRestore1:
        column = slot[1];
        break;
      case kStepRestore2:
        column = slot[2];
        break;
      case kStepMarkOn:
        mark = 1;
        break;
      case kStepMarkOff:
        mark = 0;
        break;
      case kStepBack:
        if (column > 0) --column;
        break;
      case kStepEnd:
        goto done;  // every pass ends here
      case kStepGeneral:
        return false;  // levels and the high-bit value: the general passes
      case kStepNothing:
        break;
      default:
        __builtin_unreachable();
    }
    i += 2;
  }
done:
  while (composed > head && first[composed - 1] == kBlankByte) --composed;
  while (marked > 0 && cl.marks[marked - 1] == kBlankByte) --marked;
  cl.n = n;
  cl.second_len = second_head;
  // What waits lies left of where the first pass ended, for it waited as the head had passed it.
  cl.width = composed;
  cl.first_len = composed;
  cl.marks_len = marked;
  cl.end_mark = static_cast<int16_t>(mark);
  return true;
}

// cut_column_image with the first pass composed at `first` (room for the image's bytes and
// 32 more): in cl.out, or straight in a writer's buffer.
bool cut_into(Run& r, ColumnLine& cl, unsigned char* first) {
  const OutputState& o = r.out;
  const unsigned char tc = translate_char(r);
  const unsigned char cc = control_char(r);
  // A blank that is the translate or the control character would change its class when a
  // printed character becomes a blank; marks waiting from before go on the level's mark line.
  if (o.general_only || tc == kBlankByte || cc == kBlankByte || o.last_mark >= 0) return false;
  return o.control_codes ? cut_walk<true>(r, cl, first) : cut_walk<false>(r, cl, first);
}

}  // namespace

bool cut_column_image(Run& r, ColumnLine& cl) {
  return cut_into(r, cl, cl.out);
}

void print_column_image(Run& r, ColumnLine& cl, bool emptied_after, int pairs) {
  OutputState& o = r.out;
  unsigned char* out = cl.out;
  int used = 0;  // bytes composed in cl.out and not yet sent
  if (cl.first_len > 0) {
    // The first pass, composed already (the head prints the first character: no column is
    // below 0).
    out[cl.first_len] = kCr;
    used = cl.first_len + 1;
    o.eol_mark = cl.end_mark;
  }
  if (cl.second_len > 0) {
    // The second pass, composed already as well (in moves of sixteen bytes: it has scratch).
    for (int k = 0; k < cl.second_len; k += 16) std::memcpy(out + used + k, cl.second + k, 16);
    out[used + cl.second_len] = kCr;
    used += cl.second_len + 1;
  }
  // Every pass prints the first character that waits, so the passes go on until all are
  // printed.
  while (cl.n > 0) {
    if (used + cl.width + 1 + kComposeScratch > kColumnOutBytes) {
      put_pairs_and_composed(r, pairs, out, used);
      pairs = 0;
      used = 0;
    }
    const int n = compose_later_pass(o.image, cl, out + used);
    out[used + n] = kCr;
    used += n + 1;
  }
  // The mark line, as print_mark_line sends it.
  if (cl.marks_len > 0) {
    const int m = cl.marks_len;
    if (used + m + 1 > kColumnOutBytes) {
      put_pairs_and_composed(r, pairs, out, used);
      pairs = 0;
      used = 0;
    }
    std::memcpy(out + used, cl.marks, static_cast<std::size_t>(m));
    out[used + m] = kCr;
    used += m + 1;
  }
  put_pairs_and_composed(r, pairs, out, used);
  if (!emptied_after) blank_printed(o.image, control_char(r));
}

namespace {

// put_column_line once the bytes are known to go straight into w's buffer, which has room for
// the pairs and the longest first pass the image can make.
template <bool with_codes>
bool put_column_line_in(Run& r, ColumnLine& cl, int pairs, TextWriter& w) {
  OutputState& o = r.out;
  const straight::PairBytes pb = straight::pair_bytes(o, w);
  unsigned char* at = w.buf + w.len;
  for (int i = 0; i < pairs; ++i, at += pb.n) std::memcpy(at, pb.b, 4);
  unsigned char* const first = at;
  // The bytes past the buffer's length are scratch: a refused image leaves nothing sent.
  if (!cut_walk<with_codes>(r, cl, first)) return false;
  const int first_len = cl.first_len;
  const int second_len = cl.second_len;
  const int marks_len = cl.marks_len;
  // Every later pass prints the first span that waits, and reaches no further than the first.
  const long rest = 2L + second_len + cl.n * (cl.width + 1L) + marks_len + 1 + 2 * kComposeScratch;
  if (first + first_len + rest > w.buf + kWriteBufBytes - 1) [[unlikely]] {
    std::memcpy(cl.out, first, static_cast<std::size_t>(first_len));
    print_column_image(r, cl, true, pairs);
    return true;
  }
  if (first_len > 0) {
    at = first + first_len;
    *at++ = kCr;
    o.eol_mark = cl.end_mark;
  }
  if (second_len > 0) {
    // The second pass and the mark line have scratch after them: moves of sixteen bytes.
    for (int k = 0; k < second_len; k += 16) std::memcpy(at + k, cl.second + k, 16);
    at += second_len;
    *at++ = kCr;
    while (cl.n > 0) [[unlikely]] {
        at += compose_later_pass(o.image, cl, at);
        *at++ = kCr;
      }
  }
  if (marks_len > 0) {
    for (int k = 0; k < marks_len; k += 16) std::memcpy(at + k, cl.marks + k, 16);
    at += marks_len;
    *at++ = kCr;
  }
  const int n = static_cast<int>(at - first);
  w.len = static_cast<int>(at - w.buf);
  if (pairs > 0 || n > 0) {
    o.poll_countdown = straight::countdown_after(o.poll_countdown, pairs, n);
    o.prev = n > 0 ? at[-1] : kLf;
  }
  return true;
}

}  // namespace

bool put_column_line(Run& r, ColumnLine& cl, int pairs) {
  OutputState& o = r.out;
  // The conditions of put_pairs_and_composed's one copy, and room for the pairs and the
  // longest first pass the image can make (no column reaches its length) with its scratch.
  const int image_bytes =
      o.image_len >= 0 && o.image_len <= kImageBytes ? o.image_len : kImageBytes;
  TextWriter& w = o.dest == kDestFile ? o.file : o.console;
  const unsigned char tc = translate_char(r);
  const unsigned char cc = control_char(r);
  if ((o.suppress | o.joining | (o.high_bit & 0xFF)) != 0 || o.general_only ||
      o.dest > kDestConsole || tc == kBlankByte || cc == kBlankByte || o.last_mark >= 0 ||
      !straight::tests_quiet(r) ||
      4L * pairs + image_bytes + 2 * kComposeScratch > kWriteBufBytes - 1 - w.len) {
    if (!cut_column_image(r, cl)) return false;
    print_column_image(r, cl, true, pairs);
    return true;
  }
  return o.control_codes ? put_column_line_in<true>(r, cl, pairs, w)
                         : put_column_line_in<false>(r, cl, pairs, w);
}

CharClass classify(const Run& r, unsigned char c) {
  return classify_byte(c, translate_char(r), control_char(r));
}

namespace {

// Whether the text, which lies in the line image, holds neither '+' nor '-' before its NUL:
// then no escape moves the level. The image can be read to its end (its last byte is a NUL),
// sixteen bytes at a time.
bool no_level_bytes(const unsigned char* image, const unsigned char* text) {
#if defined(__SSE2__)
  const __m128i pluses = _mm_set1_epi8('+');
  const __m128i minuses = _mm_set1_epi8('-');
  const __m128i nuls = _mm_setzero_si128();
  const unsigned char* p = text;
  for (; p + 16 <= image + kImageBytes + 1; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned levels = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, pluses), _mm_cmpeq_epi8(v, minuses))));
    const unsigned nul = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, nuls)));
    if (nul != 0) return (levels & ((nul & -nul) - 1)) == 0;  // those before the first NUL
    if (levels != 0) return false;
  }
  for (; *p != kNul; ++p)
    if (*p == '+' || *p == '-') return false;
  return true;
#else
  (void)image;
  (void)text;
  return false;
#endif
}

}  // namespace

void level_extents(const Run& r, const unsigned char* text, int16_t* upper, int16_t* lower) {
  if (!r.out.general_only && text >= r.out.image && text <= r.out.image + kImageBytes &&
      no_level_bytes(r.out.image, text)) {
    *upper = 0;
    *lower = 0;
    return;
  }
  const unsigned char cc = control_char(r);
  int level = 0;
  int up = 0;
  int low = 0;
  // Only the escapes count: the scan jumps from one control character to the next (strchr
  // stops at the NUL as well, and finds only it when the control character is the NUL).
  const char* p = reinterpret_cast<const char*>(text);
  while ((p = std::strchr(p, cc)) != nullptr && *p != '\0') {
    const unsigned char e = static_cast<unsigned char>(p[1]);
    if (e == kNul) break;
    if (e == '+') up = std::min(up, --level);
    if (e == '-') low = std::max(low, ++level);
    p += 2;
  }
  *upper = static_cast<int16_t>(up);
  *lower = static_cast<int16_t>(low);
}

int16_t count_to_print(const Run& r, int16_t level, const unsigned char* text) {
  const unsigned char cc = control_char(r);
  const unsigned char tc = translate_char(r);
  int at = 0;
  int count = 0;
  for (const unsigned char* p = text; *p != kNul && *p != kCr && *p != kLf; ++p) {
    const unsigned char c = *p;
    if (c == cc) {
      const unsigned char e = *++p;
      if (e == kNul) break;
      if (e == '+') --at;
      if (e == '-') ++at;
      continue;
    }
    if (c >= 33 && c <= 127 && c != tc && at <= level) ++count;
  }
  return static_cast<int16_t>(count);
}

namespace {

// The fast path of print one level for an image the caller knows to be plain: its bytes up
// to the NUL are all blanks and printable characters (32 to 127, neither the translate nor the
// control character), and its last non-blank is the byte before plain_end. With the mark flag
// off, such an image has no escape, so every character stands on level 0 and nothing moves the
// logical column back: the level's count to print is the number of non-blanks when the level
// is 0 or more, else 0. The one pass the general path then runs sends each character at its
// own column, with the blanks before it that bring the head there: the image from its first
// byte to its last non-blank, as it stands, and nothing for the trailing blanks; it makes no
// mark and leaves the mark flag as it was; then the carriage return. This sends exactly those
// bytes, through put bytes (which applies the high-bit value, the keyboard test, suppression
// and joining as put byte does). The image is left as it was, for the caller empties it: the
// line emitter prints a plain image in this one level. Returns false, having done nothing,
// when the mark flag is on or the run is held to the general paths.
bool print_plain_level(Run& r, int16_t level, int plain_end) {
  OutputState& o = r.out;
  if (o.general_only || o.mark_flag != 0) return false;
  if (level < 0) return true;                             // nothing stands above level 0: no pass
  if (plain_end == 0) return true;                        // only blanks: nothing to print, no pass
  put_bytes_between_breaks(r, o.image, plain_end, true);  // no CR and no LF in a plain image
  o.eol_mark = o.mark_flag;
  emit(r, kCr);
  return true;
}

// The mark line, when a mark stands on it: the marks and blanks up to the latest mark made,
// then the CR; those columns are blanked again.
void print_mark_line(Run& r) {
  OutputState& o = r.out;
  if (o.last_mark < 0) return;
  const int last = std::min<int>(o.last_mark, kMarkColumns - 1);
  TextWriter* w = composing_writer(r, last + 2);
  if (w != nullptr) {
    std::memcpy(w->buf + w->len, o.mark, static_cast<std::size_t>(last) + 1);
    w->buf[w->len + last + 1] = kCr;
    composed_taken(r, *w, last + 2);
  } else {
    emit_run(r, o.mark, last + 1);  // marks and blanks only: no CR, no LF
    emit(r, kCr);
  }
  std::memset(o.mark, kBlankByte, static_cast<std::size_t>(last) + 1);
  o.last_mark = -1;
}

}  // namespace

namespace {

// print one level for an image that is not plain: as spans when its escapes only move the
// column (unless it is known not to be such an image), else in pieces, or byte by byte when the run
// is held to the general passes or a blank is the translate or the control character. Kept out of
// line, so that plain lines do without its stack frame.
[[gnu::noinline]] void print_escaped_level(Run& r, int16_t level, bool emptied_after,
                                           bool columns_possible) {
  OutputState& o = r.out;
  // The pieces hold while the passes change no byte's class: a printed character becomes a
  // blank, which is the translate or the control character when one of them is the blank.
  const unsigned char tc = translate_char(r);
  const unsigned char cc = control_char(r);
  const bool in_pieces = !o.general_only && tc != kBlankByte && cc != kBlankByte;
  if (in_pieces && level >= 0 && columns_possible) {
    ColumnLine cl;
    if (cut_column_image(r, cl)) {
      print_column_image(r, cl, emptied_after);
      return;
    }
  }
  Pieces ps;
  ps.n = 0;
  LevelState lv{0, true};
  if (in_pieces) {
    cut_image(o.image, tc, cc, ps);
    lv.left =
        ps.translated ? count_to_print(r, level, o.image) : count_in_pieces(o.image, cc, ps, level);
  } else {
    lv.left = count_to_print(r, level, o.image);
  }
  while (lv.left > 0) {
    const int printed =
        in_pieces ? print_pass_in_pieces(r, level, lv, ps) : print_pass(r, level, lv);
    emit(r, kCr);
    lv.first = false;
    // A pass that prints nothing leaves the image as it was, so every later pass would too
    // (a control code stands before an overstrike to its left): the level ends.
    if (printed == 0) break;
  }
}

}  // namespace

void print_one_level(Run& r, int16_t level, int plain_end, bool emptied_after) {
  r.out.image[kImageBytes] = kNul;
  // An image not known to be plain goes by the spans even when it is plain: they print it as
  // the plain path would (the line emitter has looked already, and passes plain_end).
  if (plain_end < 0 || !print_plain_level(r, level, plain_end))
    print_escaped_level(r, level, emptied_after, plain_end != kImageNotColumns);
  print_mark_line(r);
}

void send_code(Run& r, int16_t ref) {
  if (ref < 0 || ref >= kPoolBytes) return;
  const unsigned char* rec = r.defs.pool + ref;
  // A record is never longer than the pool holds after its count byte.
  const int n = std::min<int>(rec[0], kPoolBytes - 1 - ref);
  put_bytes(r, rec + 1, n);
}

int16_t lookup_translation(const Run& r, int c) {
  const int i = table_index(c);
  return i < 0 ? kNoCode : r.out.translation[i];
}

int16_t lookup_control_code(const Run& r, int c) {
  const int i = table_index(c);
  return i < 0 ? kNoCode : r.out.control_code[i];
}

void set_translation(Run& r, int c, int16_t ref) {
  const int i = table_index(c);
  if (i >= 0) r.out.translation[i] = ref;
}

void set_control_code(Run& r, int c, int16_t ref) {
  const int i = table_index(c);
  if (i >= 0) r.out.control_code[i] = ref;
  if (i >= 0 && ref != kNoCode) r.out.control_codes = true;
}

}  // namespace morva
