// The printer the stream was meant for: one byte at a time through a small state machine,
// text struck at the head in the present pitch and faces, motion bytes and codes moving it,
// escape codes counted out by their shape and, with the ESC/P model, acted on.
#include "printer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace morva::view {

namespace {

constexpr unsigned char kBS = 8, kHT = 9, kVT = 11, kSO = 14, kSI = 15, kDC2 = 18, kDC4 = 20,
                        kCtrlZ = 26;
constexpr int32_t kUnitsPer60th = kUnitsPerInch / 60;    // ESC $ positions
constexpr int32_t kUnitsPer120th = kUnitsPerInch / 120;  // ESC \ steps
constexpr int32_t kUnitsPer216th = kUnitsPerInch / 216;  // ESC 3, J, j
constexpr int32_t kUnitsPer72nd = kUnitsPerInch / 72;    // ESC A; the dots of 9-pin images

bool escp(const Printer& pr) {
  return pr.model == Model::kEscp;
}

int32_t line_units(const Printer& pr) {
  if (pr.fractional) return kLineUnits / pr.motion.steps;
  return escp(pr) ? pr.escp.spacing : kLineUnits;
}

int32_t width(const Printer& pr) {
  return escp(pr) ? char_width(pr.escp) : kColumnUnits;
}

void carriage_return(Printer& pr) {
  pr.x = pr.escp.left;
  pr.col = pr.escp.left_col;
}

// The head's column in the terminal's grid after it moved to pr.x by a position code.
void column_from_x(Printer& pr) {
  const int32_t w = width(pr);
  pr.col = std::min(pr.escp.left_col + std::max(pr.x - pr.escp.left, 0) / w, kMaxCols);
}

// Moves the paper (back when `units` is negative); true when that ended the form.
bool feed(Printer& pr, int32_t units) {
  pr.y = std::clamp(pr.y + units, 0, kMaxPlace);
  const int32_t form = pr.motion.page_lines > 0 ? pr.motion.page_lines * kLineUnits
                       : escp(pr)               ? pr.escp.form
                                                : 0;
  if (form > 0 && pr.y >= form) {
    pr.y -= form;
    return true;
  }
  return false;
}

bool line_feed(Printer& pr) {
  carriage_return(pr);
  pr.escp.wide_line = false;
  return feed(pr, line_units(pr));
}

void advance(Printer& pr, int32_t w) {
  pr.x = std::min(pr.x + w, kMaxPlace);
  pr.col = std::min(pr.col + 1, kMaxCols);
}

// Strikes a character at the head; returns true when wrapping at the right margin ended the
// form.
bool strike(Printer& pr, Page& page, uint32_t cp, uint16_t attr) {
  const int32_t w = width(pr);
  bool ended = false;
  if (escp(pr) && pr.escp.right > 0 && pr.x + w > pr.escp.right && pr.x > pr.escp.left)
    ended = line_feed(pr);
  page_strike(page, pr.y, pr.x, pr.col, cp, attr, w);
  advance(pr, w);
  return ended;
}

// The first parameter taken as a switch: 1 and '1' are on, 0 and '0' off.
bool on(const Printer& pr) {
  return (pr.params[0] & 1) != 0;
}

void set_attr(Printer& pr, uint16_t bit, bool set) {
  if (set) {
    pr.escp.attr |= bit;
  } else {
    pr.escp.attr &= static_cast<uint16_t>(~bit);
  }
}

// A bit image begins: its density and the dots of a column.
void image_begin(Printer& pr) {
  struct Density {
    unsigned char mode;
    int32_t step;  // [units]
  };
  // The modes of ESC *: 8-dot columns at 60 to 240 to the inch, 24-dot at 60 to 360.
  constexpr Density kModes[] = {{0, 36},  {1, 18},  {2, 18},  {3, 9},   {4, 27},  {5, 30}, {6, 24},
                                {7, 15},  {32, 36}, {33, 18}, {38, 24}, {39, 12}, {40, 6}, {64, 36},
                                {65, 18}, {70, 24}, {71, 12}, {72, 6},  {73, 6}};
  pr.image_x = pr.x;
  pr.image_byte = 0;
  for (int& run : pr.image_run) run = -1;
  pr.image_column_bytes = 1;
  pr.image_dot = kUnitsPer72nd;
  switch (pr.letter) {
    case 'K':
      pr.image_step = 36;
      break;
    case 'L':
    case 'Y':
      pr.image_step = 18;
      break;
    case 'Z':
      pr.image_step = 9;
      break;
    default: {
      const unsigned char m = pr.params[0];
      pr.image_step = 36;
      for (const Density& d : kModes)
        if (d.mode == m) pr.image_step = d.step;
      pr.image_column_bytes = bytes_per_column(m);
      if (pr.image_column_bytes == 3) pr.image_dot = kUnitsPerInch / 180;
      if (pr.image_column_bytes == 6) pr.image_dot = kUnitsPerInch / 360;
      break;
    }
  }
}

// One byte of a column: its dots, each joined to the run of its dot row where the run ends
// where the dot begins, so that a bar of dots is one rectangle.
void image_data(Printer& pr, Page& page, unsigned char b) {
  for (int bit = 0; bit < 8; bit++) {
    if ((b & (0x80 >> bit)) == 0) continue;
    const int dot = pr.image_byte * 8 + bit;
    const int32_t y = pr.y + dot * pr.image_dot;
    const int run = pr.image_run[dot];
    if (run >= 0 && run < page.dot_count) {
      Dot& d = page.dots[run];
      if (d.y == y && d.x + d.w == pr.image_x) {
        d.w += pr.image_step;
        continue;
      }
    }
    if (page_dot(page, pr.image_x, y, pr.image_step, pr.image_dot))
      pr.image_run[dot] = page.dot_count - 1;
  }
  if (++pr.image_byte == pr.image_column_bytes) {
    pr.image_byte = 0;
    pr.image_x = std::min(pr.image_x + pr.image_step, kMaxPlace);
  }
}

void image_end(Printer& pr) {
  pr.x = pr.image_x;
  column_from_x(pr);
}

// Acts on a complete escape code as an ESC/P printer did. Returns true when it ended the form.
bool act(Printer& pr, Page& page) {
  EscpState& e = pr.escp;
  const unsigned char* p = pr.params;
  bool acted = true, ended = false;
  switch (pr.letter) {
    case '@':
      e = EscpState{};
      break;
    case 'E':
    case 'F':
      set_attr(pr, kAttrBold, pr.letter == 'E');
      break;
    case 'G':
    case 'H':
      set_attr(pr, kAttrDoubleStrike, pr.letter == 'G');
      break;
    case '4':
    case '5':
      set_attr(pr, kAttrItalic, pr.letter == '4');
      break;
    case '-':
      set_attr(pr, kAttrUnderline, on(pr));
      break;
    case 'W':
      e.wide = on(pr);
      break;
    case kSO:
      e.wide_line = true;
      break;
    case kSI:
      e.condensed = true;
      break;
    case 'P':
      e.pitch = 10;
      break;
    case 'M':
      e.pitch = 12;
      break;
    case 'g':
      e.pitch = 15;
      break;
    case 'S':
      set_attr(pr, kAttrSuperscript, !on(pr));
      set_attr(pr, kAttrSubscript, on(pr));
      break;
    case 'T':
      set_attr(pr, kAttrSuperscript | kAttrSubscript, false);
      break;
    case '!':
      e.pitch = (p[0] & 1) != 0 ? 12 : 10;
      e.condensed = (p[0] & 4) != 0;
      e.wide = (p[0] & 32) != 0;
      set_attr(pr, kAttrBold, (p[0] & 8) != 0);
      set_attr(pr, kAttrDoubleStrike, (p[0] & 16) != 0);
      set_attr(pr, kAttrItalic, (p[0] & 64) != 0);
      set_attr(pr, kAttrUnderline, (p[0] & 128) != 0);
      break;
    case '0':
      e.spacing = kUnitsPerInch / 8;
      break;
    case '1':
      e.spacing = 7 * kUnitsPer72nd;
      break;
    case '2':
      e.spacing = kLineUnits;
      break;
    case '3':
      e.spacing = p[0] * kUnitsPer216th;
      break;
    case 'A':
      e.spacing = p[0] * kUnitsPer72nd;
      break;
    case 'J':
      ended = feed(pr, p[0] * kUnitsPer216th);
      break;
    case 'j':
      ended = feed(pr, -p[0] * kUnitsPer216th);
      break;
    case 'C':
      e.form = p[0] != 0 ? p[0] * e.spacing : p[1] * kUnitsPerInch;
      page.length = e.form;
      break;
    case 'l': {
      // At the start of a line the head goes to the new margin at once.
      const bool at_margin = pr.x == e.left;
      e.left = std::min(p[0] * char_width(e), kMaxPlace);
      e.left_col = std::min<int>(p[0], kMaxCols);
      if (at_margin) carriage_return(pr);
      break;
    }
    case 'Q':
      e.right = p[0] * char_width(e);
      break;
    case '$':
      pr.x = std::min(e.left + (p[0] + 256 * p[1]) * kUnitsPer60th, kMaxPlace);
      column_from_x(pr);
      break;
    case '\\': {
      const int16_t steps = static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
      pr.x = std::clamp(pr.x + steps * kUnitsPer120th, e.left, kMaxPlace);
      column_from_x(pr);
      break;
    }
    case 'R':
      if (p[0] < kNationalSets) e.national = p[0];
      break;
    case 't':
      e.italic_table = p[0] == 0 || p[0] == '0';
      break;
    case 'K':
    case 'L':
    case 'Y':
    case 'Z':
    case '*':
      image_begin(pr);
      break;
    default:
      acted = false;
      break;
  }
  if (acted) pr.acted++;
  return ended;
}

// The escape code's parameters are all in: it acts, and its data (if any) follows.
bool code_complete(Printer& pr, Page& page) {
  pr.codes++;
  pr.data_left = esc_data_bytes(pr.letter, pr.params);
  pr.state = pr.data_left > 0 ? EscState::kData : EscState::kText;
  pr.image_step = 0;
  bool ended = escp(pr) && act(pr, page);
  if (pr.data_left == 0 && pr.image_step > 0) image_end(pr);
  return ended;
}

bool code_letter(Printer& pr, Page& page, unsigned char letter) {
  pr.letter = letter;
  pr.have = 0;
  std::memset(pr.params, 0, sizeof pr.params);
  EscCode c = esc_code(letter);
  pr.need = c.params;
  if (c.shape == Shape::kNulList && c.params == 0) {
    pr.state = EscState::kList;
    return false;
  }
  if (pr.need > 0) {
    pr.state = EscState::kParams;
    return false;
  }
  return code_complete(pr, page);
}

bool code_param(Printer& pr, Page& page, unsigned char b) {
  pr.params[pr.have++] = b;
  if (pr.letter == 'C' && pr.have == 1 && b == 0) pr.need = 2;  // ESC C 0 n: inches
  if (pr.have < pr.need) return false;
  if (esc_code(pr.letter).shape == Shape::kNulList) {
    pr.have = 0;
    pr.state = EscState::kList;
    return false;
  }
  return code_complete(pr, page);
}

bool code_list(Printer& pr, Page& page, unsigned char b) {
  pr.have++;
  if (b == 0 || pr.have >= kMaxNulList) return code_complete(pr, page);
  return false;
}

void code_data(Printer& pr, Page& page, unsigned char b) {
  if (pr.image_step > 0) image_data(pr, page, b);
  if (--pr.data_left > 0) return;
  pr.state = EscState::kText;
  if (pr.image_step > 0) image_end(pr);
}

// A control code the model acts on (SO, SI, DC2, DC4); false for any other.
bool control(Printer& pr, unsigned char b) {
  if (!escp(pr)) return false;
  switch (b) {
    case kSO:
      pr.escp.wide_line = true;
      break;
    case kDC4:
      pr.escp.wide_line = false;
      break;
    case kSI:
      pr.escp.condensed = true;
      break;
    case kDC2:
      pr.escp.condensed = false;
      break;
    default:
      return false;
  }
  pr.acted++;
  return true;
}

// One byte of text or motion. Returns true when it ended the page.
bool text_byte(Printer& pr, Page& page, unsigned char b) {
  switch (b) {
    case kCR:
      carriage_return(pr);
      return false;
    case kLF:
      return line_feed(pr);
    case kVT:
      return line_feed(pr);
    case kFF:
      carriage_return(pr);
      pr.escp.wide_line = false;
      pr.y = 0;
      return true;
    case kBS:
      if (pr.col > pr.escp.left_col) {
        pr.col--;
        pr.x = std::max(pr.x - width(pr), pr.escp.left);
      }
      return false;
    case kHT: {
      const int32_t stop = kTabColumns * width(pr);
      pr.x = std::min(pr.escp.left + ((pr.x - pr.escp.left) / stop + 1) * stop, kMaxPlace);
      pr.col =
          std::min(pr.escp.left_col + ((pr.col - pr.escp.left_col) / kTabColumns + 1) * kTabColumns,
                   kMaxCols);
      return false;
    }
    case ' ':
      // The printer underlines the blanks between underlined words too.
      if ((pr.escp.attr & kAttrUnderline) != 0 && escp(pr))
        return strike(pr, page, ' ', pr.escp.attr);
      advance(pr, width(pr));
      return false;
    case kESC:
      pr.state = EscState::kLetter;
      return false;
    default:
      break;
  }
  uint32_t cp;
  uint16_t attr = escp(pr) ? pr.escp.attr : 0;
  if (b < 128) {
    cp = pr.codepage->cp[b];
    if (cp != 0 && escp(pr)) cp = national_char(pr.escp.national, b);
  } else if (escp(pr) && pr.escp.italic_table) {
    // The italic table: the upper control codes, then ASCII in italic.
    cp = b >= 160 && b != 255 ? national_char(pr.escp.national, static_cast<unsigned char>(b - 128))
                              : 0;
    attr |= kAttrItalic;
  } else {
    cp = pr.codepage->cp[b];
  }
  if (cp == 0) {
    pr.codes++;  // a control code: no column
    if (control(pr, b)) return false;
    return false;
  }
  return strike(pr, page, cp, attr);
}

}  // namespace

int32_t char_width(const EscpState& e) {
  int32_t w = e.pitch == 12 ? 180 : e.pitch == 15 ? 144 : kColumnUnits;
  if (e.condensed && e.pitch != 15) w = e.pitch == 12 ? 108 : 126;
  if (e.wide || e.wide_line) w *= 2;
  return w;
}

void printer_open(Printer& pr, const CodePage* codepage, const Motion& motion, Model model) {
  pr = Printer{};
  pr.codepage = codepage;
  pr.motion = motion;
  pr.model = model;
}

int code_match(const unsigned char* p, int n, const CodeSeq& code) {
  if (code.len == 0 || code.len > n) return 0;
  return std::memcmp(p, code.bytes, static_cast<size_t>(code.len)) == 0 ? code.len : 0;
}

int printer_next_page(Printer& pr, Input& in, Page& page) {
  page_clear(page, pr.pages + 1);
  page.length = escp(pr) ? pr.escp.form : 0;
  const bool codes = pr.motion.fr.len > 0 || pr.motion.wh.len > 0;
  // Two bytes at least, so that a byte seen alone is the input's last.
  const int need = std::max({pr.motion.fr.len, pr.motion.wh.len, 2});
  for (;;) {
    int n = input_fill(in, need);
    if (in.err != 0) return -1;
    if (n == 0) break;
    const unsigned char* p = in.buf + in.pos;
    if (codes && pr.state == EscState::kText) {
      // While whole lines are on, the FR code is looked for first, and the WH code while steps are.
      const CodeSeq* look[2] = {&pr.motion.fr, &pr.motion.wh};
      if (pr.fractional) std::swap(look[0], look[1]);
      int used = 0;
      for (const CodeSeq* c : look) {
        used = code_match(p, n, *c);
        if (used > 0) {
          pr.fractional = c == &pr.motion.fr;
          break;
        }
      }
      if (used > 0) {
        in.pos += used;
        pr.codes++;
        continue;
      }
    }
    const unsigned char b = *p;
    in.pos++;
    bool ended = false;
    switch (pr.state) {
      case EscState::kText:
        if (b == kCtrlZ && n == 1) continue;  // the end mark of a file
        ended = text_byte(pr, page, b);
        break;
      case EscState::kLetter:
        ended = code_letter(pr, page, b);
        break;
      case EscState::kParams:
        ended = code_param(pr, page, b);
        break;
      case EscState::kList:
        ended = code_list(pr, page, b);
        break;
      case EscState::kData:
        code_data(pr, page, b);
        break;
    }
    if (ended) {
      pr.pages++;
      return 1;
    }
  }
  if (page.count == 0 && page.dot_count == 0 && page.dropped == 0) return 0;
  pr.pages++;
  return 1;
}

}  // namespace morva::view
