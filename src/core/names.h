// SPDX-License-Identifier: MIT
// The naming rules of core that another layer applies as well. Machine identification reads a
// model identifier by the same Mac family rules as the text-to-family conversion before its own
// further rules, so the rules are written once, here (see names.cpp for the conversions).
#pragma once

#include <tarvex/types.h>

#include <optional>
#include <string_view>

namespace tvx::core {

// For a lower-cased text containing "mac", the family its words name, tested in this order:
// exactly "imac"; "air"; "pro" with "book"; "mini"; "pro"; "macbook". Absent when the text
// contains no "mac" or none of the tests holds; the callers' further rules are whole-text
// comparisons with words that contain no "mac", so they cannot contradict a text that has one.
[[nodiscard]] std::optional<TarvexDeviceFamily> macFamilyOf(std::string_view lowered);

}  // namespace tvx::core
