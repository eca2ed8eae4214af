// Placeholder bodies until the input subsystem is written.
#include "input/input.h"
#include "driver/run.h"

namespace morva {
void input_reset(InputState&) {}
// Input is at its end from the first call, so a loop reading up to kEndOfInput stops at once.
int read_char(Run&) { return kEndOfInput; }
void push_char(Run&, int) {}
void push_text(Run&, const unsigned char*) {}
void clear_pushback(Run&) {}
void note_expansion(Run&) {}
bool read_line(Run&) { return false; }
bool open_main(Run&, const char*) { return false; }
void close_main(Run&) {}
void include_file(Run&) {}
void pop_source(Run&) {}
// Only the prompt changes: nonzero marks keyboard input as running until keyboard_end zeroes it.
void keyboard_begin(Run& r, unsigned char p) { r.in.prompt = p; }
void keyboard_end(Run& r) { r.in.prompt = 0; }
}  // namespace morva
