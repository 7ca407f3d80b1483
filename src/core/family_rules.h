// The rules that tell a Mac's family from its lower-cased family name or model identifier. Both
// the text conversion and machine identification decide by them before their own further rules.
#pragma once

#include <tarvex/types.h>

#include <optional>
#include <string_view>

namespace tvx::core {

// For a text containing "mac", the family its words name, tested in this order: exactly
// "imac"; "air"; "pro" with "book"; "mini"; "pro"; "macbook". Absent when the text contains no
// "mac" or none of the tests holds; the callers' further rules are whole-text comparisons with
// words that contain no "mac", so they cannot contradict a text that has one.
[[nodiscard]] std::optional<TarvexDeviceFamily> macFamilyOf(std::string_view lowered);

}  // namespace tvx::core
