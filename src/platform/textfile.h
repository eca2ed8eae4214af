// Buffered files in the DOS text convention: reading ends at the first Ctrl-Z and takes
// CR LF as LF; writing stores every LF as CR LF. Raw writers (printer, serial) pass bytes on
// unchanged. Fixed buffers, no allocation; a check keeps its diversions in strings instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ascii.h"
#include "platform/platform.h"

namespace morva {

constexpr int kReadBufBytes = 16384;   // bytes read from a file at a time
constexpr int kWriteBufBytes = 16384;  // bytes collected before a write to a file or device

// A byte read ahead after a CR that is no LF stays in the buffer: the reader steps back over
// it. At the end the buffer holds nothing more (pos == len).
struct TextReader {
  int fd = -1;
  int pos = 0;                       // next byte of buf
  int len = 0;                       // bytes in buf
  bool at_end = false;               // end of file, read failure or the Ctrl-Z has been met
  const std::string* mem = nullptr;  // read from this text instead of fd
  std::size_t mem_pos = 0;           // next byte of *mem to go into buf
  unsigned char buf[kReadBufBytes];
};

// Starts reading an open descriptor (fd < 0 gives a reader that is at its end at once).
void reader_open(TextReader& r, int fd);
// Starts reading a text in memory, as a file of these bytes would read. The text may grow
// or shrink meanwhile; the reader takes what stands there when it needs more bytes.
void reader_open_memory(TextReader& r, const std::string* text);
// The next byte, or -1 at the end.
int reader_get(Platform& p, TextReader& r);
// Closes the descriptor, if any.
void reader_close(Platform& p, TextReader& r);

// The bytes already in the buffer that reader_get would deliver next, for a caller that takes
// a run of them at once: *n gets their count (0 at the end, or when the buffer is used up and
// the next read must go to the file). They are raw bytes: the caller stops before any CR
// (whose LF look-ahead is reader_get's) and any Ctrl-Z (which ends the file), and takes the
// bytes before it with reader_skip.
inline const unsigned char* reader_peek_run(const TextReader& r, int* n) {
  *n = r.len - r.pos;
  return r.buf + r.pos;
}
// Takes k bytes (at most the count reader_peek_run gave), as k calls of reader_get would.
inline void reader_skip(TextReader& r, int k) {
  r.pos += k;
}

struct TextWriter {
  int fd = -1;
  bool text = true;            // LF is stored as CR LF
  bool failed = false;         // a write has failed since the writer was opened
  int error = 0;               // the system's error number of the first failure (0: none known)
  int len = 0;                 // bytes in buf
  int shown = 0;               // of them, the first ones already written by writer_show
  std::string* mem = nullptr;  // flushed to the end of this text instead of fd
  unsigned char buf[kWriteBufBytes];
};

void writer_open(TextWriter& w, int fd, bool text);
// Writes into a text in memory (emptied first) as into a file.
void writer_open_memory(TextWriter& w, std::string* text, bool text_mode);
// Writes what is waiting. Returns false when the write failed (also sets `failed`, and
// `error` at the first failure).
bool writer_flush(Platform& p, TextWriter& w);
// Writes what is waiting but leaves the bytes where they stand in the buffer, so that a
// caller that has laid out more bytes past `len` can go on; the next flush writes only what
// came after them. Returns false when the write failed, as writer_flush does.
bool writer_show(Platform& p, TextWriter& w);
// Flushes and closes. Returns 0, or -1 when a write or the close failed.
int writer_close(Platform& p, TextWriter& w);

inline bool writer_is_open(const TextWriter& w) {
  return w.fd >= 0 || w.mem != nullptr;
}

// Appends one byte; false when a flush it needed failed.
inline bool writer_put(Platform& p, TextWriter& w, unsigned char c) {
  if (w.len > kWriteBufBytes - 2 && !writer_flush(p, w)) return false;
  if (c == 10 && w.text) w.buf[w.len++] = 13;
  w.buf[w.len++] = c;
  return true;
}

}  // namespace morva
