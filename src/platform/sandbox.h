// A platform that keeps every file a run names inside one folder, with standard input
// from a buffer and no terminal. Tests and fuzz targets run whole runs in it.
#pragma once

#include <string>

#include "platform/posix.h"

namespace morva {

class SandboxPlatform : public PosixPlatform {
 public:
  // `root` must be an existing folder; every name the run opens is taken inside it.
  explicit SandboxPlatform(std::string root, std::string stdin_data = "");

  std::string out;          // what the run wrote to standard output
  std::string err;          // the error stream
  bool keep_output = true;  // false: standard output and the error stream are dropped

  int open_stdin() override;
  int open_printer(const char** shown_name) override;
  int open_serial(const char** shown_name) override;
  bool write_all(int fd, const unsigned char* p, std::size_t n) override;
  void err_write(const char* p, std::size_t n) override;
  bool stdin_is_terminal() override { return false; }
  bool key_waiting() override { return false; }
  int read_key() override;
  int read_line(unsigned char* buf, int cap, bool* complete) override;
  void signals_begin() override {}  // the test or fuzzer keeps its own signal handling
  void terminal_setup() override {}
  void terminal_restore() override {}
  bool interrupted() override { return false; }
  void bell_pause() override {}
  const char* getenv(const char*) override { return nullptr; }

 protected:
  const char* map_path(const char* name, char* buf, std::size_t cap) override;

 private:
  std::string root_;
  std::string in_;
  std::size_t in_pos_ = 0;
};

}  // namespace morva
