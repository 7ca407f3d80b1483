// SPDX-License-Identifier: MIT
// What the process finds around it, as the small stand-ins the library reads it through: the main
// bundle's resources, the user's defaults, the standard output, and files read whole as text.
// Each is a few calls over the active source or the file system; together they are the process's
// surroundings that are neither kernel values nor the device registry.
#pragma once

#include <tarvex/values.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/result.h"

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

// ---- Standard output ------------------------------------------------------------------------
// The process's standard output unless a host redirected it (tarvex/standard_output.h). Each line
// is written whole, so lines of concurrent callers never tear, although their order is theirs.

// Writes `line` followed by a line feed.
void printLine(std::string_view line);

// ---- Files ----------------------------------------------------------------------------------
// The thin shell around the parsers, which take text. Whatever a user points the library at may
// be hostile or a slip: a FIFO would block the reader for ever, a device such as /dev/zero never
// ends, a link may lead anywhere. So only regular files are read, up to a size, and a reader that
// serves a folder can have links out of it refused.

// An open file descriptor, closed when it goes.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&&) = delete;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

struct FileLimits {
  std::uintmax_t maxBytes;                      // a larger file is refused, not cut
  std::optional<std::filesystem::path> within;  // when set, the file must lie in this folder once links are followed
};

// A file opened and found fit to read, read a piece at a time, so that a large file need not
// stand in memory whole while a parser goes through it.
class FileReader {
 public:
  // Appends up to `most` bytes of what follows; false once the file has ended. Reading beyond
  // the limit (a file that grew meanwhile) is refused.
  [[nodiscard]] Result<bool> appendTo(std::string& bytes, size_t most);
  // Appends all that is left, in one block the size of the file where it has not grown.
  [[nodiscard]] Result<void> appendRest(std::string& bytes);
  // The size the file had when it was opened.
  std::uintmax_t size() const { return size_; }

 private:
  friend Result<std::optional<FileReader>> openFileIfPresent(const std::filesystem::path&, const FileLimits&);
  FileReader(FileDescriptor fd, std::filesystem::path path, std::uintmax_t size, std::uintmax_t maxBytes)
      : fd_(std::move(fd)), path_(std::move(path)), size_(size), maxBytes_(maxBytes) {}

  FileDescriptor fd_;
  std::filesystem::path path_;
  std::uintmax_t size_;
  std::uintmax_t maxBytes_;
  std::uintmax_t read_ = 0;
};

// The file opened for reading; absent (and not refused) when there is no file of that name; else
// a refusal naming the file. The type and size are those of the file opened, not of a look taken
// before, so that a file swapped meanwhile is seen for what it is.
[[nodiscard]] Result<std::optional<FileReader>> openFileIfPresent(const std::filesystem::path& path,
                                                                  const FileLimits& limits);
// The whole file, opened as openFileIfPresent opens it.
[[nodiscard]] Result<std::optional<std::string>> readFileIfPresent(const std::filesystem::path& path,
                                                                   const FileLimits& limits);

// "512 MB", "64 KB" or "12 bytes", for the refusals that name a limit.
[[nodiscard]] std::string sizeText(std::uintmax_t bytes);

}  // namespace tvx::os
