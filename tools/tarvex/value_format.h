// SPDX-License-Identifier: MIT
// How the tool shows the library's values: as JSON values (absent = null; dates ISO 8601 in local
// time with their offset; data as hexadecimal digits), as short texts for people (units, sizes in
// GiB or MiB, "-" for what is absent), and error objects both ways: one readable line ("Component
// not available: Battery") and a JSON object with the code, description, failure reason, the
// entry the library added (such as "Component" or "Key") and the operating-system error behind it.
#pragma once

#include <tarvex/types.h>
#include <tarvex/values.h>

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tarvex_cli {

// The text as a terminal may be shown it: every control byte (the C0 ones, DEL, and the C1 ones
// written as UTF-8) as \xNN, so that a registry value, a file's line in a message or a decoded
// name cannot move the cursor, retitle the window or hide what follows. With `keepLineBreaks`,
// line feeds and tabs stay, for whole texts made of lines.
std::string visibleText(std::string_view text, bool keepLineBreaks = false);

// A floating number as a JSON number with a fraction, an integer as an integer, absent as null.
// The JSON text of a value, indented by `indent` spaces per level (-1: on one line). Texts of
// registry and sysfs values may hold bytes that are no UTF-8 (batteries and firmware publish
// such); each of those becomes U+FFFD, so that the document stays valid and nothing is dropped
// silently: the replacement character shows where the byte was.
std::string jsonText(const nlohmann::json& value, int indent = -1);

nlohmann::json numberJson(const std::optional<tvx::Number>& number);
// A text without the zero bytes the registry often stores after it; null when absent.
nlohmann::json textJson(const std::optional<std::string>& text);
// null when absent.
nlohmann::json dateJson(const std::optional<tvx::Date>& date);

// The two kinds of value JSON has no form of its own for, data and dates, are written as the
// document around them shows them: a report's as hexadecimal digits and local ISO 8601 text; the
// registry's as its tree text shows them (<6d6f64656c00> or <"text">) and as seconds since 1970,
// so that the JSON of `tarvex ioreg` says what its text says.
enum class ValueStyle : uint8_t { Report, Registry };
// Any property value, arrays and dictionaries as such; a library object has no JSON form and
// gives null.
nlohmann::json valueJson(const tvx::Value& value, ValueStyle style = ValueStyle::Report);

// The figures of a report that could not be read: under the figure's key the document holds
// null, and the report's "failures" object holds, under the same key, the error saying why. So a
// fallback (-1, "-", Unknown) never reaches the JSON, where it would pass for a value. Every null
// figure has its failure, an error object: where the library gave no error (a value the machine
// does not publish), "Component not available" naming the figure.
class Figures {
 public:
  // The figure's value when it was read, else null and the error that `why` answers.
  void add(const std::string& key, bool read, nlohmann::json value, const std::function<tvx::ErrorRef()>& why);
  // The same with the error the report kept for the figure (none: null).
  void add(const std::string& key, bool read, nlohmann::json value, const tvx::FigureErrors& failures);
  // A figure that is not read by a query of its own (a name, a list).
  void add(const std::string& key, nlohmann::json value) { doc_[key] = std::move(value); }
  // A figure read only in part (a list short of what could not be read): it keeps its value, and
  // the failure says what is missing.
  void failInPart(const std::string& key, const tvx::ErrorRef& why);
  // The document, with "failures" (an object, empty when every figure was read), holding the
  // reason of each null figure.
  nlohmann::json json() &&;

 private:
  nlohmann::json doc_ = nlohmann::json::object();
  nlohmann::json failures_ = nlohmann::json::object();
};

// Whether a number is a figure the report read: the reports give failed figures as the integer
// -1 where successful ones are floating.
bool isFigure(const std::optional<tvx::Number>& number);

// A figure with its unit ("2.6 GHz"). The reports give failed figures as the integer -1 where
// successful ones are floating, so only a floating number is a figure; anything else is "-".
std::string figureText(const std::optional<tvx::Number>& number, std::string_view unit = {});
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

// The code's short name, then what the error names: the caller's entry, or else the description
// of the operating-system error behind it.
std::string errorLine(const tvx::ErrorRef& error);
nlohmann::json errorJson(const tvx::ErrorRef& error);

}  // namespace tarvex_cli
