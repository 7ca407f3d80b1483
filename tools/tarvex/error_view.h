// How the tool shows an error object: one readable line for people ("Component not available:
// Battery") and a JSON object with the code, description, failure reason, the entry the library
// added (such as "Component" or "Key") and the operating-system error behind it.
#pragma once

#include <tarvex/values.h>

#include <nlohmann/json.hpp>

#include <string>

namespace tarvex_cli {

// The code's short name, then what the error names: the caller's entry, or else the description
// of the operating-system error behind it.
std::string errorLine(const tvx::ErrorRef& error);

nlohmann::json errorJson(const tvx::ErrorRef& error);

}  // namespace tarvex_cli
