// The output sink: the destination argument, put byte (keyboard poll, suppression, line
// joining, the copy to each destination) and the end of the output.
#include <algorithm>
#include <cstring>

#include "driver/fatal.h"
#include "driver/run.h"
#include "fill/fill.h"
#include "fill/lay_out.h"
#include "output/output.h"
#include "output/straight.h"
#include "platform/ascii.h"

namespace morva {

namespace {

constexpr int kCtrlC = 3;
constexpr int kCtrlS = 19;

constexpr int kFatalWrite = 2;        // writing the output file failed
constexpr int kFatalRedirection = 3;  // '&' with no name
constexpr int kFatalCreate = 4;       // the output file cannot be created

constexpr const char kNoPrinter[] = "can't open printer <%s>\n";
constexpr const char kNoSerial[] = "can't open serial port <%s>\n";

const char* reason(const TextWriter& w) {
  return w.error != 0 ? std::strerror(w.error) : "write failed";
}

// Standard output is descriptor 1 and is opened as soon as the run starts.
void open_console(OutputState& o) {
  if (!writer_is_open(o.console)) writer_open(o.console, 1, true);
}

bool starts_destination(char c) {
  return c == ')' || c == '+' || c == ']' || c == '&';
}

// Flushes and closes the printer or the serial port; no effect when it is not open. A print
// command that ended badly, or else a write that failed, is reported in one line; after a
// signal nothing is (the writes gave up on purpose).
void close_device(Run& r, TextWriter& w, const char* what, const char* name) {
  if (!writer_is_open(w)) return;
  writer_flush(r.plat, w);
  const int end = r.plat.close_device(w.fd);
  w.fd = -1;
  w.len = w.shown = 0;
  if (r.plat.interrupted()) return;
  if (end >= kKilledBySignal)
    err_printf(r, "morva: the printer command <%s> was killed by signal %d\n", name + 1,
               end - kKilledBySignal);
  else if (end > 0)
    err_printf(r, "morva: the printer command <%s> failed with status %d\n", name + 1, end);
  else if (w.failed)
    err_printf(r, "morva: can't write to %s <%s>: %s\n", what, name, reason(w));
  else
    return;
  r.output_lost = true;
}

// Reports a console whose writes failed, once.
void check_console(Run& r) {
  TextWriter& w = r.out.console;
  if (!w.failed || r.out.console_reported || r.plat.interrupted()) return;
  r.out.console_reported = true;
  err_printf(r, "morva: can't write to the console: %s\n", reason(w));
  r.output_lost = true;
}

// Opens the printer or the serial port as a raw writer; a device that cannot be opened
// gets one line on the error stream and stays closed, so that it is skipped.
void open_device(Run& r, TextWriter& w, bool printer) {
  if (writer_is_open(w)) return;
  const char* shown = "";
  int fd = printer ? r.plat.open_printer(&shown) : r.plat.open_serial(&shown);
  if (!shown) shown = "";
  (printer ? r.out.printer_name : r.out.serial_name) = shown;
  if (fd < 0) {
    err_printf(r, printer ? kNoPrinter : kNoSerial, shown);
    r.output_lost = true;  // what it would have printed is lost
    return;
  }
  writer_open(w, fd, false);
}

// The keyboard test: ends the run on a signal or Ctrl-C, pauses on Ctrl-S until one more
// key, and discards every other key waiting. Where no key can be waiting (standard input is
// no terminal in single-key mode), only the signal and the console's failure are looked at.
[[gnu::noinline]] void full_keyboard_test(Run& r) {
  r.out.poll_countdown = kPollBytes;
  if (r.plat.interrupted()) end_run(r, r.plat.interrupt_status());
  if (r.out.console.failed) check_console(r);  // reported at once, not only at the end
  if (!r.plat.keys_possible()) return;
  while (r.plat.key_waiting()) {
    int k = r.plat.read_key();
    if (k < 0) break;  // standard input ended: nothing more can be waiting
    if (k == kCtrlC) end_run(r, kStatusInterrupt);
    if (k == kCtrlS) {
      // The user sees where the output stopped. The bytes stay in the buffer: a line that
      // goes in as a block may have more of itself laid out past them.
      writer_show(r.plat, r.out.console);
      r.plat.read_key();  // any key goes on, Ctrl-C included
    }
  }
}

// The keyboard test where it has nothing to do (no key can be waiting, no signal has come,
// the console has not failed) comes down to the countdown, inline.
[[gnu::always_inline]] inline void keyboard_test(Run& r) {
  if (r.plat.calm() && !r.plat.keys_possible() && !r.out.console.failed) {
    r.out.poll_countdown = kPollBytes;
    return;
  }
  full_keyboard_test(r);
}

// The console: a CR before each LF, which the text convention then stores as CR LF.
inline void console_put(Run& r, unsigned char c) {
  if (c == kLf) writer_put(r.plat, r.out.console, kCr);
  writer_put(r.plat, r.out.console, c);
}

// Every destination other than the console alone.
[[gnu::noinline]] void send_to_destinations(Run& r, unsigned char c) {
  OutputState& o = r.out;
  if ((o.dest & kDestFile) && !writer_put(r.plat, o.file, c)) fatal_error(r, kFatalWrite);
  if (o.dest & kDestConsole) console_put(r, c);
  if ((o.dest & kDestPrinter) && writer_is_open(o.printer)) writer_put(r.plat, o.printer, c);
  if ((o.dest & kDestSerial) && writer_is_open(o.serial)) writer_put(r.plat, o.serial, c);
}

// Appends n bytes that hold no LF (put_bytes has made sure) to a writer exactly as n calls of
// writer_put would: the same flushes before the same bytes; the bytes between two flushes
// go in with one copy. Stops at the first byte whose flush failed (that byte is not stored,
// as writer_put stores nothing then) and returns the count of bytes handled before it: n when
// every byte went in.
int writer_put_run(Platform& plat, TextWriter& w, const unsigned char* s, int n) {
  int done = 0;
  while (done < n) {
    if (w.len > kWriteBufBytes - 2 && !writer_flush(plat, w)) return done;
    // writer_put flushes only before a byte that finds more than kWriteBufBytes - 2 bytes
    // waiting, so this many bytes go in before the next flush is due.
    const int k = std::min(n - done, kWriteBufBytes - 1 - w.len);
    std::memcpy(w.buf + w.len, s + done, static_cast<std::size_t>(k));
    w.len += k;
    done += k;
  }
  return n;
}

// The block of put_bytes to the output file and the console, whichever of them are chosen.
// The console ignores failures: a byte whose flush failed is lost and the rest goes on, as
// with writer_put. The output file's failure is fatal at that byte, after the console has
// taken the bytes before it, as byte by byte.
void send_block(Run& r, const unsigned char* p, int n) {
  OutputState& o = r.out;
  const int good = (o.dest & kDestFile) ? writer_put_run(r.plat, o.file, p, n) : n;
  if (o.dest == 0 || (o.dest & kDestConsole)) {
    const unsigned char* q = p;
    int left = good;
    while (left > 0) {
      const int done = writer_put_run(r.plat, o.console, q, left);
      if (done == left) break;
      q += done + 1;
      left -= done + 1;
    }
  }
  if (good < n) fatal_error(r, kFatalWrite);
}

// Whether put byte would do nothing to the bytes but the keyboard test and the copy into
// the buffers of the console, the output file or both (no joining, no suppression, a high-bit
// value of 0, no printer and no serial port), with a keyboard test that can find no key.
[[gnu::always_inline]] inline bool straight_now(Run& r) {
  const OutputState& o = r.out;
  return !o.general_only && o.suppress == 0 && o.joining == 0 && (o.high_bit & 0xFF) == 0 &&
         o.dest <= (kDestFile | kDestConsole) && !r.plat.keys_possible();
}

// The one writer that takes the bytes when straight_now holds and they go to the console
// alone or to the output file alone; nullptr otherwise.
[[gnu::always_inline]] inline TextWriter* straight_writer(Run& r) {
  OutputState& o = r.out;
  if (o.dest > kDestConsole || !straight_now(r)) return nullptr;
  return o.dest == kDestFile ? &o.file : &o.console;
}

using straight::pair_bytes;
using straight::PairBytes;

// One pair into w at len, with a keyboard test due before its CR (countdown c at 0 or less)
// or before its LF (c at 1); the bytes before a test are counted in first. Returns the
// length after the pair.
[[gnu::noinline]] int pair_with_test(Run& r, TextWriter& w, int len, int c, const PairBytes& p) {
  if (c <= 0) {
    w.len = len;
    keyboard_test(r);
    c = kPollBytes;
  }
  w.buf[len++] = kCr;
  if (--c <= 0) {
    w.len = len;
    keyboard_test(r);
  }
  std::memcpy(w.buf + len, p.b + 1, 3);
  return len + p.n - 1;
}

// Sends n CR LF pairs into w, whose buffer has room for them and 4 bytes of scratch: the
// keyboard is tested before the same bytes as put byte would test it.
[[gnu::always_inline]] inline void pairs_into(Run& r, TextWriter& w, int n) {
  const PairBytes p = pair_bytes(r.out, w);
  int c = r.out.poll_countdown;
  int len = w.len;
  for (int i = 0; i < n; ++i) {
    if (c <= 1) {
      len = pair_with_test(r, w, len, c, p);
    } else {
      std::memcpy(w.buf + len, p.b, 4);
      len += p.n;
    }
    c = 0;  // a LF brings the next test forward
  }
  w.len = len;
  r.out.poll_countdown = 0;
  r.out.prev = kLf;
}

// The writer of a straight line of `pairs` pairs and `bytes` bytes of indent and text, when
// the straight road applies and the buffer has room for them and kPieceBytes bytes of
// scratch after them (so that no byte finds it full enough for a flush, and the text's CR
// falls within the text's bytes or the scratch); nullptr otherwise. No mark is made and no
// mark line waits.
[[gnu::always_inline]] inline TextWriter* straight_room(Run& r, int pairs, int bytes) {
  const OutputState& o = r.out;
  if (o.mark_flag != 0 || o.last_mark >= 0 || pairs < 0 || bytes < 0) return nullptr;
  TextWriter* w = straight_writer(r);
  if (w == nullptr || 4L * pairs + bytes + kPieceBytes > kWriteBufBytes - 1 - w->len)
    return nullptr;
  return w;
}

// The pairs and the indent into w; where the text goes after them.
[[gnu::always_inline]] inline unsigned char* straight_start(Run& r, TextWriter& w, int pairs,
                                                            int indent) {
  if (pairs > 0) pairs_into(r, w, pairs);
  // The blanks go in pieces of kPieceBytes, the first whatever the indent (the room holds a
  // piece of scratch after the line); the text overwrites what lies past them.
  unsigned char* at = w.buf + w.len;
  std::memset(at, kBlankByte, kPieceBytes);
  for (int k = kPieceBytes; k < indent; k += kPieceBytes)
    std::memset(at + k, kBlankByte, kPieceBytes);
  return at + indent;
}

// Takes the n bytes written from the buffer's length on (the indent and the text up to its
// last non-blank) and puts a CR after them, as the pass of a plain line sends them: the
// keyboard is tested before the byte at which the countdown has run out, and again every
// kPollBytes bytes, with the bytes before a test counted in first. Nothing at all, not even
// the CR, for a line of blanks alone.
[[gnu::always_inline]] inline void straight_finish(Run& r, TextWriter& w, int n) {
  OutputState& o = r.out;
  if (n <= 0) return;
  w.buf[w.len + n] = kCr;
  const int end = w.len + n + 1;
  int c = o.poll_countdown;
  while (end - w.len > c) {
    w.len += std::max(c, 0);
    keyboard_test(r);
    c = kPollBytes;
  }
  o.poll_countdown = c - (end - w.len);
  w.len = end;
  o.prev = kCr;
  o.eol_mark = o.mark_flag;  // as a pass leaves it
  ++o.straight_lines;
}

// The straight road to the output file and the console together. The line is written whole
// beyond both buffers' lengths first (the console's pairs a byte longer: it puts a CR before
// each LF), then taken in: each keyboard test falls before the same byte as byte by byte,
// with the bytes before it counted into both buffers, so that a test that ends the run
// leaves them as put byte would have. Both need the room for the whole line.
struct Both {
  TextWriter& file;
  TextWriter& console;
  int file_start, console_start;  // their lengths before the line
};

constexpr int kFilePair = 3;     // bytes of a CR LF pair in the output file: CR, CR LF
constexpr int kConsolePair = 4;  // ... and on the console: CR, CR, CR LF

bool both_room(const Both& b, int pairs, int bytes) {
  const long need = 4L * pairs + bytes + kPieceBytes;
  return pairs >= 0 && bytes >= 0 && need <= kWriteBufBytes - 1 - b.file.len &&
         need <= kWriteBufBytes - 1 - b.console.len;
}

// The pairs and the indent into both; where the text goes in the output file's buffer.
unsigned char* both_pairs(const Both& b, int pairs, int indent) {
  unsigned char* f = b.file.buf + b.file_start;
  unsigned char* c = b.console.buf + b.console_start;
  for (int i = 0; i < pairs; ++i, f += kFilePair, c += kConsolePair) {
    std::memcpy(f, "\r\r\n", kFilePair);
    std::memcpy(c, "\r\r\r\n", kConsolePair);
  }
  std::memset(f, kBlankByte, static_cast<std::size_t>(indent));
  return f + indent;
}

// A keyboard test before the byte `at` of the line (two bytes a pair, then the text).
void both_test(Run& r, const Both& b, int pairs, int at) {
  const int in_pairs = std::min(at, 2 * pairs);
  const int rest = in_pairs % 2 + (at - in_pairs);
  b.file.len = b.file_start + in_pairs / 2 * kFilePair + rest;
  b.console.len = b.console_start + in_pairs / 2 * kConsolePair + rest;
  keyboard_test(r);
}

// Takes in the pairs and the n bytes of indent and text after them (the text copied to the
// console's buffer), and a CR when n > 0, with the keyboard tests where put byte makes them.
void both_end(Run& r, const Both& b, int pairs, int n) {
  OutputState& o = r.out;
  const int m = n > 0 ? n + 1 : 0;  // bytes of text with the CR
  unsigned char* text = b.file.buf + b.file_start + pairs * kFilePair;
  if (n > 0) text[n] = kCr;
  std::memcpy(b.console.buf + b.console_start + pairs * kConsolePair, text,
              static_cast<std::size_t>(m));
  int c = o.poll_countdown;
  for (int i = 0; i < pairs; ++i) {
    if (c <= 0) {
      both_test(r, b, pairs, 2 * i);
      c = kPollBytes;
    }
    if (--c <= 0) both_test(r, b, pairs, 2 * i + 1);
    c = 0;  // a LF brings the next test forward
  }
  int done = 0;
  while (m - done > c) {
    done += std::max(c, 0);
    both_test(r, b, pairs, 2 * pairs + done);
    c = kPollBytes;
  }
  if (m > 0 || pairs > 0) o.poll_countdown = c - (m - done);
  b.file.len = b.file_start + pairs * kFilePair + m;
  b.console.len = b.console_start + pairs * kConsolePair + m;
  if (m > 0) {
    o.prev = kCr;
    o.eol_mark = o.mark_flag;  // as a pass leaves it
    ++o.straight_lines;
  } else if (pairs > 0) {
    o.prev = kLf;
  }
}

// The output file and the console as a Both, when the straight road takes the bytes to
// both of them and both are text writers (as they are from the start).
bool both_now(Run& r) {
  const OutputState& o = r.out;
  return o.dest == (kDestFile | kDestConsole) && o.file.text && o.console.text && straight_now(r);
}

}  // namespace

TextWriter* composing_writer(Run& r, int bytes) {
  TextWriter* w = straight_writer(r);
  if (w == nullptr || bytes < 0 || bytes + kComposeScratch > kWriteBufBytes - 1 - w->len)
    return nullptr;
  return w;
}

void composed_taken(Run& r, TextWriter& w, int n) {
  OutputState& o = r.out;
  if (n <= 0) return;
  const int end = w.len + n;
  int c = o.poll_countdown;
  while (end - w.len > c) {
    w.len += std::max(c, 0);
    keyboard_test(r);  // leaves the buffer as it stands, also on a Ctrl-S
    c = kPollBytes;
  }
  o.poll_countdown = c - (end - w.len);
  w.len = end;
  o.prev = w.buf[end - 1];
}

void put_composed_bytes(Run& r, const unsigned char* p, int n) {
  if (n <= 0) return;
  TextWriter* w = composing_writer(r, n);
  if (w != nullptr) {
    std::memcpy(w->buf + w->len, p, static_cast<std::size_t>(n));
    composed_taken(r, *w, n);
    return;
  }
  while (n > 0) {
    const auto* cr =
        static_cast<const unsigned char*>(std::memchr(p, kCr, static_cast<std::size_t>(n)));
    const int k = cr != nullptr ? static_cast<int>(cr - p) : n;
    put_bytes_between_breaks(r, p, k, true);
    if (cr == nullptr) return;
    put_byte(r, kCr);
    p += k + 1;
    n -= k + 1;
  }
}

void put_pairs_and_composed(Run& r, int pairs, const unsigned char* p, int n) {
  OutputState& o = r.out;
  const bool plain_bytes = (o.suppress | o.joining | (o.high_bit & 0xFF)) == 0;
  if (plain_bytes && !o.general_only && o.dest <= kDestConsole && pairs >= 0 && n >= 0 &&
      straight::tests_quiet(r)) {
    TextWriter& w = o.dest == kDestFile ? o.file : o.console;
    // Room for the pairs (4 bytes of scratch after each) and the bytes, so that no byte finds
    // the buffer full enough for a flush.
    if (4L * pairs + n + kComposeScratch <= kWriteBufBytes - 1 - w.len) {
      const straight::PairBytes pb = straight::pair_bytes(o, w);
      unsigned char* at = w.buf + w.len;
      for (int i = 0; i < pairs; ++i, at += pb.n) std::memcpy(at, pb.b, 4);
      if (n > 0) std::memcpy(at, p, static_cast<std::size_t>(n));
      w.len = static_cast<int>(at + n - w.buf);
      if (pairs > 0 || n > 0) {
        o.poll_countdown = straight::countdown_after(o.poll_countdown, pairs, n);
        o.prev = n > 0 ? p[n - 1] : kLf;
      }
      return;
    }
  }
  put_pairs(r, pairs);
  put_composed_bytes(r, p, n);
}

void put_pairs(Run& r, int n) {
  if (n <= 0) return;
  TextWriter* w = straight_writer(r);
  // The buffer takes the pairs without a flush (and 4 bytes of scratch after the last).
  if (w != nullptr && n <= (kWriteBufBytes - 1 - w->len) / 4) {
    pairs_into(r, *w, n);
    return;
  }
  if (both_now(r)) {
    const Both b{r.out.file, r.out.console, r.out.file.len, r.out.console.len};
    if (both_room(b, n, 0)) {
      both_pairs(b, n, 0);
      both_end(r, b, n, 0);
      return;
    }
  }
  for (int i = 0; i < n; ++i) {
    put_byte(r, kCr);
    put_byte(r, kLf);
  }
}

namespace {

// put_plain_fill_line where a keyboard test may have more to do than restart the countdown,
// or the line goes to both the console and the output file: the tests fall where put byte
// makes them.
[[gnu::noinline]] bool put_plain_fill_line_tested(Run& r, const FillState& f, int pairs,
                                                  int indent) {
  if (indent < 0) return false;
  const int bytes = layout::length(f);
  const int text = layout::text_length(f, bytes);
  TextWriter* w = straight_room(r, pairs, indent + bytes);
  if (w != nullptr) [[likely]] {
    lay_out_fill_line(f, straight_start(r, *w, pairs, indent));
    straight_finish(r, *w, indent + text);
    return true;
  }
  const OutputState& o = r.out;
  if (o.mark_flag != 0 || o.last_mark >= 0 || !both_now(r)) return false;
  const Both b{r.out.file, r.out.console, o.file.len, o.console.len};
  if (!both_room(b, pairs, indent + bytes)) return false;
  lay_out_fill_line(f, both_pairs(b, pairs, indent));
  both_end(r, b, pairs, indent + text);
  return true;
}

}  // namespace

bool put_plain_fill_line(Run& r, const FillState& f, int pairs, int indent) {
  return straight::quiet_fill_line(r, f, pairs, indent, layout::length(f)) ||
         put_plain_fill_line_tested(r, f, pairs, indent);
}

bool put_plain_image_line(Run& r, int pairs, int plain_end) {
  unsigned char* to = nullptr;
  TextWriter* w = straight_room(r, pairs, plain_end);
  if (w != nullptr) {
    to = straight_start(r, *w, pairs, 0);
  } else {
    const OutputState& o = r.out;
    if (o.mark_flag != 0 || o.last_mark >= 0 || !both_now(r)) return false;
    const Both b{r.out.file, r.out.console, o.file.len, o.console.len};
    if (!both_room(b, pairs, plain_end)) return false;
    std::memcpy(both_pairs(b, pairs, 0), r.out.image, static_cast<std::size_t>(plain_end));
    both_end(r, b, pairs, plain_end);
    image_clear(r.out);
    return true;
  }
  std::memcpy(to, r.out.image, static_cast<std::size_t>(plain_end));
  straight_finish(r, *w, plain_end);
  image_clear(r.out);
  return true;
}

void output_reset(OutputState& o) {
  open_console(o);  // the destinations themselves stay as they are
  o.road_settled = false;
  o.high_bit = 0;
  o.joining = 0;
  o.suppress = 0;

  o.image_len = 0;
  std::memset(o.image, 0, sizeof o.image);
  o.mark_flag = 0;
  o.eol_mark = 0;
  o.last_mark = -1;
  std::memset(o.mark, kBlankByte, sizeof o.mark);

  for (int i = 0; i < kTableChars; ++i) o.translation[i] = o.control_code[i] = kNoCode;
  o.control_codes = false;
  o.steps = 1;
  o.fr_code = kNoCode;
  o.wh_code = kNoCode;

  o.word_upper = o.word_lower = 0;
  o.line_upper = o.line_lower = 0;
}

namespace {

// Whether `name` is the same file as one of the input files among the arguments before the
// destination argument argv[dest] (a file name, or "-" for standard input; options are not).
bool names_an_input(Run& r, char** argv, int dest, const char* name) {
  for (int j = 1; j < dest; ++j) {
    const char* in = argv[j];
    if ((in[0] != '-' || in[1] == '\0') && r.plat.same_file(in, name)) return true;
  }
  return false;
}

// A check opens no destination: it finds what a run would meet there, the output file that
// cannot be created included, and what the run drops of the command line.
void check_destination(Run& r, int i, const char* arg, int argc, char** argv) {
  OutputState& o = r.out;
  r.in.place.line = static_cast<uint32_t>(i);  // the place of a fatal error here
  for (const char* p = arg; *p != '\0'; ++p) {
    if (*p == '&') {
      const char* name = p + 1;
      if (*name == '\0') fatal_error(r, kFatalRedirection);
      if (names_an_input(r, argv, i, name)) {
        command_line_finding(r, i, Level::kError, "the output file <%s> is also an input file",
                             name);
        fatal_error(r, kFatalCreate, name);
      }
      if (!r.plat.can_create(name)) fatal_error(r, kFatalCreate, name);
      o.file_name = name;
      break;
    }
    if (*p != '+' && *p != ')' && *p != ']') {
      command_line_finding(r, i, Level::kWarning, "<%s> of the destination is ignored", p);
      break;
    }
  }
  for (int j = i + 1; j < argc; ++j)
    command_line_finding(r, j, Level::kWarning, "<%s> after the destination is dropped", argv[j]);
}

}  // namespace

void parse_destinations(Run& r, int& argc, char** argv) {
  OutputState& o = r.out;
  open_console(o);
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg == nullptr || !starts_destination(arg[0])) continue;

    if (r.check.on) {
      check_destination(r, i, arg, argc, argv);
      argc = i;
      argv[i] = nullptr;
      return;
    }

    // This argument and all after it leave the list.
    argc = i;
    argv[i] = nullptr;

    for (const char* p = arg; *p != '\0'; ++p) {
      if (*p == '+') {
        o.dest |= kDestConsole;
      } else if (*p == ')') {
        o.dest |= kDestPrinter;
      } else if (*p == ']') {
        o.dest |= kDestSerial;
      } else if (*p == '&') {
        const char* name = p + 1;
        if (*name == '\0') fatal_error(r, kFatalRedirection);
        // The output file is never one of the input files: it would be emptied unread.
        if (names_an_input(r, argv, i, name)) {
          err_printf(r, "Output file <%s> is also an input file.\n", name);
          fatal_error(r, kFatalCreate, name);
        }
        int fd = r.plat.open_write(name);
        if (fd < 0) fatal_error(r, kFatalCreate, name);
        writer_open(o.file, fd, true);
        o.file_name = name;
        o.dest |= kDestFile;
        break;
      } else {
        break;  // the rest of the argument is ignored
      }
    }
    if (o.dest & kDestPrinter) open_device(r, o.printer, true);
    if (o.dest & kDestSerial) open_device(r, o.serial, false);
    return;
  }
}

void put_byte(Run& r, int value) {
  OutputState& o = r.out;
  unsigned char c = static_cast<unsigned char>((value | o.high_bit) & 0xFF);

  // The keyboard is tested before the first byte, then after kPollBytes bytes or a LF.
  if (o.poll_countdown <= 0) keyboard_test(r);
  o.poll_countdown = c == kLf ? 0 : o.poll_countdown - 1;

  if ((o.suppress | o.joining) != 0) [[unlikely]] {
    if (o.suppress != 0) return;
    if (c == kCr) return;
    if (c == kLf) {
      if (o.prev == kBlankByte) return;
      c = kBlankByte;
    }
  }

  if (o.dest == 0 || o.dest == kDestConsole) [[likely]]
    console_put(r, c);
  else
    send_to_destinations(r, c);
  o.prev = c;
}

void put_bytes(Run& r, const unsigned char* p, int n) {
  put_bytes_between_breaks(r, p, n,
                           n > 0 && std::memchr(p, kLf, static_cast<std::size_t>(n)) == nullptr &&
                               std::memchr(p, kCr, static_cast<std::size_t>(n)) == nullptr);
}

void put_bytes_between_breaks(Run& r, const unsigned char* p, int n, bool no_breaks) {
  OutputState& o = r.out;
  if (n <= 0) return;
  // The block path applies when the bytes go out unchanged (the high-bit value is 0) and hold
  // no CR and no LF, so that line joining leaves them alone and no LF brings the keyboard test
  // forward, and when they reach only the console and the output file (or nothing, on a
  // suppressed page). Then put byte's steps for each byte are: the keyboard test
  // when it is due, the copy into that one writer, the previous byte. The block is cut where
  // the test falls due, so the keyboard is tested before the same bytes as byte by byte, and
  // each piece goes into the writer in one copy.
  const bool block = no_breaks && !o.general_only && (o.high_bit & 0xFF) == 0 &&
                     (o.suppress != 0 || (o.dest & (kDestPrinter | kDestSerial)) == 0);
  if (!block) {
    for (int k = 0; k < n; ++k)
      if (!put_byte_fast(o, p[k])) put_byte(r, p[k]);
    return;
  }
  while (n > 0) {
    if (o.poll_countdown <= 0) keyboard_test(r);
    const int k = std::min(n, o.poll_countdown);
    o.poll_countdown -= k;
    if (o.suppress == 0) {
      send_block(r, p, k);
      o.prev = p[k - 1];
    }
    p += k;
    n -= k;
  }
}

int finish_output(Run& r) {
  OutputState& o = r.out;
  int result = 0;
  if ((o.dest & kDestFile) && writer_is_open(o.file)) {
    writer_put(r.plat, o.file, kCtrlZ);  // a failure here shows in the close's result
    result = writer_close(r.plat, o.file);
    if (result != 0 && !r.plat.interrupted())
      err_printf(r, "Can't close output file <%s>: %s\n", o.file_name, reason(o.file));
  }
  writer_flush(r.plat, o.console);
  check_console(r);
  close_device(r, o.printer, "the printer", o.printer_name);
  close_device(r, o.serial, "the serial port", o.serial_name);
  return result;
}

void flush_output_abnormal(Run& r) {
  OutputState& o = r.out;
  if (writer_is_open(o.file)) writer_close(r.plat, o.file);
  writer_flush(r.plat, o.console);
  check_console(r);
  close_device(r, o.printer, "the printer", o.printer_name);
  close_device(r, o.serial, "the serial port", o.serial_name);
}

void bell(Run& r) {
  writer_flush(r.plat, r.out.console);  // what was sent stands on the screen before the bell
  r.plat.ring_bell();
}

}  // namespace morva
