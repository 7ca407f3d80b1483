// The text lookup shared by the code conversions of TVX_Common and the error synthesizers.
#include "core/error_texts.h"

namespace tvx::core {

namespace {
// The highest code whose texts a lookup hands out.
constexpr int32_t kHighestLookedUpCode = TarvexErrorGeneral;
}  // namespace

std::optional<std::string> errorText(const std::map<TarvexError, const char*>& table, int32_t code) {
  if (code > kHighestLookedUpCode) return std::nullopt;
  // find, never operator[]: a miss must not add an entry.
  auto it = table.find(static_cast<TarvexError>(code));
  if (it == table.end()) return std::nullopt;
  return std::string(it->second);
}

}  // namespace tvx::core
