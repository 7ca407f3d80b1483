// SPDX-License-Identifier: MIT
// The live Linux machine as a source: every provider reads procfs/sysfs below one root folder,
// "/" or a saved machine's tree (useLinuxRoot). Making it reads nothing; each provider reads when
// it is asked. The user defaults hold the languages of the process's locale environment.
#include "os/linux/live_source.h"

#include <tarvex/snapshot.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "foundation/text_scan.h"
#include "os/linux/linux_kernel_values.h"
#include "os/linux/linux_registry.h"
#include "os/process_environment.h"
#include "os/source.h"

namespace tvx::os::linux_source {

namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

}  // namespace

LocaleEnvironment processLocaleEnvironment() {
  return {variable("LANGUAGE"), variable("LC_ALL"), variable("LC_MESSAGES"), variable("LANG")};
}

std::optional<std::string> languageTagOfLocale(std::string_view locale) {
  // language[_territory][.codeset][@modifier]: the codeset and modifier say nothing about the
  // language the user reads.
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") return std::nullopt;
  std::string tag(locale);
  std::replace(tag.begin(), tag.end(), '_', '-');
  return tag;
}

std::vector<std::string> preferredLanguages(const LocaleEnvironment& environment) {
  std::vector<std::string> names;
  if (environment.language) {
    for (auto name : tvx::split(*environment.language, ":")) names.emplace_back(name);
  } else if (const auto& single = environment.lcAll        ? environment.lcAll
                                  : environment.lcMessages ? environment.lcMessages
                                                           : environment.lang) {
    names.push_back(*single);
  }
  std::vector<std::string> tags;
  for (const auto& name : names)
    if (auto tag = languageTagOfLocale(name); tag && std::find(tags.begin(), tags.end(), *tag) == tags.end())
      tags.push_back(*tag);
  return tags;
}

}  // namespace tvx::os::linux_source

namespace tvx::os {

std::shared_ptr<Source> makeLiveSource(const std::filesystem::path& root) {
  auto source = std::make_shared<Source>();
  source->userDefaults =
      makeLanguageDefaults(linux_source::preferredLanguages(linux_source::processLocaleEnvironment()));
  source->kernelValues = std::make_shared<linux_source::LinuxKernelValues>(root);
  source->vmStatistics = std::make_shared<linux_source::LinuxVMStatistics>(root);
  // Reading the whole sysfs tree is work for the first registry call, not for library load.
  source->setRegistryFactory([root] { return linux_source::buildLinuxRegistry(root); });
  source->resourceDirs = hostResourceDirs(root, executablePath());
  return source;
}

}  // namespace tvx::os

namespace tvx {

void useThisMachine() { os::setActiveSource(os::makeLiveSource()); }

bool useLinuxRoot(const std::string& folder, std::string* error) {
  auto refuse = [&](const std::string& why) {
    if (error) *error = "cannot read Linux tree " + folder + ": " + why;
    return false;
  };
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return refuse("not a readable directory");
  // What every reader looks for first: a tree without either folder would answer as a machine
  // that has nothing, which is no machine at all.
  const std::filesystem::path root(folder);
  if (!std::filesystem::is_directory(root / "proc", ec) && !std::filesystem::is_directory(root / "sys", ec))
    return refuse("it holds neither a proc nor a sys folder");
  // Each of the two that is there must be one the readers can use: a link out of the tree (to the
  // host's own /sys) is never followed, and a folder that cannot be listed reads as empty, so
  // either would answer as a machine that has nothing.
  const os::linux_source::SysfsTree tree(root);
  for (const char* name : {"proc", "sys"}) {
    if (!std::filesystem::exists(std::filesystem::symlink_status(root / name, ec))) continue;
    if (!tree.resolve(name)) return refuse(std::string(name) + " leads out of the tree");
    std::filesystem::directory_iterator listing(root / name, ec);
    if (ec) return refuse(std::string(name) + " cannot be listed: " + ec.message());
  }
  auto source = os::makeLiveSource(root);
  // A saved tree seldom carries a pci.ids of its own: this host's serves after it.
  for (auto& dir : os::hostResourceDirs("/", os::executablePath()))
    if (std::find(source->resourceDirs.begin(), source->resourceDirs.end(), dir) == source->resourceDirs.end())
      source->resourceDirs.push_back(std::move(dir));
  os::setActiveSource(std::move(source));
  return true;
}

}  // namespace tvx
