// SPDX-License-Identifier: MIT
// Opening the ICU libraries and resolving the functions Tarvex calls. The version Tarvex was built
// against is tried first; a machine with another ICU gets the newest one installed beside the C
// library or on LD_LIBRARY_PATH, whose functions carry that version's suffix instead. Without
// any, one line on standard error says so, because every date and non-ASCII comparison then
// answers as for a text the library cannot read.
#include "foundation/icu_library.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/text_scan.h"

namespace tvx {

namespace {

constexpr std::string_view kCommonName = "libicuuc.so.";
constexpr std::string_view kI18nName = "libicui18n.so.";

// Closes what it opened unless the load succeeded as a whole.
struct LibraryHandle {
  void* handle = nullptr;
  explicit LibraryHandle(const std::string& file) : handle(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  LibraryHandle(const LibraryHandle&) = delete;
  LibraryHandle& operator=(const LibraryHandle&) = delete;
  ~LibraryHandle() {
    if (handle) dlclose(handle);
  }
  void keep() { handle = nullptr; }
};

// ICU's functions carry the major version: u_strFoldCase is u_strFoldCase_72 in ICU 72. An ICU
// built without that renaming has the plain names; both are looked up.
template <class Function>
bool resolve(void* handle, const char* name, const std::string& suffix, Function& out) {
  void* address = dlsym(handle, (std::string(name) + suffix).c_str());
  if (!address) address = dlsym(handle, name);
  if (!address) return false;
  out = reinterpret_cast<Function>(address);
  return true;
}

std::optional<IcuLibrary> loadVersion(int major) {
  const std::string version = std::to_string(major);
  LibraryHandle common(std::string(kCommonName) + version);
  LibraryHandle i18n(std::string(kI18nName) + version);
  if (!common.handle || !i18n.handle) return std::nullopt;
  const std::string suffix = "_" + version;
  IcuLibrary lib{};
  bool ok = resolve(common.handle, "u_strFoldCase", suffix, lib.strFoldCase) &&
            resolve(common.handle, "u_strToLower", suffix, lib.strToLower) &&
            resolve(common.handle, "u_isdigit", suffix, lib.isDigit) &&
            resolve(i18n.handle, "udat_open", suffix, lib.datOpen) &&
            resolve(i18n.handle, "udat_close", suffix, lib.datClose) &&
            resolve(i18n.handle, "udat_setLenient", suffix, lib.datSetLenient) &&
            resolve(i18n.handle, "udat_set2DigitYearStart", suffix, lib.datSet2DigitYearStart) &&
            resolve(i18n.handle, "udat_parse", suffix, lib.datParse);
  if (!ok) return std::nullopt;
  common.keep();
  i18n.keep();
  return lib;
}

// The folders the dynamic loader searches that can be listed without parsing its cache: those of
// LD_LIBRARY_PATH, the folder of the C library itself (the distribution's library folder,
// multiarch or not) and the usual ones.
std::vector<std::filesystem::path> libraryFolders() {
  std::vector<std::filesystem::path> folders;
  if (const char* path = std::getenv("LD_LIBRARY_PATH"))
    for (auto folder : split(path, ":"))
      if (!folder.empty()) folders.emplace_back(folder);
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&std::fopen), &info) && info.dli_fname)
    folders.push_back(std::filesystem::path(info.dli_fname).parent_path());
  for (const char* folder : {"/usr/local/lib", "/usr/lib", "/lib", "/usr/lib64", "/lib64"})
    folders.emplace_back(folder);
  return folders;
}

std::vector<std::string> libraryFileNames() {
  std::vector<std::string> names;
  for (const auto& folder : libraryFolders()) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      names.push_back(it->path().filename().string());
  }
  return names;
}

std::optional<IcuLibrary> load() {
  if (auto built = loadVersion(U_ICU_VERSION_MAJOR_NUM)) return built;
  for (int major : icuMajorVersions(libraryFileNames()))
    if (auto installed = loadVersion(major)) return installed;
  std::fputs(
      "tarvex: no ICU library (libicuuc, libicui18n) could be opened: dates are not read and texts "
      "outside ASCII do not compare\n",
      stderr);
  return std::nullopt;
}

// The major version a file name spells after the prefix: "72" of "libicuuc.so.72"; none for a
// name with more after it ("libicuuc.so.72.1") or without digits.
std::optional<int> majorAfter(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  if (name.empty() || name.size() > 4 || !std::all_of(name.begin(), name.end(), isDecimalDigit)) return std::nullopt;
  return std::stoi(std::string(name));
}

}  // namespace

std::vector<int> icuMajorVersions(const std::vector<std::string>& fileNames) {
  std::vector<int> common, both;
  for (const auto& name : fileNames)
    if (auto major = majorAfter(name, kCommonName)) common.push_back(*major);
  for (const auto& name : fileNames)
    if (auto major = majorAfter(name, kI18nName); major && std::ranges::count(common, *major) > 0)
      both.push_back(*major);
  std::ranges::sort(both, std::greater<>());
  both.erase(std::unique(both.begin(), both.end()), both.end());
  return both;
}

const IcuLibrary* icuLibrary() {
  static const std::optional<IcuLibrary> loaded = load();
  return loaded ? &*loaded : nullptr;
}

}  // namespace tvx
