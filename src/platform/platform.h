// The program's view of the machine: files, standard input as keyboard, the error stream,
// standard output and the printer and serial devices. The POSIX implementation is the
// program's own; tests and fuzz targets use one that keeps every name in a folder of theirs.
#pragma once

#include <csignal>
#include <cstddef>

namespace morva {

// close_device() of a print command killed by signal N returns kKilledBySignal + N.
constexpr int kKilledBySignal = 256;

class Platform {
 public:
  virtual ~Platform() = default;

  // Files. Each returns a file descriptor or -1. Each part of a path (its folders and the
  // file itself) that does not exist under its exact name is taken under the one name in its
  // folder that differs from it only in case, if there is exactly one; a file is created under
  // its own name as given. A folder is no file to read.
  virtual int open_read(const char* name) = 0;
  virtual int open_write(const char* name) = 0;  // created or emptied
  virtual int close_file(int fd) = 0;            // 0, or -1 when the close failed
  // Standard input as a file to be read: a descriptor of its own, or -1.
  virtual int open_stdin() { return -1; }
  // Whether the file that open_read(read_name) would read ("-": standard input) is the
  // file that open_write(write_name) would empty; and the same for an open descriptor.
  virtual bool same_file(const char*, const char*) { return false; }
  virtual bool same_open_file(int, const char*) { return false; }
  // The system's error number of the latest failed open, write or close (0: none known).
  virtual int last_error() { return 0; }
  // Whether open_write could create or empty the file, found without creating or changing
  // anything (the check mode's test).
  virtual bool can_create(const char* name) = 0;

  // The printer device and serial port 0. Each returns a descriptor or -1; the caller
  // prints the warning line. close_device() waits for a print command to finish and returns
  // its exit status, or kKilledBySignal + N when signal N killed it (0 for a device).
  virtual int open_printer(const char** shown_name) = 0;
  virtual int open_serial(const char** shown_name) = 0;
  virtual int close_device(int fd) = 0;

  // Raw writes to a descriptor (standard output is descriptor 1). Returns false on failure.
  virtual bool write_all(int fd, const unsigned char* p, std::size_t n) = 0;
  // Reads up to n bytes from a descriptor: the count, 0 at end, -1 on failure.
  virtual long read_some(int fd, unsigned char* p, std::size_t n) = 0;

  // The error stream, written as it is.
  virtual void err_write(const char* p, std::size_t n) = 0;
  virtual void err_flush() = 0;

  // Standard input as the keyboard.
  virtual bool stdin_is_terminal() = 0;
  // A key is waiting (never waits, consumes nothing). Always false unless standard input is
  // a terminal in single-key mode (while formatting, or during a key wait).
  virtual bool key_waiting() = 0;
  // Whether key_waiting() can answer true at all as things stand: false tells the output's
  // keyboard test that asking would find nothing. A platform keeps it up to date wherever
  // that changes (the terminal's mode taken or given back, the run continued after a stop);
  // it is true unless the platform says otherwise.
  bool keys_possible() const { return keys_possible_; }
  // Whether interrupted() would answer false with nothing to do, known without a call: a
  // platform whose signal handlers raise a flag points attention_ at it, and the flag is
  // down. False when unknown.
  bool calm() const { return attention_ != nullptr && *attention_ == 0; }
  // One byte from standard input, waiting for it; -1 at its end.
  virtual int read_key() = 0;
  // A key wait (the fatal-error loop): the terminal in single-key mode from begin to end,
  // so that one key goes on without Enter and is consumed. wait_key() is one read_key() in
  // such a wait (the page pause).
  virtual void key_wait_begin() {}
  virtual void key_wait_end() {}
  virtual int wait_key() { return read_key(); }
  // The bell, for the person at the terminal: never into the output.
  virtual void ring_bell() {}
  // Reads from standard input up to its next line end (LF, or CR LF), storing at most cap
  // bytes without the line end. Returns the number stored, or -1 when standard input was
  // at its end before any byte. *complete is set when the line end was reached (and
  // consumed); otherwise the rest of the line stays unread for the next call.
  virtual int read_line(unsigned char* buf, int cap, bool* complete) = 0;
  // The terminal switches to ordinary line mode while a prompt answer or a keyboard line
  // is read, and back to single-key mode after it. No effect when not a terminal.
  virtual void line_mode_begin() = 0;
  virtual void line_mode_end() = 0;
  // signals_begin() is called first of all; terminal_setup() when the run starts
  // formatting; terminal_restore() on every way out of the run.
  virtual void signals_begin() {}
  virtual void terminal_setup() = 0;
  virtual void terminal_restore() = 0;

  // Set by SIGINT, SIGTERM, SIGHUP or SIGQUIT, and by a broken pipe on standard output. The
  // blocking opens and reads above end the run themselves (they throw RunEnd with
  // interrupt_status()) when a signal arrives while they wait; writes give up instead.
  virtual bool interrupted() = 0;
  virtual int interrupt_status() { return 130; }
  // A pause between the bells of the fatal-error loop.
  virtual void bell_pause() = 0;
  // Environment lookup for settings (nullptr when unset).
  virtual const char* getenv(const char* name) = 0;

 protected:
  bool keys_possible_ = true;
  const volatile sig_atomic_t* attention_ = nullptr;
};

}  // namespace morva
