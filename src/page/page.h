// Page layout: the vertical geometry of a page, page tops and bottoms, spacing, the need
// test, three-part titles, the line emitter and the paper motion of padv.
#pragma once

#include <cstdint>

namespace morva {

struct Run;

constexpr int kTitleBytes = 256;  // the three parts of a title with their NULs
constexpr int kMaxPageLines = 136;  // no page is longer

struct Title {
  unsigned char buf[kTitleBytes];  // left part from buf[0], then centre and right parts
  int16_t centre;                  // index of the centre part
  int16_t right;                   // index of the right part
};

struct PageState {
  // Vertical position [lines, and steps below them].
  int16_t vl;            // page line of the next output line; -1 before the first page
  int16_t target_frac;   // steps below vl (only inside the line emitter)
  int16_t pl;            // page line of the printer head
  int16_t printer_frac;  // steps the head stands below pl
  int16_t frac_mode;     // the printer is in fractional line-feed mode
  int16_t last_line;     // vl of the line last emitted on this page; -1 after a page change
  int16_t prev_lower;    // lower extent of the line last emitted

  int16_t bottom;         // bottom limit: page length - M3 - M4
  int16_t page_no;        // number of the page in progress
  int16_t page_no_def;    // its default, set by .BP to page_no + 1
  int16_t next_page;      // number the next page top gives its page
  int16_t first_print;    // pages outside first_print..last_print are not sent
  int16_t last_print;

  Title even_header, odd_header, even_footer, odd_footer;
};

void page_reset(PageState& pg);
void update_bottom(Run& r);  // after .PL, .M3 or .M4

void space(Run& r, int16_t lines);
void need_test(Run& r, int16_t lines);
void page_top(Run& r);
void page_bottom(Run& r);

// Titles.
void read_title(const unsigned char* line, Title& t);
void cmd_title(Run& r, int command);  // .HE .OH .EH .FO .OF .EF on the line buffer
void print_title(Run& r, const Title& t, int16_t page_number);
// Decimal text of v with at most max_digits digits; buf holds max_digits + 1 bytes.
int number_to_text(int16_t v, unsigned char* buf, int max_digits);

// Paper motion.
void line_emitter(Run& r);
void padv(Run& r);
void enter_fractional(Run& r);
void leave_fractional(Run& r);

}  // namespace morva
