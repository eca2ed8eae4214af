// An in-memory platform for unit tests: named files held in strings, standard input from
// a string, standard output and the error stream collected, no terminal.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "driver/run.h"
#include "platform/platform.h"

namespace morva::test {

class FakePlatform : public Platform {
 public:
  std::map<std::string, std::string> files;  // name -> contents (written files land here)
  std::string stdin_data;
  std::size_t stdin_pos = 0;
  std::string out;  // everything written to descriptor 1
  std::string err;  // the error stream
  bool fail_writes = false;
  bool fail_close = false;
  bool terminal = false;
  int keys_waiting = 0;   // key_waiting() answers true this many times
  int device_status = 0;  // what close_device() reports (a print command's end)
  std::string bells;      // the bells rung at the terminal

  int open_read(const char* name) override {
    auto it = files.find(name);
    if (it == files.end()) return -1;
    int fd = next_fd_++;
    open_[fd] = Open{name, 0, false};
    return fd;
  }
  int open_write(const char* name) override {
    int fd = next_fd_++;
    files[name].clear();
    open_[fd] = Open{name, 0, true};
    return fd;
  }
  bool can_create(const char*) override { return !fail_writes; }
  int close_file(int fd) override {
    open_.erase(fd);
    return fail_close ? -1 : 0;
  }
  int open_printer(const char** shown) override {
    *shown = "printer";
    return open_write("printer");
  }
  int open_serial(const char** shown) override {
    *shown = "serial";
    return open_write("serial");
  }
  int close_device(int fd) override {
    close_file(fd);
    return device_status;
  }
  bool write_all(int fd, const unsigned char* p, std::size_t n) override {
    if (fail_writes) return false;
    std::string s(reinterpret_cast<const char*>(p), n);
    if (fd == 1) {
      out += s;
      return true;
    }
    auto it = open_.find(fd);
    if (it == open_.end()) return false;
    files[it->second.name] += s;
    return true;
  }
  long read_some(int fd, unsigned char* p, std::size_t n) override {
    auto it = open_.find(fd);
    if (it == open_.end()) return -1;
    const std::string& s = files[it->second.name];
    std::size_t left = s.size() - it->second.pos;
    if (n > left) n = left;
    s.copy(reinterpret_cast<char*>(p), n, it->second.pos);
    it->second.pos += n;
    return static_cast<long>(n);
  }
  void err_write(const char* p, std::size_t n) override { err.append(p, n); }
  void err_flush() override {}
  bool stdin_is_terminal() override { return terminal; }
  bool key_waiting() override { return keys_waiting > 0 && keys_waiting-- > 0; }
  int read_key() override {
    if (stdin_pos >= stdin_data.size()) return -1;
    return static_cast<unsigned char>(stdin_data[stdin_pos++]);
  }
  int read_line(unsigned char* buf, int cap, bool* complete) override {
    *complete = false;
    if (stdin_pos >= stdin_data.size()) return -1;
    int n = 0;
    while (stdin_pos < stdin_data.size()) {
      unsigned char c = static_cast<unsigned char>(stdin_data[stdin_pos]);
      if (c == 10) {
        ++stdin_pos;
        if (n > 0 && buf[n - 1] == 13) --n;
        *complete = true;
        return n;
      }
      if (n == cap) return n;
      buf[n++] = c;
      ++stdin_pos;
    }
    *complete = true;
    return n;
  }
  void ring_bell() override { bells += '\a'; }
  // As a platform whose standard input is no terminal in single-key mode: the keyboard test
  // asks for no key (key_waiting is not called).
  void set_keys_possible(bool possible) { keys_possible_ = possible; }
  // As a platform whose signal handlers raise the flag `attention`: while it is down, the
  // keyboard test asks nothing of the platform.
  void set_attention(const volatile sig_atomic_t* attention) { attention_ = attention; }
  void line_mode_begin() override {}
  void line_mode_end() override {}
  void terminal_setup() override {}
  void terminal_restore() override {}
  bool interrupted() override { return false; }
  void bell_pause() override {}
  const char* getenv(const char*) override { return nullptr; }

 private:
  struct Open {
    std::string name;
    std::size_t pos;
    bool writing;
  };
  std::map<int, Open> open_;
  int next_fd_ = 10;
};

// A run on a fake platform, with the start-up reset done. Use morva::Run in tests (the
// bare name clashes with testing::Test::Run).
struct TestRun {
  FakePlatform plat;
  std::unique_ptr<morva::Run> run;
  TestRun();
  morva::Run& r() { return *run; }
};

// Chooses the destinations as the command-line argument `arg` does (none when it is empty).
// The run keeps pointers into arg, which must live as long as the run.
void choose_destinations(morva::Run& r, std::string& arg);

// What each destination holds once the output is ended as the driver ends it (finished after
// a normal end, flushed after an early one): "<none>" for a file never made.
struct Destinations {
  std::string console, file, printer, err;
};
Destinations end_output(morva::Run& r, FakePlatform& plat, bool normal_end);

}  // namespace morva::test
