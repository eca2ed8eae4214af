// The line image and its printing: character classes, put character, the level scan and
// the count to print, the passes of one level with its mark line, translated characters,
// control codes and the sending of code sequences.
#include <algorithm>
#include <cstring>

#include "driver/fatal.h"
#include "driver/run.h"
#include "output/output.h"

namespace morva {

namespace {

constexpr unsigned char kNul = 0;
constexpr unsigned char kTabByte = 9;
constexpr unsigned char kLf = 10;
constexpr unsigned char kCr = 13;
constexpr unsigned char kBlankByte = 32;
constexpr unsigned char kMarkByte = '-';
constexpr unsigned char kNoTranslation = '?';
constexpr int kSlots = 3;  // saved columns of a pass: paren, bracket, brace

constexpr const char kWeirdMessage[] = "\nweird character value[octal]: %o\n";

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
  for (; p.head < p.column; ++p.head) put_byte(r, kBlankByte);
}

void mark_step(OutputState& o, const Pass& p, const LevelState& lv) {
  if (o.mark_flag == 0 || !lv.first) return;
  if (p.column < 0 || p.column >= kMarkColumns) return;  // beyond the mark line: not marked
  o.mark[p.column] = kMarkByte;
  o.last_mark = static_cast<int16_t>(p.column);
}

void print_translated(Run& r, unsigned char c) {
  const int i = table_index(c);
  if (i >= 0 && r.out.translation[i] != kNoCode) {
    send_code(r, r.out.translation[i]);
    return;
  }
  put_byte(r, translate_char(r));
  put_byte(r, i < 0 ? c : kNoTranslation);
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

// One left-to-right pass over the line image at the level; the number of characters it
// printed.
int print_pass(Run& r, int level, LevelState& lv) {
  OutputState& o = r.out;
  unsigned char* img = o.image;
  const int16_t mark_at_start = o.mark_flag;
  const int tab = std::max<int>(r.par.tab_size.v[0], 1);
  Pass p;
  int printed = 0;

  // The image always holds a NUL at kImageBytes, so img[i + 1] is inside it.
  int i = 0;
  while (i < kImageBytes && img[i] != kNul) {
    const unsigned char c = img[i];
    switch (classify(r, c)) {
      case kPrintable:
        if (p.head <= p.column && p.level <= level) {
          move_head(r, p);
          put_byte(r, c);
          ++p.head;
          img[i] = kBlankByte;
          mark_step(o, p, lv);
          --lv.left;
          ++printed;
        }
        ++p.column;
        ++i;
        break;
      case kTranslate: {
        const unsigned char t = img[i + 1];
        if (t == kNul) goto end_of_pass;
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
        i += 2;
        break;
      }
      case kBlank:
        ++p.column;
        ++i;
        break;
      case kControl: {
        const unsigned char e = img[i + 1];
        if (e == kNul) goto end_of_pass;
        pass_escape(r, p, e);
        i += 2;
        break;
      }
      case kEnd:
        img[i] = kNul;  // the line ends here for this pass and all later ones
        goto end_of_pass;
      case kTab:
        p.column = (p.column / tab + 1) * tab;
        ++i;
        break;
      case kWeird:
        err_printf(r, kWeirdMessage, static_cast<unsigned>(c));
        ++i;
        break;
    }
  }
end_of_pass:
  o.eol_mark = o.mark_flag;
  o.mark_flag = mark_at_start;
  return printed;
}

}  // namespace

CharClass classify(const Run& r, unsigned char c) {
  if (c == translate_char(r)) return kTranslate;
  if (c == control_char(r)) return kControl;
  if (c >= 33 && c <= 127) return kPrintable;
  if (c == kBlankByte) return kBlank;
  if (c == kNul || c == kLf || c == kCr) return kEnd;
  if (c == kTabByte) return kTab;
  return kWeird;
}

void put_character(Run& r, unsigned char c) {
  OutputState& o = r.out;
  if (c == static_cast<unsigned char>(r.par.req_space.v[0])) c = kBlankByte;
  if (c == kLf) c = kNul;
  // A full image refuses the byte; no line the program builds comes near it.
  if (o.image_len < 0 || o.image_len >= kImageBytes) return;
  o.image[o.image_len] = c;
  ++o.image_len;
  o.image[o.image_len] = kNul;
}

void level_extents(const Run& r, const unsigned char* text, int16_t* upper, int16_t* lower) {
  const unsigned char cc = control_char(r);
  int level = 0;
  int up = 0;
  int low = 0;
  for (const unsigned char* p = text; *p != kNul; ++p) {
    if (*p != cc) continue;
    const unsigned char e = *++p;
    if (e == kNul) break;
    if (e == '+') up = std::min(up, --level);
    if (e == '-') low = std::max(low, ++level);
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

void print_one_level(Run& r, int16_t level) {
  OutputState& o = r.out;
  o.image[kImageBytes] = kNul;
  LevelState lv{count_to_print(r, level, o.image), true};
  while (lv.left > 0) {
    const int printed = print_pass(r, level, lv);
    put_byte(r, kCr);
    lv.first = false;
    // A pass that prints nothing leaves the image as it was, so every later pass would too
    // (a control code stands before an overstrike to its left): the level ends.
    if (printed == 0) break;
  }
  if (o.last_mark >= 0) {
    const int last = std::min<int>(o.last_mark, kMarkColumns - 1);
    for (int col = 0; col <= last; ++col) put_byte(r, o.mark[col]);
    put_byte(r, kCr);
    std::memset(o.mark, kBlankByte, static_cast<std::size_t>(last) + 1);
    o.last_mark = -1;
  }
}

void send_code(Run& r, int16_t ref) {
  if (ref < 0 || ref >= kPoolBytes) return;
  const unsigned char* rec = r.defs.pool + ref;
  // A record is never longer than the pool holds after its count byte.
  const int n = std::min<int>(rec[0], kPoolBytes - 1 - ref);
  for (int k = 1; k <= n; ++k) put_byte(r, rec[k]);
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
}

}  // namespace morva
