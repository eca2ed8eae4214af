// Fuzz target: the fuzzer's bytes are read as fuzz_command_line reads them (two small files
// and up to eight arguments), and the run is a check: every finding's path is fuzzed, the
// diversions kept in memory and read back, the places of macro and .SO lines.
#include "fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  morva::fuzz::Input in = morva::fuzz::command_line_input(data, size);
  in.args.insert(in.args.begin(), "--check");
  morva::fuzz::run_in_sandbox(in);
  return 0;
}
