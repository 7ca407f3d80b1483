// Typed sysfs attribute reads.
#include "os/linux/sysfs_attributes.h"

#include "os/linux/sysfs_text.h"

namespace tvx::os::linux_sysfs {

std::optional<std::string> textAttribute(const SysfsTree& tree, std::string_view dir, std::string_view name) {
  auto text = tree.readAttribute(dir, name);
  if (!text) return std::nullopt;
  std::string_view value = trimValue(*text);
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

std::optional<int64_t> decimalAttribute(const SysfsTree& tree, std::string_view dir, std::string_view name) {
  auto text = tree.readAttribute(dir, name);
  return text ? parseDecimal(*text) : std::nullopt;
}

std::optional<uint32_t> hexAttribute(const SysfsTree& tree, std::string_view dir, std::string_view name) {
  auto text = tree.readAttribute(dir, name);
  return text ? parseHexID(*text) : std::nullopt;
}

}  // namespace tvx::os::linux_sysfs
