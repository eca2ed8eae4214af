// POSIX files, standard input and standard error for the formatter.
#include "platform/posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace morva {

PosixPlatform::PosixPlatform() = default;
PosixPlatform::~PosixPlatform() = default;

const char* PosixPlatform::map_path(const char* name, char*, std::size_t) { return name; }

// The one entry of the folder whose name differs from `base` only in case, or "".
static std::string case_match(const std::string& dir, const std::string& base) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return "";
  std::string found;
  int count = 0;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, base.c_str()) == 0) {
      found = e->d_name;
      ++count;
    }
  }
  closedir(d);
  return count == 1 ? found : "";
}

int PosixPlatform::open_read(const char* name) {
  char buf[4096];
  const char* path = map_path(name, buf, sizeof buf);
  if (!path) return -1;
  int fd;
  do fd = ::open(path, O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd >= 0 || errno != ENOENT) return fd;
  std::string p(path);
  std::string::size_type slash = p.rfind('/');
  std::string dir = slash == std::string::npos ? "" : p.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
  std::string other = case_match(dir, base);
  if (other.empty()) return -1;
  return ::open((dir + other).c_str(), O_RDONLY | O_CLOEXEC);
}

int PosixPlatform::open_write(const char* name) {
  char buf[4096];
  const char* path = map_path(name, buf, sizeof buf);
  if (!path) return -1;
  int fd;
  do fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  return fd;
}

int PosixPlatform::close_file(int fd) { return ::close(fd) == 0 ? 0 : -1; }

int PosixPlatform::open_printer(const char** shown_name) {
  *shown_name = "printer";
  return -1;
}

int PosixPlatform::open_serial(const char** shown_name) {
  *shown_name = "serial";
  return -1;
}

void PosixPlatform::close_device(int fd) {
  if (fd >= 0) ::close(fd);
}

bool PosixPlatform::write_all(int fd, const unsigned char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

long PosixPlatform::read_some(int fd, unsigned char* p, std::size_t n) {
  for (;;) {
    ssize_t got = ::read(fd, p, n);
    if (got < 0 && errno == EINTR) continue;
    return static_cast<long>(got);
  }
}

void PosixPlatform::err_write(const char* p, std::size_t n) {
  write_all(2, reinterpret_cast<const unsigned char*>(p), n);
}

void PosixPlatform::err_flush() {}

bool PosixPlatform::stdin_is_terminal() {
  if (is_tty_ < 0) is_tty_ = isatty(stdin_fd_) ? 1 : 0;
  return is_tty_ == 1;
}

int PosixPlatform::fill_stdin() {
  if (in_pos_ < in_len_) return 1;
  if (in_end_) return 0;
  long n = read_some(stdin_fd_, in_buf_, sizeof in_buf_);
  if (n <= 0) {
    in_end_ = true;
    return 0;
  }
  in_pos_ = 0;
  in_len_ = static_cast<int>(n);
  return 1;
}

bool PosixPlatform::key_waiting() {
  if (!stdin_is_terminal()) return false;
  if (in_pos_ < in_len_) return true;
  pollfd pfd{stdin_fd_, POLLIN, 0};
  return ::poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN);
}

int PosixPlatform::read_key() {
  if (!fill_stdin()) return -1;
  return in_buf_[in_pos_++];
}

int PosixPlatform::read_line(unsigned char* buf, int cap, bool* complete) {
  *complete = false;
  if (!fill_stdin()) return -1;
  int n = 0;
  for (;;) {
    if (!fill_stdin()) {
      *complete = true;  // the last line had no line end
      return n;
    }
    unsigned char c = in_buf_[in_pos_];
    if (c == 10) {
      ++in_pos_;
      if (n > 0 && buf[n - 1] == 13) --n;
      *complete = true;
      return n;
    }
    if (n == cap) {
      // A CR that ends the stored part may belong to a CR LF line end.
      return n;
    }
    buf[n++] = c;
    ++in_pos_;
  }
}

void PosixPlatform::line_mode_begin() {}
void PosixPlatform::line_mode_end() {}
void PosixPlatform::terminal_setup() {}
void PosixPlatform::terminal_restore() {}
bool PosixPlatform::interrupted() { return false; }
void PosixPlatform::bell_pause() { usleep(200000); }
const char* PosixPlatform::getenv(const char* name) { return std::getenv(name); }

}  // namespace morva
