// The program driver: destinations, banner, start-up reset, the walk over the arguments,
// the source loop and the end of the run.
#pragma once

#include "driver/run.h"

namespace morva {

// The whole run; returns the exit status. argv is changed (the destination argument cut).
int run_program(Platform& p, int argc, char** argv);

// Parts of the run, reachable for tests.
void startup_reset(Run& r);
void source_loop(Run& r);
void page_range_option(Run& r, const char* text);  // the text after "-O"

}  // namespace morva
