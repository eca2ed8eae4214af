// The program's view of the machine: files, standard input as keyboard, the error stream,
// standard output and the printer and serial devices. The POSIX implementation is the
// program's own; tests and fuzz targets use one that keeps every name in a folder of theirs.
#pragma once

#include <cstddef>

namespace morva {

class Platform {
 public:
  virtual ~Platform() = default;

  // Files. Each returns a file descriptor or -1. A file to be read that does not exist
  // under its exact name is read under the one name in its folder that differs from it
  // only in case, if there is exactly one.
  virtual int open_read(const char* name) = 0;
  virtual int open_write(const char* name) = 0;  // created or emptied
  virtual int close_file(int fd) = 0;            // 0, or -1 when the close failed
  // Standard input as a file to be read: a descriptor of its own, or -1.
  virtual int open_stdin() { return -1; }

  // The printer device and serial port 0. Each returns a descriptor or -1; the caller
  // prints the warning line. close_device() waits for a print command to finish.
  virtual int open_printer(const char** shown_name) = 0;
  virtual int open_serial(const char** shown_name) = 0;
  virtual void close_device(int fd) = 0;

  // Raw writes to a descriptor (standard output is descriptor 1). Returns false on failure.
  virtual bool write_all(int fd, const unsigned char* p, std::size_t n) = 0;
  // Reads up to n bytes from a descriptor: the count, 0 at end, -1 on failure.
  virtual long read_some(int fd, unsigned char* p, std::size_t n) = 0;

  // The error stream, written as it is.
  virtual void err_write(const char* p, std::size_t n) = 0;
  virtual void err_flush() = 0;

  // Standard input as the keyboard.
  virtual bool stdin_is_terminal() = 0;
  // A key is waiting (never waits, consumes nothing). Always false when standard input is
  // not a terminal.
  virtual bool key_waiting() = 0;
  // One byte from standard input, waiting for it; -1 at its end.
  virtual int read_key() = 0;
  // Reads from standard input up to its next line end (LF, or CR LF), storing at most cap
  // bytes without the line end. Returns the number stored, or -1 when standard input was
  // at its end before any byte. *complete is set when the line end was reached (and
  // consumed); otherwise the rest of the line stays unread for the next call.
  virtual int read_line(unsigned char* buf, int cap, bool* complete) = 0;
  // The terminal switches to ordinary line mode while a prompt answer or a keyboard line
  // is read, and back to single-key mode after it. No effect when not a terminal.
  virtual void line_mode_begin() = 0;
  virtual void line_mode_end() = 0;
  // Called when the run starts formatting and on every way out of it.
  virtual void terminal_setup() = 0;
  virtual void terminal_restore() = 0;

  // Set by SIGINT, SIGTERM or SIGHUP. The blocking reads above end the run themselves
  // (they throw RunEnd with interrupt_status()) when a signal arrives while they wait.
  virtual bool interrupted() = 0;
  virtual int interrupt_status() { return 130; }
  // A pause between the bells of the fatal-error loop.
  virtual void bell_pause() = 0;
  // Environment lookup for settings (nullptr when unset).
  virtual const char* getenv(const char* name) = 0;
};

}  // namespace morva
