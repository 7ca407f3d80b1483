// Loading a snapshot folder: each file present fills one provider.
#include "os/snapshot/snapshot_source.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "os/snapshot/apple_languages.h"
#include "os/snapshot/kernel_dumps.h"
#include "os/user_defaults.h"

namespace tvx::os {

std::shared_ptr<Source> loadSnapshot(const std::filesystem::path& folder, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    error = "cannot read snapshot folder " + folder.string() + ": not a readable directory";
    return nullptr;
  }
  auto source = std::make_shared<Source>();
  source->resourceDirs.push_back(folder);

  const auto languagesFile = folder / "AppleLanguages.txt";
  if (std::filesystem::exists(languagesFile, ec)) {
    std::ifstream in(languagesFile, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
      error = "cannot read " + languagesFile.string();
      return nullptr;
    }
    auto parsed = parseLanguageList(text.str());
    if (!parsed.error.empty()) {
      error = languagesFile.string() + ": " + parsed.error;
      return nullptr;
    }
    source->userDefaults = makeLanguageDefaults(parsed.languages);
  }
  if (!snapshot::loadKernelDumps(folder, *source, error)) return nullptr;
  return source;
}

}  // namespace tvx::os
