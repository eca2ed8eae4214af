// Text lines: leading white space, centring, empty lines, filling words into the fill line
// (with the fit test and justification of a full line), breaks and ".BJ".
#include "fill/fill.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "commands/commands.h"
#include "driver/run.h"
#include "fill/lay_out.h"
#include "output/output.h"
#include "output/quick_measure.h"
#include "page/page.h"
#include "platform/ascii.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morva {

namespace {

static_assert(kFillBytes >= kWordBytes + 1,
              "every word the word reader takes fits an empty fill line");

bool is_white(unsigned char c) {
  return c == kBlankByte || c == kTabByte || c == kLf;
}

// The room for a filled line between the current indent and the right margin [columns].
int16_t available(const Run& r) {
  return std::min<int16_t>(wrap16(r.par.right_margin.v[0] - r.par.cur_indent), kMaxAvailable);
}

// Blanks and tabs at the start of a line: the line before is put out, the next output line
// is indented by their width (tab stops counted from the start of the white space, never
// beyond the right margin), and they are removed from the line.
void leading_white_space(Run& r, unsigned char* line) {
  fill_break(r);
  const int margin = r.par.right_margin.v[0];
  const int tab = std::max<int>(1, r.par.tab_size.v[0]);
  int n = 0;  // [columns]
  std::size_t k = 0;
  while (line[k] == kBlankByte || line[k] == kTabByte) {
    n = line[k] == kBlankByte ? wrap16(n + 1) : std::min(margin, tab * (n / tab + 1));
    ++k;
  }
  // A line of nothing but white space leaves the indent alone.
  if (line[k] != kLf && line[k] != 0) r.par.cur_indent = wrap16(r.par.cur_indent + n);
  std::memmove(line, line + k, std::strlen(reinterpret_cast<char*>(line + k)) + 1);
  if (line == r.in.line) {
    r.in.stripped = static_cast<int16_t>(k);  // for a check's columns
    r.in.line_len = -1;                       // the reader's length holds no more
  }
}

// The word classes with plainness for the current control and translate characters.
const WordClasses& word_classes(FillState& f, const Params& p) {
  const int tc = p.translate.v[0] & 0xFF;
  const int cc = p.control.v[0] & 0xFF;
  if (tc != f.plain_tc || cc != f.plain_cc) {
    for (int c = 0; c < 256; ++c) {
      const bool plain = c >= 33 && c <= 127 && c != tc && c != cc && c != '#';
      const bool ends = c == '!' || c == '?' || c == ':' || c == ';';
      f.classes.of[c] = static_cast<unsigned char>(kWordClasses.of[c] | (plain ? 0 : kNotPlain) |
                                                   (ends ? kEndsSentence : 0));
    }
    f.plain_tc = tc;
    f.plain_cc = cc;
    f.plain = false;  // the words already in the fill line were judged by the old table
  }
  return f.classes;
}

// Where the plain bytes of a line end. Bit i (of bits[i / 64]) is set when line[i] is not a
// plain byte, that is below 33 (so the blanks, tabs, LFs and the NUL that end words), 128 or
// above, '#', the translate or the control character: bytes of 33 to 127 other than those have
// class 0 in the fill classes. Made once per line, up to and including its NUL, whose bit
// ends every search; for a line of at most kMaxLine bytes, as the line reader makes them.
struct StopBits {
#if defined(__SSE2__)
  // The stop bits of one piece of sixteen bytes, with the byte values they are tested for.
  struct PieceStops {
    __m128i thirty_threes, hashes, tcs, ccs;
    PieceStops(unsigned char tc, unsigned char cc)
        : thirty_threes(_mm_set1_epi8(33)),
          hashes(_mm_set1_epi8('#')),
          tcs(_mm_set1_epi8(static_cast<char>(tc))),
          ccs(_mm_set1_epi8(static_cast<char>(cc))) {}
    [[gnu::always_inline]] uint16_t of(__m128i v) const {
      // As signed bytes, those below 33 and those of 128 or above are less than 33.
      const __m128i stop =
          _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, thirty_threes), _mm_cmpeq_epi8(v, hashes)),
                       _mm_or_si128(_mm_cmpeq_epi8(v, tcs), _mm_cmpeq_epi8(v, ccs)));
      return static_cast<uint16_t>(_mm_movemask_epi8(stop));
    }
  };
#endif

  static constexpr int kMaxLine = kLineBytes;
  static constexpr int kWords = (kLineBytes + 1 + kLineSlack + 63) / 64;
  uint64_t bits[kWords + 1];  // and room for clearing the bits after a last piece

  // For a line in the line buffer, which has room after the NUL for reading whole pieces of
  // sixteen bytes, where the machine has the instructions: the bits up to the NUL, found on
  // the way, and the line's length; -1 when it is longer than kMaxLine bytes (the bits are
  // then not made).
  int make_in_line_buffer(const unsigned char* line, unsigned char tc, unsigned char cc) {
#if defined(__SSE2__)
    // Each piece's sixteen bits are the next two bytes of the bits (the machine stores the low
    // byte first); after the last piece, those up to the end of its word are cleared, and
    // the words after it are never read.
    static_assert(std::endian::native == std::endian::little);
    auto* const bytes = reinterpret_cast<unsigned char*>(bits);
    const PieceStops stops(tc, cc);
    const __m128i zeros = _mm_setzero_si128();
    // Pieces of 16 up to the one with the NUL: at most kLineBytes + kLineSlack + 1 bytes.
    for (int i = 0; i <= kMaxLine; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
      const uint16_t mask = stops.of(v);
      std::memcpy(bytes + i / 8, &mask, sizeof mask);
      const unsigned nul = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zeros)));
      if (nul != 0) {
        constexpr uint64_t kNone = 0;
        std::memcpy(bytes + i / 8 + 2, &kNone, sizeof kNone);
        const int len = i + std::countr_zero(nul);
        return len <= kMaxLine ? len : -1;
      }
    }
    return -1;
#else
    const int len = static_cast<int>(std::strlen(reinterpret_cast<const char*>(line)));
    if (len > kMaxLine) return -1;
    make(line, len, tc, cc);
    return len;
#endif
  }

#if defined(__SSE2__)
  // make_in_line_buffer for a line whose length `len` (at most kMaxLine, line[len] a NUL) is
  // known: the pieces up to the NUL's, without looking for it.
  void make_in_line_buffer(const unsigned char* line, int len, unsigned char tc, unsigned char cc) {
    auto* const bytes = reinterpret_cast<unsigned char*>(bits);
    const PieceStops stops(tc, cc);
    int i = 0;
    for (; i <= len; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
      const uint16_t mask = stops.of(v);
      std::memcpy(bytes + i / 8, &mask, sizeof mask);
    }
    constexpr uint64_t kNone = 0;
    std::memcpy(bytes + i / 8, &kNone, sizeof kNone);
  }
#endif

  // From any line of at most kMaxLine bytes, byte by byte.
  void make(const unsigned char* line, int len, unsigned char tc, unsigned char cc) {
    std::memset(bits, 0, sizeof bits);
    for (int i = 0; i <= len; ++i) {
      const unsigned char c = line[i];
      if (c < 33 || c > 127 || c == '#' || c == tc || c == cc)
        bits[i / 64] |= uint64_t{1} << (i % 64);
    }
  }

  // The first stop at i or after it (at most the NUL's index).
  std::ptrdiff_t next_index(std::ptrdiff_t i) const {
    const auto at = static_cast<std::size_t>(i);
    std::size_t k = at / 64;
    const uint64_t w = bits[k] >> (at % 64);
    if (w != 0) return i + std::countr_zero(w);
    while (bits[++k] == 0) {
    }
    return static_cast<std::ptrdiff_t>(k * 64) + std::countr_zero(bits[k]);
  }
  int next(int i) const {
    const auto at = static_cast<unsigned>(i);
    unsigned k = at / 64;
    const uint64_t w = bits[k] >> (at % 64);
    if (w != 0) return i + std::countr_zero(w);
    while (bits[++k] == 0) {
    }
    return static_cast<int>(k * 64) + std::countr_zero(bits[k]);
  }
};

// Whether a word of `bytes` bytes keeps a fill line solid: it has a byte, and none is a
// blank, a LF or a NUL.
bool solid_word(const unsigned char* word, std::size_t bytes) {
  if (bytes == 0) return false;
  for (std::size_t k = 0; k < bytes; ++k)
    if (word[k] == kBlankByte || word[k] == kLf || word[k] == 0) return false;
  return true;
}

// A full line: justified when that is on, then put out (put_full_line).
[[gnu::always_inline]] inline void full_line(Run& r, int16_t room) {
  put_full_line(r, room);
}

// The fill line's counts, kept in locals while words go in: the stores of the words' bytes
// would otherwise make the compiler read them again after each one. They are written back
// before anything else can look at them.
struct Counts {
  int len;
  int width;
  int words;
  int up;
  int last_eos;
  bool solid;

  void load(const FillState& f) {
    len = f.len;
    width = f.width;
    words = f.words;
    up = f.pending_up;
    last_eos = f.last_eos;
    solid = f.solid;
  }
  void store(FillState& f) const {
    f.len = static_cast<int16_t>(len);
    f.width = static_cast<int16_t>(width);
    f.words = static_cast<int16_t>(words);
    f.pending_up = static_cast<int16_t>(up);
    f.last_eos = static_cast<int16_t>(last_eos);
    f.solid = solid;
  }

  // Puts `keep` bytes of a word at the end of the fill line, then its one blank or two
  // (`eos`: after a sentence end) and a NUL; the word and its blanks take `need` columns.
  // With `one_piece` the word is copied as one piece of kPieceBytes, which the line's buffer
  // has room for past its capacity (the caller knows that much can be read from the word).
  // The line stays solid when the word keeps it so.
  [[gnu::always_inline]] void append(FillState& f, const unsigned char* word, int keep,
                                     bool one_piece, int eos, int16_t need, bool keeps_solid) {
    unsigned char* to = f.line + len;
    if (one_piece)
      std::memcpy(to, word, kPieceBytes);
    else
      std::memcpy(to, word, static_cast<std::size_t>(keep));
    to[keep] = kBlankByte;
    to[keep + 1] = kBlankByte;  // the second blank after a sentence end, else the NUL's place
    to[keep + 1 + eos] = 0;
    // Where the word starts counts for a solid line only, but may be written anyway.
    if (keeps_solid && words < kFillBytes) [[likely]]
      f.starts[words] = static_cast<int16_t>(len);
    else
      solid = false;
    len += keep + 1 + eos;
    width = wrap16(width + need);
    words = wrap16(words + 1);
    last_eos = static_cast<int16_t>(eos);
  }
};

// The filling of one measured word, w columns wide. `readable` bytes can be read from `word`
// (at least `bytes`); `solid` and `plain` say whether the word keeps the fill line solid and
// plain.
[[gnu::always_inline]] inline void add_measured(Run& r, const unsigned char* word,
                                                std::size_t bytes, std::size_t readable,
                                                int16_t end_of_sentence, Extent e, bool solid,
                                                bool plain) {
  FillState& f = r.fill;
  const int eos = end_of_sentence != 0 ? 1 : 0;
  const int16_t need = wrap16(e.width + 1 + eos);
  const int16_t room = available(r);
  // Escapes take bytes but no columns: a word that would take the fill line past its byte
  // limit makes it full just as a word too wide for the room does.
  if (room < wrap16(f.width + need) ||
      static_cast<std::size_t>(f.len) + bytes + 1 + eos > kFillLimit)
    full_line(r, room);

  Counts c;
  c.load(f);
  // Only a word longer than any the word reader takes could still overflow; it is cut.
  const std::size_t keep = std::min<std::size_t>(bytes, kFillBytes - 1 - eos - c.len);
  c.append(f, word, static_cast<int>(keep), keep <= kPieceBytes && readable >= kPieceBytes, eos,
           need, solid && keep == bytes);
  c.up = std::min<int>(c.up, e.upper);
  c.store(f);
  f.plain = f.plain && plain;
}

// A word that must be measured, copied out of the line with its NUL (and NULs up to sixteen
// bytes past it, for the quick measurement to read).
[[gnu::noinline]] void add_measured_from_line(Run& r, const unsigned char* start, int n,
                                              int16_t end_of_sentence) {
  Extent e;
  unsigned char word[kWordBytes + 16];
  std::memcpy(word, start, static_cast<std::size_t>(n));
  std::memset(word + n, 0, 16);
  if (!measure_word_quickly(r, word, n, e)) e = strln3(r, word, Measure::kWord, 1);
  add_measured(r, word, static_cast<std::size_t>(n), sizeof word, end_of_sentence, e, true, false);
}

// The bytes that end a word: blank, tab, LF and NUL.
constexpr bool ends_word(unsigned char c) {
  constexpr uint64_t kEnds =
      uint64_t{1} << 0 | uint64_t{1} << kBlankByte | uint64_t{1} << kTabByte | uint64_t{1} << kLf;
  return c <= kBlankByte && ((kEnds >> c) & 1) != 0;
}

// The stop bits of line[i] to line[i + kWindow - 1] (bit j for line[i + j]), from a line's
// StopBits made up to its NUL at or after i. The eight bytes of bits read are always among
// those made: make_in_line_buffer writes the bits of every piece up to the NUL's and eight
// bytes of cleared bits after them.
constexpr int kWindow = 57;
uint64_t stop_window(const StopBits& stops, int i) {
  uint64_t w;
  std::memcpy(&w, reinterpret_cast<const unsigned char*>(stops.bits) + i / 8, sizeof w);
  static_assert(std::endian::native == std::endian::little);
  return (w >> (i % 8)) & ((uint64_t{1} << kWindow) - 1);
}

// A word with escapes as the quick measurement finds it: its length in bytes (0 when the quick
// way does not answer for it) and its width and extents.
struct EscapedWord {
  // (Two words of two halves each, which come back in two registers as they are made.)
  uint64_t bytes_width;
  uint64_t upper_lower;

  static EscapedWord of(int bytes, int width, int upper, int lower) {
    return {static_cast<uint32_t>(bytes) | uint64_t{static_cast<uint32_t>(width)} << 32,
            static_cast<uint32_t>(upper) | uint64_t{static_cast<uint32_t>(lower)} << 32};
  }
  int bytes() const { return static_cast<int32_t>(static_cast<uint32_t>(bytes_width)); }
  int width() const { return static_cast<int32_t>(static_cast<uint32_t>(bytes_width >> 32)); }
  int upper() const { return static_cast<int32_t>(static_cast<uint32_t>(upper_lower)); }
  int lower() const { return static_cast<int32_t>(static_cast<uint32_t>(upper_lower >> 32)); }
};

// A word at `word` in the line buffer, whose first `first` bytes are plain and whose next
// byte neither is plain nor ends it: mostly a word with escapes. It is found and measured in
// one pass over its stop bits (`stops`, from stop_window), from escape to escape, as strln3
// measures it on page 1 (the steps of QuickMeasure). Nothing is changed: a word the quick way
// does not answer for (strln3 must measure it), or whose end lies beyond the stop bits, has
// 0 bytes.
[[gnu::noinline]] EscapedWord measure_escaped_word(const Run& r, const unsigned char* word,
                                                   uint64_t stops, int first) {
  // The control and the translate character, as the fill line's classes and the stop bits were
  // made for them (nothing a full line does changes them). Where one is '#', which takes one
  // column on page 1 whichever special character it is, strln3 measures the word.
  const int tc = r.fill.plain_tc, cc = r.fill.plain_cc;
  // A check looks at every measured text.
  if (r.check.on || first >= kWindow || tc == '#' || cc == '#') return {};
  constexpr int kUnsaved = QuickMeasure::kUnsaved;
  // Each stop is an escape, the word's end, '#', a translation (which takes the byte after it
  // too, as an escape does) or a byte that makes the word ill formed. The bytes between stops
  // are plain: one column each, so that the width before byte s is s + adj, adj taking in
  // what the stops before s took away or added. The stops already passed are cleared, so
  // that the next one is always the lowest bit left.
  int adj = 0;
  int max = 0;  // the largest width reached before a move backwards
  int level = 0, upper = 0, lower = 0;
  int paren = kUnsaved, bracket = kUnsaved, brace = kUnsaved;
  int s = first;
  for (;;) {
    const unsigned char c = word[s];
    if (c == cc) {
      const unsigned char next = word[s + 1];
      if (((stops >> (s + 1)) & 1) == 0) {
        // Mostly: the escape's second byte is a plain one (33 to 127, none of '#', the control
        // and the translate character), whose stop bit is clear. (Past the stop bits it is
        // clear too; the word is then given up below, wherever it ends.)
        stops &= stops - 1;
      } else {
        if (ends_word(next) || next == tc) return {};  // cut off by the word's end, or ill formed
        stops &= ~uint64_t{0} << (s + 2);              // s + 2 is at most kWindow + 1
      }
      const int width = s + adj;  // before the escape
      adj -= 2;
      // The escapes of overstrikes and marks first, as they are the most common.
      if (next == ')') {
        max = std::max(max, width);
        adj = paren - s - 2;
      } else if (next == '(') {
        paren = width;
      } else if ((next | 0x20) != 'x') {
        switch (next) {
          case '[':
            bracket = width;
            break;
          case '{':
            brace = width;
            break;
          case ']':
            max = std::max(max, width);
            adj = bracket - s - 2;
            break;
          case '}':
            max = std::max(max, width);
            adj = brace - s - 2;
            break;
          case '+':
            upper = std::min(upper, --level);
            break;
          case '-':
            lower = std::max(lower, ++level);
            break;
          case '7':
          case '8':
            break;
          case 'H':
          case 'h':
            max = std::max(max, width);
            if (width <= 0) return {};  // a backspace at column 0 (or below: strln3 judges)
            --adj;
            break;
          default:
            // Any other escape has a code sequence, or makes the word ill formed.
            if (lookup_control_code(r, next) == kNoCode) return {};
        }
      }
    } else if (ends_word(c)) {
      break;
    } else if (c == '#') {
      stops &= stops - 1;
    } else if (c == tc) {
      // A translated character counts as an ordinary byte.
      const unsigned char next = word[s + 1];
      if (next < 33 || next > 127 || next == tc || next == cc) return {};
      --adj;
      stops &= ~uint64_t{0} << (s + 2);
    } else {
      return {};
    }
    if (stops == 0) return {};  // the word goes on past the stop bits
    s = std::countr_zero(stops);
  }
  const int width = s + adj;
  if (level != 0 || width < max) return {};
  return EscapedWord::of(s, width, upper, lower);
}

// The words of a text line in fill mode. They are taken with a cursor, which leaves the line
// as it stands: nothing reads the line after its words (the next line read overwrites it).
// The cursor finds the same words, and sets the same end-of-sentence flag, as successive
// read_word calls would: a word ends at a blank, tab, LF or NUL, or after kWordBytes - 1
// bytes. The words hold no blanks, tabs or LFs, so they need no stripping, and their lengths
// are known. A word of plain bytes only is as wide as it is long and lies on level 0, which
// is all that measuring it would tell: it is filled here, as add_measured would fill it, with
// the counts in locals. A word with escapes among them that the quick measurement answers
// for is found and measured by measure_escaped_word and filled here too; any other word is
// measured and filled by add_measured.
void fill_words(Run& r, const unsigned char* line) {
  FillState& f = r.fill;
  const WordClasses& classes = word_classes(f, r.par);
  // A short word is copied as one piece of kPieceBytes from the line buffer, which has room
  // for it after the NUL; from any other text only as many bytes as it has.
  const bool in_line_buffer = line == r.in.line;
  // A longer line than the line reader makes has its words looked up byte by byte.
  const auto tc = static_cast<unsigned char>(f.plain_tc);
  const auto cc = static_cast<unsigned char>(f.plain_cc);
  StopBits stops;
  bool stops_known;
  if (in_line_buffer) {
#if defined(__SSE2__)
    // Mostly the line as the line reader left it, whose length it knows: a length whose byte
    // is a NUL lies at the line's end or after it, and the bits up to it take in the NUL's.
    if (const int len = r.in.line_len; len >= 0 && len <= StopBits::kMaxLine && line[len] == 0) {
      stops.make_in_line_buffer(line, len, tc, cc);
      stops_known = true;
    } else {
      stops_known = stops.make_in_line_buffer(line, tc, cc) >= 0;
    }
#else
    stops_known = stops.make_in_line_buffer(line, tc, cc) >= 0;
#endif
  } else {
    const std::size_t len = std::strlen(reinterpret_cast<const char*>(line));
    stops_known = len <= StopBits::kMaxLine;
    if (stops_known) stops.make(line, static_cast<int>(len), tc, cc);
  }
  int16_t room = available(r);
  Counts c;
  c.load(f);
  // Plain words go in by the quick loop below unless the run is held to the general paths:
  // from the line buffer, and while the widths are far from wrapping.
  const bool quick_known = stops_known && in_line_buffer && !r.out.general_only;
  bool quick = quick_known && c.width > -16384 && c.width < 16384;
  // Plain words have been filled since the counts were loaded. Each would have left the word
  // extents at 0 and taken the pending upper extent to at most 0; that is done once, when the
  // counts are stored.
  bool plain_words = false;
  const auto store = [&r, &f](Counts& counts, bool& plain) {
    if (plain) {
      counts.up = std::min<int16_t>(counts.up, 0);
      note_plain_measure(r.out, Measure::kWord);
      plain = false;
    }
    counts.store(f);
  };
  // The end of the line's words: the counts stored.
  const auto break_line = [&]() {
    store(c, plain_words);
    r.cmd.end_of_sentence = 0;  // as the word reader leaves it when no word is left
  };
  const unsigned char* p = line;  // the cursor
  for (;;) {
    // The blanks before a word: mostly one.
    if (p[0] == kBlankByte && p[1] > kBlankByte) {
      ++p;
    } else {
      while (*p == kBlankByte || *p == kTabByte || *p == kLf) ++p;
    }
    int at = static_cast<int>(p - line);
    // Mostly a plain word of fewer than kPieceBytes bytes, one blank and another word: the
    // word goes in with its blank, as append puts it, and the next one is looked at straight
    // away. The byte limit and the room are one limit here, since such words take as many
    // columns as bytes; a word that does not fit makes the fill line full here, as the word
    // by word loop below would, and starts the next one.
    // (Each word takes two bytes of the fill line or more, which stays within kFillLimit
    // bytes here, so every start is recorded. At the line's end the loop below goes on; a
    // word that begins with a byte that is not plain stops the quick loop at once, and is
    // mostly a word with escapes.)
    if (quick && c.words < kFillBytes - kFillLimit && (classes.of[*p] & kEndsWord) == 0) {
      // (Indices as wide as pointers, which the machine adds to addresses as they are.)
      using Index = std::ptrdiff_t;
      const auto room_bytes = [](int16_t room_now, const Counts& counts) {
        return static_cast<Index>(std::min(room_now - (counts.width - counts.len), kFillLimit));
      };
      Index limit = room_bytes(room, c);
      Index len0 = static_cast<Index>(c.len);
      Index len = len0;
      Index words = static_cast<Index>(c.words);
      Index i = static_cast<Index>(at);  // the word's first byte
      Index e, n;
      for (;;) {
        e = stops.next_index(i);
        n = e - i;
        // (A byte above the blank after it begins a word; so do a few below, which are left
        // to the loop below.)
        if (line[e] != kBlankByte || line[e + 1] <= kBlankByte ||
            (classes.of[line[e - 1]] & kEndsSentence) != 0 || n >= kPieceBytes)
          break;
        if (len + n + 1 > limit) [[unlikely]] {
          // The word does not fit: the fill line is full, and the word goes into the next one
          // whatever the room, as after any full line.
          if (len != len0) {
            f.line[len] = 0;
            c.len = static_cast<int>(len);
            c.width = static_cast<int16_t>(c.width + (len - len0));
            c.words = static_cast<int16_t>(words);
            c.last_eos = 0;
            plain_words = true;
          }
          note_plain_measure(r.out, Measure::kWord);  // as measuring this word would have done
          store(c, plain_words);
          r.cmd.end_of_sentence = 0;
          full_line(r, room);
          c.load(f);
          room = available(r);
          limit = room_bytes(room, c);
          len0 = len = static_cast<Index>(c.len);
          words = static_cast<Index>(c.words);
        }
        std::memcpy(f.line + len, line + i, kPieceBytes);  // the word and its blank
        f.starts[words++] = static_cast<int16_t>(len);
        len += n + 1;
        i = e + 1;
      }
      // The line's last word, mostly, when it is plain and fits.
      if (line[e] == kLf && line[e + 1] == 0 && n > 0 && n <= kPieceBytes && words < kFillBytes) {
        const int eos = word_ends_sentence(line[e - 1], line + e);
        if (len + n + 1 + static_cast<Index>(eos) <= limit) {
          std::memcpy(f.line + len, line + i, kPieceBytes);
          f.line[len + n] = kBlankByte;
          f.line[len + n + 1] = kBlankByte;
          f.line[len + n + 1 + eos] = 0;
          f.starts[words] = static_cast<int16_t>(len);
          len += n + 1 + static_cast<Index>(eos);
          c.width = static_cast<int16_t>(c.width + (len - len0));
          c.len = static_cast<int>(len);
          c.words = static_cast<int16_t>(words + 1);
          c.last_eos = static_cast<int16_t>(eos);
          plain_words = true;
          break_line();
          return;
        }
      }
      // A word with escapes, mostly: a stop that does not end the word. When the quick
      // measurement answers for it, it goes in here, as add_measured would fill it, with the
      // counts in locals, and the words after it are taken from the top again; otherwise it
      // is left to the loop below. (Rare in most documents: kept out of the way of the rest.)
      if ((classes.of[line[e]] & kEndsWord) == 0) [[unlikely]] {
        if (const EscapedWord w = measure_escaped_word(
                r, line + i, stop_window(stops, static_cast<int>(i)), static_cast<int>(n));
            w.bytes() != 0) {
          const auto bytes = static_cast<Index>(w.bytes());
          const int eos = word_ends_sentence(line[i + bytes - 1], line + i + bytes);
          // The plain words before it are counted in, and leave their extents before its own.
          c.len = static_cast<int>(len);
          c.width = static_cast<int16_t>(c.width + (len - len0));
          c.words = static_cast<int16_t>(words);
          if (len != len0) {
            c.last_eos = 0;
            plain_words = true;
          }
          if (plain_words) {
            c.up = std::min<int16_t>(c.up, 0);
            plain_words = false;
          }
          r.out.word_upper = static_cast<int16_t>(w.upper());
          r.out.word_lower = static_cast<int16_t>(w.lower());
          const int need = w.width() + 1 + eos;
          if (c.width + need > room || len + bytes + 1 + eos > kFillLimit) [[unlikely]] {
            f.line[len] = 0;
            c.store(f);
            r.cmd.end_of_sentence = static_cast<int16_t>(eos);
            full_line(r, room);
            c.load(f);
            room = available(r);
            len = static_cast<Index>(c.len);
            words = static_cast<Index>(c.words);
          }
          // It goes in whole: it has fewer than kWindow bytes, and the fill line holds at most
          // kFillLimit before it. It is copied in pieces of kPieceBytes, which the fill line
          // has room for past its capacity.
          unsigned char* const to = f.line + len;
          for (Index k = 0; k < bytes; k += kPieceBytes)
            std::memcpy(to + k, line + i + k, kPieceBytes);
          // A blank, the second blank after a sentence end (else the NUL's place), and a NUL.
          to[bytes] = kBlankByte;
          to[bytes + 1] = kBlankByte;
          to[bytes + 1 + eos] = 0;
          f.starts[words] = static_cast<int16_t>(len);
          c.len = static_cast<int>(len + bytes + 1 + eos);
          c.width = static_cast<int16_t>(c.width + need);
          c.words = static_cast<int16_t>(words + 1);
          c.up = std::min<int16_t>(c.up, static_cast<int16_t>(w.upper()));
          c.last_eos = static_cast<int16_t>(eos);
          f.plain = false;
          p = line + i + bytes;
          if (p[0] == kLf && p[1] == 0) break;
          continue;
        }
      }
      at = static_cast<int>(i);
      if (len != len0) {
        f.line[len] = 0;
        c.len = static_cast<int>(len);
        c.width = static_cast<int16_t>(c.width + (len - len0));
        c.words = static_cast<int16_t>(words);
        c.last_eos = 0;
        plain_words = true;
        p = line + at;
      }
    }
    // The word's plain bytes; when the byte after them does not end the word, the classes
    // from there on. A run longer than the longest word is cut there, as the word reader
    // cuts it.
    int n = stops_known ? std::min(stops.next(at) - at, kWordBytes - 1) : 0;
    unsigned char kinds = 0;
    // A word with escapes, mostly, which the quick way above did not fill: a byte that is not
    // plain and does not end the word. Its bytes' classes are taken byte by byte.
    if (unsigned char k = classes.of[p[n]]; !(k & kEndsWord) && n < kWordBytes - 1) {
      do {
        kinds |= k;
        ++n;
      } while (!((k = classes.of[p[n]]) & kEndsWord) && n < kWordBytes - 1);
    }
    if (n == 0) break;
    const int16_t eos = word_ends_sentence(p[n - 1], p + n);
    const unsigned char* word = p;
    p += n;

    if ((kinds & kNotPlain) != 0) [[unlikely]] {
      store(c, plain_words);
      r.cmd.end_of_sentence = eos;
      add_measured_from_line(r, word, n, eos);
      c.load(f);
      room = available(r);
      quick = quick_known && c.width > -16384 && c.width < 16384;
      continue;
    }

    const int need = n + 1 + eos;  // the word and its one or two blanks [bytes and columns]
    if (room < wrap16(c.width + need) || c.len + need > kFillLimit) [[unlikely]] {
      note_plain_measure(r.out, Measure::kWord);  // as measuring this word would have done
      store(c, plain_words);
      r.cmd.end_of_sentence = eos;
      full_line(r, room);
      c.load(f);
      room = available(r);
    }
    plain_words = true;
    // The word fits the fill line whole (an empty line takes any word of a line, also one
    // past the byte limit).
    c.append(f, word, n, n <= kPieceBytes && in_line_buffer, eos, static_cast<int16_t>(need), true);
  }
  break_line();
}

}  // namespace

// In a check: a fill line that holds a single word wider than its room [columns] puts the
// word out sticking past the right margin. Judged once for each fill line, while the word's
// own text line is in hand: at the end of that line, or when the next word of it finds the
// fill line full.
void judge_fill_line(Run& r) {
  const int16_t room = available(r);
  FillState& f = r.fill;
  if (f.judged || f.words != 1) return;
  f.judged = true;
  const int width = f.width - 1 - f.last_eos;
  if (width <= room) return;
  unsigned char word[kWordBytes];
  int n = 0;
  while (n < kWordBytes - 1 && n < f.len && f.line[n] != kBlankByte) {
    word[n] = f.line[n];
    ++n;
  }
  word[n] = 0;
  finding(r, Level::kWarning, column_of(r, word),
          "word %d columns wide in a room of %d columns: it sticks out past the right margin",
          width, room);
}

void fill_reset(FillState& f) {
  std::memset(f.line, 0, sizeof f.line);
  f.len = 0;
  f.words = 0;
  f.width = 0;
  f.pending_up = 0;
  f.rotation = 0;
  f.last_eos = 0;
  f.plain_tc = f.plain_cc = -1;
  std::memset(f.starts, 0, sizeof f.starts);
  f.solid = f.plain = true;
  f.judged = false;
  f.pending_extra = f.pending_acc = 0;
}

void text_line(Run& r, unsigned char* line) {
  if (line[0] == kBlankByte || line[0] == kTabByte || line[0] == kLf) leading_white_space(r, line);
  Params& p = r.par;
  if (p.centre > 0) {
    // A centred line is never filled, whatever the mode.
    centre_line(r, line);
    put_line(r, line);
    p.centre = wrap16(p.centre - 1);
  } else if (line[0] == kLf) {
    space(r, p.line_spacing.v[0]);
  } else if (p.fill_mode != 0) {
    fill_words(r, line);
  } else {
    put_nofill_line(r, line);
  }
}

void put_word(Run& r, unsigned char* word, int16_t end_of_sentence) {
  std::size_t bytes = std::strlen(reinterpret_cast<char*>(word));
  // Stripping changes nothing unless the first or the last byte is white space.
  if (bytes != 0 && (is_white(word[0]) || is_white(word[bytes - 1]))) {
    strip_leading(word);
    strip_trailing(word);
    bytes = std::strlen(reinterpret_cast<char*>(word));
  }
  add_word(r, word, bytes, end_of_sentence);
}

void add_word(Run& r, const unsigned char* word, std::size_t bytes, int16_t end_of_sentence) {
  add_measured_word(r, word, bytes, end_of_sentence, strln3(r, word, Measure::kWord, 1));
}

void add_measured_word(Run& r, const unsigned char* word, std::size_t bytes,
                       int16_t end_of_sentence, Extent e) {
  add_measured(r, word, bytes, bytes, end_of_sentence, e, solid_word(word, bytes), false);
}

void fill_break(Run& r) {
  FillState& f = r.fill;
  // The line goes out with its trailing blanks; they print nothing.
  if (f.len != 0) put_fill_line(r);
  empty_fill_line(f);
}

void justify_break(Run& r) {
  if (r.par.fill_mode == 0) return;
  FillState& f = r.fill;
  // Unlike a full line's, nothing is added for a sentence end at the line's end.
  const int16_t extra = wrap16(available(r) - f.width + 1);
  justify_fill_line(f, extra, !r.out.general_only);
  fill_break(r);
}

void centre_line(Run& r, const unsigned char* line) {
  // In line mode the LF counts one column too.
  const Extent e = strln3(r, line, Measure::kLine, 1);
  const int16_t sum = wrap16(r.par.right_margin.v[0] + r.par.cur_indent - e.width);
  r.par.cur_indent = std::max<int16_t>(0, static_cast<int16_t>(sum / 2));
  r.fill.pending_up = e.upper;
}

}  // namespace morva
