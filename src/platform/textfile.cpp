// Buffered DOS text files over the platform's descriptors.
#include "platform/textfile.h"

namespace morva {

void reader_open(TextReader& r, int fd) {
  r.fd = fd;
  r.pos = r.len = 0;
  r.at_end = fd < 0;
  r.mem = nullptr;
  r.mem_pos = 0;
}

void reader_open_memory(TextReader& r, const std::string* text) {
  reader_open(r, -1);
  r.mem = text;
  r.at_end = false;
}

// The next bytes of the reader's file or text into buf: their count, 0 at the end.
static long refill(Platform& p, TextReader& r) {
  if (r.mem == nullptr) return p.read_some(r.fd, r.buf, sizeof r.buf);
  if (r.mem_pos >= r.mem->size()) return 0;
  std::size_t n = r.mem->size() - r.mem_pos;
  if (n > sizeof r.buf) n = sizeof r.buf;
  r.mem->copy(reinterpret_cast<char*>(r.buf), n, r.mem_pos);
  r.mem_pos += n;
  return static_cast<long>(n);
}

// One byte of the file itself, or -1 at its end or at the first Ctrl-Z.
static int raw_get(Platform& p, TextReader& r) {
  if (r.at_end) return -1;
  if (r.pos == r.len) {
    long n = refill(p, r);
    if (n <= 0) {
      r.at_end = true;
      return -1;
    }
    r.pos = 0;
    r.len = static_cast<int>(n);
  }
  unsigned char c = r.buf[r.pos++];
  if (c == kCtrlZ) {
    r.at_end = true;
    r.len = r.pos;  // nothing after it is read
    return -1;
  }
  return c;
}

int reader_get(Platform& p, TextReader& r) {
  const int c = raw_get(p, r);
  if (c != kCr) return c;
  const int next = raw_get(p, r);
  if (next == kLf) return kLf;
  // Another byte is read next; it is in the buffer still, even after a refill for it.
  if (next >= 0) --r.pos;
  return kCr;
}

void reader_close(Platform& p, TextReader& r) {
  if (r.fd >= 0) p.close_file(r.fd);
  r.fd = -1;
  r.mem = nullptr;
  r.at_end = true;
  r.pos = r.len = 0;
}

void writer_open(TextWriter& w, int fd, bool text) {
  w.fd = fd;
  w.text = text;
  w.failed = false;
  w.error = 0;
  w.mem = nullptr;
  w.len = 0;
  w.shown = 0;
}

void writer_open_memory(TextWriter& w, std::string* text, bool text_mode) {
  writer_open(w, -1, text_mode);
  text->clear();
  w.mem = text;
}

// The first failure's reason stays.
static void note_failure(Platform& p, TextWriter& w) {
  if (!w.failed) w.error = p.last_error();
  w.failed = true;
}

// Writes the bytes from `shown` to `len`; they count as shown then.
static bool write_waiting(Platform& p, TextWriter& w) {
  const int n = w.len - w.shown;
  if (n <= 0) return !w.failed;
  const unsigned char* from = w.buf + w.shown;
  w.shown = w.len;
  if (w.mem != nullptr) {
    w.mem->append(reinterpret_cast<const char*>(from), static_cast<std::size_t>(n));
    return true;
  }
  const bool ok = w.fd >= 0 && p.write_all(w.fd, from, static_cast<std::size_t>(n));
  if (!ok) note_failure(p, w);
  return ok;
}

bool writer_flush(Platform& p, TextWriter& w) {
  const bool ok = write_waiting(p, w);
  w.len = w.shown = 0;
  return ok;
}

bool writer_show(Platform& p, TextWriter& w) {
  return write_waiting(p, w);
}

int writer_close(Platform& p, TextWriter& w) {
  if (w.mem != nullptr) {
    writer_flush(p, w);
    w.mem = nullptr;
    return 0;
  }
  if (w.fd < 0) return 0;
  bool ok = writer_flush(p, w);
  if (p.close_file(w.fd) != 0) {
    note_failure(p, w);
    ok = false;
  }
  w.fd = -1;
  return ok && !w.failed ? 0 : -1;
}

}  // namespace morva
