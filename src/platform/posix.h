// The platform of a POSIX system: real files, standard input and its terminal, standard
// error, the printer device or print command, and the serial port.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <termios.h>
#include <time.h>

#include <string>
#include <unordered_map>

#include "platform/platform.h"

namespace morva {

constexpr int kStdinBufBytes = 4096;  // standard input read ahead

class PosixPlatform : public Platform {
 public:
  PosixPlatform();
  ~PosixPlatform() override;

  // Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so that no file the
  // run opens takes its number. A standard output closed at start stays a console whose writes
  // fail. Called once by the program before anything else.
  void claim_standard_streams();

  int open_read(const char* name) override;
  int open_write(const char* name) override;
  int close_file(int fd) override;
  int open_stdin() override;
  bool same_file(const char* read_name, const char* write_name) override;
  bool same_open_file(int fd, const char* write_name) override;
  bool can_create(const char* name) override;
  int open_printer(const char** shown_name) override;
  int open_serial(const char** shown_name) override;
  int close_device(int fd) override;
  bool write_all(int fd, const unsigned char* p, std::size_t n) override;
  long read_some(int fd, unsigned char* p, std::size_t n) override;
  int last_error() override { return last_errno_; }
  void err_write(const char* p, std::size_t n) override;
  void err_flush() override;
  bool stdin_is_terminal() override;
  bool key_waiting() override;
  int read_key() override;
  int wait_key() override;
  void key_wait_begin() override;
  void key_wait_end() override;
  void ring_bell() override;
  int read_line(unsigned char* buf, int cap, bool* complete) override;
  void line_mode_begin() override;
  void line_mode_end() override;
  void signals_begin() override;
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
  // The names of one folder, for matching a name without regard to case: each name in lower
  // case to the one entry that has it, or to "" when several do. Kept while the folder's
  // modification time stays the same.
  struct Listing {
    timespec mtime{};
    std::unordered_map<std::string, std::string> by_lower;
  };
  // The path with each part matched as file names are (exact name first, else the one name
  // of its folder that differs only in case); `whole` false leaves the last part as given.
  // False when a part matches nothing.
  bool resolve(const std::string& path, bool whole, std::string* out);
  bool match_in_folder(const std::string& folder, const std::string& name, std::string* out);
  void forget_folder_of(const std::string& path);
  int open_resolved(const char* path, int flags, bool whole);
  bool identity(const char* name, bool reading, dev_t* dev, ino_t* ino);

  int fill_stdin();        // 1 when bytes are there, 0 at end
  void check_interrupt();  // throws RunEnd when a signal has arrived; acts on Ctrl-Z
  void act_on_stop();      // Ctrl-Z: settings back, stopped, single-key mode again
  void act_on_continue();  // continued after another stop: single-key mode again or no keys
  [[gnu::noinline]] void act_on_stop_or_continue();
  bool foreground();
  void take_single_key();
  void give_back();
  bool write_chunk_after_signal(int fd, const unsigned char* p, std::size_t n);

  int stdin_fd_ = 0;
  unsigned char in_buf_[kStdinBufBytes];
  int in_pos_ = 0, in_len_ = 0;
  bool in_end_ = false;
  int is_tty_ = -1;  // standard input is a terminal; -1: not yet known
  bool stdout_closed_ = false;
  bool stdin_is_document_ = false;  // standard input is read as an input file ("-")
  int last_errno_ = 0;
  pid_t printer_pid_ = -1;
  int printer_fd_ = -1;

  // The terminal: its settings as found, and whether single-key mode is on and why.
  termios saved_{};
  bool have_saved_ = false;
  bool single_key_ = false;             // the terminal is in single-key mode now
  bool keys_while_formatting_ = false;  // single-key mode is kept while formatting
  bool wait_took_ = false;              // a key wait took single-key mode for itself
  bool in_line_mode_ = false;
  bool handlers_set_ = false;
  struct sigaction old_int_ {
  }, old_term_{}, old_hup_{}, old_quit_{}, old_pipe_{}, old_tstp_{}, old_cont_{};

  std::unordered_map<std::string, Listing> listings_;
};

}  // namespace morva
