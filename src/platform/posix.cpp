// POSIX files, standard input and standard error for the formatter.
#include "platform/posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/run_end.h"

namespace morva {

namespace {

// The one piece of state shared with a signal handler: the signal that asks the run to end.
volatile sig_atomic_t g_signal = 0;

extern "C" void on_signal(int signo) {
  g_signal = signo;
}

constexpr const char* kDefaultPrinter = "|lp -o raw -";
constexpr const char* kDefaultSerial = "/dev/ttyS0";
constexpr long kBellPauseNanos = 200000000;  // at most five bells a second

}  // namespace

PosixPlatform::PosixPlatform() = default;
PosixPlatform::~PosixPlatform() = default;

const char* PosixPlatform::map_path(const char* name, char*, std::size_t) {
  return name;
}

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

int PosixPlatform::open_stdin() {
  return fcntl(0, F_DUPFD_CLOEXEC, 3);
}

int PosixPlatform::close_file(int fd) {
  return ::close(fd) == 0 ? 0 : -1;
}

int PosixPlatform::open_printer(const char** shown_name) {
  const char* setting = getenv("MORVA_PRINTER");
  if (!setting || !*setting) setting = kDefaultPrinter;
  *shown_name = setting;
  if (setting[0] != '|') return open_write(setting);
  // A print command: its standard input takes the bytes.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return -1;
  }
  if (pid == 0) {
    dup2(fds[0], 0);
    int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    execl("/bin/sh", "sh", "-c", setting + 1, static_cast<char*>(nullptr));
    _exit(127);
  }
  ::close(fds[0]);
  printer_pid_ = pid;
  printer_fd_ = fds[1];
  return fds[1];
}

int PosixPlatform::open_serial(const char** shown_name) {
  const char* setting = getenv("MORVA_SERIAL");
  if (!setting || !*setting) setting = kDefaultSerial;
  *shown_name = setting;
  int fd = ::open(setting, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  // The terminal driver must not rewrite the bytes (a LF would reach the printer as CR LF).
  termios t;
  if (isatty(fd) && tcgetattr(fd, &t) == 0) {
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(fd, TCSANOW, &t);
  }
  return fd;
}

void PosixPlatform::close_device(int fd) {
  if (fd < 0) return;
  ::close(fd);
  if (fd == printer_fd_ && printer_pid_ > 0) {
    int status;
    while (waitpid(printer_pid_, &status, 0) < 0 && errno == EINTR) {
    }
    printer_pid_ = -1;
    printer_fd_ = -1;
  }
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
  long n;
  for (;;) {
    check_interrupt();
    n = ::read(stdin_fd_, in_buf_, sizeof in_buf_);
    if (n >= 0 || errno != EINTR) break;
  }
  check_interrupt();
  if (n <= 0) {
    in_end_ = true;
    return 0;
  }
  in_pos_ = 0;
  in_len_ = static_cast<int>(n);
  return 1;
}

void PosixPlatform::check_interrupt() {
  if (g_signal) throw RunEnd{interrupt_status()};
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

// Single-key mode: no line editing, no echo, Ctrl-S and Ctrl-Q reach the program as bytes;
// Ctrl-C keeps its signal.
void PosixPlatform::set_single_key() {
  termios t = saved_;
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(stdin_fd_, TCSANOW, &t);
}

void PosixPlatform::set_saved() {
  tcsetattr(stdin_fd_, TCSANOW, &saved_);
}

void PosixPlatform::line_mode_begin() {
  if (terminal_saved_ && !in_line_mode_) set_saved();
  in_line_mode_ = true;
}

void PosixPlatform::line_mode_end() {
  if (terminal_saved_ && in_line_mode_) set_single_key();
  in_line_mode_ = false;
}

void PosixPlatform::terminal_setup() {
  if (!handlers_set_) {
    g_signal = 0;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: a wait on standard input sees the signal at once
    sigaction(SIGINT, &sa, &old_int_);
    sigaction(SIGTERM, &sa, &old_term_);
    sigaction(SIGHUP, &sa, &old_hup_);
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGPIPE, &ign, &old_pipe_);  // a print command that went away is ignored
    handlers_set_ = true;
  }
  if (stdin_is_terminal() && !terminal_saved_ && tcgetattr(stdin_fd_, &saved_) == 0) {
    terminal_saved_ = true;
    set_single_key();
  }
}

void PosixPlatform::terminal_restore() {
  if (terminal_saved_) {
    set_saved();
    terminal_saved_ = false;
  }
  if (handlers_set_) {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
    sigaction(SIGHUP, &old_hup_, nullptr);
    sigaction(SIGPIPE, &old_pipe_, nullptr);
    handlers_set_ = false;
  }
}

bool PosixPlatform::interrupted() {
  return g_signal != 0;
}

int PosixPlatform::interrupt_status() {
  return g_signal == SIGINT || g_signal == 0 ? 130 : 128 + g_signal;
}

void PosixPlatform::bell_pause() {
  timespec ts{0, kBellPauseNanos};
  nanosleep(&ts, nullptr);
}
const char* PosixPlatform::getenv(const char* name) {
  return std::getenv(name);
}

}  // namespace morva
