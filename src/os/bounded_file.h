// SPDX-License-Identifier: MIT
// The one reader of every file a caller or a user names: a snapshot's dumps, the pci.ids
// database, the tool's inputs (through tarvex/bounded_file.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "foundation/result.h"

namespace tvx::os {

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
