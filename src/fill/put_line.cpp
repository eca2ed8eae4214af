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

// The page a line goes on, and the spacing before it. When the spacing moves the line down
// to the bottom limit or past it, the line no longer fits: it ends the page (the footer
// shows the ended page's number), also when it began that page, which then keeps only its
// titles, and becomes the first text line of the next one, where it stands on line M1 + M2
// and is not spaced again (the line emitter prints its raised characters where the head
// allows). It moves once, even where line M1 + M2 lies past the bottom limit itself. A line
// that the spacing leaves where it is stays there.
void begin_line(Run& r) {
  PageState& pg = r.page;
  if (pg.vl < 0 || pg.vl >= pg.bottom) page_top(r);
  const int16_t before = pg.vl;
  extra_spacing(r);
  if (pg.vl > before && pg.vl >= pg.bottom) {
    page_bottom(r);
    page_top(r);
  }
}

// The advance to the next line, once a line is out.
void advance(Run& r) {
  PageState& pg = r.page;
  r.par.cur_indent = r.par.indent.v[0];
  pg.vl = wrap16(pg.vl + r.par.line_spacing.v[0]);
  if (pg.vl >= pg.bottom) page_bottom(r);
}

// The line image out, then the advance to the next line.
void end_line(Run& r, int plain_end) {
  line_emitter(r, plain_end);
  advance(r);
}

// The straight road of a plain fill line: its paper motion, indent and laid-out words go
// straight into the output writer's buffer, with the bytes, keyboard tests and state that
// putting it into the line image and emitting it would give. False, having done nothing,
// where the line emitter would do anything else (fractional motion, more than one level),
// where the sink would (see put_plain_fill_line), or where the line image would not take
// the line as it stands (a required-space character in it, no room).
bool straight_fill_line(Run& r, int indent) {
  FillState& f = r.fill;
  if (f.len <= 0 || f.words <= 0) return false;
  const unsigned char req_space = static_cast<unsigned char>(r.par.req_space.v[0]);
  if (req_space != ' ' &&
      (req_space == 0 || std::memchr(f.line, req_space, static_cast<std::size_t>(f.len))))
    return false;
  const int bytes = laid_out_length(f);
  if (indent + bytes + 1 + kPieceBytes > kImageBytes + 1) return false;
  const int pairs = plain_line_pairs(r.page, std::clamp<int>(r.out.steps, 1, kMaxSteps));
  if (pairs < 0) return false;
  // A justified line has lost its trailing blanks; any other still has its one or two.
  const int trailing = f.pending_extra > 0 ? 0 : 1 + f.last_eos;
  if (!put_plain_fill_line(r, f, pairs, indent, bytes, bytes - trailing)) return false;
  f.pending_extra = 0;
  plain_line_sent(r, pairs);
  advance(r);
  return true;
}

// The text and its NUL into the line image, in one call as in as many calls of put
// character; then the line goes out.
void put_text_and_end(Run& r, const unsigned char* text) {
  put_characters(r, text, static_cast<int>(std::strlen(reinterpret_cast<const char*>(text))) + 1);
  end_line(r, -1);
}

}  // namespace

void put_line(Run& r, const unsigned char* text) {
  begin_line(r);
  if (r.par.para_mode == 0) put_blank_characters(r, r.par.cur_indent);
  put_text_and_end(r, text);
}

void put_fill_line(Run& r) {
  FillState& f = r.fill;
  begin_line(r);
  // An image that holds nothing before the indent, blanks that are neither the translate nor
  // the control character and plain words judged for the current ones: the image will be
  // plain, with its last non-blank known.
  const int tc = r.par.translate.v[0] & 0xFF;
  const int cc = r.par.control.v[0] & 0xFF;
  const bool plain = image_empty(r.out) && f.solid && f.plain && tc == f.plain_tc &&
                     cc == f.plain_cc && tc != ' ' && cc != ' ';
  const int indent = r.par.para_mode == 0 ? std::max<int>(r.par.cur_indent, 0) : 0;
  if (plain && straight_fill_line(r, indent)) return;
  put_blank_characters(r, indent);
  const int bytes = laid_out_length(f);
  // A solid line holds no LF and no NUL: it goes in as lay_out_fill_line writes it.
  unsigned char* to =
      f.solid ? image_text_space(r.out, static_cast<unsigned char>(r.par.req_space.v[0]), f.line,
                                 f.len, bytes, kPieceBytes)
              : nullptr;
  if (to == nullptr) {
    justify_now(f);
    put_text_and_end(r, f.line);
    return;
  }
  const int at = image_taken(r.out);
  lay_out_fill_line(f, to);
  image_text_written(r.out, bytes);
  // A justified line has lost its trailing blanks; any other still has its one or two.
  const int trailing = f.pending_extra > 0 ? 0 : 1 + f.last_eos;
  f.pending_extra = 0;
  // Words judged for the current characters and found not plain (escapes, bytes below 32
  // or above 127, or a '#', which needs measuring although it prints plain) make an image
  // not worth looking at for the plain emitter.
  const bool judged_now = tc == f.plain_tc && cc == f.plain_cc;
  end_line(r, plain ? at + bytes - trailing : judged_now && !f.plain ? kImageNotPlain : -1);
}

void put_nofill_line(Run& r, const unsigned char* text) {
  int16_t upper = 0;
  int16_t lower = 0;
  level_extents(r, text, &upper, &lower);
  r.fill.pending_up = upper;
  if (r.check.on) check_printed(r, text);
  put_line(r, text);
}

}  // namespace morva
