// SPDX-License-Identifier: MIT
// Unicode-aware case operations on UTF-8 texts. ASCII texts are handled here directly, which is
// every use inside the library; only other texts load ICU (see icu_library.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tvx {

// Whether the needle occurs in the text when both are compared by full Unicode case folding
// ("STRASSE" contains "ß"). An empty needle occurs nowhere. Absent when either text is not
// well-formed UTF-8 or ICU cannot be loaded.
[[nodiscard]] std::optional<bool> foldedContains(std::string_view text, std::string_view needle);

// The text in lower case by the language-neutral Unicode rules; absent as above.
[[nodiscard]] std::optional<std::string> lowercased(std::string_view text);

}  // namespace tvx
