// Placeholder bodies until the command interpreter is written.
#include "commands/commands.h"
#include "commands/params.h"
#include "driver/run.h"

namespace morva {
int command_number(const unsigned char*) { return -1; }
Argument read_argument(const unsigned char*) { return {kNoArg, 0}; }
int read_word(unsigned char*, unsigned char* word, int16_t* eos) { word[0] = 0; *eos = 0; return 0; }
void strip_leading(unsigned char*) {}
void strip_trailing(unsigned char*) {}
void handle_command(Run&) {}
int word_of_line(Run& r, unsigned char* word) { return read_word(r.in.line, word, &r.cmd.end_of_sentence); }
void params_reset(Params&) {}
void fill_stack(HistoryParam& h, int16_t v) { for (auto& x : h.v) x = v; }
int16_t clamp16(int v, int, int) { return static_cast<int16_t>(v); }
void history_set(HistoryParam&, int16_t, unsigned char, int, int) {}
void single_set(int16_t&, int16_t, unsigned char, int16_t&, int, int) {}
}  // namespace morva
