// The ways a run ends early, and the error stream's formatted writes.
#pragma once

#include "driver/run.h"

namespace morva {

constexpr int kStatusFatal = 1;       // after any fatal error
constexpr int kStatusInterrupt = 130; // after Ctrl-C, SIGINT, SIGTERM or SIGHUP

// Prints the message of the code with `text` in its %s, the closing line, rings the bell
// until a key is pressed (at once when standard input is no terminal), and ends the run.
[[noreturn]] void fatal_error(Run& r, int code, const char* text);
inline void fatal_error(Run& r, int code) { fatal_error(r, code, ""); }
[[noreturn]] inline void fatal_error(Run& r, int code, const unsigned char* text) {
  fatal_error(r, code, reinterpret_cast<const char*>(text));
}

// Ends the run at once with the status (.AB, Ctrl-C).
[[noreturn]] void end_run(Run& r, int status);

// printf-style write to the error stream (not flushed).
void err_printf(Run& r, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// A NUL-terminated byte text for a %s.
inline const char* cs(const unsigned char* s) { return reinterpret_cast<const char*>(s); }

}  // namespace morva
