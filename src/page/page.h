// Page layout: the vertical geometry of a page, page tops and bottoms, spacing, the need
// test, three-part titles, the line emitter and the paper motion of padv.
#pragma once

#include <cstdint>

#include "input/place.h"

namespace morva {

struct Run;

constexpr int kTitleBytes = 256;            // the three parts of a title with their NULs
constexpr int kMaxPageLines = 136;          // no page is longer
constexpr int kTitleDigits = 10;            // digits of a page number put in place of '#'
constexpr int16_t kFirstPrintStart = 1;     // pages printed from this one at start
constexpr int16_t kLastPrintStart = 30000;  // up to this one at start

constexpr int kTitlePad = 16;         // bytes after the parts, so that they can be read in pieces
constexpr int kTitleLineBytes = 256;  // a title's line kept as composed, with scratch
constexpr int kTitleLineNumbers = 4;  // page numbers in a title's line kept as composed

struct Title {
  // The left part from buf[0], then the centre and the right part; the parts and their NULs
  // take at most kTitleBytes bytes, kTitlePad more can be read.
  unsigned char buf[kTitleBytes + kTitlePad];
  int16_t centre;  // index of the centre part
  int16_t right;   // index of the right part
  // For a check: the line of the title command, and whether the title has been printed (its
  // findings are made once) and a part of it has been left out.
  Place where;
  bool printed;
  bool cut;
  // What print title found out about the parts, for the special characters it found it with
  // (shape_key, 0 until it looks): whether every part is plain (bytes 32 to 127, none the
  // translate, the control or a required-space character other than the blank, '#' apart),
  // and then each part's length, '#' count and blanks after its last other byte. The title
  // commands and the reset set it back to 0.
  uint32_t shape_key;
  bool shape_plain;
  int16_t part_len[3], part_hashes[3], part_tail[3];
  int16_t part_hash_at[3];  // where the first '#' stands in the part (its length for none)
  // The line of a plain title as it was last composed (when line_kept), for the output
  // width, the page number's columns and its digits' count it was composed for: its bytes,
  // one past its last non-blank, and where the page number's digits stand in it.
  bool line_kept;
  int16_t line_width, line_cols, line_digits;
  int16_t line_len, line_end;
  int16_t line_numbers;  // how many page numbers it holds
  int16_t line_number_at[kTitleLineNumbers];
  unsigned char line[kTitleLineBytes];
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

  int16_t bottom;       // bottom limit: page length - M3 - M4
  int16_t page_no;      // number of the page in progress
  int16_t page_no_def;  // its default, set by .BP to page_no + 1
  int16_t next_page;    // number the next page top gives its page
  int16_t first_print;  // pages outside first_print..last_print are not sent
  int16_t last_print;

  Title even_header, odd_header, even_footer, odd_footer;

  // Paper motion asked of the sink since the start [counts, wrapping]: carriage return and
  // line feed pairs, FR codes and WH codes sent. Only read by tests and diagnostics.
  uint16_t pairs_sent;
  uint16_t fr_sent;
  uint16_t wh_sent;
};

void page_reset(PageState& pg);
void update_bottom(Run& r);  // after .PL, .M3 or .M4

void space(Run& r, int16_t lines);
void need_test(Run& r, int16_t lines);
void page_top(Run& r);
void page_bottom(Run& r);

// Titles.
// Stores the three delimited parts of a title command line (the command word, blanks, the
// delimiter, then the parts) in t; a line without text empties the title.
void read_title(const unsigned char* line, Title& t);
// The title commands on the line buffer.
void cmd_he(Run& r);
void cmd_oh(Run& r);
void cmd_eh(Run& r);
void cmd_fo(Run& r);
void cmd_of(Run& r);
void cmd_ef(Run& r);
void print_title(Run& r, Title& t, int16_t page_number);
// Decimal text of v with at most max_digits digits; buf holds max_digits + 1 bytes.
int number_to_text(int16_t v, unsigned char* buf, int max_digits);

// How a title of the three widths is laid out in the output width [columns]: which parts
// are put, and the blanks put before the centre and before the right part.
struct TitleLayout {
  bool left, centre, right;  // the part is put (it fitted the room left)
  int16_t gap1, gap2;        // blanks put after the left and after the centre part (0: none)
};
TitleLayout title_layout(int16_t width, int16_t wl, int16_t wc, int16_t wr);

// Paper motion. plain_end, when 0 or more, says that the image is plain (as print_one_level
// takes it) and that its last non-blank is the byte before plain_end; kImageNotPlain that the
// caller knows it holds bytes that are not plain (so nobody looks for a plain image), and
// -1 that nothing is known (the line emitter looks).
constexpr int kImageNotPlain = -2;
void line_emitter(Run& r, int plain_end = -1);
// For a plain line emitted on the straight road (its extents both 0): the CR LF pairs the
// line emitter would send before it, when it would send nothing else (no fractional steps,
// the line printed in one level on its base), else -1; spl is the steps per line (1 to
// kMaxSteps). And the page's state after the line emitter, once those pairs and the line
// have been sent.
[[gnu::always_inline]] inline int plain_line_pairs(const PageState& pg, int spl) {
  const auto wrap = [](int v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); };
  if ((pg.frac_mode | pg.printer_frac | pg.target_frac) != 0) return -1;
  // The line emitter's start level for a line with both extents 0, which must be 0: the
  // line is printed in one level, on the line's base, after padv's whole lines.
  int start = wrap((pg.pl - pg.vl) * spl);
  if (pg.prev_lower == 0 && pg.last_line != -1) start = wrap(start + 1);
  if (start > 0) return -1;
  const int lines = wrap(pg.vl - pg.pl);
  return lines >= 0 ? lines : -1;  // padv refuses to move up, with its message
}
[[gnu::always_inline]] inline void plain_line_sent(PageState& pg, int pairs) {
  pg.pl = static_cast<int16_t>(static_cast<uint16_t>(pg.pl + pairs));
  pg.pairs_sent = static_cast<uint16_t>(pg.pairs_sent + pairs);
  pg.last_line = pg.vl;
  pg.prev_lower = 0;
}
void padv(Run& r);
void enter_fractional(Run& r);
void leave_fractional(Run& r);

}  // namespace morva
