// How a run ends before its normal end (fatal error, .AB, Ctrl-C or a signal): thrown and
// caught by the driver, which flushes and closes the streams and returns the status.
#pragma once

namespace morva {

struct RunEnd {
  int status;
};

}  // namespace morva
