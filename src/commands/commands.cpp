// Placeholder bodies until the command interpreter is written.
#include "commands/commands.h"
#include "commands/params.h"
#include "driver/run.h"

namespace morva {
void handle_command(Run&) {}
}  // namespace morva
