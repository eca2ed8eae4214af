// The check mode: findings written as FILE:LINE:COLUMN: LEVEL: MESSAGE on standard output,
// one a line and in the order the run meets them, the summary line on the error stream and
// the status of the check.
#include "driver/check.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "driver/fatal.h"
#include "driver/run.h"

namespace morva {

namespace {

constexpr const char kCommandLine[] = "(command line)";
constexpr int kMessageBytes = 1024;  // a finding's message; a longer one is cut

void put_text(Run& r, const char* text) {
  for (; *text != 0; ++text) writer_put(r.plat, r.check.out, static_cast<unsigned char>(*text));
}

// The message's bytes, each control byte written as \xHH so that a finding stays one line.
void put_message(Run& r, const char* text) {
  for (; *text != 0; ++text) {
    const unsigned char c = static_cast<unsigned char>(*text);
    if (c >= 32 && c != 127) {
      writer_put(r.plat, r.check.out, c);
      continue;
    }
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", c);
    put_text(r, hex);
  }
}

void vfinding(Run& r, const Place& at, Level level, int column, const char* fmt, va_list ap) {
  CheckState& c = r.check;
  if (!c.on || c.quiet) return;
  if (level == Level::kError)
    ++c.errors;
  else
    ++c.warnings;
  char head[64];
  if (at.source < 0 || static_cast<std::size_t>(at.source) >= c.names.size()) {
    put_text(r, kCommandLine);
    std::snprintf(head, sizeof head, ":1:%u: ", at.line);
  } else {
    put_text(r, c.names[static_cast<std::size_t>(at.source)].c_str());
    // A line from a macro body is shown at the line that called the macro.
    std::snprintf(head, sizeof head, ":%u:%d: ", at.line, at.macro >= 0 ? 1 : column);
  }
  put_text(r, head);
  put_text(r, level == Level::kError ? "error: " : "warning: ");
  char message[kMessageBytes];
  std::vsnprintf(message, sizeof message, fmt, ap);
  put_message(r, message);
  if (at.macro >= 0 && at.macro < kPoolBytes) {
    std::snprintf(message, sizeof message, " in macro .%.*s", pool_text_length(r.defs, at.macro),
                  cs(r.defs.pool + at.macro));
    put_message(r, message);
  }
  writer_put(r.plat, c.out, '\n');
}

const char* plural(long long n) {
  return n == 1 ? "" : "s";
}

}  // namespace

void check_begin(Run& r) {
  r.check.on = true;
  writer_open(r.check.out, 1, false);
}

int32_t check_source(Run& r, const char* name) {
  CheckState& c = r.check;
  // A file read again (a chapter included twice) keeps its one entry.
  const auto [it, added] = c.name_index.try_emplace(name, static_cast<int32_t>(c.names.size()));
  if (added) c.names.emplace_back(name);
  return it->second;
}

void finding(Run& r, Level level, int column, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vfinding(r, r.check.at != nullptr ? *r.check.at : r.in.place, level, column, fmt, ap);
  va_end(ap);
}

void finding_at(Run& r, const Place& at, Level level, int column, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vfinding(r, at, level, column, fmt, ap);
  va_end(ap);
}

void command_line_finding(Run& r, int argument, Level level, const char* fmt, ...) {
  Place at;
  at.line = static_cast<uint32_t>(argument);
  va_list ap;
  va_start(ap, fmt);
  vfinding(r, at, level, 0, fmt, ap);
  va_end(ap);
}

int check_end(Run& r, int status) {
  CheckState& c = r.check;
  writer_flush(r.plat, c.out);
  const long long files = static_cast<long long>(c.names.size());  // each file once
  if (c.errors + c.warnings > 0 || c.open_failed)
    err_printf(r, "%lld error%s, %lld warning%s in %lld file%s; %lld page%s\n", c.errors,
               plural(c.errors), c.warnings, plural(c.warnings), files, plural(files), c.pages,
               plural(c.pages));
  // A signal's status wins; a fatal error or .AB is an error finding like any other.
  if (!c.ended && status >= 128) return status;
  if (c.open_failed) return kCheckOpenFailed;
  if (c.errors > 0) return kCheckErrors;
  return c.warnings > 0 ? kCheckWarnings : 0;
}

int text_length(const unsigned char* text) {
  int n = 0;
  while (text[n] != 0 && text[n] != '\n') ++n;
  return n;
}

int column_of(const Run& r, const unsigned char* part) {
  if (r.check.at != nullptr || part[0] == 0) return 1;  // the text is not the line in hand's
  const char* line = cs(r.in.line);
  const std::size_t n = std::strlen(cs(part));
  // The first place where it stands as a word of its own, or else anywhere in the line.
  const char* any = nullptr;
  for (const char* at = std::strstr(line, cs(part)); at != nullptr;
       at = std::strstr(at + 1, cs(part))) {
    if (any == nullptr) any = at;
    const bool starts = at == line || at[-1] == ' ' || at[-1] == '\t';
    const char end = at[n];
    if (starts && (end == 0 || end == ' ' || end == '\t' || end == '\n')) {
      any = at;
      break;
    }
  }
  return any == nullptr ? 1 : static_cast<int>(any - line) + 1 + r.in.stripped;
}

}  // namespace morva
