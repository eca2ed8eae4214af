// The printer the stream was meant for: one byte at a time through a small state machine,
// text struck at the head, motion bytes moving it, escape codes counted out by their shape.
#include "printer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace morva::view {

namespace {

constexpr unsigned char kBS = 8, kHT = 9, kVT = 11, kCtrlZ = 26;

int32_t line_units(const Printer& pr) {
  return pr.fractional ? kLineUnits / pr.motion.steps : kLineUnits;
}

void carriage_return(Printer& pr) {
  pr.x = 0;
  pr.col = 0;
}

// Moves the paper; true when that ended the form (its length known).
bool feed(Printer& pr, int32_t units) {
  pr.y = std::min(pr.y + units, kMaxPlace);
  const int32_t form = pr.motion.page_lines * kLineUnits;
  if (form > 0 && pr.y >= form) {
    pr.y -= form;
    return true;
  }
  return false;
}

void strike(Printer& pr, Page& page, uint32_t cp) {
  page_strike(page, pr.y, pr.x, pr.col, cp, 0, kColumnUnits);
  pr.x = std::min(pr.x + kColumnUnits, kMaxPlace);
  pr.col = std::min(pr.col + 1, kMaxCols);
}

// The escape code's parameters are all in: its data (if any) follows.
void code_complete(Printer& pr) {
  pr.codes++;
  pr.data_left = esc_data_bytes(pr.letter, pr.params);
  pr.state = pr.data_left > 0 ? EscState::kData : EscState::kText;
}

void code_letter(Printer& pr, unsigned char letter) {
  pr.letter = letter;
  pr.have = 0;
  EscCode c = esc_code(letter);
  pr.need = c.params;
  if (c.shape == Shape::kNulList && c.params == 0) {
    pr.state = EscState::kList;
  } else if (pr.need > 0) {
    pr.state = EscState::kParams;
  } else {
    code_complete(pr);
  }
}

void code_param(Printer& pr, unsigned char b) {
  pr.params[pr.have++] = b;
  if (pr.letter == 'C' && pr.have == 1 && b == 0) pr.need = 2;  // ESC C 0 n: inches
  if (pr.have < pr.need) return;
  if (esc_code(pr.letter).shape == Shape::kNulList) {
    pr.have = 0;
    pr.state = EscState::kList;
    return;
  }
  code_complete(pr);
}

void code_list(Printer& pr, unsigned char b) {
  pr.have++;
  if (b == 0 || pr.have >= kMaxNulList) code_complete(pr);
}

// One byte of text or motion. Returns true when it ended the page.
bool text_byte(Printer& pr, Page& page, unsigned char b) {
  switch (b) {
    case kCR:
      carriage_return(pr);
      return false;
    case kLF:
      carriage_return(pr);
      return feed(pr, line_units(pr));
    case kVT:
      carriage_return(pr);
      return feed(pr, kLineUnits);
    case kFF:
      carriage_return(pr);
      pr.y = 0;
      return true;
    case kBS:
      if (pr.col > 0) {
        pr.col--;
        pr.x = std::max(pr.x - kColumnUnits, 0);
      }
      return false;
    case kHT: {
      const int32_t stop = kTabColumns * kColumnUnits;
      pr.x = std::min((pr.x / stop + 1) * stop, kMaxPlace);
      pr.col = std::min((pr.col / kTabColumns + 1) * kTabColumns, kMaxCols);
      return false;
    }
    case ' ':
      pr.x = std::min(pr.x + kColumnUnits, kMaxPlace);
      pr.col = std::min(pr.col + 1, kMaxCols);
      return false;
    case kESC:
      pr.state = EscState::kLetter;
      return false;
    default:
      break;
  }
  uint32_t cp = pr.codepage->cp[b];
  if (cp == 0) {
    pr.codes++;  // a control code: no column
    return false;
  }
  strike(pr, page, cp);
  return false;
}

}  // namespace

void printer_open(Printer& pr, const CodePage* codepage, const Motion& motion) {
  pr = Printer{};
  pr.codepage = codepage;
  pr.motion = motion;
}

int code_match(const unsigned char* p, int n, const CodeSeq& code) {
  if (code.len == 0 || code.len > n) return 0;
  return std::memcmp(p, code.bytes, static_cast<size_t>(code.len)) == 0 ? code.len : 0;
}

int printer_next_page(Printer& pr, Input& in, Page& page) {
  page_clear(page, pr.pages + 1);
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
    switch (pr.state) {
      case EscState::kText:
        if (b == kCtrlZ && n == 1) continue;  // the end mark of a file
        if (text_byte(pr, page, b)) {
          pr.pages++;
          return 1;
        }
        break;
      case EscState::kLetter:
        code_letter(pr, b);
        break;
      case EscState::kParams:
        code_param(pr, b);
        break;
      case EscState::kList:
        code_list(pr, b);
        break;
      case EscState::kData:
        if (--pr.data_left == 0) pr.state = EscState::kText;
        break;
    }
  }
  if (page.count == 0 && page.dot_count == 0 && page.dropped == 0) return 0;
  pr.pages++;
  return 1;
}

}  // namespace morva::view
