// The sandbox platform: names mapped into one folder, standard input from memory.
#include "platform/sandbox.h"

#include <unistd.h>

#include <cstring>

namespace morva {

SandboxPlatform::SandboxPlatform(std::string root, std::string stdin_data)
    : root_(std::move(root)), in_(std::move(stdin_data)) {}

// The name's components without empty ones, "." and "..", joined under the root: no name
// can lead outside it.
const char* SandboxPlatform::map_path(const char* name, char* buf, std::size_t cap) {
  std::string path = root_;
  const char* p = name;
  while (*p) {
    while (*p == '/') ++p;
    const char* start = p;
    while (*p && *p != '/') ++p;
    std::string part(start, static_cast<std::size_t>(p - start));
    if (part.empty() || part == "." || part == "..") continue;
    path += '/';
    path += part;
  }
  if (path.size() == root_.size()) path += "/_";
  if (path.size() + 1 > cap) return nullptr;
  std::memcpy(buf, path.c_str(), path.size() + 1);
  return buf;
}

// Standard input read as a file: what is left of it, through a file of the folder that is
// removed again at once.
int SandboxPlatform::open_stdin() {
  const std::string path = root_ + "/.stdin";
  int fd = open_write(".stdin");
  if (fd < 0) return -1;
  const std::string rest = in_.substr(in_pos_);
  in_pos_ = in_.size();
  bool ok = PosixPlatform::write_all(fd, reinterpret_cast<const unsigned char*>(rest.data()),
                                     rest.size());
  close_file(fd);
  fd = ok ? open_read(".stdin") : -1;
  ::unlink(path.c_str());
  return fd;
}

int SandboxPlatform::open_printer(const char** shown_name) {
  *shown_name = "PRINTER.OUT";
  return open_write("PRINTER.OUT");
}

int SandboxPlatform::open_serial(const char** shown_name) {
  *shown_name = "SERIAL.OUT";
  return open_write("SERIAL.OUT");
}

bool SandboxPlatform::write_all(int fd, const unsigned char* p, std::size_t n) {
  if (fd == 1) {
    if (keep_output) out.append(reinterpret_cast<const char*>(p), n);
    return true;
  }
  return PosixPlatform::write_all(fd, p, n);
}

void SandboxPlatform::err_write(const char* p, std::size_t n) {
  if (keep_output) err.append(p, n);
}

int SandboxPlatform::read_key() {
  if (in_pos_ >= in_.size()) return -1;
  return static_cast<unsigned char>(in_[in_pos_++]);
}

int SandboxPlatform::read_line(unsigned char* buf, int cap, bool* complete) {
  *complete = false;
  if (in_pos_ >= in_.size()) return -1;
  int n = 0;
  while (in_pos_ < in_.size()) {
    unsigned char c = static_cast<unsigned char>(in_[in_pos_]);
    if (c == '\n') {
      ++in_pos_;
      if (n > 0 && buf[n - 1] == '\r') --n;
      *complete = true;
      return n;
    }
    if (n == cap) return n;
    buf[n++] = c;
    ++in_pos_;
  }
  *complete = true;
  return n;
}

}  // namespace morva
