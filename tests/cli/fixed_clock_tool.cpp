// SPDX-License-Identifier: MIT
// The tarvex tool as the golden tests run it: the same commands and library, with the library's
// clock fixed at TARVEX_TEST_NOW (seconds since 1970) when that is set, so that figures that depend
// on the day (a battery's age) hold still. The installed tool has no such setting.
#include <cstdlib>

#include "cli.h"
#include "os/fault_injection.h"

int main(int argc, char** argv) {
  if (const char* now = std::getenv("TARVEX_TEST_NOW")) tvx::os::faults::fixClock(tvx::Date{std::strtod(now, nullptr)});
  return tarvex_cli::runTool(argc, argv);
}
