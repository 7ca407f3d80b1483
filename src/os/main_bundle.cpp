// Finding the main bundle's resources in the active source's folders.
#include "os/main_bundle.h"

#include <string>
#include <system_error>

#include "os/source.h"

namespace tvx::os {

std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view type) {
  std::string file(name);
  if (!type.empty()) file.append(".").append(type);
  for (const auto& dir : activeSource()->resourceDirs) {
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

}  // namespace tvx::os
