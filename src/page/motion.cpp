// Paper motion: the line emitter prints the line image level by level, and padv moves the
// paper from the printer head's position to the target in whole lines and fractional steps.
#include <algorithm>

#include "driver/fatal.h"
#include "driver/run.h"
#include "output/output.h"
#include "page/page.h"
#include "platform/ascii.h"

namespace morva {

namespace {

// The steps per line [steps], kept within 1 to kMaxSteps so that no motion loop can stall.
int steps_per_line(const Run& r) {
  return std::clamp<int>(r.out.steps, 1, kMaxSteps);
}

// One carriage return and line feed: the paper moves one line, or one step in fractional
// mode.
void send_pair(Run& r) {
  put_byte(r, kCr);
  put_byte(r, kLf);
  r.page.pairs_sent = static_cast<uint16_t>(r.page.pairs_sent + 1);
}

// n pairs, each moving the paper one whole line, or one step in fractional mode; the
// counts wrap as they would one pair at a time.
void send_lines(Run& r, int n) {
  put_pairs(r, n);
  r.page.pl = wrap16(r.page.pl + n);
  r.page.pairs_sent = static_cast<uint16_t>(r.page.pairs_sent + n);
}
void send_steps(Run& r, int n) {
  put_pairs(r, n);
  r.page.printer_frac = wrap16(r.page.printer_frac + n);
  r.page.pairs_sent = static_cast<uint16_t>(r.page.pairs_sent + n);
}

}  // namespace

void enter_fractional(Run& r) {
  if (r.page.frac_mode != 0 || r.out.fr_code == kNoCode || r.out.steps == 1) return;
  send_code(r, r.out.fr_code);
  r.page.fr_sent = static_cast<uint16_t>(r.page.fr_sent + 1);
  r.page.frac_mode = 1;
}

void leave_fractional(Run& r) {
  if (r.page.frac_mode == 0 || r.out.wh_code == kNoCode) return;
  send_code(r, r.out.wh_code);
  r.page.wh_sent = static_cast<uint16_t>(r.page.wh_sent + 1);
  r.page.frac_mode = 0;
}

void padv(Run& r) {
  PageState& pg = r.page;
  const int spl = steps_per_line(r);

  // The distance from the head to the target as whole lines and 0 to spl - 1 steps.
  int lines = wrap16(pg.vl - pg.pl);
  int steps = wrap16(pg.target_frac - pg.printer_frac);
  int carry = steps >= 0 ? steps / spl : -((-steps + spl - 1) / spl);
  steps -= carry * spl;
  lines = wrap16(lines + carry);

  if (lines < 0) {
    // The paper never moves backwards; nothing changes.
    if (r.check.on)
      finding(r, Level::kWarning, 1, "the paper can't move back up from line %d to line %d", pg.pl,
              pg.vl);
    else
      err_printf(r, "padv():VL=%d,PL=%d\n", pg.vl, pg.pl);
    return;
  }

  const int16_t joining = r.out.joining;
  r.out.joining = 0;
  if (pg.frac_mode != 0) {
    // Already in fractional mode: the steps first, then at most one switch.
    send_steps(r, steps);
    if (lines != 0) {
      leave_fractional(r);
      send_lines(r, lines);
    }
  } else {
    send_lines(r, lines);
    if (steps != 0) {
      enter_fractional(r);
      send_steps(r, steps);
    }
  }
  while (pg.printer_frac >= spl) {
    pg.pl = wrap16(pg.pl + 1);
    pg.printer_frac = wrap16(pg.printer_frac - spl);
  }
  r.out.joining = joining;
}

namespace {

// The line's start level [steps]: the head's own position relative to the line's base, below
// the base row of the line last emitted on this page when that row is taken, and no lower
// than the image's upper extent.
int start_level(const PageState& pg, int spl, int upper) {
  int start = wrap16((pg.pl - pg.vl) * spl + pg.printer_frac - pg.target_frac);
  if (pg.prev_lower == 0 && pg.last_line != -1) start = wrap16(start + 1);
  return std::max<int>(start, upper);
}

// The end of an emitted line: the mark flag the last pass left, the image emptied, VL and the
// target fraction as they were before the motion, and the line and its lower extent noted.
void line_emitted(Run& r, int16_t vl, int16_t target, int16_t lower) {
  PageState& pg = r.page;
  r.out.mark_flag = r.out.eol_mark;
  image_clear(r.out);
  pg.vl = vl;
  pg.last_line = vl;
  pg.prev_lower = lower;
  pg.target_frac = target;
}

// An image whose escapes only move the column or switch the marks has both extents 0: after
// the motion to its start level it prints in that one level, from the walk that cut it and
// composed its first pass before the motion (which makes no mark and reads no image). False,
// having done nothing, for any other image. Kept out of line, so that plain lines do without
// the cut's stack frame.
[[gnu::noinline]] bool emit_column_escape_line(Run& r, int spl) {
  ColumnLine cl;
  PageState& pg = r.page;
  const int16_t vl = pg.vl;
  const int16_t target = pg.target_frac;
  const int pairs = plain_line_pairs(pg, spl);
  if (pairs >= 0 && r.out.joining == 0) {
    // Whole lines onto the line's base: the pairs padv would send, with the passes.
    if (!put_column_line(r, cl, pairs)) return false;
    plain_line_sent(pg, pairs);
  } else {
    if (!cut_column_image(r, cl)) return false;
    pg.target_frac = wrap16(pg.target_frac + start_level(pg, spl, 0));
    padv(r);
    print_column_image(r, cl, true);
  }
  line_emitted(r, vl, target, 0);
  return true;
}

}  // namespace

void line_emitter(Run& r, int plain_end) {
  PageState& pg = r.page;
  OutputState& o = r.out;
  o.road_settled = false;  // the marks, the high bit and the paper motion may change
  const int spl = steps_per_line(r);

  image_end_text(r.out);
  if (plain_end == -1 && !o.general_only) plain_end = image_plain_end(r);
  if (plain_end >= 0) {
    // A plain image goes in one level on its base, after whole lines: the straight road.
    const int pairs = plain_line_pairs(pg, spl);
    if (pairs >= 0 && put_plain_image_line(r, pairs, plain_end)) {
      plain_line_sent(pg, pairs);
      return;
    }
  } else if (!o.general_only) {
    if (emit_column_escape_line(r, spl)) return;
    plain_end = kImageNotColumns;  // the levels need not look again
  }
  const int16_t vl = pg.vl;
  const int16_t target = pg.target_frac;

  // A plain image holds no escapes: both extents are 0.
  int16_t upper = 0;
  int16_t lower = 0;
  if (plain_end < 0) image_levels(r, &upper, &lower);
  const int start = start_level(pg, spl, upper);

  pg.target_frac = wrap16(pg.target_frac + start);
  padv(r);

  // Level by level, one step apart. A line whose rows all lie above the head (start level
  // below the lower extent) comes out whole on the head's row.
  const int last = std::max<int>(start, lower);
  for (int level = start; level <= last; ++level) {
    print_one_level(r, static_cast<int16_t>(level), plain_end, level == last);
    if (level < last) {
      enter_fractional(r);
      send_pair(r);
      pg.printer_frac = wrap16(pg.printer_frac + 1);
    }
  }

  line_emitted(r, vl, target, lower);
}

}  // namespace morva
