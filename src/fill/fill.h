// Filling: text lines into output lines, with fill and no-fill, breaks, centring and
// justification; put line hands each finished line to the page layout.
#pragma once

#include <cstddef>
#include <cstdint>

#include "commands/commands.h"

namespace morva {

struct Run;

constexpr unsigned char kNotPlain = 2;  // a word byte that must be measured
constexpr int kFillBytes = 1024;        // the fill line: words, their blanks and a NUL
// The widest line filling lays out [columns]: the room between the current indent and the
// right margin counts at most this much.
constexpr int16_t kMaxAvailable = 254;

struct FillState {
  unsigned char line[kFillBytes + 1];
  int16_t len;         // bytes in the fill line
  int16_t words;       // words in the fill line
  int16_t width;       // printed width [columns], trailing blanks included
  int16_t pending_up;  // upper extent of the next output line (0 or less) [steps]
  int16_t rotation;    // spread rotation, 0 to 12
  int16_t last_eos;    // the last word in the fill line ended a sentence (two blanks follow)

  // The word reader's classes of bytes, with kNotPlain for the bytes of a word that are not
  // plain: plain are 33 to 127, none of '#', the control and the translate character. Made
  // for plain_tc and plain_cc; made again when either has changed.
  WordClasses classes;
  int plain_tc, plain_cc;  // -1 before the table is first made
};

void fill_reset(FillState& f);

void text_line(Run& r, unsigned char* line);
void fill_break(Run& r);
void put_word(Run& r, unsigned char* word, int16_t end_of_sentence);
// put_word for a word that has no blank, tab or LF at either end (as the word reader gives
// them), with its length in bytes known: no stripping and no length count.
void add_word(Run& r, const unsigned char* word, std::size_t bytes, int16_t end_of_sentence);
// add_word for a word whose width w [columns] is known and whose extents the word extents
// already hold (as measuring it would have left them); the word need not end in a NUL.
void add_measured_word(Run& r, const unsigned char* word, std::size_t bytes,
                       int16_t end_of_sentence, int16_t w);
// Widens a line of words in place by `extra` blanks between its `words` words; the buffer
// holds cap bytes. Turns the rotation on every call.
void spread(unsigned char* buf, int cap, int16_t extra, int16_t words, int16_t* rotation);
// spread for a text whose first NUL is known to be at buf[len], with 0 <= len < cap.
void spread_known_length(unsigned char* buf, int cap, int len, int16_t extra, int16_t words,
                         int16_t* rotation);
void put_line(Run& r, const unsigned char* text);
// A line put out as it stands (no-fill lines, glossary lines): its pending upper extent is
// taken from the level extents of the line itself, then put_line.
void put_nofill_line(Run& r, const unsigned char* text);
void put_blanks(Run& r, int16_t count);
void centre_line(Run& r, const unsigned char* line);
void justify_break(Run& r);  // .BJ

}  // namespace morva
