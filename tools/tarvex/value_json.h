// The library's values as the tool prints them: JSON values (absent = null) and short texts
// with a unit (a failed figure = "-").
#pragma once

#include <tarvex/values.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tarvex_cli {

// A floating number as a JSON number with a fraction, an integer as an integer, absent as null.
nlohmann::json numberJson(const std::optional<tvx::Number>& number);
nlohmann::json textJson(const std::optional<std::string>& text);

// A figure with its unit ("2.6 GHz"). The reports give failed figures as the integer -1 where
// successful ones are floating, so only a floating number is a figure; anything else is "-".
std::string figureText(const std::optional<tvx::Number>& number, std::string_view unit = {});

}  // namespace tarvex_cli
