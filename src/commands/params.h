// The formatting parameters set by commands: history parameters with their nine-deep
// stacks, single-value parameters with a default, and plain flags; and the two setters.
#pragma once

#include <cstdint>

namespace morva {

// The numeric argument of a command that has no number: the bit pattern 0x8008.
constexpr int16_t kNoArg = static_cast<int16_t>(0x8008);
constexpr int kHistoryDepth = 9;  // values a history parameter remembers, current included

// A history parameter: v[0] is the current value, v[1..8] the earlier ones, newest first.
struct HistoryParam {
  int16_t v[kHistoryDepth];
  int16_t def;  // refills the stack from the bottom; replaced by the '@' form
};

struct Params {
  // History parameters.
  HistoryParam line_spacing;    // .LS [lines]
  HistoryParam indent;          // .IN [columns]
  HistoryParam right_margin;    // .RM [column]
  HistoryParam page_length;     // .PL [lines]
  HistoryParam m1, m2, m3, m4;  // .M1 to .M4 [lines]
  HistoryParam req_space;       // .SC, the required-space character
  HistoryParam out_width;       // .OW [columns]
  HistoryParam tab_size;        // .TS [columns]
  HistoryParam translate;       // .TC, the translate character
  HistoryParam control;         // .CF, the control character
  HistoryParam insert;          // .IC, the insert character

  // Single-value parameters and their defaults.
  int16_t cur_indent, cur_indent_def;  // .TI [columns]; .IN copies the indent into it
  int16_t centre, centre_def;          // .CE [lines still to centre]
  int16_t space_amount, space_def;     // .SP [lines]
  int16_t pause, pause_def;            // .ST, the page pause
  int16_t form_feed, form_feed_def;    // .FF

  // Plain flags.
  int16_t fill_mode;   // .FI 1, .NF 0
  int16_t justify;     // .JU 1, .NJ 0
  int16_t para_mode;   // .PF 1, .RF 0
  int16_t input_mask;  // .AS: 127, or 255
};

// Start values, applied once at the start of a run (defaults included).
void params_reset(Params& p);

// All nine entries take the value.
void fill_stack(HistoryParam& h, int16_t value);

// The low 16 bits of v as a signed number: 16-bit arithmetic that wraps.
inline int16_t wrap16(int v) {
  return static_cast<int16_t>(static_cast<uint16_t>(v));
}

// Raises v to lo, then cuts it to hi: when the bounds cross, hi wins.
int16_t clamp16(int v, int lo, int hi);

// A command's argument applied to a history parameter. sign is the sign character that
// the argument reader gave ('+', '-', '@' or anything else); n is kNoArg without a number.
// True when the number asked for lay outside lo..hi and was clamped.
bool history_set(HistoryParam& h, int16_t n, unsigned char sign, int lo, int hi);

// A command's argument applied to a single-value parameter. `def` may be `value` itself.
// True when the number asked for lay outside lo..hi and was clamped.
bool single_set(int16_t& value, int16_t n, unsigned char sign, int16_t& def, int lo, int hi);

}  // namespace morva
