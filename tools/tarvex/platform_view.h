// The platform report as JSON and as text, and as a section of the tool's output.
#pragma once

#include <tarvex/platform_report.h>

#include <nlohmann/json.hpp>

#include "cli_context.h"
#include "report_sections.h"

namespace tarvex_cli {

nlohmann::json platformJson(const TarvexPlatformReport& report);
TextBlock platformText(const TarvexPlatformReport& report);
Section platformSection();

}  // namespace tarvex_cli
