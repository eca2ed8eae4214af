// Fuzz target: the fuzzer's bytes are one input file, formatted to the console and a file.
#include "fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  morva::fuzz::run_in_sandbox(morva::fuzz::document_input(data, size));
  return 0;
}
