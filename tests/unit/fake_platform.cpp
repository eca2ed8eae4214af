// The unit tests' run on an in-memory platform.
#include "fake_platform.h"

#include "driver/driver.h"
#include "output/output.h"

namespace morva::test {

// The member plat is declared before run, so it exists when the run is built on it and outlives
// it.
TestRun::TestRun() : run(std::make_unique<morva::Run>(plat)) {
  startup_reset(*run);
}

void choose_destinations(morva::Run& r, std::string& arg) {
  if (arg.empty()) return;
  std::string prog = "morva";
  char* argv[] = {prog.data(), arg.data(), nullptr};
  int argc = 2;
  parse_destinations(r, argc, argv);
}

Destinations end_output(morva::Run& r, FakePlatform& plat, bool normal_end) {
  if (normal_end)
    finish_output(r);
  else
    flush_output_abnormal(r);
  // Looks names up with find, since operator[] would add a missing file; one opened but never
  // written gives an empty string instead.
  const auto file = [&plat](const char* name) {
    const auto it = plat.files.find(name);
    return it != plat.files.end() ? it->second : std::string("<none>");
  };
  return Destinations{plat.out, file("out.txt"), file("printer"), plat.err};
}

}  // namespace morva::test
