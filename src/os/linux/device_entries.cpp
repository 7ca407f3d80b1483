// Finding the registry entry made for a sysfs device directory.
#include "os/linux/device_entries.h"

namespace tvx::os::linux_sysfs {

std::optional<EntryRef> DeviceEntries::at(std::string_view canonicalPath) const {
  auto it = byPath_.find(canonicalPath);
  if (it == byPath_.end()) return std::nullopt;
  return it->second;
}

std::optional<EntryRef> DeviceEntries::nearest(std::string_view canonicalPath) const {
  while (!canonicalPath.empty()) {
    if (auto entry = at(canonicalPath)) return entry;
    size_t slash = canonicalPath.rfind('/');
    canonicalPath = slash == std::string_view::npos ? std::string_view() : canonicalPath.substr(0, slash);
  }
  return std::nullopt;
}

}  // namespace tvx::os::linux_sysfs
