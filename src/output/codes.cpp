// Placeholder bodies until the code-sequence commands and the glossary are written.
#include "output/output.h"
#include "driver/run.h"

namespace morva {
int16_t getcode(Run&) { return 0; }
void cmd_tr(Run&) {}
void cmd_pc(Run&) {}
void cmd_ou(Run&) {}
void cmd_fr(Run&) {}
void cmd_wh(Run&) {}
void print_glossary(Run&) {}
}  // namespace morva
