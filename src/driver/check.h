// The check mode: the run goes through the document as a run would, prints and writes
// nothing, and reports every problem it meets as one finding on standard output,
// FILE:LINE:COLUMN: LEVEL: MESSAGE. A summary line and the status tell the worst.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "input/place.h"
#include "platform/textfile.h"

namespace morva {

struct Run;

enum class Level : uint8_t { kWarning, kError };

// Exit statuses of a check (a signal's status still wins).
constexpr int kCheckWarnings = 1;  // warnings only
constexpr int kCheckErrors = 2;    // an error finding, a fatal error or .AB included
// A file named on the command line or by .SO could not be opened.
constexpr int kCheckOpenFailed = 3;

struct CheckState {
  bool on = false;            // the run is a check
  bool ended = false;         // a fatal error or .AB has ended the check
  bool open_failed = false;   // a file to be read could not be opened
  bool quiet = false;         // findings are dropped (a title printed again on a later page)
  const Place* at = nullptr;  // the place of findings, instead of the current line's
  long long errors = 0;
  long long warnings = 0;
  long long pages = 0;             // pages begun
  std::vector<std::string> names;  // the names of the sources read; Place::source indexes them
  std::unordered_map<std::string, int32_t> name_index;  // each name's index in `names`
  TextWriter out;  // the findings, to standard output as they stand
};

// Starts the check of a run.
void check_begin(Run& r);
// The name of a source the check reads from now on: the index its places use.
int32_t check_source(Run& r, const char* name);

// A finding at the current line (or at r.check.at when set), with the 1-based byte column.
void finding(Run& r, Level level, int column, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
void finding_at(Run& r, const Place& at, Level level, int column, const char* fmt, ...)
    __attribute__((format(printf, 5, 6)));
// A finding about the command line: argument number `argument`.
void command_line_finding(Run& r, int argument, Level level, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));

// The findings flushed and the summary line written; the status of the check, or `status`
// when the check was cut short by something else (a signal).
int check_end(Run& r, int status);

// Bytes of a text up to its LF or NUL, for a %.*s of a line.
int text_length(const unsigned char* text);
// The 1-based column where `part` stands in the line in hand (its first occurrence, with the
// leading white space the line lost counted back), or 1 when it is not there.
int column_of(const Run& r, const unsigned char* part);

}  // namespace morva
