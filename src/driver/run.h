// The state of one run of the formatter: every subsystem's plain struct, owned together,
// and the platform the run talks to. Two runs never share anything.
#pragma once

#include "commands/commands.h"
#include "commands/params.h"
#include "defs/defs.h"
#include "driver/check.h"
#include "fill/fill.h"
#include "input/input.h"
#include "output/output.h"
#include "page/page.h"
#include "platform/platform.h"
#include "platform/run_end.h"

namespace morva {

struct Run {
  explicit Run(Platform& p) : plat(p) {}
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  Platform& plat;
  Params par;
  CommandState cmd{};
  InputState in{};
  DefsState defs{};
  FillState fill{};
  PageState page{};
  OutputState out{};

  // A file to be read (named on the command line or by .SO) could not be opened.
  bool missing_input = false;
  // Output was lost: a destination failed or could not be opened, a diversion's close failed.
  bool output_lost = false;
  CheckState check;
};

}  // namespace morva
