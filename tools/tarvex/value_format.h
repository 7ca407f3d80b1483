// How the tool shows the library's values beyond numbers and texts (value_json.h): dates and
// property values as JSON (dates ISO 8601 in local time with their offset), and the reports'
// figures as text for people (units, sizes in GiB/MiB, "-").
#pragma once

#include <tarvex/types.h>
#include <tarvex/values.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "value_json.h"

namespace tarvex_cli {

// null when absent.
nlohmann::json dateJson(const std::optional<tvx::Date>& date);
// Any property value: data as lower-case hexadecimal text, arrays and dictionaries as such;
// a library object has no JSON form and gives null.
nlohmann::json valueJson(const tvx::Value& value);

// The text without the terminating zero bytes the registry often stores with it.
std::optional<std::string> withoutTrailingNul(const std::optional<std::string>& text);
// The same for people; "-" when absent.
std::string textOf(const std::optional<std::string>& text);
// The number, integers as they are and floating values with `decimals` places, then the unit
// after a space (when given); "-" when absent.
std::string numberText(const std::optional<tvx::Number>& number, int decimals = 2, std::string_view unit = {});
// A size in GiB as "16.00 GiB", or below 1 GiB as "512 MiB"; "-" when absent or negative
// (the library's -1 for a size it could not read).
std::string gibText(const std::optional<tvx::Number>& gib);
// The same for a size in MiB.
std::string mibText(const std::optional<tvx::Number>& mib);
// The local calendar day, "2013-10-31"; "-" when absent.
std::string dayText(const std::optional<tvx::Date>& date);
std::string yesNo(bool value);

// A model identifier's version numbers: {"major": 11, "minor": 1} and "11, 1".
nlohmann::json versionJson(TarvexDeviceVersion version);
std::string versionText(TarvexDeviceVersion version);

}  // namespace tarvex_cli
