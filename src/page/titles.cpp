// Three-part titles: the title commands store left, centre and right parts; print title
// lays them out in the output width with the page number in place of '#'.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "driver/fatal.h"
#include "driver/run.h"
#include "fill/fill.h"
#include "output/output.h"
#include "output/straight.h"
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

// The special characters that decide whether a title part is plain, as one key (never 0).
uint32_t shape_key(const Run& r) {
  const unsigned tc = static_cast<unsigned char>(r.par.translate.v[0]);
  const unsigned cc = static_cast<unsigned char>(r.par.control.v[0]);
  const unsigned rs = static_cast<unsigned char>(r.par.req_space.v[0]);
  return tc | cc << 8 | rs << 16 | 1u << 24;
}

// Finds out whether every part of t is plain for the special characters of `key`: then each
// byte but '#' measures one column and goes into the image as it stands, and the image of
// the title is plain, the page number's digits included (no special character is a digit
// or '-').
void find_shape(Title& t, uint32_t key) {
  const unsigned char tc = static_cast<unsigned char>(key);
  const unsigned char cc = static_cast<unsigned char>(key >> 8);
  const unsigned char rs = static_cast<unsigned char>(key >> 16);
  const auto special = [&](unsigned char c) {
    return c == tc || c == cc || (c == rs && rs != kBlankByte);
  };
  const int16_t starts[kTitleParts] = {0, t.centre, t.right};
  bool plain = true;
  int hashes = 0;
  for (int i = 0; i < kTitleParts; ++i) {
    const unsigned char* part = t.buf + starts[i];
    int n = 0, h = 0, tail = 0, first = -1;
    for (; part[n] != 0; ++n) {
      const unsigned char c = part[n];
      tail = c == kBlankByte ? tail + 1 : 0;
      if (c == '#') {
        if (h++ == 0) first = n;
      } else if (c < kBlankByte || c > 127 || special(c)) {
        plain = false;
      }
    }
    t.part_len[i] = static_cast<int16_t>(n);
    t.part_hashes[i] = static_cast<int16_t>(h);
    t.part_tail[i] = static_cast<int16_t>(tail);
    t.part_hash_at[i] = static_cast<int16_t>(first < 0 ? n : first);
    hashes += h;
  }
  if (hashes > 0) {
    for (const unsigned char c : {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '-'})
      if (special(c)) plain = false;
  }
  t.shape_plain = plain;
  t.shape_key = key;
  t.line_kept = false;
}

constexpr int kScratch = 16;  // bytes that the pieces of a title may write past its end

// n bytes from `from` to `to` in pieces of sixteen, and n blanks the same way: each may write
// up to fifteen bytes past its end, the first even for n = 0; the copy reads as far.
inline void copy_pieces(unsigned char* to, const unsigned char* from, int n) {
  int k = 0;
  do {
    std::memcpy(to + k, from + k, kScratch);
    k += kScratch;
  } while (k < n);
}
inline void blank_pieces(unsigned char* to, int n) {
  int k = 0;
  do {
    std::memset(to + k, kBlankByte, kScratch);
    k += kScratch;
  } while (k < n);
}

// The page number as the title puts it in place of '#' (as number_to_text writes it, all
// of its digits: no 16-bit number has more than kTitleDigits), at digits + kScratch - nd
// in the buffer, with kScratch bytes after it that can be read.
struct TitleDigits {
  unsigned char buf[2 * kScratch];
  int nd;
  const unsigned char* text() const { return buf + kScratch - nd; }
};
void title_digits(int16_t page, TitleDigits& d) {
  int magnitude = page < 0 ? -static_cast<int>(page) : page;
  unsigned char* at = d.buf + kScratch;
  do {
    *--at = static_cast<unsigned char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (page < 0) *--at = '-';
  d.nd = static_cast<int>(d.buf + kScratch - at);
}

// The title's line laid out at `to`, which has kScratch bytes of room after it: the parts
// put, with the page number's digits in place of '#', and the blanks between them. Returns
// one past its last non-blank; the places of the first kTitleLineNumbers page numbers go to
// numbers_at (when not null), their count to *numbers.
int compose_title(unsigned char* to, const Title& t, const TitleLayout& lay,
                  const TitleDigits& digits, int16_t* numbers_at, int* numbers) {
  const int16_t starts[kTitleParts] = {0, t.centre, t.right};
  const bool put[kTitleParts] = {lay.left, lay.centre, lay.right};
  const int16_t gaps[kTitleParts] = {lay.gap1, lay.gap2, 0};
  // Each piece goes on from where the one before ended, over what it wrote past its end.
  unsigned char* at = to;
  int end = 0;
  int n = 0;
  for (int i = 0; i < kTitleParts; ++i) {
    if (put[i]) {
      const unsigned char* part = t.buf + starts[i];
      const int len = t.part_len[i];
      const int first = t.part_hash_at[i];
      copy_pieces(at, part, first);
      at += first;
      for (int k = first; k < len; ++k) {
        if (part[k] == '#') {
          if (numbers_at != nullptr && n < kTitleLineNumbers)
            numbers_at[n] = static_cast<int16_t>(at - to);
          ++n;
          copy_pieces(at, digits.text(), digits.nd);
          at += digits.nd;
        } else {
          *at++ = part[k];
        }
      }
      if (len > t.part_tail[i]) end = static_cast<int>(at - to) - t.part_tail[i];
    }
    if (gaps[i] > 0) {
      blank_pieces(at, gaps[i]);
      at += gaps[i];
    }
  }
  *numbers = n;
  return end;
}

// The layout of a plain title in the output width, and the bytes its line takes.
struct PlainLayout {
  TitleLayout lay;
  int len;
};
PlainLayout lay_out_plain_title(const Run& r, const Title& t, int cols, int nd) {
  int16_t w[kTitleParts];
  int e[kTitleParts];  // the bytes each part puts
  for (int i = 0; i < kTitleParts; ++i) {
    w[i] = static_cast<int16_t>(t.part_len[i] + t.part_hashes[i] * (cols - 1));
    e[i] = t.part_len[i] + t.part_hashes[i] * (nd - 1);
  }
  const TitleLayout lay = title_layout(r.par.out_width.v[0], w[0], w[1], w[2]);
  return {lay, (lay.left ? e[0] : 0) + lay.gap1 + (lay.centre ? e[1] : 0) + lay.gap2 +
                   (lay.right ? e[2] : 0)};
}

// The title's line, with the page number's digits, into t.line: from the line composed last
// where the output width and the page number's columns and digits are the same, the digits
// put in place; else composed anew. False when it is too long to be kept there.
bool title_line(const Run& r, Title& t, const TitleDigits& digits, int cols) {
  const int16_t width = r.par.out_width.v[0];
  if (!t.line_kept || t.line_width != width || t.line_cols != cols || t.line_digits != digits.nd) {
    const PlainLayout pl = lay_out_plain_title(r, t, cols, digits.nd);
    t.line_kept = false;
    if (pl.len + kScratch > kTitleLineBytes) return false;
    int numbers = 0;
    t.line_end =
        static_cast<int16_t>(compose_title(t.line, t, pl.lay, digits, t.line_number_at, &numbers));
    if (numbers > kTitleLineNumbers) return false;
    t.line_len = static_cast<int16_t>(pl.len);
    t.line_numbers = static_cast<int16_t>(numbers);
    t.line_kept = true;
    t.line_width = width;
    t.line_cols = static_cast<int16_t>(cols);
    t.line_digits = static_cast<int16_t>(digits.nd);
    return true;
  }
  // The digits (at most 6) into the first nd of eight bytes, which the line's room holds.
  uint64_t d;
  std::memcpy(&d, digits.text(), sizeof d);
  const int bits = 8 * digits.nd;
  const uint64_t mask = std::endian::native == std::endian::little ? (uint64_t{1} << bits) - 1
                                                                   : ~uint64_t{0} << (64 - bits);
  for (int i = 0; i < t.line_numbers; ++i) {
    unsigned char* at = t.line + t.line_number_at[i];
    uint64_t v;
    std::memcpy(&v, at, sizeof v);
    v = (v & ~mask) | (d & mask);
    std::memcpy(at, &v, sizeof v);
  }
  return true;
}

// The line of a title written at `to` by straight::title_start taken in, its last
// non-blank before plain_end, as the line emitter's straight road leaves the image and the
// page.
void title_sent(Run& r, int pairs, unsigned char* to, int plain_end) {
  straight::title_end(r.out, pairs, to, plain_end);
  image_clear(r.out);
  plain_line_sent(r.page, pairs);
}

// print_title for a title whose parts are all plain, into an empty image, with no check
// made: the widths follow from the parts' lengths and '#' counts, and the line, composed in
// one go (or kept from the title's last print with the digits put in place), its last
// non-blank known, goes straight into the writer's buffer where the line emitter's straight
// road would take it and no keyboard test on the way can do more than restart the countdown,
// else into the image for the line emitter. The bytes and the state are those of the general
// way. False, with nothing changed, for any other title.
bool print_plain_title(Run& r, Title& t, int16_t page_number) {
  // A title goes on after what the image holds already only on the general way.
  if (!image_empty(r.out)) return false;
  const uint32_t key = shape_key(r);
  if (t.shape_key != key) find_shape(t, key);
  if (!t.shape_plain) return false;
  TitleDigits digits;
  digits.nd = 1;
  if ((t.part_hashes[0] | t.part_hashes[1] | t.part_hashes[2]) != 0)
    title_digits(page_number, digits);
  const int cols = page_number_columns(page_number);

  const int pairs = plain_line_pairs(r.page, std::clamp<int>(r.out.steps, 1, kMaxSteps));
  if (title_line(r, t, digits, cols)) {
    // The line kept in the title, copied.
    const int len = t.line_len;
    unsigned char* to = pairs >= 0 ? straight::title_start(r, pairs, len + kScratch) : nullptr;
    if (to != nullptr) {
      copy_pieces(to, t.line, len);
      title_sent(r, pairs, to, t.line_end);
    } else {
      unsigned char* image = image_line_space(r.out, len + kScratch);
      if (image == nullptr) return false;
      copy_pieces(image, t.line, len);
      image_line_written(r.out, len);
      line_emitter(r, t.line_end);
      put_byte(r, kCr);
    }
  } else {
    // Too long to be kept: composed where it goes.
    const PlainLayout pl = lay_out_plain_title(r, t, cols, digits.nd);
    int numbers = 0;
    unsigned char* to = pairs >= 0 ? straight::title_start(r, pairs, pl.len + kScratch) : nullptr;
    if (to != nullptr) {
      title_sent(r, pairs, to, compose_title(to, t, pl.lay, digits, nullptr, &numbers));
    } else {
      unsigned char* image = image_line_space(r.out, pl.len + kScratch);
      if (image == nullptr) return false;
      const int end = compose_title(image, t, pl.lay, digits, nullptr, &numbers);
      image_line_written(r.out, pl.len);
      line_emitter(r, end);
      put_byte(r, kCr);
    }
  }
  // Each part measured plain: the line measurement's extents are 0 and 0.
  note_plain_measure(r.out, Measure::kLine);
  t.printed = true;
  return true;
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
  t.shape_key = 0;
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
  // A check measures every part for its findings.
  if (!r.check.on && print_plain_title(r, t, page_number)) return;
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
