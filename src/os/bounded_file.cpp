// SPDX-License-Identifier: MIT
// Whole-file and piecewise reads that refuse what is no regular file or too large, with a message
// that names the file, and the public form of them for host applications.
#include "os/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tarvex/bounded_file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <istream>
#include <system_error>

namespace tvx::os {

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

std::string sizeText(std::uintmax_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MB";
  if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KB";
  return std::to_string(bytes) + " bytes";
}

namespace {

// Where the open file lies once every link is followed: the kernel's own name for it, so that
// nothing can be swapped between this look and the read.
std::optional<std::filesystem::path> openedPath(int fd, const std::filesystem::path& path) {
  std::error_code ec;
  auto named = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  if (!ec && named.is_absolute()) return named;
  // Without /proc: the path as it resolves now.
  auto resolved = std::filesystem::canonical(path, ec);
  if (ec) return std::nullopt;
  return resolved;
}

bool liesWithin(const std::filesystem::path& file, const std::filesystem::path& folder) {
  std::error_code ec;
  const auto root = std::filesystem::canonical(folder, ec);
  if (ec) return false;
  auto [end, _] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  return end == root.end();
}

Refusal tooLarge(const std::filesystem::path& path, std::uintmax_t maxBytes) {
  return Refusal{"larger than " + sizeText(maxBytes) + ", refused", path.string()};
}

}  // namespace

Result<std::optional<FileReader>> openFileIfPresent(const std::filesystem::path& path, const FileLimits& limits) {
  // O_NONBLOCK: opening a FIFO would otherwise wait for a writer that may never come.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::optional<FileReader>();
    return Refusal{std::strerror(errno), path.string()};
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Refusal{std::strerror(errno), path.string()};
  if (S_ISDIR(st.st_mode)) return Refusal{"is a folder", path.string()};
  if (!S_ISREG(st.st_mode)) return Refusal{"is not a regular file", path.string()};
  if (limits.within) {
    const auto opened = openedPath(fd.get(), path);
    if (!opened || !liesWithin(*opened, *limits.within))
      return Refusal{"is a link that leads out of the folder " + limits.within->string() + ", refused", path.string()};
  }
  const auto size = static_cast<std::uintmax_t>(st.st_size);
  if (size > limits.maxBytes) return tooLarge(path, limits.maxBytes);
  return std::optional<FileReader>(FileReader(std::move(fd), path, size, limits.maxBytes));
}

Result<bool> FileReader::appendTo(std::string& bytes, size_t most) {
  const size_t at = bytes.size();
  bytes.resize(at + most);
  for (;;) {
    const ssize_t n = ::read(fd_.get(), bytes.data() + at, most);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      bytes.resize(at);
      return Refusal{std::string("read error: ") + std::strerror(errno), path_.string()};
    }
    bytes.resize(at + static_cast<size_t>(n));
    read_ += static_cast<std::uintmax_t>(n);
    if (read_ > maxBytes_) return tooLarge(path_, maxBytes_);
    return n > 0;
  }
}

Result<void> FileReader::appendRest(std::string& bytes) {
  // Room for one byte more than the size told, so that the end is seen without growing the
  // bytes, and a file that grew meanwhile is seen too; it then gets as much room again each time.
  const std::uintmax_t left = size_ > read_ ? size_ - read_ : 0;
  bytes.reserve(bytes.size() + static_cast<size_t>(left) + 1);
  for (;;) {
    const size_t room =
        bytes.capacity() > bytes.size() ? bytes.capacity() - bytes.size() : std::max(bytes.size(), size_t{1} << 16);
    auto more = appendTo(bytes, room);
    if (!more.ok()) return std::move(more).refusal();
    if (!*more) return {};
  }
}

Result<std::optional<std::string>> readFileIfPresent(const std::filesystem::path& path, const FileLimits& limits) {
  auto file = openFileIfPresent(path, limits);
  if (!file.ok()) return std::move(file).refusal();
  if (!*file) return std::optional<std::string>();
  std::string bytes;
  if (auto read = (*file)->appendRest(bytes); !read.ok()) return std::move(read).refusal();
  return std::optional<std::string>(std::move(bytes));
}

}  // namespace tvx::os

namespace tvx {

namespace {

std::nullopt_t refuse(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> readBoundedFile(const std::filesystem::path& path, std::uintmax_t maxBytes,
                                           std::string* error) {
  auto read = os::readFileIfPresent(path, os::FileLimits{maxBytes, std::nullopt});
  if (!read.ok()) return refuse(error, read.refusal().message);
  if (!*read) return refuse(error, std::strerror(ENOENT));
  return std::move(**read);
}

std::optional<std::string> readBoundedStream(std::istream& in, std::uintmax_t maxBytes, std::string* error) {
  std::string text;
  std::array<char, 65536> buffer{};
  while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
    text.append(buffer.data(), static_cast<size_t>(in.gcount()));
    if (text.size() > maxBytes) return refuse(error, "larger than " + os::sizeText(maxBytes) + ", refused");
  }
  if (in.bad()) return refuse(error, "read error");
  return text;
}

}  // namespace tvx
