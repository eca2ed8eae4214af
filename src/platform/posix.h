// The platform of a POSIX system: real files, standard input and its terminal, standard
// error, the printer device or print command, and the serial port.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include "platform/platform.h"

namespace morva {

constexpr int kStdinBufBytes = 4096;  // standard input read ahead

class PosixPlatform : public Platform {
 public:
  PosixPlatform();
  ~PosixPlatform() override;

  int open_read(const char* name) override;
  int open_write(const char* name) override;
  int close_file(int fd) override;
  int open_stdin() override;
  int open_printer(const char** shown_name) override;
  int open_serial(const char** shown_name) override;
  void close_device(int fd) override;
  bool write_all(int fd, const unsigned char* p, std::size_t n) override;
  long read_some(int fd, unsigned char* p, std::size_t n) override;
  void err_write(const char* p, std::size_t n) override;
  void err_flush() override;
  bool stdin_is_terminal() override;
  bool key_waiting() override;
  int read_key() override;
  int read_line(unsigned char* buf, int cap, bool* complete) override;
  void line_mode_begin() override;
  void line_mode_end() override;
  void terminal_setup() override;
  void terminal_restore() override;
  bool interrupted() override;
  int interrupt_status() override;
  void bell_pause() override;
  const char* getenv(const char* name) override;

 protected:
  // Maps a name of the document to the path that is opened (the sandbox overrides it).
  virtual const char* map_path(const char* name, char* buf, std::size_t cap);

 private:
  int fill_stdin();  // 1 when bytes are there, 0 at end
  int stdin_fd_ = 0;
  unsigned char in_buf_[kStdinBufBytes];
  int in_pos_ = 0, in_len_ = 0;
  bool in_end_ = false;
  int is_tty_ = -1;  // not yet known
  pid_t printer_pid_ = -1;
  int printer_fd_ = -1;
  void check_interrupt();  // throws RunEnd when a signal has arrived
  void set_single_key();
  void set_saved();
  bool terminal_saved_ = false;
  bool in_line_mode_ = false;
  termios saved_{};
  bool handlers_set_ = false;
  struct sigaction old_int_ {
  }, old_term_{}, old_hup_{}, old_pipe_{};
};

}  // namespace morva
