// Input: characters from the pushback buffer, the keyboard and the current source file,
// nested source files, the line reader and inline substitution of names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "input/place.h"
#include "platform/textfile.h"

namespace morva {

struct Run;

constexpr int kEndOfInput = -1;
constexpr int kNoHeldChar = -2;        // InputState::held_char: the run goes on in the source
constexpr int kPushbackBytes = 254;    // characters the pushback buffer holds
constexpr int kLineBytes = 256;        // steps (characters) of one input line
constexpr int kLineSlack = 16;         // bytes after the line buffer (see InputState::line)
constexpr int kSourceDepth = 6;        // files suspended by .SO below the current one
constexpr int kKeyboardBytes = 256;    // typed line of up to 254 characters, its LF and a NUL
constexpr int kNameBytes = 256;        // a substitution name or prompt answer and its NUL
constexpr long kRunawayLimit = 10000;  // expansions in a row without a character read
constexpr int kMacroMarks = 32;        // nested macro bodies whose names places keep

struct InputState {
  unsigned char pushback[kPushbackBytes];  // last in, first out
  int16_t npush;                           // characters in the pushback buffer
  // A run of CRs read ahead from the keyboard or the file after a CR, and the character (or
  // the end of input) that ended it, not a LF: they wait below the pushed characters and are
  // read before the source again. Only the count of the CRs is kept. held_char is
  // kNoHeldChar when an end of input read ahead has been dropped (.SO starts its file
  // afresh): then the run goes on in the source.
  bool held;
  int64_t held_crs;
  int held_char;

  TextReader files[kSourceDepth + 1];  // files[depth] is the current source
  int16_t depth;                       // files suspended below the current source
  TextReader* source;                  // files + depth (set with depth, see set_depth)
  bool source_open;                    // a current source is set
  bool source_ended;                   // the current source reported end of input
  bool keyboard_ended;                 // the keyboard reported end of input

  // A typed line is read from standard input whole, before any of it is delivered, so that a
  // prompt answer or a page pause in between reads what was typed after it. It is delivered
  // in pieces of at most kKeyboardBytes - 2 characters, each with its LF. `typed` is the one
  // buffer that grows: only for a line longer than a piece, and it keeps its size.
  std::vector<unsigned char> typed;        // the typed line, without its line end
  std::size_t typed_pos;                   // its characters delivered so far
  bool typed_cut;                          // a typed NUL ended it: its last piece has no LF
  unsigned char keyboard[kKeyboardBytes];  // the piece being delivered, its LF and a NUL
  int16_t key_pos;                         // read position in keyboard[]
  unsigned char prompt;                    // keyboard prompt character; 0: no keyboard input

  // The line buffer: one input line and its NUL, then kLineSlack bytes that nothing writes,
  // so that a scan of the line may read a little past its NUL.
  unsigned char line[kLineBytes + 1 + kLineSlack];
  // The length of the line that read_line left in the line buffer (-1 before the first), for
  // scans of the line that need not look for its NUL. Something that shortens the line in
  // place may leave it as it was, so it is taken only where line[line_len] is a NUL, which is
  // at the line's end or after it.
  int16_t line_len;
  unsigned char name[kNameBytes];  // a name being substituted, or a prompt answer

  long expansions;  // substitutions and macro calls since a character was last read

  // Where lines come from, for the findings of a check.
  int32_t source_id[kSourceDepth + 1];    // the name of files[i] in the check's list
  uint32_t lines_read[kSourceDepth + 1];  // LFs that files[i] has delivered (wrapping)
  Place place;                            // where the line in the line buffer came from
  Place place_before;                     // the place of the line before it
  int16_t stripped;                       // leading white space taken off the line in hand [bytes]
  int16_t insert_column;                  // column of the insert character being substituted
  // The macro bodies waiting in the pushback buffer, innermost last: a body has been read
  // once the buffer holds no more than `bottom` characters.
  struct MacroMark {
    int16_t bottom;
    int16_t name;  // pool position of the macro's name
  } marks[kMacroMarks];
  int16_t nmarks;
};

void input_reset(InputState& in);
// The current source is files[depth].
inline void set_depth(InputState& in, int depth) {
  in.depth = static_cast<int16_t>(depth);
  in.source = &in.files[depth];
}

// Character level.
int read_char(Run& r);
void push_char(Run& r, int c);
void push_text(Run& r, const unsigned char* text);        // read back in the order it stands
void push_run(Run& r, const unsigned char* text, int n);  // n characters, as push_text
void clear_pushback(Run& r);  // also ends the stickiness of end of input
// An end of input that the CR look-ahead read waits no longer: the run of CRs read ahead goes
// on in the source.
void drop_held_end(InputState& in);
// Counts one substitution or macro call; the kRunawayLimit-th in a row without a character
// read from a file or the keyboard is fatal error 7.
void note_expansion(Run& r);
// A macro body of `name` (a pool position) has been pushed on top of `bottom` characters.
void note_macro_body(Run& r, int16_t bottom, int16_t name);

// Reads the next line into r.in.line. Returns false at end of input (line left unchanged).
bool read_line(Run& r);

// For fast paths that take bytes of the current source straight from its buffer: the bytes
// that come next there, when read_char would deliver every one of them below 128 as it stands
// and in turn (nothing pushed back or pending, no keyboard input, the source open, an input
// mask that keeps the low seven bits, and the run not held to the general paths), and their
// count in *avail; otherwise nullptr. Bytes of
// 128 or above, NUL, CR, LF and Ctrl-Z are read_char's to interpret. take_source_bytes(r, k)
// takes k of them (k > 0) as k calls of read_char would.
const unsigned char* plain_source_bytes(Run& r, int* avail);
void take_source_bytes(Run& r, int k);

// The driver's file for one command-line argument. open_main returns false when the file
// cannot be opened. close_main closes it (and anything still included from it).
bool open_main(Run& r, const char* name);
// The source at the current depth gets its name for the places of a check (no effect
// outside one) and counts its lines from the first.
void name_source(Run& r, const char* name);
void close_main(Run& r);

void include_file(Run& r);  // .SO, on the line buffer
void pop_source(Run& r);

// Inline substitution, called by the line reader after it has read the insert character.
// substituted: the value has been pushed back (one step of the line); store: *c is to be
// stored in the line unexamined; line_end: the input ended, the line ends here.
enum class SubstOutcome { substituted, store, line_end };
SubstOutcome inline_substitution(Run& r, int* c);
// What the line reader's fast path hands to substitute_in_buffer: p[n] is the insert
// character `insert`, the n plain bytes before it in the file's buffer are copied to `out`
// already, and read_char would deliver the `avail` bytes from p on as they stand; `room`
// steps are left from out on.
struct BufferRun {
  const unsigned char* p;
  int avail;
  int n;
  unsigned char* out;
  int room;
  unsigned char insert;
  bool* line_end;
  int* substituted;
};
// The common substitutions, for the line reader's fast path. A name whose closing insert
// character stands in the buffer too, that has a value, and whose value, pushed back and read
// again, would only be stored character by character as it stands, is substituted there: the
// value is written to `out`, and so are the plain bytes after it (as the line reader's fast
// path takes them), up to the next insert character, which goes the same way, or another byte
// that stops plain bytes, and a LF that stops them is taken too (*line_end). At most `room`
// steps are taken from out on: one for each substitution (added to *substituted) and one for
// each character stored. The reader moves on past what is taken, and the insert column and
// the expansion count are left as the general way leaves them. Returns the characters stored
// from out on; where nothing is substituted (always where the insert character is not
// printable), the n plain bytes alone.
int substitute_in_buffer(Run& r, const BufferRun& b);

// Keyboard input: runs while r.in.prompt is not 0.
void keyboard_begin(Run& r, unsigned char prompt);
void keyboard_end(Run& r);

}  // namespace morva
