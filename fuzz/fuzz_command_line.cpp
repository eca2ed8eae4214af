// Fuzz target: the fuzzer's bytes are two small files and up to eight arguments, so the
// destination argument, the options and the page ranges are fuzzed too.
#include "fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  morva::fuzz::run_in_sandbox(morva::fuzz::command_line_input(data, size));
  return 0;
}
