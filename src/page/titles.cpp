// Three-part titles: the title commands store left, centre and right parts; print title
// lays them out in the output width with the page number in place of '#'.
#include <algorithm>

#include "driver/fatal.h"
#include "driver/run.h"
#include "fill/fill.h"
#include "output/output.h"
#include "page/page.h"
#include "platform/ascii.h"

namespace morva {

namespace {

constexpr int kTitleParts = 3;  // left, centre and right

// Copies the field at *src up to the delimiter, a LF or the end of the text into
// buf[*pos..], NUL-terminated, storing no byte at or beyond `end` but the NUL. Passes over
// the delimiter that ended the field; a LF or the end of the text stays under the cursor.
void copy_field(const unsigned char** src, unsigned char* buf, int* pos, int end,
                unsigned char delim) {
  const unsigned char* s = *src;
  while (*s != delim && *s != '\n' && *s != 0) {
    if (*pos < end - 1) buf[(*pos)++] = *s;
    ++s;
  }
  buf[(*pos)++] = 0;
  if (*s == delim && *s != '\n' && *s != 0) ++s;
  *src = s;
}

void put_title_part(Run& r, const unsigned char* part, int16_t page_number) {
  for (const unsigned char* p = part; *p != 0; ++p) {
    if (*p != '#') {
      // The bytes up to the next '#' or the end in one call, as put character would take them.
      int n = 1;
      while (p[n] != 0 && p[n] != '#') ++n;
      put_characters(r, p, n);
      p += n - 1;
      continue;
    }
    unsigned char digits[kTitleDigits + 1];
    number_to_text(page_number, digits, kTitleDigits);
    for (const unsigned char* d = digits; *d != 0; ++d) put_character(r, *d);
  }
}

}  // namespace

void read_title(const unsigned char* line, Title& t) {
  const unsigned char* s = line;
  while (*s != 0 && *s != '\n' && !is_blank_or_tab(*s)) ++s;  // the command word
  while (is_blank_or_tab(*s)) ++s;
  const unsigned char delim = *s;
  t.buf[0] = 0;
  t.centre = 0;
  t.right = 0;
  if (delim == '\n' || delim == 0) return;
  ++s;

  // Each part leaves room for the NULs of the parts after it.
  int pos = 0;
  copy_field(&s, t.buf, &pos, kTitleBytes - (kTitleParts - 1), delim);
  t.centre = static_cast<int16_t>(pos);
  copy_field(&s, t.buf, &pos, kTitleBytes - (kTitleParts - 2), delim);
  t.right = static_cast<int16_t>(pos);
  copy_field(&s, t.buf, &pos, kTitleBytes, delim);
}

namespace {

// A title command's line into one title, with its place for a check's findings.
void define_title(Run& r, Title& t) {
  read_title(r.in.line, t);
  t.where = r.in.place;
  t.printed = t.cut = false;
}

// A check's finding for the first part of a title that is left out for want of room.
void check_title_parts(Run& r, const Title& t, const TitleLayout& lay) {
  const unsigned char* parts[kTitleParts] = {t.buf, t.buf + t.centre, t.buf + t.right};
  const bool put[kTitleParts] = {lay.left, lay.centre, lay.right};
  constexpr const char* kPart[kTitleParts] = {"left", "centre", "right"};
  for (int i = 0; i < kTitleParts; ++i) {
    if (put[i] || parts[i][0] == 0) continue;
    finding_at(r, t.where, Level::kWarning, 1,
               "the %s part of the title, <%s>, doesn't fit the output width %d and is left out",
               kPart[i], cs(parts[i]), r.par.out_width.v[0]);
    return;
  }
}

}  // namespace

// The title commands: .HE and .FO set both pages' titles, the others those of odd or even
// pages.
void cmd_he(Run& r) {
  define_title(r, r.page.even_header);
  define_title(r, r.page.odd_header);
}
void cmd_oh(Run& r) {
  define_title(r, r.page.odd_header);
}
void cmd_eh(Run& r) {
  define_title(r, r.page.even_header);
}
void cmd_fo(Run& r) {
  define_title(r, r.page.even_footer);
  define_title(r, r.page.odd_footer);
}
void cmd_of(Run& r) {
  define_title(r, r.page.odd_footer);
}
void cmd_ef(Run& r) {
  define_title(r, r.page.even_footer);
}

TitleLayout title_layout(int16_t width, int16_t wl, int16_t wc, int16_t wr) {
  TitleLayout lay{false, false, false, 0, 0};
  const int16_t gap = std::max<int16_t>(0, wrap16(width - wl - wc - wr));
  const int16_t g1 = static_cast<int16_t>(gap / 2);
  const int16_t g2 = wrap16(gap - g1);
  int16_t room = width;
  if (wl <= room) {
    lay.left = true;
    room = wrap16(room - wl);
  }
  if (g1 < room) {
    lay.gap1 = g1;
    room = wrap16(room - g1);
  }
  if (wc <= room) {
    lay.centre = true;
    room = wrap16(room - wc);
  }
  if (g2 < room) {
    lay.gap2 = g2;
    room = wrap16(room - g2);
  }
  lay.right = wr <= room;
  return lay;
}

void print_title(Run& r, Title& t, int16_t page_number) {
  const unsigned char* left = t.buf;
  const unsigned char* centre = t.buf + t.centre;
  const unsigned char* right = t.buf + t.right;
  // A check's findings in the text are those of the title command's line, made once.
  CheckState& c = r.check;
  const Place* at = c.at;
  const bool quiet = c.quiet;
  c.at = &t.where;
  c.quiet = quiet || t.printed;
  const int16_t wl = strln3(r, left, Measure::kLine, page_number).width;
  const int16_t wc = strln3(r, centre, Measure::kLine, page_number).width;
  const int16_t wr = strln3(r, right, Measure::kLine, page_number).width;
  const TitleLayout lay = title_layout(r.par.out_width.v[0], wl, wc, wr);
  c.quiet = quiet;
  if (c.on && !t.cut && (!lay.left || !lay.centre || !lay.right)) {
    check_title_parts(r, t, lay);
    t.cut = true;
  }
  c.at = at;
  t.printed = true;

  // The pending upper extent of the next text line is left as it is.
  if (lay.left) put_title_part(r, left, page_number);
  put_blank_characters(r, lay.gap1);
  if (lay.centre) put_title_part(r, centre, page_number);
  put_blank_characters(r, lay.gap2);
  if (lay.right) put_title_part(r, right, page_number);
  line_emitter(r);
  put_byte(r, kCr);
}

int number_to_text(int16_t v, unsigned char* buf, int max_digits) {
  if (max_digits < 1) {
    buf[0] = 0;
    return 0;
  }
  // Produced from the least significant digit, then reversed. The magnitude is taken in
  // int, so the most negative value is written in full too.
  int magnitude = v < 0 ? -static_cast<int>(v) : v;
  int n = 0;
  do {
    buf[n++] = static_cast<unsigned char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0 && n < max_digits);
  if (v < 0 && n < max_digits) buf[n++] = '-';
  std::reverse(buf, buf + n);
  buf[n] = 0;
  return n;
}

}  // namespace morva
