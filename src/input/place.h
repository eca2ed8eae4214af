// Where a line of the document came from: its source, its line number and the macro whose
// body gave it. The check mode writes it before each finding.
#pragma once

#include <cstdint>

namespace morva {

struct Place {
  int32_t source = -1;  // index of the source's name in the check's list; -1: the command line
  uint32_t line = 0;    // line number in the source; the argument's number on the command line
  int16_t macro = -1;   // pool position of the name of the macro that expanded the line; -1: none
};

}  // namespace morva
