// Text lines: leading white space, centring, empty lines, filling words into the fill line
// (with the fit test and justification of a full line), breaks and ".BJ".
#include "fill/fill.h"

#include <algorithm>
#include <cstring>

#include "commands/commands.h"
#include "driver/run.h"
#include "output/output.h"
#include "page/page.h"

namespace morva {

namespace {

static_assert(kFillBytes >= kWordBytes + 1,
              "every word the word reader takes fits an empty fill line");

constexpr unsigned char kSpace = ' ';
constexpr unsigned char kTabByte = '\t';
constexpr unsigned char kLfByte = '\n';

bool is_white(unsigned char c) {
  return c == kSpace || c == kTabByte || c == kLfByte;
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
  while (line[k] == kSpace || line[k] == kTabByte) {
    n = line[k] == kSpace ? wrap16(n + 1) : std::min(margin, tab * (n / tab + 1));
    ++k;
  }
  // A line of nothing but white space leaves the indent alone.
  if (line[k] != kLfByte && line[k] != 0) r.par.cur_indent = wrap16(r.par.cur_indent + n);
  std::memmove(line, line + k, std::strlen(reinterpret_cast<char*>(line + k)) + 1);
}

// The word classes with plainness for the current control and translate characters.
const WordClasses& word_classes(FillState& f, const Params& p) {
  const int tc = p.translate.v[0] & 0xFF;
  const int cc = p.control.v[0] & 0xFF;
  if (tc != f.plain_tc || cc != f.plain_cc) {
    for (int c = 0; c < 256; ++c) {
      const bool plain = c >= 33 && c <= 127 && c != tc && c != cc && c != '#';
      f.classes.of[c] = static_cast<unsigned char>(kWordClasses.of[c] | (plain ? 0 : kNotPlain));
    }
    f.plain_tc = tc;
    f.plain_cc = cc;
  }
  return f.classes;
}

// The fill line is spread with its known length: it holds no NUL before f.len, and f.len is
// always below the buffer's size (put word keeps at least the NUL's byte free).
void spread_fill_line(FillState& f, int16_t extra) {
  spread_known_length(f.line, static_cast<int>(sizeof f.line), f.len, extra, f.words, &f.rotation);
}

// The filling of one measured word; inlined into the word loop of text_line.
[[gnu::always_inline]] inline void add_measured(Run& r, const unsigned char* word,
                                                std::size_t bytes, int16_t end_of_sentence,
                                                int16_t w) {
  FillState& f = r.fill;
  const int eos = end_of_sentence != 0 ? 1 : 0;
  const int16_t need = wrap16(w + 1 + eos);
  const int16_t room = available(r);
  // Escapes take bytes but no columns: a word that would overflow the fill line's bytes
  // makes it full just as a word too wide for the room does.
  const bool too_many_bytes = static_cast<std::size_t>(f.len) + bytes + 1 + eos > kFillBytes;

  if (room < wrap16(f.width + need) || too_many_bytes) {
    // Blanks that make the line, without its trailing blanks, exactly as wide as the room.
    const int16_t extra = wrap16(room - f.width + 1 + f.last_eos);
    if (r.par.justify != 0 && r.par.para_mode == 0) spread_fill_line(f, extra);
    if (r.par.para_mode != 0) r.out.joining = 1;
    fill_break(r);
    r.out.joining = 0;
  }

  f.width = wrap16(f.width + need);
  // Only a word longer than any the word reader takes could still overflow; it is cut.
  const std::size_t keep = std::min<std::size_t>(bytes, kFillBytes - 1 - eos - f.len);
  std::memcpy(f.line + f.len, word, keep);
  std::size_t at = f.len + keep;
  f.line[at++] = kSpace;
  if (eos) f.line[at++] = kSpace;
  f.line[at] = 0;
  f.len = static_cast<int16_t>(at);
  f.last_eos = static_cast<int16_t>(eos);
  f.words = wrap16(f.words + 1);
  f.pending_up = std::min(f.pending_up, r.out.word_upper);
}

}  // namespace

void fill_reset(FillState& f) {
  std::memset(f.line, 0, sizeof f.line);
  f.len = 0;
  f.words = 0;
  f.width = 0;
  f.pending_up = 0;
  f.rotation = 0;
  f.last_eos = 0;
  f.plain_tc = f.plain_cc = -1;
}

void text_line(Run& r, unsigned char* line) {
  if (line[0] == kSpace || line[0] == kTabByte || line[0] == kLfByte) leading_white_space(r, line);
  Params& p = r.par;
  if (p.centre > 0) {
    // A centred line is never filled, whatever the mode.
    centre_line(r, line);
    put_line(r, line);
    p.centre = wrap16(p.centre - 1);
  } else if (line[0] == kLfByte) {
    space(r, p.line_spacing.v[0]);
  } else if (p.fill_mode != 0) {
    // The words are taken with a cursor, which leaves the line as it stands: nothing reads
    // the line after its words (the next line read overwrites it). They hold no blanks, tabs
    // or LFs, so they need no stripping, and their lengths are known. A word of plain bytes
    // only is as wide as it is long and lies on level 0, which is all that measuring it
    // would tell; any other word is measured.
    const WordClasses& classes = word_classes(r.fill, p);
    const unsigned char* start;
    unsigned char kinds;
    int pos = 0;
    for (int n;
         (n = next_word(line, &pos, classes, &start, &kinds, &r.cmd.end_of_sentence)) != 0;) {
      if ((kinds & kNotPlain) == 0) {
        r.out.word_upper = r.out.word_lower = 0;
        add_measured(r, start, static_cast<std::size_t>(n), r.cmd.end_of_sentence,
                     static_cast<int16_t>(n));
      } else {
        unsigned char word[kWordBytes];
        std::memcpy(word, start, static_cast<std::size_t>(n));
        word[n] = 0;
        add_word(r, word, static_cast<std::size_t>(n), r.cmd.end_of_sentence);
      }
    }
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
                       int16_t end_of_sentence, int16_t w) {
  add_measured(r, word, bytes, end_of_sentence, w);
}

void fill_break(Run& r) {
  FillState& f = r.fill;
  // The line goes out with its trailing blanks; they print nothing.
  if (f.len != 0) put_line(r, f.line);
  f.words = 0;
  f.pending_up = 0;
  f.len = 0;
  f.width = 0;
  f.last_eos = 0;
  f.line[0] = 0;
}

void justify_break(Run& r) {
  if (r.par.fill_mode == 0) return;
  FillState& f = r.fill;
  // Unlike a full line's, nothing is added for a sentence end at the line's end.
  const int16_t extra = wrap16(available(r) - f.width + 1);
  spread_fill_line(f, extra);
  fill_break(r);
}

void centre_line(Run& r, const unsigned char* line) {
  // In line mode the LF counts one column too.
  const int16_t w = strln3(r, line, Measure::kLine, 1);
  const int16_t sum = wrap16(r.par.right_margin.v[0] + r.par.cur_indent - w);
  r.par.cur_indent = std::max<int16_t>(0, static_cast<int16_t>(sum / 2));
  r.fill.pending_up = r.out.line_upper;
}

}  // namespace morva
