// The Mac family rules. The containment tests ignore case, like the platform's; the two whole-
// text tests compare the lower-cased text exactly.
#include "core/family_rules.h"

#include <tarvex/string_additions.h>

namespace tvx::core {

std::optional<TarvexDeviceFamily> macFamilyOf(std::string_view lowered) {
  if (!containsString(lowered, "mac")) return std::nullopt;
  if (lowered == "imac") return TarvexDeviceFamilyIMac;
  if (containsString(lowered, "air")) return TarvexDeviceFamilyMacBookAir;
  // "pro" with "book" before "mini" and "pro" alone: a MacBook Pro is not a Mac Pro.
  if (containsString(lowered, "pro") && containsString(lowered, "book")) return TarvexDeviceFamilyMacBookPro;
  if (containsString(lowered, "mini")) return TarvexDeviceFamilyMacMini;
  if (containsString(lowered, "pro")) return TarvexDeviceFamilyMacPro;
  if (containsString(lowered, "macbook")) return TarvexDeviceFamilyMacBook;
  return std::nullopt;
}

}  // namespace tvx::core
