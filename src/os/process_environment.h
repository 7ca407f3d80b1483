// SPDX-License-Identifier: MIT
// What the process finds around it, as the small stand-ins the library reads it through: the main
// bundle's resources, the user's defaults and the standard output.
// Each is a few calls over the active source or the file system; together they are the process's
// surroundings that are neither kernel values nor the device registry.
#pragma once

#include <tarvex/values.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tvx::os {

// ---- The main bundle ------------------------------------------------------------------------
// The resources of the host application that loaded the library (the pci.ids database). A
// platform without application bundles keeps them in folders; the active source lists the
// folders, in the order they are searched.

// The first regular file "name.type" in the active source's resource folders; nothing when no
// folder has one.
[[nodiscard]] std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view type);

// Where a host application on this system has its resources: beside its executable and in the
// executable's ../share/tarvex/, then the system's shared data folders (root/usr/share/misc,
// root/usr/share/hwdata), where the distribution keeps databases such as pci.ids.
[[nodiscard]] std::vector<std::filesystem::path> hostResourceDirs(
    const std::filesystem::path& root, const std::optional<std::filesystem::path>& executable);

// The running program's executable file, when the system tells it.
[[nodiscard]] std::optional<std::filesystem::path> executablePath();

// ---- User defaults --------------------------------------------------------------------------
// The user's global preferences by key. The library reads one key, "AppleLanguages", the user's
// preferred languages as an array of language tags, most preferred first. The live Linux source
// fills it from the locale environment, a snapshot folder from its AppleLanguages.txt; a source
// without user defaults behaves as a store without the key.

class UserDefaults {
 public:
  virtual ~UserDefaults() = default;
  // The value stored under the key; absent when the key is not set.
  [[nodiscard]] virtual std::optional<Value> objectForKey(std::string_view key) const = 0;
};

// A store holding a fixed dictionary, as every source fills it once.
class UserDefaultsTable final : public UserDefaults {
 public:
  explicit UserDefaultsTable(Dictionary values = {}) : values_(std::move(values)) {}
  [[nodiscard]] std::optional<Value> objectForKey(std::string_view key) const override;

 private:
  Dictionary values_;
};

// The store's key of the preferred languages.
inline constexpr std::string_view kAppleLanguagesKey = "AppleLanguages";

// A store that holds only the preferred languages, most preferred first.
[[nodiscard]] std::shared_ptr<UserDefaults> makeLanguageDefaults(const std::vector<std::string>& languages);

}  // namespace tvx::os
