// The RAM report as the tool shows it, for `tarvex ram` and the plain `tarvex` overview.
#pragma once

#include <tarvex/ram_report.h>

#include <nlohmann/json.hpp>

#include "cli_context.h"

namespace tarvex_cli {

// Keyed by the report's property names; "stats" is the record as an object.
nlohmann::json ramJson(const TarvexRAMReport& report);
TextBlock ramText(const TarvexRAMReport& report);

}  // namespace tarvex_cli
