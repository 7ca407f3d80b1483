// The registry's contents: a tree of entries in two planes, and the builder that makes one.
// Every source fills a registry through the builder (the Linux sysfs reader, the snapshot
// loaders, tests); once built a registry never changes.
#pragma once

#include <tarvex/values.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::os {

enum class Plane : uint8_t { Service, DeviceTree };

class Registry;

// Builds a registry. Entry references are small integers handed out by add(); the root entry
// ("Root", class "IORegistryEntry") exists in both planes from the start.
class RegistryBuilder {
 public:
  using EntryRef = uint32_t;

  RegistryBuilder();
  ~RegistryBuilder();
  RegistryBuilder(RegistryBuilder&&) noexcept;
  RegistryBuilder& operator=(RegistryBuilder&&) noexcept;

  EntryRef root() const { return 0; }

  // A new entry under parent in the given plane. Its registry ID is allocated unless given
  // (snapshots keep the IDs of the dump). The name is the registry name without "@location".
  EntryRef add(EntryRef parent, std::string className, std::string name, Dictionary properties = {},
               std::optional<std::string> location = std::nullopt, Plane plane = Plane::Service,
               std::optional<uint64_t> entryID = std::nullopt);
  // Places an existing entry in a second plane as well (the same entry, the same ID).
  void attach(EntryRef parent, EntryRef child, Plane plane);
  void setProperty(EntryRef entry, std::string key, Value value);
  // Teaches the class hierarchy a class it does not know, with its direct superclass.
  void addClass(std::string className, std::string superclass);

  // The entry that holds an ID, when one was added with it.
  std::optional<EntryRef> findByID(uint64_t entryID) const;

  std::shared_ptr<const Registry> build() &&;

 private:
  std::shared_ptr<Registry> registry_;
};

// Property value helpers for building registries as a Mac stores them.
Data le32Data(uint32_t value);                              // 4 bytes, little-endian
Data textData(std::string_view text, bool withNul = true);  // the text's bytes, then one zero byte

}  // namespace tvx::os
