// Fatal errors and the other early ends of a run, and formatted writes to the error stream.
#include "driver/fatal.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "driver/check.h"
#include "driver/run.h"

namespace morva {

namespace {

// The messages of the fatal errors 1 to 14; %s takes the raiser's text.
constexpr const char* kFatalMessages[] = {
    "",
    "You have filled the space allocated for substitutions, macros etc.with %s.",
    "Error in file output, possibly a full disc.",
    "Invalid redirection specifier in command line.",
    "Can't create file %s specified in command line. ",
    " No room for %s.\nOnly a maximum of 256 macro definitions allowed.",
    " No room for %s.\nOnly 256 substitution strings allowed",
    "Too many characters on one line as a result of substitutions etc.",
    "USAGE:  MORVA file1\n  more than one file OK\n",
    "ILLEGAL double access of TRTBL\nSimultaneous creation of two definitions not possible\n",
    "%s diversion file cannot be rewritten\n",
    "Can't create diversion file %s.\n",
    "Too many files open simultaneously\n",
    "Too many registers already defined for %s",
    "Too many diversion files declared ( %s )",
};
constexpr int kFatalCodes = 14;

// The same errors as a check's findings; %s takes the raiser's text, cut at its LF.
constexpr const char* kFatalFindings[] = {
    "",
    "the space for macros, strings and code sequences (%d bytes) is full with <%.*s>",
    "error in file output",
    "invalid destination: & names no file",
    "can't create the output file <%.*s>",
    "no room for the macro of <%.*s>: at most %d macros",
    "no room for the string of <%.*s>: at most %d strings",
    "too many characters on one line from substitutions or macro calls",
    "no file is named",
    "a definition begun while another is under construction",
    "diversion file <%.*s> can't be rewritten",
    "can't create the diversion file <%.*s>",
    "too many files open at once: .SO nests at most %d deep",
    "too many registers for <%.*s>: at most %d",
    "too many diversion files for <%.*s>: at most %d",
};

// The number each finding shows beside the raiser's text: a capacity.
int fatal_capacity(int code) {
  switch (code) {
    case 1:
      return kPoolBytes;
    case 5:
      return kMaxMacros;
    case 6:
      return kMaxStrings;
    case 12:
      return kSourceDepth;
    case 13:
      return kMaxRegisters;
    case 14:
      return kMaxDiversions;
    default:
      return 0;
  }
}

// A fatal error as the last finding of a check, at the line that ended it.
[[noreturn]] void fatal_finding(Run& r, int code, const char* text) {
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text ? text : "");
  const int n = text_length(t);
  const int cap = fatal_capacity(code);
  char message[512];
  const char* f = code >= 1 && code <= kFatalCodes ? kFatalFindings[code] : "fatal error";
  switch (code) {
    case 1:
      std::snprintf(message, sizeof message, f, cap, n, cs(t));
      break;
    case 5:
    case 6:
    case 13:
    case 14:
      std::snprintf(message, sizeof message, f, n, cs(t), cap);
      break;
    case 12:
      std::snprintf(message, sizeof message, f, cap);
      break;
    case 4:
    case 10:
    case 11:
      std::snprintf(message, sizeof message, f, n, cs(t));
      break;
    default:
      std::snprintf(message, sizeof message, "%s", f);
      break;
  }
  r.check.quiet = false;  // the end of the check is never dropped
  finding(r, Level::kError, 1, "%s; the run ends here", message);
  r.check.ended = true;
  throw RunEnd{kStatusFatal};
}

void err_vprintf(Run& r, const char* fmt, va_list ap) {
  char small[512];
  va_list copy;
  va_copy(copy, ap);
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return;
  if (static_cast<std::size_t>(n) < sizeof small) {
    r.plat.err_write(small, static_cast<std::size_t>(n));
    return;
  }
  std::vector<char> big(static_cast<std::size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), fmt, ap);
  r.plat.err_write(big.data(), static_cast<std::size_t>(n));
}

}  // namespace

void err_printf(Run& r, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  err_vprintf(r, fmt, ap);
  va_end(ap);
}

void fatal_error(Run& r, int code, const char* text) {
  if (r.check.on) fatal_finding(r, code, text);
  if (code >= 1 && code <= kFatalCodes) {
    // Only the messages with a %s take the text; the rest print as they stand.
    err_printf(r, kFatalMessages[code], text ? text : "");
  }
  err_printf(r, "\n Sorry this error is fatal.\n");
  r.plat.err_flush();
  // Ring until a key is pressed, and take that key. A key already waiting ends the loop
  // before any bell; with no terminal on standard input no key can come, so the loop ends at
  // once.
  if (r.plat.stdin_is_terminal()) {
    r.plat.key_wait_begin();
    while (!r.plat.key_waiting() && !r.plat.interrupted()) {
      bell(r);
      r.plat.bell_pause();
    }
    if (r.plat.key_waiting()) r.plat.read_key();
    r.plat.key_wait_end();
  }
  throw RunEnd{kStatusFatal};
}

void end_run(Run&, int status) {
  throw RunEnd{status};
}

}  // namespace morva
