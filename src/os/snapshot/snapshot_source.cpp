// Loading a snapshot folder: each file present fills one provider.
#include "os/snapshot/snapshot_source.h"

#include <system_error>

#include "os/main_bundle.h"
#include "os/snapshot/apple_languages.h"
#include "os/snapshot/kernel_dumps.h"
#include "os/snapshot/registry_files.h"
#include "os/text_file.h"
#include "os/user_defaults.h"

namespace tvx::os {

namespace {

// AppleLanguages.txt, when the folder has one, holds the user's preferred languages.
bool loadLanguages(const std::filesystem::path& folder, Source& source, std::string& error) {
  const auto path = folder / "AppleLanguages.txt";
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return true;
  TextFileRead read = readTextFile(path);
  if (!read.text) {
    error = read.problem;
    return false;
  }
  LanguageListParse parsed = parseLanguageList(*read.text);
  if (!parsed.error.empty()) {
    error = "cannot read " + path.string() + ": " + parsed.error;
    return false;
  }
  source.userDefaults = makeLanguageDefaults(parsed.languages);
  return true;
}

}  // namespace

std::shared_ptr<Source> loadSnapshot(const std::filesystem::path& folder, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    error = "cannot read snapshot folder " + folder.string() + ": not a readable directory";
    return nullptr;
  }
  auto source = std::make_shared<Source>();
  // A snapshot may carry the database of its Mac; else this host's own serves.
  source->resourceDirs.push_back(folder);
  for (auto& dir : hostResourceDirs("/", executablePath())) source->resourceDirs.push_back(std::move(dir));

  if (!loadLanguages(folder, *source, error)) return nullptr;
  if (!snapshot::loadKernelDumps(folder, *source, error)) return nullptr;

  error.clear();
  auto registry = loadRegistryFiles(folder, error);
  if (!error.empty()) return nullptr;
  source->setRegistry(std::move(registry));
  return source;
}

}  // namespace tvx::os
