// What the readers share while one registry is built from sysfs: the builder, and the registry
// entry made for each device directory, so that a later reader can hang its services (network
// controllers, framebuffers) under the entry of the device they belong to.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "os/linux/sysfs_tree.h"
#include "os/registry_tree.h"

namespace tvx::os::linux_sysfs {

using EntryRef = RegistryBuilder::EntryRef;

class DeviceEntries {
 public:
  void add(std::string canonicalPath, EntryRef entry) { byPath_.emplace(std::move(canonicalPath), entry); }
  // The entry of exactly this device directory.
  [[nodiscard]] std::optional<EntryRef> at(std::string_view canonicalPath) const;
  // The entry of the directory or of its nearest ancestor that has one: a USB network adapter
  // hangs under the PCI entry of its host controller.
  [[nodiscard]] std::optional<EntryRef> nearest(std::string_view canonicalPath) const;

 private:
  std::map<std::string, EntryRef, std::less<>> byPath_;
};

struct BuildContext {
  const SysfsTree& tree;
  RegistryBuilder& builder;
  EntryRef platformEntry;  // the platform expert, or the root when the firmware names no platform
  DeviceEntries devices;
};

// Stores a value under key only when there is one: what the machine does not report stays out.
template <class T>
void setIfPresent(Dictionary& properties, std::string key, const std::optional<T>& value) {
  if (value) properties.insert_or_assign(std::move(key), Value(*value));
}

}  // namespace tvx::os::linux_sysfs
