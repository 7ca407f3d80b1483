// Looking up the text of an error code in one of the three error-text tables.
#pragma once

#include <tarvex/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace tvx::core {

// Absent for a code above 65533 (so 65534 never yields its text) and for a code without an
// entry; the table is never changed.
[[nodiscard]] std::optional<std::string> errorText(const std::map<TarvexError, const char*>& table, int32_t code);

}  // namespace tvx::core
