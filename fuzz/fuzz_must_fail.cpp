// A target that must fail: it overflows a signed int on every input. Built with the fuzz
// flags, it shows that an undefined-behaviour report ends a fuzz run with a failure; the CI
// fuzz step runs it and fails when it does not.
#include <climits>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t size) {
  volatile int big = INT_MAX;
  volatile int sum = big + static_cast<int>(size % 2 + 1);
  (void)sum;
  return 0;
}
