// Putting out one output line: the page it goes on, the extra spacing that keeps raised and
// lowered characters of neighbouring lines apart, the indent, the line image and the line
// emitter, then the advance to the next line.
#include <algorithm>
#include <cstring>

#include "driver/run.h"
#include "fill/fill.h"
#include "output/output.h"
#include "page/page.h"

namespace morva {

namespace {

// Moves VL down, a whole line at a time, until the distance from the base of the line last
// emitted on this page to this line's base [steps] is at least what the lower extent of that
// line and the upper extent of this one need.
void extra_spacing(Run& r) {
  PageState& pg = r.page;
  const int steps = std::clamp<int>(r.out.steps, 1, kMaxSteps);
  const int16_t below = pg.prev_lower;
  const int16_t above = r.fill.pending_up;
  const int required = wrap16(below - above + (below == 0 || above == 0 ? 1 : 0));
  int distance = wrap16((pg.vl - pg.last_line) * steps);
  while (distance < required) {
    pg.vl = wrap16(pg.vl + 1);
    distance += steps;
  }
}

}  // namespace

void put_line(Run& r, const unsigned char* text) {
  PageState& pg = r.page;
  const bool fresh_page = pg.vl < 0 || pg.vl >= pg.bottom;
  if (fresh_page) page_top(r);
  extra_spacing(r);
  if (!fresh_page && pg.vl >= pg.bottom) {
    // The spacing has pushed the line off the page: it ends the page (the footer shows the
    // ended page's number) and becomes the first text line of the next one. A line that does
    // not fit on a page of its own is put there all the same.
    page_bottom(r);
    page_top(r);
    extra_spacing(r);
  }

  if (r.par.para_mode == 0) put_blanks(r, r.par.cur_indent);
  // The text and its NUL, in one call as in as many calls of put character.
  put_characters(r, text, static_cast<int>(std::strlen(reinterpret_cast<const char*>(text))) + 1);
  line_emitter(r);

  r.par.cur_indent = r.par.indent.v[0];
  pg.vl = wrap16(pg.vl + r.par.line_spacing.v[0]);
  if (pg.vl >= pg.bottom) page_bottom(r);
}

void put_nofill_line(Run& r, const unsigned char* text) {
  int16_t upper = 0;
  int16_t lower = 0;
  level_extents(r, text, &upper, &lower);
  r.fill.pending_up = upper;
  put_line(r, text);
}

void put_blanks(Run& r, int16_t count) {
  put_blank_characters(r, count);  // as count calls of put character with a blank
}

}  // namespace morva
