// Plain `tarvex`: every report the library can make about the machine, one after another.
#pragma once

#include "cli_context.h"

namespace tarvex_cli {

// Prints every report; one that cannot be made shows why. Answers 0: a machine without a battery
// is no failure of the tool.
int runOverview(const GlobalOptions& options);

}  // namespace tarvex_cli
