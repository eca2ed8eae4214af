// Putting out one output line: the page it goes on, the extra spacing that keeps raised and
// lowered characters of neighbouring lines apart, the indent, the line image and the line
// emitter, then the advance to the next line.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "driver/run.h"
#include "fill/fill.h"
#include "fill/lay_out.h"
#include "output/output.h"
#include "output/straight.h"
#include "page/page.h"

namespace morva {

namespace {

// The distance from the base of the line last emitted on this page to this line's base that
// the lower extent of that line and the upper extent of this one need [steps].
[[gnu::always_inline]] inline int required_distance(const Run& r) {
  const int16_t below = r.page.prev_lower;
  const int16_t above = r.fill.pending_up;
  return wrap16(below - above + (below == 0 || above == 0 ? 1 : 0));
}

// The distance at which the line stands now [steps].
[[gnu::always_inline]] inline int distance(const Run& r, int steps) {
  return wrap16((r.page.vl - r.page.last_line) * steps);
}

// Moves VL down, a whole line at a time, until the distance is at least the required one.
void extra_spacing(Run& r) {
  PageState& pg = r.page;
  const int steps = std::clamp<int>(r.out.steps, 1, kMaxSteps);
  const int required = required_distance(r);
  int d = distance(r, steps);
  while (d < required) {
    pg.vl = wrap16(pg.vl + 1);
    d += steps;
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

// Whether begin_line would leave everything as it is: the line is on a page, above the
// bottom limit, and far enough below the line last emitted.
[[gnu::always_inline]] inline bool begun(const Run& r, int steps) {
  const PageState& pg = r.page;
  return pg.vl >= 0 && pg.vl < pg.bottom && distance(r, steps) >= required_distance(r);
}

// The advance to the next line, once a line is out.
[[gnu::always_inline]] inline void advance(Run& r) {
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

// Whether the fill line is solid, holds words judged plain for the current translate and
// control characters (neither of them a blank), and would go into an empty line image: the
// image will then be plain, with its last non-blank known.
[[gnu::always_inline]] inline bool plain_fill_line(const Run& r) {
  const FillState& f = r.fill;
  const int tc = r.par.translate.v[0] & 0xFF;
  const int cc = r.par.control.v[0] & 0xFF;
  return f.solid && f.plain && image_empty(r.out) && tc == f.plain_tc && cc == f.plain_cc &&
         tc != ' ' && cc != ' ';
}

// The straight road of a plain fill line, where begin_line has nothing (more) to do: its paper
// motion, indent and laid-out words go straight into the output writer's buffer, with the
// bytes, keyboard tests and state that putting it into the line image and emitting it would
// give. False, having done nothing, where the line emitter would do anything else
// (fractional motion, more than one level), where the sink would (see put_plain_fill_line),
// or where the line image would not take the line as it stands (a required-space character
// in it, no room).
[[gnu::noinline]] bool straight_fill_line(Run& r) {
  FillState& f = r.fill;
  const int steps = std::clamp<int>(r.out.steps, 1, kMaxSteps);
  if (!begun(r, steps) || f.len <= 0 || f.words <= 0) return false;
  const unsigned char req_space = static_cast<unsigned char>(r.par.req_space.v[0]);
  if (req_space != ' ' &&
      (req_space == 0 || std::memchr(f.line, req_space, static_cast<std::size_t>(f.len))))
    return false;
  const int indent = r.par.para_mode == 0 ? std::max<int>(r.par.cur_indent, 0) : 0;
  const int bytes = layout::length(f);
  if (indent + bytes + 1 + kPieceBytes > kImageBytes + 1) return false;
  const int pairs = plain_line_pairs(r.page, steps);
  if (pairs < 0 || !(straight::quiet_fill_line(r, f, pairs, indent, bytes) ||
                     put_plain_fill_line(r, f, pairs, indent)))
    return false;
  f.pending_extra = 0;
  plain_line_sent(r.page, pairs);
  advance(r);
  return true;
}

// Whether the settings of the quick straight road of fill lines hold: the translate and the control
// character are those the fill line's words were judged plain for, neither of them a blank,
// the required-space character is a blank, the bytes go unchanged to one writer, and the
// steps per line are in range, with no fractional motion. Where they hold, the writer and
// its pair bytes are noted for the lines while they stay settled.
[[gnu::always_inline]] inline bool settle_road(Run& r) {
  const FillState& f = r.fill;
  OutputState& o = r.out;
  const PageState& pg = r.page;
  const int tc = r.par.translate.v[0] & 0xFF;
  const int cc = r.par.control.v[0] & 0xFF;
  if (tc != f.plain_tc || cc != f.plain_cc || tc == ' ' || cc == ' ' ||
      (r.par.req_space.v[0] & 0xFF) != ' ' || !straight::bytes_unchanged(o) || o.steps < 1 ||
      o.steps > kMaxSteps || (pg.frac_mode | pg.printer_frac | pg.target_frac) != 0)
    return false;
  TextWriter& w = o.dest == kDestFile ? o.file : o.console;
  const straight::PairBytes p = straight::pair_bytes(o, w);
  o.road_writer = &w;
  std::memcpy(&o.road_pair, p.b, sizeof o.road_pair);
  o.road_pair_bytes = p.n;
  return true;
}

// The line stands at most this many whole lines below the printer in the steady case of
// begun_pairs, so that its distance in steps cannot wrap.
constexpr int kSteadyLines = 8191;
static_assert(kSteadyLines * kMaxSteps <= INT16_MAX);

// For a plain line on the straight road (no fractional motion): the CR LF pairs before it
// where begin_line has nothing to do and the line emitter would send nothing else
// (plain_line_pairs), else -1. The common case after a straight line, where the line last
// emitted stands where the printer is and has no lower extent, this line has no upper extent
// and stands d > 0 whole lines below, needs fewer tests: its distance d * steps is at least
// the required 1, and padv sends the d lines.
[[gnu::always_inline]] inline int begun_pairs(const Run& r, int steps) {
  const PageState& pg = r.page;
  if (pg.vl < 0 || pg.vl >= pg.bottom) return -1;
  const int d = pg.vl - pg.pl;
  if (pg.last_line == pg.pl && (pg.prev_lower | r.fill.pending_up) == 0 && d >= 1 &&
      d <= kSteadyLines) [[likely]]
    return d;
  if (distance(r, steps) < required_distance(r)) return -1;
  return plain_line_pairs(pg, steps);
}

// The straight road of a fill line (solid, its words plain; not in paragraph mode) where
// every keyboard test it meets is quiet: the line needs no page top, no spacing and no other
// step of the line emitter than its pairs, the road's settings hold, and the writer's buffer
// takes the line. The line goes out as on the straight road, with the advance after it.
// False, having done nothing, otherwise. The tests are those of put_fill_line and
// straight_fill_line; the settings are tested again only after something that may have
// changed them has run (road_settled).
[[gnu::always_inline]] inline bool quiet_road_line(Run& r) {
  FillState& f = r.fill;
  OutputState& o = r.out;
  if (f.len <= 0 || f.words <= 0 || !image_empty(o)) return false;
  if (!o.road_settled && !settle_road(r)) return false;
  const int pairs = begun_pairs(r, o.steps);
  const int indent = std::max<int>(r.par.cur_indent, 0);
  const layout::Plan plan = layout::plan(f);
  if (pairs < 0 || indent + plan.bytes + 1 + kPieceBytes > kImageBytes + 1 ||
      !straight::tests_quiet(r))
    return false;
  TextWriter& w = *o.road_writer;
  if (indent + plan.text <= 0 ||
      straight::quiet_room(pairs, indent, plan.bytes) > kWriteBufBytes - 1 - w.len)
    return false;
  straight::write_quiet(o, w, f, plan, o.road_pair, o.road_pair_bytes, pairs, indent);
  plain_line_sent(r.page, pairs);
  o.road_settled = true;  // until a page bottom in the advance, or anything after it
  advance(r);
  return true;
}

// quiet_road_line for put_fill_line.
[[gnu::noinline]] bool put_quiet_road_line(Run& r) {
  return quiet_road_line(r);
}

// The justification of a full line (the next word did not fit the room) when that is on.
[[gnu::always_inline]] inline void justify_full_line(Run& r, int16_t room, bool joined) {
  FillState& f = r.fill;
  // Blanks that make the line, without its trailing blanks, exactly as wide as the room.
  const int16_t extra = wrap16(room - f.width + 1 + f.last_eos);
  if (r.par.justify != 0 && !joined) layout::justify(f, extra, !r.out.general_only);
}

// put_full_line for a solid, plain line that is not joined: the quick case where it holds.
// (Apart, so that other lines do not pay for its registers.)
[[gnu::noinline]] void full_plain_line(Run& r, int16_t room) {
  justify_full_line(r, room, false);
  if (quiet_road_line(r)) [[likely]] {
    empty_fill_line(r.fill);
    return;
  }
  fill_break(r);
  r.out.joining = 0;
}

// put_full_line for a line that is not joined and not both solid and plain: justified, then
// out as a break puts it.
[[gnu::noinline]] void full_line_unjoined(Run& r, int16_t room) {
  FillState& f = r.fill;
  justify_full_line(r, room, false);
  if (f.len != 0) put_fill_line(r);
  empty_fill_line(f);
  r.out.joining = 0;
}

// put_full_line in a check, where the line is judged first, and in paragraph mode, where
// it is joined to the next.
[[gnu::noinline]] void full_line_otherwise(Run& r, int16_t room) {
  const FillState& f = r.fill;
  if (r.check.on)
    judge_fill_line(r);  // the word that did not fit is the next; the line may hold one
  const bool joined = r.par.para_mode != 0;
  if (!joined && f.solid && f.plain) return full_plain_line(r, room);
  justify_full_line(r, room, joined);
  if (joined) r.out.joining = 1;
  fill_break(r);
  r.out.joining = 0;
}

// The text and its NUL into the line image, in one call as in as many calls of put
// character; then the line goes out.
void put_text_and_end(Run& r, const unsigned char* text) {
  put_characters(r, text, static_cast<int>(std::strlen(reinterpret_cast<const char*>(text))) + 1);
  end_line(r, -1);
}

// put_fill_line where the quick case does not hold: the line begins (a page top, spacing),
// then goes on the straight road or into the line image.
[[gnu::noinline]] void put_fill_line_begun(Run& r) {
  FillState& f = r.fill;
  if (!begun(r, std::clamp<int>(r.out.steps, 1, kMaxSteps))) begin_line(r);
  // (The titles of a page top leave the image empty.)
  const bool plain = plain_fill_line(r);
  if (plain && straight_fill_line(r)) return;
  const int indent = r.par.para_mode == 0 ? std::max<int>(r.par.cur_indent, 0) : 0;
  const int tc = r.par.translate.v[0] & 0xFF;
  const int cc = r.par.control.v[0] & 0xFF;
  put_blank_characters(r, indent);
  const int bytes = laid_out_length(f);
  // A solid line holds no LF and no NUL: it goes in as lay_out_fill_line_roomy writes it,
  // with two pieces of scratch after it.
  unsigned char* to =
      f.solid ? image_text_space(r.out, static_cast<unsigned char>(r.par.req_space.v[0]), f.line,
                                 f.len, bytes, 2 * kPieceBytes)
              : nullptr;
  if (to == nullptr) {
    justify_now(f);
    put_text_and_end(r, f.line);
    return;
  }
  const int at = image_taken(r.out);
  lay_out_fill_line_roomy(f, to);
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

}  // namespace

void put_line(Run& r, const unsigned char* text) {
  begin_line(r);
  if (r.par.para_mode == 0) put_blank_characters(r, r.par.cur_indent);
  put_text_and_end(r, text);
}

void put_full_line(Run& r, int16_t room) {
  const FillState& f = r.fill;
  if (r.check.on || r.par.para_mode != 0) [[unlikely]]
    return full_line_otherwise(r, room);
  if (f.solid && f.plain) [[likely]]
    return full_plain_line(r, room);
  full_line_unjoined(r, room);
}

void put_fill_line(Run& r) {
  const FillState& f = r.fill;
  if (f.solid && f.plain && r.par.para_mode == 0 && put_quiet_road_line(r)) return;
  if (plain_fill_line(r) && straight_fill_line(r)) return;
  put_fill_line_begun(r);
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
