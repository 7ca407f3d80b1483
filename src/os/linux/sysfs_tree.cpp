// Root-scoped path resolution and file reading for the sysfs readers.
#include "os/linux/sysfs_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <deque>

namespace tvx::os::linux_sysfs {

namespace {

// Enough for any sysfs attribute (one page) and for device-tree properties.
constexpr size_t kMaxFileSize = 64 * 1024;
// As the kernel's own limit on nested links (ELOOP).
constexpr int kMaxLinkHops = 40;

// The non-empty components of a path ("a//b/" -> a, b).
std::vector<std::string> splitPath(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start) parts.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

std::string joinAll(const std::vector<std::string>& components) {
  std::string out;
  for (const auto& c : components) out = joinPath(out, c);
  return out;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::string joinPath(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out(dir);
  out += '/';
  out += name;
  return out;
}

std::string_view baseName(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

SysfsTree::SysfsTree(std::filesystem::path root) : root_(root), files_(std::move(root)) {}

std::optional<std::string> SysfsTree::resolve(std::string_view path) const { return resolveBelow("", path); }

std::optional<std::string> SysfsTree::resolveBelow(std::string_view canonicalDir, std::string_view path) const {
  std::vector<std::string> resolved = splitPath(canonicalDir);
  std::vector<std::string> given = splitPath(path);
  std::deque<std::string> pending(given.begin(), given.end());
  int hops = 0;
  while (!pending.empty()) {
    std::string component = std::move(pending.front());
    pending.pop_front();
    if (component == ".") continue;
    if (component == "..") {
      if (resolved.empty()) return std::nullopt;  // would climb above the root
      resolved.pop_back();
      continue;
    }
    std::filesystem::path candidate = root_ / joinAll(resolved) / component;
    struct stat st {};
    if (::lstat(candidate.c_str(), &st) != 0) return std::nullopt;
    if (!S_ISLNK(st.st_mode)) {
      resolved.push_back(std::move(component));
      continue;
    }
    if (++hops > kMaxLinkHops) return std::nullopt;
    std::array<char, 4096> target{};
    ssize_t n = ::readlink(candidate.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return std::nullopt;
    std::string_view link(target.data(), static_cast<size_t>(n));
    if (link.front() == '/') resolved.clear();
    std::vector<std::string> linkParts = splitPath(link);
    pending.insert(pending.begin(), linkParts.begin(), linkParts.end());
  }
  return joinAll(resolved);
}

std::optional<std::string> SysfsTree::read(std::string_view path) const { return readBelow("", path); }

std::optional<std::string> SysfsTree::readBelow(std::string_view canonicalDir, std::string_view path) const {
  auto canonical = resolveBelow(canonicalDir, path);
  if (!canonical) return std::nullopt;
  return readFile(root_ / *canonical);
}

bool SysfsTree::isRealDirectory(std::string_view canonicalDir, std::string_view name) const {
  struct stat st {};
  std::filesystem::path path = root_ / std::string(canonicalDir) / std::string(name);
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> SysfsTree::readAttribute(std::string_view canonicalDir, std::string_view name) const {
  return readFile(root_ / std::string(canonicalDir) / std::string(name));
}

std::optional<std::string> SysfsTree::readFile(const std::filesystem::path& file) const {
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string contents;
  std::array<char, 4096> buffer{};
  while (contents.size() < kMaxFileSize) {
    ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0) return std::nullopt;  // EIO of a write-only attribute, EACCES, ...
    if (n == 0) break;
    contents.append(buffer.data(), static_cast<size_t>(n));
  }
  if (contents.size() > kMaxFileSize) contents.resize(kMaxFileSize);
  return contents;
}

std::vector<std::string> SysfsTree::list(std::string_view canonicalDir) const { return files_.list(canonicalDir); }

}  // namespace tvx::os::linux_sysfs
