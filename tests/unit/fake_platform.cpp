// The unit tests' run on an in-memory platform.
#include "fake_platform.h"

#include "driver/driver.h"

namespace morva::test {

TestRun::TestRun() : run(std::make_unique<morva::Run>(plat)) { startup_reset(*run); }

}  // namespace morva::test
