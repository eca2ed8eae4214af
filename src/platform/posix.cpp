// POSIX files, standard input and standard error for the formatter.
#include "platform/posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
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

// The state shared with the signal handlers: the signal that asks the run to end (SIGPIPE
// stands for a broken pipe on standard output), a stop asked for by Ctrl-Z, and the run
// continued after a stop; and a flag raised with each of them, which stays down while there
// is nothing to look at (the output's keyboard test reads it without a call).
volatile sig_atomic_t g_signal = 0;
volatile sig_atomic_t g_stop = 0;
volatile sig_atomic_t g_cont = 0;
volatile sig_atomic_t g_attention = 0;

extern "C" void on_signal(int signo) {
  g_signal = signo;
  g_attention = 1;
}
extern "C" void on_stop(int) {
  g_stop = 1;
  g_attention = 1;
}
extern "C" void on_continue(int) {
  g_cont = 1;
  g_attention = 1;
}

constexpr const char* kDefaultPrinter = "|lp -o raw -";
constexpr const char* kDefaultSerial = "/dev/ttyS0";
constexpr long kBellPauseNanos = 200000000;     // at most five bells a second
constexpr std::size_t kAtomicPipeWrite = 4096;  // PIPE_BUF on every system this runs on
constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void set_handler(int signo, void (*handler)(int), struct sigaction* old) {
  // A signal ignored at start stays ignored (nohup, a job started in the background by a shell
  // without job control).
  if (handler == on_signal && sigaction(signo, nullptr, old) == 0 && old->sa_handler == SIG_IGN)
    return;
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a blocked open, read, write or wait sees the signal at once
  sigaction(signo, &sa, old);
}

std::string lower(const std::string& s) {
  std::string t = s;
  for (char& c : t)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return t;
}

std::string folder_of(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

PosixPlatform::PosixPlatform() {
  keys_possible_ = false;  // until single-key mode is taken
  attention_ = &g_attention;
}
PosixPlatform::~PosixPlatform() = default;

void PosixPlatform::claim_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is fd itself, since the ones below it are open by now.
    int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      ::close(null);
    }
    if (fd == 1) stdout_closed_ = true;
  }
}

const char* PosixPlatform::map_path(const char* name, char*, std::size_t) {
  return name;
}

// File names: each part of a path is first taken as it stands; only a part that does not
// exist is matched without regard to case, through the folder's listing, which is read once
// and kept until the folder changes.
bool PosixPlatform::match_in_folder(const std::string& folder, const std::string& name,
                                    std::string* out) {
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  auto it = listings_.find(folder);
  if (it == listings_.end() || it->second.mtime.tv_sec != st.st_mtim.tv_sec ||
      it->second.mtime.tv_nsec != st.st_mtim.tv_nsec) {
    DIR* d = opendir(folder.c_str());
    if (!d) return false;
    Listing l;
    l.mtime = st.st_mtim;
    while (dirent* e = readdir(d)) {
      auto [slot, fresh] = l.by_lower.try_emplace(lower(e->d_name), e->d_name);
      if (!fresh) slot->second.clear();  // two names differ only in case: neither is taken
    }
    closedir(d);
    it = listings_.insert_or_assign(folder, std::move(l)).first;
  }
  auto found = it->second.by_lower.find(lower(name));
  if (found == it->second.by_lower.end() || found->second.empty()) return false;
  *out = found->second;
  return true;
}

void PosixPlatform::forget_folder_of(const std::string& path) {
  listings_.erase(folder_of(path));
}

bool PosixPlatform::resolve(const std::string& path, bool whole, std::string* out) {
  std::string done = path[0] == '/' ? "/" : "";
  bool changed = false;  // a part has been taken under another name
  std::string::size_type pos = 0;
  while (pos < path.size()) {
    while (pos < path.size() && path[pos] == '/') ++pos;
    if (pos >= path.size()) break;
    std::string::size_type end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(pos, end - pos);
    const bool last = path.find_first_not_of('/', end) == std::string::npos;
    std::string next = done + part;
    struct stat st;
    // The open failed for want of the path: when every folder before the last part stands
    // as given, the last part is the one missing, with no need to look.
    const bool missing = last && !changed ? true : ::lstat(next.c_str(), &st) != 0;
    if ((!last || whole) && part != "." && part != ".." && missing) {
      std::string other;
      if (!match_in_folder(done.empty() ? "." : done, part, &other)) return false;
      next = done + other;
      changed = true;
    }
    done = last ? next : next + "/";
    pos = end;
  }
  *out = done;
  return true;
}

// Opens under the exact path, else under the path matched without regard to case; a blocked
// open (a FIFO with no writer) ends with the run when a signal arrives.
int PosixPlatform::open_resolved(const char* path, int flags, bool whole) {
  int fd;
  for (;;) {
    fd = ::open(path, flags, 0666);
    if (fd >= 0 || errno != EINTR) break;
    check_interrupt();
  }
  if (fd < 0 && errno == ENOENT) {
    std::string other;
    if (resolve(path, whole, &other) && other != path) {
      for (;;) {
        fd = ::open(other.c_str(), flags, 0666);
        if (fd >= 0 || errno != EINTR) break;
        check_interrupt();
      }
      if (fd < 0 && errno == ENOENT) forget_folder_of(other);  // the listing was out of date
    } else {
      errno = ENOENT;
    }
  }
  last_errno_ = errno;
  return fd;
}

int PosixPlatform::open_read(const char* name) {
  char buf[4096];
  const char* path = map_path(name, buf, sizeof buf);
  if (!path || !*path) return -1;
  int fd = open_resolved(path, O_RDONLY | O_CLOEXEC, true);
  if (fd < 0) return -1;
  // A folder is not a file to read.
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    last_errno_ = EISDIR;
    return -1;
  }
  return fd;
}

bool PosixPlatform::can_create(const char* name) {
  char buf[4096];
  const char* given = map_path(name, buf, sizeof buf);
  if (!given || *given == '\0') return false;
  // The folders matched without regard to case, as open_write matches them.
  std::string path = given;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return false;
    std::string other;
    if (resolve(path, false, &other)) path.swap(other);
  }
  if (::stat(path.c_str(), &st) == 0)
    return !S_ISDIR(st.st_mode) && ::access(path.c_str(), W_OK) == 0;
  // A new file: its folder must exist and take new names.
  const std::string::size_type slash = path.find_last_of('/');
  const std::string folder =
      slash == std::string::npos ? std::string(1, '.') : path.substr(0, slash == 0 ? 1 : slash);
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         ::access(folder.c_str(), W_OK | X_OK) == 0;
}

int PosixPlatform::open_write(const char* name) {
  char buf[4096];
  const char* path = map_path(name, buf, sizeof buf);
  if (!path || !*path) return -1;
  // Created under the name as given, in the folder matched as for reading.
  int fd = open_resolved(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, false);
  if (fd >= 0) forget_folder_of(path);
  return fd;
}

int PosixPlatform::open_stdin() {
  // Standard input read as a document is no longer a source of keys and answers (a pause
  // would take the document's bytes), unless it is the terminal.
  stdin_is_document_ = true;
  return fcntl(0, F_DUPFD_CLOEXEC, 3);
}

int PosixPlatform::close_file(int fd) {
  if (::close(fd) == 0) return 0;
  last_errno_ = errno;
  return -1;
}

// The device and inode of a file as it would be opened for reading ("-": standard input) or
// for writing; false when there is none.
bool PosixPlatform::identity(const char* name, bool reading, dev_t* dev, ino_t* ino) {
  struct stat st;
  if (reading && name[0] == '-' && name[1] == 0) {
    if (fstat(0, &st) != 0) return false;
  } else {
    char buf[4096];
    const char* path = map_path(name, buf, sizeof buf);
    if (!path || !*path) return false;
    std::string resolved;
    if (::stat(path, &st) != 0 &&
        (!resolve(path, reading, &resolved) || ::stat(resolved.c_str(), &st) != 0))
      return false;
  }
  *dev = st.st_dev;
  *ino = st.st_ino;
  return true;
}

bool PosixPlatform::same_file(const char* read_name, const char* write_name) {
  dev_t d1, d2;
  ino_t i1, i2;
  return identity(read_name, true, &d1, &i1) && identity(write_name, false, &d2, &i2) && d1 == d2 &&
         i1 == i2;
}

bool PosixPlatform::same_open_file(int fd, const char* write_name) {
  struct stat st;
  dev_t d;
  ino_t i;
  return fd >= 0 && fstat(fd, &st) == 0 && identity(write_name, false, &d, &i) && st.st_dev == d &&
         st.st_ino == i;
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
    // The command gets the signals as they were when the program started.
    signal(SIGPIPE, SIG_DFL);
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
  int fd;
  for (;;) {
    fd = ::open(setting, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 || errno != EINTR) break;
    check_interrupt();
  }
  if (fd < 0) return -1;
  // The terminal driver must not rewrite the bytes (a LF would reach the printer as CR LF).
  termios t;
  if (isatty(fd) && tcgetattr(fd, &t) == 0) {
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(fd, TCSANOW, &t);
  }
  return fd;
}

int PosixPlatform::close_device(int fd) {
  if (fd < 0) return 0;
  ::close(fd);
  if (fd != printer_fd_ || printer_pid_ <= 0) return 0;
  // The print command has its end of input; wait for it, unless a signal ends the run.
  int status = 0;
  pid_t got;
  for (;;) {
    got = waitpid(printer_pid_, &status, g_signal ? WNOHANG : 0);
    if (got >= 0 || errno != EINTR) break;
    if (g_stop) act_on_stop();
  }
  printer_pid_ = -1;
  printer_fd_ = -1;
  if (got <= 0) return 0;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return kKilledBySignal + WTERMSIG(status);
  return 0;
}

// After a signal the streams are flushed as far as they take bytes without waiting: a
// reader that has stalled (a print command, a pipe nobody reads) must not hold the end.
bool PosixPlatform::write_chunk_after_signal(int fd, const unsigned char* p, std::size_t n) {
  while (n > 0) {
    pollfd pfd{fd, POLLOUT, 0};
    if (::poll(&pfd, 1, 0) <= 0 || !(pfd.revents & POLLOUT)) {
      last_errno_ = EINTR;
      return false;
    }
    const std::size_t k = n < kAtomicPipeWrite ? n : kAtomicPipeWrite;
    ssize_t w = ::write(fd, p, k);
    if (w <= 0) {
      last_errno_ = w < 0 ? errno : EIO;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool PosixPlatform::write_all(int fd, const unsigned char* p, std::size_t n) {
  if (fd == 1 && stdout_closed_) {
    last_errno_ = EBADF;
    return false;
  }
  while (n > 0) {
    if (g_signal) return write_chunk_after_signal(fd, p, n);
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) {
        if (g_stop) act_on_stop();
        continue;
      }
      last_errno_ = errno;
      // A reader of standard output that went away ends the run, as SIGPIPE would.
      if (errno == EPIPE && fd == 1 && !g_signal) {
        g_signal = SIGPIPE;
        g_attention = 1;
      }
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

long PosixPlatform::read_some(int fd, unsigned char* p, std::size_t n) {
  for (;;) {
    check_interrupt();
    ssize_t got = ::read(fd, p, n);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) last_errno_ = errno;
    return static_cast<long>(got);
  }
}

void PosixPlatform::err_write(const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(2, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void PosixPlatform::err_flush() {}

bool PosixPlatform::stdin_is_terminal() {
  if (is_tty_ < 0) is_tty_ = isatty(stdin_fd_) ? 1 : 0;
  return is_tty_ == 1;
}

int PosixPlatform::fill_stdin() {
  if (in_pos_ < in_len_) return 1;
  if (in_end_) return 0;
  if (stdin_is_document_ && !stdin_is_terminal()) {
    in_end_ = true;
    return 0;
  }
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
  if (g_stop) act_on_stop();
  if (g_cont) act_on_continue();
  if (g_signal) throw RunEnd{interrupt_status()};
}

// Ctrl-Z: the terminal gets its settings back, the program stops as the signal's default
// would have it, and when it goes on in the foreground single-key mode is taken again.
void PosixPlatform::act_on_stop() {
  g_stop = 0;
  const bool had = single_key_;
  give_back();
  struct sigaction dfl {
  }, mine{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &mine);
  raise(SIGTSTP);  // returns when the program is continued
  sigaction(SIGTSTP, &mine, nullptr);
  if (had && foreground()) take_single_key();
}

// The run goes on after a stop that was not its own Ctrl-Z (SIGSTOP, a stop for reading the
// terminal from the background), and the terminal may have changed hands meanwhile. In the
// foreground the single-key mode the run holds is taken again, since the shell may have put
// its own settings back while the run was stopped; in the background the output's keyboard
// test reads no key, for a read of the terminal would stop the run again.
void PosixPlatform::act_on_continue() {
  g_cont = 0;
  if (!single_key_ || in_line_mode_) return;
  if (foreground())
    take_single_key();
  else
    keys_possible_ = false;
}

bool PosixPlatform::foreground() {
  return tcgetpgrp(stdin_fd_) == getpgrp();
}

bool PosixPlatform::key_waiting() {
  // Keys are read only while the terminal is in single-key mode: with the output going
  // elsewhere (a pager reading the same terminal), nothing is taken from it.
  if (!single_key_ || in_line_mode_) return false;
  if (in_pos_ < in_len_) return true;
  pollfd pfd{stdin_fd_, POLLIN, 0};
  return ::poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN);
}

int PosixPlatform::read_key() {
  if (!fill_stdin()) return -1;
  return in_buf_[in_pos_++];
}

int PosixPlatform::wait_key() {
  key_wait_begin();
  int k;
  try {
    k = read_key();
  } catch (...) {
    key_wait_end();
    throw;
  }
  key_wait_end();
  return k;
}

// A wait for one key takes single-key mode for itself when standard input is a terminal. A
// run in the background stops here, as a read of the terminal would stop it, and takes the
// mode once it is continued in the foreground.
void PosixPlatform::key_wait_begin() {
  if (!stdin_is_terminal() || single_key_) return;
  if (!foreground()) raise(SIGTTIN);
  if (!foreground()) return;
  take_single_key();
  wait_took_ = single_key_;
}

void PosixPlatform::key_wait_end() {
  if (!wait_took_) return;
  wait_took_ = false;
  if (!keys_while_formatting_) give_back();  // (after Ctrl-Z and fg, formatting takes it too)
}

// The bell is for the person at the terminal: on standard output when that is one, else on
// the error stream when that is one, else nowhere.
void PosixPlatform::ring_bell() {
  const unsigned char bel = 7;
  int fd = !stdout_closed_ && isatty(1) ? 1 : isatty(2) ? 2 : -1;
  if (fd >= 0) {
    while (::write(fd, &bel, 1) < 0 && errno == EINTR) {
    }
  }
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
// Ctrl-C keeps its signal. Taken only from the foreground; Ctrl-Z then gives the settings
// back before the program stops.
void PosixPlatform::take_single_key() {
  if (!have_saved_) {
    if (tcgetattr(stdin_fd_, &saved_) != 0) return;
    have_saved_ = true;
  }
  termios t = saved_;
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(stdin_fd_, TCSANOW, &t) != 0) return;
  if (!single_key_) {
    set_handler(SIGTSTP, on_stop, &old_tstp_);
    set_handler(SIGCONT, on_continue, &old_cont_);
  }
  single_key_ = true;
  keys_possible_ = !in_line_mode_;
}

// The settings as found. A program that has been put in the background meanwhile still
// gives them back (SIGTTOU ignored for the moment, as the system allows).
void PosixPlatform::give_back() {
  if (!single_key_) return;
  struct sigaction ign {
  }, old{};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  sigaction(SIGTTOU, &ign, &old);
  tcsetattr(stdin_fd_, TCSANOW, &saved_);
  sigaction(SIGTTOU, &old, nullptr);
  sigaction(SIGTSTP, &old_tstp_, nullptr);
  sigaction(SIGCONT, &old_cont_, nullptr);
  g_cont = 0;
  single_key_ = false;
  keys_possible_ = false;
}

void PosixPlatform::line_mode_begin() {
  if (single_key_ && !in_line_mode_) {
    give_back();
    in_line_mode_ = true;
  }
}

void PosixPlatform::line_mode_end() {
  if (in_line_mode_) {
    in_line_mode_ = false;
    if (keys_while_formatting_ && foreground()) take_single_key();
  }
}

void PosixPlatform::signals_begin() {
  if (!handlers_set_) {
    g_signal = 0;
    g_stop = 0;
    g_cont = 0;
    g_attention = 0;
    struct sigaction* olds[] = {&old_int_, &old_term_, &old_hup_, &old_quit_};
    for (int i = 0; i < 4; ++i) set_handler(kEnding[i], on_signal, olds[i]);
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    // Writes to a reader that went away fail with EPIPE instead: a broken standard output
    // ends the run, a print command that stopped reading is a failed printer.
    sigaction(SIGPIPE, &ign, &old_pipe_);
    handlers_set_ = true;
  }
}

void PosixPlatform::terminal_setup() {
  // Single-key mode while formatting only when both standard input and standard output are
  // the terminal, and only from the foreground.
  if (stdin_is_terminal() && isatty(1) && !stdout_closed_ && foreground()) {
    take_single_key();
    keys_while_formatting_ = single_key_;
  }
}

void PosixPlatform::terminal_restore() {
  wait_took_ = false;
  in_line_mode_ = false;
  keys_while_formatting_ = false;
  give_back();
  if (handlers_set_) {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
    sigaction(SIGHUP, &old_hup_, nullptr);
    sigaction(SIGQUIT, &old_quit_, nullptr);
    sigaction(SIGPIPE, &old_pipe_, nullptr);
    handlers_set_ = false;
  }
}

// Asked at every keyboard test of the output (unless the attention flag is down): a stop or
// a continue to act on is rare, and its work stays out of the common path.
bool PosixPlatform::interrupted() {
  if (g_attention == 0) return false;
  act_on_stop_or_continue();
  return g_signal != 0;
}

// The flag goes down first and up again while anything is left; a signal that arrives
// meanwhile raises it itself.
void PosixPlatform::act_on_stop_or_continue() {
  g_attention = 0;
  if (g_stop) act_on_stop();
  if (g_cont) act_on_continue();
  if ((g_signal | g_stop | g_cont) != 0) g_attention = 1;
}

int PosixPlatform::interrupt_status() {
  return g_signal == SIGINT || g_signal == 0 ? 130 : 128 + g_signal;
}

void PosixPlatform::bell_pause() {
  timespec ts{0, kBellPauseNanos};
  nanosleep(&ts, nullptr);
  if (g_stop) act_on_stop();
}

const char* PosixPlatform::getenv(const char* name) {
  return std::getenv(name);
}

}  // namespace morva
