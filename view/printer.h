// The printer the stream was meant for: each byte moves the head or is struck at its place,
// escape codes are passed over by their length and, with the model of an ESC/P printer on,
// acted on as such a printer did (faces, pitch, line spacing and fine feeds, margins and
// positions, international sets and character tables, bit images); a form feed (or, with the
// form's length known, the paper's motion) ends a page.
#pragma once

#include <cstdint>

#include "charset.h"
#include "codes.h"
#include "page.h"
#include "stream.h"

namespace morva::view {

constexpr int kMaxSteps = 4;        // steps per line a document can use (1 to 4)
constexpr int kMaxCodeBytes = 126;  // bytes of an FR or WH code
static_assert(kMaxCodeBytes <= kLookaheadBytes, "a whole code is in view at once");
constexpr int kTabColumns = 8;
constexpr int kMaxImageDots =
    48;  // dots in one column of a bit image  // the printer's tab stops stand every 8 columns

// A code sequence as the document defined it.
struct CodeSeq {
  int len = 0;  // bytes in `bytes`; 0: no such code
  unsigned char bytes[kMaxCodeBytes] = {};
};

// What the command line told the viewer about the paper's motion.
struct Motion {
  int steps = 1;       // steps per line (1 to kMaxSteps)
  CodeSeq fr;          // switches the printer to fractional line feeds
  CodeSeq wh;          // switches it back to whole lines
  int page_lines = 0;  // lines per form when pages end with line feeds; 0: only a form feed
};

// What the printer does with the codes: act as an ESC/P printer did, or only pass over them.
enum class Model { kEscp, kNone };

// The settings the codes change, all as at power-on after a reset (ESC @).
struct EscpState {
  int pitch = 10;                // characters per inch: 10, 12 or 15
  bool condensed = false;        // SI: 17.14 characters per inch for 10, 20 for 12
  bool wide = false;             // ESC W 1: double width
  bool wide_line = false;        // SO: double width to the end of the line
  uint16_t attr = 0;             // kAttr bits of what is printed now
  int32_t spacing = kLineUnits;  // line spacing [units]
  int32_t form = 0;              // length of the form, 0 while not told [units]
  int32_t left = 0;              // left margin [units]
  int32_t right = 0;             // right margin, 0 for none [units]
  int left_col = 0;              // the left margin in the terminal's grid [columns]
  int national = 0;              // international set of ESC R, 0 to kNationalSets - 1
  bool italic_table = false;     // ESC t 0: 128 to 159 control codes, 160 to 255 italic ASCII
};

// Where an escape code stands while its bytes arrive.
enum class EscState : uint8_t {
  kText,    // no code under way
  kLetter,  // ESC seen; its letter comes next
  kParams,  // reading the code's parameter bytes
  kList,    // reading a list of tab stops up to its NUL
  kData,    // passing over (or drawing) the code's data bytes
};

struct Printer {
  // Settings, fixed for the run.
  const CodePage* codepage = nullptr;
  Motion motion;
  Model model = Model::kEscp;
  EscpState escp;  // what the codes have set

  // The head.
  int32_t x = 0;            // from column 0 [units]
  int32_t y = 0;            // from the top of the form [units]
  int col = 0;              // column in the terminal's grid [columns]
  bool fractional = false;  // the FR code was seen more recently than the WH code
  int pages = 0;            // pages begun so far

  // The escape code under way.
  EscState state = EscState::kText;
  unsigned char letter = 0;               // the code's letter
  unsigned char params[kMaxParams] = {};  // its parameter bytes
  int have = 0;                           // parameter bytes read [bytes]
  int need = 0;                           // parameter bytes it takes [bytes]
  int32_t data_left = 0;                  // data bytes still to come [bytes]
  int32_t image_x = 0;                    // where the next column of a bit image goes [units]
  int image_byte = 0;                     // byte of the current column [bytes]
  int image_column_bytes = 1;             // bytes of one column of the image [bytes]
  int32_t image_step = 0;                 // from one column to the next; 0: no image [units]
  int32_t image_dot = 0;                  // from one dot of a column to the next [units]
  int image_run[kMaxImageDots] = {};      // the dot run each dot row of the image extends

  int64_t codes = 0;  // escape codes and control codes passed over
  int64_t acted = 0;  // of those, the ones the model acted on
};

void printer_open(Printer& pr, const CodePage* codepage, const Motion& motion,
                  Model model = Model::kEscp);

// The width of a character in the printer's present pitch [units].
int32_t char_width(const EscpState& e);

// Reads the next page into `page`. Returns 1 when a page was read, 0 at the end of the input,
// -1 when reading failed (errno in in.err). The bytes after the last page end make a page only
// if something was struck there; a Ctrl-Z as the very last byte is a file's end mark.
int printer_next_page(Printer& pr, Input& in, Page& page);

// The number of bytes at p (n in view) that make up `code`, or 0 when they are not it.
int code_match(const unsigned char* p, int n, const CodeSeq& code);

}  // namespace morva::view
