// The MAC address as the tool shows it, for `tarvex mac` and the plain `tarvex` overview.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "cli_context.h"

namespace tarvex_cli {

// {"macAddress": "021a2b3c4d5e"}, null when absent.
nlohmann::json macJson(const std::optional<std::string>& address);
TextBlock macText(const std::optional<std::string>& address);

}  // namespace tarvex_cli
