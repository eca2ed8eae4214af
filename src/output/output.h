// Output: the byte sink and its destinations, the line image and its printing passes,
// printer code sequences, the glossary, and the measurement of printed width.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/textfile.h"

namespace morva {

struct Run;
struct FillState;

constexpr int kTableFirst = 32;  // first character with a translation or control code
constexpr int kTableChars = 96;  // characters 32 to 127
constexpr int16_t kNoCode = -1;  // no code sequence
// The line image: bytes of one output line (and a NUL after them). The longest line the
// program builds is an indent of at most 136 blanks and a fill line of 1024 bytes, or a title
// of 256 bytes whose '#' each become up to 6 characters; bytes beyond are refused.
constexpr int kImageBytes = 4096;
// Columns of the mark line: every column a mark can reach. An image holds at most kImageBytes
// bytes, and only the text of one input line or of one title (at most 256 bytes) can bring
// tabs into it, each moving the column by at most 136 (the widest tab stop), which carries a
// line far past 32767. A mark beyond would be refused.
constexpr int kMarkColumns = kImageBytes + 256 * 136;
constexpr int kPollBytes = 512;  // bytes sent between two keyboard tests (a LF also tests)
constexpr int kMaxSteps = 4;     // largest number of steps per line

enum Destination : uint8_t {
  kDestFile = 1,
  kDestConsole = 2,
  kDestPrinter = 4,
  kDestSerial = 8,
};

// Character classes of escaped text.
enum CharClass : uint8_t { kTranslate, kControl, kPrintable, kBlank, kEnd, kTab, kWeird };

// The class every byte has when it is neither the translate nor the control character.
constexpr CharClass byte_class_of(int c) {
  if (c >= 33 && c <= 127) return kPrintable;
  if (c == 32) return kBlank;
  if (c == 0 || c == 10 || c == 13) return kEnd;
  if (c == 9) return kTab;
  return kWeird;
}
struct ByteClasses {
  CharClass of[256];
};
constexpr ByteClasses make_byte_classes() {
  ByteClasses t{};
  for (int c = 0; c < 256; ++c) t.of[c] = byte_class_of(c);
  return t;
}
inline constexpr ByteClasses kByteClasses = make_byte_classes();

// The class of a byte, given the current translate and control characters (tested first, in
// that order): classify without the run, for loops that keep the two characters at hand.
inline CharClass classify_byte(unsigned char c, unsigned char translate, unsigned char control) {
  if (c == translate) return kTranslate;
  if (c == control) return kControl;
  return kByteClasses.of[c];
}

struct OutputState {
  // Destinations.
  uint8_t dest;              // Destination bits; 0 means the console alone
  TextWriter file;           // the output file (DOS text)
  TextWriter console;        // standard output (DOS text), always open; also takes the bells
  TextWriter printer;        // the printer device (raw)
  TextWriter serial;         // serial port 0 (raw)
  const char* file_name;     // the output file's name, as typed
  const char* printer_name;  // the printer and the serial port as shown in messages
  const char* serial_name;
  bool console_reported;  // the console's failed writes have been reported
  int poll_countdown;     // bytes left before the next keyboard test (0: test at the next)

  // Shared flags.
  int16_t high_bit;    // ORed into every byte sent (0 or 128)
  int16_t joining;     // line joining: CR dropped, LF joined to a blank
  int16_t suppress;    // the page is outside the range to print
  unsigned char prev;  // the byte last sent
  // Test hook: bytes and lines take only the general, byte by byte paths (put byte itself, the
  // passes), never the fast paths; the unit tests compare the two. Left alone by the reset.
  bool general_only;
  uint32_t straight_lines;  // lines sent on the straight road (only read by tests)
  // The settings that the quick straight road of fill lines tests once (the characters, the
  // paper motion, how the bytes go out) were found fit for it at its last line, and nothing
  // that could change them has run since: no command, line emitter (which sends padv's
  // motion between lines), page top or page bottom, each of which clears it.
  bool road_settled;
  // While it holds: the one writer the road writes to and the bytes of a CR LF pair in it (the
  // first road_pair_bytes of road_pair, as straight::pair_bytes gives them).
  TextWriter* road_writer;
  uint32_t road_pair;
  int road_pair_bytes;

  // Line image and printing state.
  // Its bytes, the NUL at kImageBytes that ends the longest text, and 15 bytes after it that
  // scans of sixteen bytes may read (they stay 0).
  unsigned char image[kImageBytes + 16];
  int16_t image_len;  // bytes in the image
  int16_t mark_flag;  // characters printed on a first pass get a mark
  int16_t eol_mark;   // the mark flag at the end of the latest pass
  int last_mark;      // rightmost marked column, -1 for none
  unsigned char mark[kMarkColumns];

  // Code sequences (pool positions of their count bytes).
  int16_t translation[kTableChars];
  int16_t control_code[kTableChars];
  bool control_codes;  // a control code may be set (none is while this is false)
  int16_t steps;       // steps per line, 1 to 4
  int16_t fr_code;     // switches the printer to fractional line feeds
  int16_t wh_code;     // switches it back to whole lines

  // The width measurement's own memory: the extents of its latest well-formed measurement in
  // each mode, upper (0 or less) and lower (0 or more), which an ill-formed one returns.
  int16_t word_upper, word_lower;
  int16_t line_upper, line_lower;
};

void output_reset(OutputState& o);  // everything but the destinations

// Destinations and the sink.
void parse_destinations(Run& r, int& argc, char** argv);
void put_byte(Run& r, int c);
// Sends n bytes, exactly as n calls of put_byte would. A run without CR and LF (the text and
// blanks of a line, a mark line) goes as one block per keyboard test; other runs byte by byte.
void put_bytes(Run& r, const unsigned char* p, int n);
// put_bytes for a caller that knows whether the bytes hold no CR and no LF (no_breaks).
void put_bytes_between_breaks(Run& r, const unsigned char* p, int n, bool no_breaks);
// Both report each destination that failed on the error stream (and note the lost output
// in the run), except after a signal.
int finish_output(Run& r);           // 0, or -1 when closing the output file failed
void flush_output_abnormal(Run& r);  // the run ends early: flush and close, no end mark
void bell(Run& r);  // the console flushed, and the bell rung at the terminal (never in the output)

// The common case of put byte, for callers in a loop: the keyboard test is not due, the page
// is not suppressed, the byte (with the high-bit value ORed in) is neither a LF nor a CR that
// joining would drop, the only destination is the console or the output file, and its buffer
// takes the byte without a flush. Every step of put byte then comes down to storing the byte,
// counting it towards the next keyboard test and remembering it as the previous byte, which
// this does. In every other case it changes nothing and returns false: call put_byte.
inline bool put_byte_fast(OutputState& o, int value) {
  const unsigned char c = static_cast<unsigned char>((value | o.high_bit) & 0xFF);
  // dest 0, kDestFile or kDestConsole: one destination (the values are bits 1 and 2).
  if (o.poll_countdown <= 0 || o.suppress != 0 || o.dest > kDestConsole || o.general_only)
    return false;
  if (c == 10 || (c == 13 && o.joining != 0)) return false;
  TextWriter& w = o.dest == kDestFile ? o.file : o.console;
  const int len = w.len;
  if (len > kWriteBufBytes - 2) return false;  // writer_put would flush first
  w.buf[len] = c;
  w.len = len + 1;
  --o.poll_countdown;
  o.prev = c;
  return true;
}

// The common case of put_bytes_between_breaks for n > 0 bytes without CR and LF, in the same
// way: the keyboard test is not due within them, the page is not suppressed, the high-bit
// value is 0, the only destination is the console or the output file, and its buffer takes
// them all without a flush. They then go in with one copy; in every other case nothing
// changes and the result is false: call put_bytes_between_breaks.
inline bool put_run_fast(OutputState& o, const unsigned char* p, int n) {
  if (n > o.poll_countdown || o.suppress != 0 || o.dest > kDestConsole || o.general_only ||
      (o.high_bit & 0xFF) != 0)
    return false;
  TextWriter& w = o.dest == kDestFile ? o.file : o.console;
  const int len = w.len;
  if (len + n > kWriteBufBytes - 1) return false;  // writer_put would flush on the way
  std::memcpy(w.buf + len, p, static_cast<std::size_t>(n));
  w.len = len + n;
  o.poll_countdown -= n;
  o.prev = p[n - 1];
  return true;
}

// Sends n CR LF pairs, exactly as 2n calls of put_byte would. Where the bytes go to one
// writer unchanged and no key can be waiting, they go straight into its buffer, with the
// keyboard tests where put byte makes them.
void put_pairs(Run& r, int n);

// Bytes composed straight into a writer's buffer, for lines whose bytes are laid out before
// they are sent (the passes of a line with escapes). composing_writer: the one writer that
// takes `bytes` bytes without LF exactly as put_bytes would store them unchanged (the
// straight road's conditions: the console or the output file alone, no joining, no
// suppression, high-bit value 0, no key can be waiting) and has room for them and
// kComposeScratch bytes of scratch after them without a flush; nullptr otherwise. The caller
// writes them from the buffer's length on, stores of sixteen bytes may reach into the scratch,
// and composed_taken then takes the n bytes in, with the keyboard tests before the same bytes
// as put_bytes, the bytes before a test counted in first.
constexpr int kComposeScratch = 16;
TextWriter* composing_writer(Run& r, int bytes);
void composed_taken(Run& r, TextWriter& w, int n);
// Sends n bytes without LF (passes and their CRs), exactly as put_bytes would: with one copy
// into the writer's buffer where composing_writer finds one, else the bytes between the CRs as
// blocks and each CR through put byte.
void put_composed_bytes(Run& r, const unsigned char* p, int n);
// put_pairs, then put_composed_bytes, in one copy where the bytes go unchanged to the console
// alone or the output file alone, every keyboard test on the way would only restart the
// countdown and the buffer takes them all: the countdown and the last byte are then brought
// up to date once.
void put_pairs_and_composed(Run& r, int pairs, const unsigned char* p, int n);

// The straight road of a plain output line: its CR LF pairs, its indent [blanks] and its text
// up to its last non-blank, then a CR, exactly as put_pairs, put_bytes and put_byte would send
// them, but written straight into the buffer of the one writer that takes them. Each returns
// false, having done nothing, unless the bytes would go to the console or the output file
// alone and unchanged (no joining, no suppression, high-bit value 0, no marks), no key can be
// waiting and the buffer takes them without a flush.
// The fill line (solid, its words plain), laid out as lay_out_fill_line lays it out, after
// `indent` blanks.
bool put_plain_fill_line(Run& r, const FillState& f, int pairs, int indent);
// The line image, plain, its last non-blank the byte before plain_end; the image is emptied.
bool put_plain_image_line(Run& r, int pairs, int plain_end);

// Line image and passes.
CharClass classify(const Run& r, unsigned char c);

// The line image (line_image.cpp), which only output writes.
void put_character(Run& r, unsigned char c);
// n bytes into the line image, exactly as n calls of put_character would (the text of a line
// and its NUL in one call), and n blanks the same way (an indent).
void put_characters(Run& r, const unsigned char* p, int n);
void put_blank_characters(Run& r, int n);
// The image's own accessors, inline for the hot path of every line.
inline int image_taken(const OutputState& o) {  // bytes in the image
  return o.image_len;
}
inline int image_room(const OutputState& o) {  // bytes it takes yet
  return o.image_len < 0 || o.image_len >= kImageBytes ? 0 : kImageBytes - o.image_len;
}
inline bool image_empty(const OutputState& o) {
  return o.image_len == 0;
}
// The straight road for a line laid out elsewhere: where `bytes` bytes of text (no LF and no
// NUL among them) and `slack` bytes of scratch after them may be written into the image, when
// put_characters would store that text and its NUL as they stand (req_space is the
// required-space character, which it turns into a blank; `text`, len bytes, holds the line's
// characters for that test). nullptr when put_characters would change one, when the image
// lacks the room, or when the run is held to the general paths. image_text_written then takes
// the bytes written and the NUL after them, as put_characters would: the NUL is counted in the
// image's length, and another follows it.
inline unsigned char* image_text_space(OutputState& o, unsigned char req_space,
                                       const unsigned char* text, int len, int bytes, int slack) {
  if (o.general_only) return nullptr;
  if (req_space != ' ' &&
      (req_space == 0 || std::memchr(text, req_space, static_cast<std::size_t>(len)) != nullptr))
    return nullptr;
  if (o.image_len < 0 || o.image_len + bytes + 1 + slack > kImageBytes + 1) return nullptr;
  return o.image + o.image_len;
}
inline void image_text_written(OutputState& o, int bytes) {
  const int at = o.image_len;
  o.image[at + bytes] = 0;
  o.image[at + bytes + 1] = 0;
  o.image_len = static_cast<int16_t>(at + bytes + 1);
}
// The straight road for a line composed in place (a title): where `bytes` bytes may be
// written into the image, when it is empty, has room for them and a NUL, and the run is not
// held to the general paths; nullptr otherwise. The caller writes only bytes that
// put_characters would store as they stand (no NUL, no LF, no required-space character other
// than the blank); image_line_written then takes the n bytes written, as put_characters and
// put_blank_characters leave them.
inline unsigned char* image_line_space(OutputState& o, int bytes) {
  if (o.general_only || o.image_len != 0 || bytes < 0 || bytes >= kImageBytes) return nullptr;
  return o.image;
}
inline void image_line_written(OutputState& o, int n) {
  o.image[n] = 0;
  o.image_len = static_cast<int16_t>(n);
}
// For the line emitter: the text ended with a NUL at the image's length; the upper and lower
// extents of the image (as level_extents on its text); the image emptied once it is printed.
inline void image_end_text(OutputState& o) {
  if (o.image_len >= 0 && o.image_len <= kImageBytes) o.image[o.image_len] = 0;
}
void image_levels(const Run& r, int16_t* upper, int16_t* lower);
// Whether the image's text (up to its NUL) is plain: bytes 32 to 127, none of them the
// translate or the control character. Then one past its last non-blank (0 for none), as the
// line emitter's plain_end takes it; otherwise -1.
int image_plain_end(const Run& r);
inline void image_clear(OutputState& o) {
  o.image_len = 0;
  o.image[0] = 0;
}
void level_extents(const Run& r, const unsigned char* text, int16_t* upper, int16_t* lower);
int16_t count_to_print(const Run& r, int16_t level, const unsigned char* text);
// plain_end, when 0 or more, says that the image is plain (bytes 32 to 127 up to its NUL,
// none the translate or the control character) and that its last non-blank is the byte before
// plain_end, which saves looking. The image is then left as it was, for the caller empties it
// (the line emitter prints a plain image in this one level). emptied_after says that the
// caller empties the image once this level is printed (the line emitter's last level): the
// printed characters need not become blanks in it. kImageNotColumns for plain_end says that
// the image is known to be neither plain nor one of column escapes (see ColumnLine).
constexpr int kImageNotColumns = -3;
void print_one_level(Run& r, int16_t level, int plain_end = -1, bool emptied_after = false);
// A line image whose escapes only move the column or switch the marks (saved columns and
// their restores, backspaces, marks on and off, escapes that do nothing), its other bytes
// blanks and characters 33 to 127 that are neither the translate nor the control character:
// everything in it stands on level 0, so both its extents are 0 and it prints in one level.
// It is cut in one walk, which composes its first pass and keeps what waits for later passes
// as spans of plain bytes with their columns.
struct ColumnSpan {
  int at;         // the span's first byte in the image
  int column;     // its column
  int unprinted;  // bytes from `at` to one past the last character no pass has printed yet
  int marked;     // the mark flag there
};
constexpr int kColumnOutBytes = 3 * kImageBytes;  // the composed bytes sent at once, at most
struct ColumnLine {
  // The spans that wait for a pass after the second; each holds a character, and ends at an
  // escape (two bytes) or at the NUL.
  ColumnSpan waiting[kImageBytes / 3 + 1];
  int n;
  int width;         // one past the rightmost column of a character [columns]
  int first_len;     // bytes of the first pass up to its last character (0: no pass)
  int16_t end_mark;  // the mark flag after the last escape, as every pass leaves it
  // The passes and the mark line as they are composed, each with its CR, the first pass
  // from the start. No column reaches the image's length, and the stores of sixteen bytes
  // that compose a pass reach up to 31 bytes past its end.
  unsigned char out[kColumnOutBytes];
  // The mark line of the first pass, composed as it goes: its marks and blanks up to its last
  // mark (marks_len bytes, 0 for none), and the same scratch.
  unsigned char marks[kImageBytes + 32];
  int marks_len;
  // The second pass, composed as the spans that wait for it come (second_len bytes up to its
  // last character, 0 for none), with the same scratch; `waiting` then holds the spans that
  // wait for the passes after it.
  unsigned char second[kImageBytes + 32];
  int second_len;
};
// Cuts the line image and composes its first two passes and its mark line; false, with nothing
// changed, when it is no such image, marks wait already, or the run is held to the general
// paths.
bool cut_column_image(Run& r, ColumnLine& cl);
// Prints the image so cut as print_one_level prints it on any level of 0 or more: its passes,
// then the mark line, after `pairs` CR LF pairs (the line emitter's motion, when it is whole
// lines). emptied_after as for print_one_level.
void print_column_image(Run& r, ColumnLine& cl, bool emptied_after, int pairs = 0);
// The line emitter's road for such an image on its base after `pairs` >= 0 CR LF pairs, with
// the image emptied after it: cut_column_image and print_column_image in one, the first pass
// composed straight into the writer's buffer where put_pairs_and_composed would copy the
// bytes there. False, with nothing sent, when it is no such image.
bool put_column_line(Run& r, ColumnLine& cl, int pairs);
void send_code(Run& r, int16_t ref);
int16_t lookup_translation(const Run& r, int c);
int16_t lookup_control_code(const Run& r, int c);
void set_translation(Run& r, int c, int16_t ref);
void set_control_code(Run& r, int c, int16_t ref);

// Width measurement.
enum class Measure { kWord, kLine };
// Columns that the measurement counts for '#': the digits of the page number, 1 for 9 and
// below, at most 4.
inline int page_number_columns(int16_t page) {
  if (page <= 9) return 1;
  if (page <= 99) return 2;
  if (page <= 999) return 3;
  return 4;
}
// What a measurement finds: the printed width [columns] and the vertical extents of the
// characters, upper (0 or less) and lower (0 or more) [steps].
struct Extent {
  int16_t width;
  int16_t upper;
  int16_t lower;
};
// The width and extents of a word or a line (with '#' as the page number's digits). An ill
// formed text gets a message; its width is its length, and its extents are those of the
// mode's latest well-formed measurement.
Extent strln3(Run& r, const unsigned char* text, Measure mode, int16_t page_number);
// strln3 of a word on page 1 (n bytes at `word`, none a NUL, and sixteen bytes more that can
// be read) when it is well formed, no check is made and the run takes the fast paths: its
// measurement, as strln3 leaves it and returns it in e, in a few steps per escape. Otherwise
// false, with nothing changed: strln3 measures it and reports it.
bool measure_word_quickly(Run& r, const unsigned char* word, int n, Extent& e);
// Records a measurement of a plain text in the mode (extents 0 and 0) that was not made,
// because its result was known: later ill-formed texts of the mode get those extents.
inline void note_plain_measure(OutputState& o, Measure mode) {
  if (mode == Measure::kWord) {
    o.word_upper = o.word_lower = 0;
  } else {
    o.line_upper = o.line_lower = 0;
  }
}
// A check's findings for what printing the text would lose: the characters a pass drops, and
// translations that have no code (the translate character and a '?' print instead).
void check_printed(Run& r, const unsigned char* text);

// Code-sequence commands and the glossary.
int16_t getcode(Run& r);
void cmd_tr(Run& r);
void cmd_pc(Run& r);
void cmd_ou(Run& r);  // OCODE
void cmd_fr(Run& r);
void cmd_wh(Run& r);
void print_glossary(Run& r);

}  // namespace morva
