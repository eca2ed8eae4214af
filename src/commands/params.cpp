// The formatting parameters: start values, and the setters that apply a command's
// argument to a history parameter or a single-value parameter.
#include "commands/params.h"

namespace morva {

namespace {

// Start values and the two rules by which a command's argument changes a parameter. Both setters
// take a number, a sign and bounds, wrap sums to 16 bits, clamp the result and return true if
// clamping changed it, which the dispatcher turns into a finding. History parameters can also step
// back to earlier values.
void start(HistoryParam& h, int16_t value) {
  fill_stack(h, value);
  h.def = value;
}

}  // namespace

void fill_stack(HistoryParam& h, int16_t value) {
  for (int16_t& x : h.v) x = value;
}

int16_t clamp16(int v, int lo, int hi) {
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return wrap16(v);
}

void params_reset(Params& p) {
  start(p.line_spacing, 1);
  start(p.indent, 10);
  start(p.right_margin, 70);
  start(p.page_length, 66);
  start(p.m1, 2);
  start(p.m2, 2);
  start(p.m3, 2);
  start(p.m4, 2);
  start(p.req_space, ' ');
  start(p.out_width, 80);
  start(p.tab_size, 8);
  start(p.translate, '~');
  start(p.control, '^');
  start(p.insert, '\\');
  // Equals the starting indent, as .IN keeps it; a bare .TI gives 0.
  p.cur_indent = 10;
  p.cur_indent_def = 0;
  p.centre = 0;
  p.centre_def = 1;
  p.space_amount = 0;
  p.space_def = 1;
  p.pause = 1;
  p.pause_def = 0;
  p.form_feed = 1;
  p.form_feed_def = 1;
  p.fill_mode = 1;
  p.justify = 1;
  p.para_mode = 0;
  p.input_mask = 127;
}

bool history_set(HistoryParam& h, int16_t n, unsigned char sign, int lo, int hi) {
  if (n == kNoArg) {
    // The previous value becomes current again; the default refills from the bottom.
    for (int i = 0; i < kHistoryDepth - 1; ++i) h.v[i] = h.v[i + 1];
    h.v[kHistoryDepth - 1] = h.def;
    return false;
  }
  if (sign == '@') {
    h.def = clamp16(n, lo, hi);
    fill_stack(h, h.def);
    return h.def != n;
  }
  // Shifts from the oldest end so nothing is overwritten before it is copied; v[0] stays as the
  // base for a signed change. Indent 10 with +5 gives 15, 10, and a bare .IN then returns to 10.
  for (int i = kHistoryDepth - 1; i > 0; --i) h.v[i] = h.v[i - 1];
  if (sign == '+')
    h.v[0] = wrap16(h.v[0] + n);
  else if (sign == '-')
    h.v[0] = wrap16(h.v[0] - n);
  else
    h.v[0] = n;
  // Taken after wrapping: 70 + 32767 becomes -32699, so it clamps to lo, not hi.
  const int16_t asked = h.v[0];
  h.v[0] = clamp16(h.v[0], lo, hi);
  return h.v[0] != asked;
}

bool single_set(int16_t& value, int16_t n, unsigned char sign, int16_t& def, int lo, int hi) {
  if (n == kNoArg) {
    // The default is clamped for this use only; def itself keeps its value.
    value = clamp16(def, lo, hi);
    return false;  // no number was asked for
  }
  if (sign == '+') {
    value = wrap16(value + n);
  } else if (sign == '-') {
    value = wrap16(value - n);
  } else {
    value = n;
    if (sign == '@') def = clamp16(n, lo, hi);
  }
  const int16_t asked = value;
  value = clamp16(value, lo, hi);
  return value != asked;
}

}  // namespace morva
