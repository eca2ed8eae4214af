// The program's entry: the POSIX platform and the driver.
#include "driver/driver.h"
#include "platform/posix.h"

int main(int argc, char** argv) {
  morva::PosixPlatform platform;
  platform.claim_standard_streams();
  return morva::run_program(platform, argc, argv);
}
