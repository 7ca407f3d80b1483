// SPDX-License-Identifier: MIT
// The main bundle's resources in the active source's folders, lookups in a fixed user-defaults
// dictionary, and the log hook that takes the library's diagnostic lines.
#include "os/process_environment.h"

#include <tarvex/standard_output.h>

#include <mutex>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>

#include "os/source.h"

namespace tvx::os {

// ---- The main bundle ------------------------------------------------------------------------

std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view type) {
  std::string file(name);
  if (!type.empty()) file.append(".").append(type);
  // The source is held for the whole search: another thread may switch the machine meanwhile,
  // and the folders must outlive the loop over them.
  const auto source = activeSource();
  for (const auto& dir : source->resourceDirs) {
    std::error_code ec;
    auto candidate = dir / file;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

std::vector<std::filesystem::path> hostResourceDirs(const std::filesystem::path& root,
                                                    const std::optional<std::filesystem::path>& executable) {
  std::vector<std::filesystem::path> dirs;
  if (executable && executable->has_parent_path()) {
    const auto bin = executable->parent_path();
    dirs.push_back(bin);
    dirs.push_back((bin / ".." / "share" / "tarvex").lexically_normal());
  }
  dirs.push_back(root / "usr/share/misc");
  dirs.push_back(root / "usr/share/hwdata");
  return dirs;
}

std::optional<std::filesystem::path> executablePath() {
  // Linux names the running executable through this link; a system without it has none.
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || path.empty()) return std::nullopt;
  return path;
}

// ---- User defaults --------------------------------------------------------------------------

std::optional<Value> UserDefaultsTable::objectForKey(std::string_view key) const {
  const Value* value = lookup(&values_, key);
  return value ? std::optional(*value) : std::nullopt;
}

std::shared_ptr<UserDefaults> makeLanguageDefaults(const std::vector<std::string>& languages) {
  Array list(languages.begin(), languages.end());
  return std::make_shared<UserDefaultsTable>(Dictionary{{std::string(kAppleLanguagesKey), Value(std::move(list))}});
}

}  // namespace tvx::os
