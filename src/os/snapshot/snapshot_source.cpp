// Loading a snapshot folder: each file present fills one provider.
#include "os/snapshot/snapshot_source.h"

#include <system_error>

namespace tvx::os {

std::shared_ptr<Source> loadSnapshot(const std::filesystem::path& folder, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    error = "cannot read snapshot folder " + folder.string() + ": not a readable directory";
    return nullptr;
  }
  auto source = std::make_shared<Source>();
  source->resourceDirs.push_back(folder);
  return source;
}

}  // namespace tvx::os
