// The CPU report as the tool shows it, for `tarvex cpu` and the plain `tarvex` overview.
#pragma once

#include <tarvex/cpu_report.h>

#include <nlohmann/json.hpp>

#include "cli_context.h"

namespace tarvex_cli {

// Keyed by the report's property names; the architecture by its display name.
nlohmann::json cpuJson(const TarvexCPUReport& report);
TextBlock cpuText(const TarvexCPUReport& report);

}  // namespace tarvex_cli
