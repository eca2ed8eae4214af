// Filling: text lines into output lines, with fill and no-fill, breaks, centring and
// justification; put line hands each finished line to the page layout.
#pragma once

#include <cstddef>
#include <cstdint>

#include "commands/commands.h"
#include "output/output.h"

namespace morva {

struct Run;

constexpr unsigned char kNotPlain = 2;  // a word byte that must be measured
// '!', '?', ':' and ';': a word that ends in one of them ends a sentence, whatever follows.
constexpr unsigned char kEndsSentence = 4;
// The fill line's byte limit: a word that would take it past this many bytes (words and their
// blanks; escapes take bytes but no columns) makes it full, as a word too wide for the room
// does. Only a longer word alone, which no line could hold, goes into an empty fill line whole.
constexpr int kFillLimit = 254;
// Spreading counts the fill line as this many bytes, its limit and a NUL: a justified line
// never grows past the limit, so a line heavy with escapes gets fewer blanks.
constexpr int kSpreadCap = kFillLimit + 1;
// The fill line's buffer: words, their blanks and a NUL, and a byte more. The longest word the
// word reader delivers fits an empty one.
constexpr int kFillBytes = 1024;
constexpr int kFillCap = kFillBytes + 1;
// Copies into and out of the fill line go in pieces of this many bytes; a piece may run up to
// kPieceBytes - 1 bytes past the end of what it copies, so the buffers involved keep that
// much room after their capacity.
constexpr int kPieceBytes = 16;
// The widest line filling lays out [columns]: the room between the current indent and the
// right margin counts at most this much.
constexpr int16_t kMaxAvailable = 254;

struct FillState {
  unsigned char line[kFillCap + kPieceBytes];
  int16_t len;         // bytes in the fill line
  int16_t words;       // words in the fill line
  int16_t width;       // printed width [columns], trailing blanks included
  int16_t pending_up;  // upper extent of the next output line (0 or less) [steps]
  int16_t rotation;    // spread rotation, 0 to 12
  int16_t last_eos;    // the last word in the fill line ended a sentence (two blanks follow)

  // The word reader's classes of bytes, with kNotPlain for the bytes of a word that are not
  // plain: plain are 33 to 127, none of '#', the control and the translate character; and
  // kEndsSentence. Made for plain_tc and plain_cc; made again when either has changed.
  WordClasses classes;
  int plain_tc, plain_cc;  // -1 before the table is first made

  // How the fill line is made, which lets a full line be justified as it goes into the line
  // image instead of in place. solid: every word is at least one byte and holds no blank, LF
  // or NUL, so the line is its words, each followed by one blank or two (after a sentence
  // end), and starts[i] is where word i begins. plain: besides, every word is plain for
  // plain_tc and plain_cc.
  int16_t starts[kFillBytes];
  bool solid;
  bool plain;
  // A justification decided but not yet carried out: `pending_extra` blanks (0: none) to be
  // shared among the gaps, the accumulator starting at `pending_acc`. Only a solid line
  // waits; it is justified when it is put out.
  int16_t pending_extra;
  int16_t pending_acc;
  // A check has judged the width of the fill line's single word (see judge_fill_line).
  bool judged;
};

void fill_reset(FillState& f);

void text_line(Run& r, unsigned char* line);
// In a check: a fill line that holds a single word wider than the room between the current
// indent and the right margin puts it out sticking past the margin; judged once for each fill
// line, while the word's own text line is in hand (after that line, or when its next word
// finds the fill line full).
void judge_fill_line(Run& r);
void fill_break(Run& r);
// The fill line emptied, as a break leaves it once the line is out.
inline void empty_fill_line(FillState& f) {
  f.pending_extra = 0;
  f.solid = f.plain = true;
  f.judged = false;
  f.words = 0;
  f.pending_up = 0;
  f.len = 0;
  f.width = 0;
  f.last_eos = 0;
  f.line[0] = 0;
}
// A full fill line (the next word did not fit the room, `room` columns): justified when that
// is on, then put out; in paragraph mode joined to the next.
void put_full_line(Run& r, int16_t room);
void put_word(Run& r, unsigned char* word, int16_t end_of_sentence);
// put_word for a word that has no blank, tab or LF at either end (as the word reader gives
// them), with its length in bytes known: no stripping and no length count.
void add_word(Run& r, const unsigned char* word, std::size_t bytes, int16_t end_of_sentence);
// add_word for a word already measured (e: its width and extents, as strln3 gives them); the
// word need not end in a NUL.
void add_measured_word(Run& r, const unsigned char* word, std::size_t bytes,
                       int16_t end_of_sentence, Extent e);
// Justification of the fill line by `extra` blanks, as spread would make it; turns the
// rotation. A solid line is only marked for justification when `defer` is set.
void justify_fill_line(FillState& f, int16_t extra, bool defer);
// Carries out a justification still pending, in place.
void justify_now(FillState& f);
// The fill line's length as it goes out: justified when that is pending, otherwise as it
// stands (trailing blanks included).
int laid_out_length(const FillState& f);
// Writes the fill line as it goes out (laid_out_length bytes, justified when that is
// pending, which needs a solid line) into `to`, in pieces: up to kPieceBytes - 1 bytes past
// them may be overwritten.
void lay_out_fill_line(const FillState& f, unsigned char* to);
// lay_out_fill_line into a destination with room for 2 * kPieceBytes bytes after the line,
// which may all be overwritten: the line goes in fewer copies.
void lay_out_fill_line_roomy(const FillState& f, unsigned char* to);
// Widens a line of words in place by `extra` blanks between its `words` words; the buffer
// holds cap bytes. Turns the rotation on every call.
void spread(unsigned char* buf, int cap, int16_t extra, int16_t words, int16_t* rotation);
void put_line(Run& r, const unsigned char* text);
// put_line for the fill line, carrying out a pending justification on the way.
void put_fill_line(Run& r);
// A line put out as it stands (no-fill lines, glossary lines): its pending upper extent is
// taken from the level extents of the line itself, then put_line.
void put_nofill_line(Run& r, const unsigned char* text);
void centre_line(Run& r, const unsigned char* line);
void justify_break(Run& r);  // .BJ

}  // namespace morva
