// The battery report as JSON and as text, and as a section of the tool's output.
#pragma once

#include <tarvex/battery_report.h>

#include <nlohmann/json.hpp>

#include "cli_context.h"
#include "report_sections.h"

namespace tarvex_cli {

nlohmann::json batteryJson(const TarvexBatteryReport& report);
TextBlock batteryText(const TarvexBatteryReport& report);
Section batterySection();

}  // namespace tarvex_cli
