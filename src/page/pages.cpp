// Page boundaries: the vertical model of a page, page top (number, page range, pause,
// header) and page bottom (footer, form feed or line feeds), spacing and the need test.
#include "driver/run.h"
#include "fill/fill.h"
#include "output/output.h"
#include "page/page.h"

namespace morva {

namespace {

constexpr int kFormFeed = 12;
constexpr int16_t kEndPageSpace = kMaxPageLines;  // lines spaced to end the page in progress

void empty_title(Title& t) {
  t.buf[0] = 0;
  t.centre = 0;
  t.right = 0;
  t.where = Place{};
  t.printed = t.cut = false;
  t.shape_key = 0;
}

void print_title_of(Run& r, Title& odd, Title& even) {
  const int16_t p = r.page.page_no;
  print_title(r, p % 2 != 0 ? odd : even, p);
}

// The line-joining and mark flags, cleared while a page boundary prints its own lines.
struct SavedFlags {
  int16_t joining;
  int16_t mark;
};

SavedFlags clear_flags(Run& r) {
  SavedFlags s{r.out.joining, r.out.mark_flag};
  r.out.joining = 0;
  r.out.mark_flag = 0;
  return s;
}

void restore_flags(Run& r, const SavedFlags& s) {
  r.out.joining = s.joining;
  r.out.mark_flag = s.mark;
}

}  // namespace

void page_reset(PageState& pg) {
  pg.vl = -1;
  pg.target_frac = 0;
  pg.pl = 0;
  pg.printer_frac = 0;
  pg.frac_mode = 0;
  pg.last_line = 0;
  pg.prev_lower = 0;
  pg.bottom = 0;
  pg.page_no = 0;
  pg.page_no_def = 0;
  pg.next_page = 1;
  pg.first_print = kFirstPrintStart;
  pg.last_print = kLastPrintStart;
  empty_title(pg.even_header);
  empty_title(pg.odd_header);
  empty_title(pg.even_footer);
  empty_title(pg.odd_footer);
  pg.pairs_sent = 0;
  pg.fr_sent = 0;
  pg.wh_sent = 0;
}

void update_bottom(Run& r) {
  r.page.bottom = wrap16(r.par.page_length.v[0] - r.par.m3.v[0] - r.par.m4.v[0]);
}

void page_top(Run& r) {
  PageState& pg = r.page;
  r.out.road_settled = false;  // the page range and the paper motion change here
  const SavedFlags saved = clear_flags(r);

  pg.page_no = pg.next_page;
  pg.next_page = wrap16(pg.next_page + 1);
  // A check prints no page and never pauses.
  const bool outside = pg.page_no < pg.first_print || pg.page_no > pg.last_print;
  r.out.suppress = outside || r.check.on ? 1 : 0;
  pg.last_line = -1;
  ++r.check.pages;

  if (r.par.pause != 0 && !r.check.on) {
    // Single-key mode comes before the bell, so that the key answering it is taken at once.
    r.plat.key_wait_begin();
    bell(r);
    r.plat.wait_key();  // any key goes on; so does the end of standard input
    r.plat.key_wait_end();
  }

  pg.pl = 0;
  pg.printer_frac = 0;
  const int16_t m1 = r.par.m1.v[0];
  if (m1 > 0) {
    pg.vl = wrap16(m1 - 1);
    print_title_of(r, pg.odd_header, pg.even_header);
  }
  pg.vl = wrap16(m1 + r.par.m2.v[0]);
  pg.target_frac = 0;
  restore_flags(r, saved);
}

void page_bottom(Run& r) {
  PageState& pg = r.page;
  r.out.road_settled = false;  // the paper motion changes here
  const SavedFlags saved = clear_flags(r);

  pg.vl = wrap16(pg.bottom + r.par.m3.v[0]);
  pg.target_frac = 0;
  if (r.par.m4.v[0] > 0) print_title_of(r, pg.odd_footer, pg.even_footer);

  pg.vl = r.par.page_length.v[0];
  pg.target_frac = 0;
  if (r.par.form_feed != 0) {
    if (!put_byte_fast(r.out, kFormFeed)) put_byte(r, kFormFeed);
  } else {
    padv(r);
  }
  leave_fractional(r);

  pg.printer_frac = 0;
  pg.pl = 0;
  pg.prev_lower = 0;
  pg.last_line = -1;
  restore_flags(r, saved);
}

void space(Run& r, int16_t lines) {
  fill_break(r);
  PageState& pg = r.page;
  // Space asked for right after a page has ended is dropped.
  if (pg.vl >= pg.bottom) return;
  if (pg.vl < 0) page_top(r);
  pg.vl = wrap16(pg.vl + lines);
  if (pg.vl >= pg.bottom) page_bottom(r);
}

void need_test(Run& r, int16_t lines) {
  PageState& pg = r.page;
  // Room enough: more than `lines` lines are left above the bottom limit.
  if (pg.vl < wrap16(pg.bottom - lines) || pg.vl > pg.bottom) return;
  space(r, kEndPageSpace);
  pg.page_no = wrap16(pg.page_no + 1);
  pg.next_page = pg.page_no;
}

}  // namespace morva
