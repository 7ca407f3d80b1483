// SPDX-License-Identifier: MIT
// Root-scoped path resolution and file reading for every Linux reader, and the typed readers of
// one-value files.
#include "os/linux/sysfs_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "foundation/text_scan.h"
#include "os/bounded_file.h"
#include "os/diagnostics.h"

namespace tvx::os::linux_source {

namespace {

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
  for (const auto& c : components) {
    if (!out.empty()) out += '/';
    out += c;
  }
  return out;
}

// A canonical path as a walk builds it, one component at a time: kept as its text, with where
// each component begins, so that neither a step down nor a step up (a link's "..") puts the
// whole path together again. A deep sysfs path has a dozen components, and links step up often.
class WalkedPath {
 public:
  explicit WalkedPath(std::string_view canonical) {
    for (const auto& component : splitPath(canonical)) push(component);
  }
  void push(std::string_view component) {
    starts_.push_back(text_.empty() ? 0 : text_.size() + 1);
    if (!text_.empty()) text_ += '/';
    text_ += component;
  }
  // False at the root, above which nothing is.
  bool pop() {
    if (starts_.empty()) return false;
    text_.resize(starts_.back() == 0 ? 0 : starts_.back() - 1);
    starts_.pop_back();
    return true;
  }
  void clear() {
    text_.clear();
    starts_.clear();
  }
  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::vector<size_t> starts_;
};

// The buffer a file's bytes or a link's target is read into: one per thread, for clearing a fresh
// one cost more than reading a sysfs attribute into it. A read uses it until it returns.
std::array<char, 4096>& readBuffer() {
  thread_local std::array<char, 4096> buffer{};
  return buffer;
}

// O_NOFOLLOW keeps the last component from being a link that was not checked; O_NONBLOCK keeps a
// FIFO planted in a tree from blocking the open before fstat refuses it.
constexpr int kOpenFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

// Opens a file only when no component of its path is a link (openat2, Linux 5.6): such a path needs
// no resolution, and most paths below sys/devices are such. One system call instead of one per
// component matters where each is slow, as sysfs lookups are.
int openWithoutLinks(const std::string& file) {
  struct open_how how {};
  how.flags = kOpenFlags;
  how.resolve = RESOLVE_NO_SYMLINKS;
  return static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, file.c_str(), &how, sizeof how));
}

// Whether a failed openWithoutLinks leaves the answer to the component walk: a link on the way
// (ELOOP), or a kernel or sandbox without openat2.
bool walkAfter(int error) {
  return error == ELOOP || error == ENOSYS || error == EPERM || error == EINVAL || error == E2BIG;
}

// The file system path of `dir`/`name` below the root, put together as plain text: a path object
// splits and copies its components on every append, which costs more than the read on a large
// tree where each attribute is one open.
std::string below(const std::filesystem::path& root, std::string_view dir, std::string_view name) {
  std::string path = root.native();
  for (std::string_view part : {dir, name}) {
    if (part.empty()) continue;
    if (path.empty() || path.back() != '/') path += '/';
    path += part;
  }
  return path;
}

// A path the kernel may look up as it stands: no "." or ".." for the walk to interpret.
bool isPlainRelative(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  for (const auto& component : splitPath(path))
    if (component == "." || component == "..") return false;
  return true;
}

// What a diagnostic line says was found in place of a regular file.
const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "another kind (a folder)";
  if (S_ISFIFO(mode)) return "another kind (a FIFO)";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "another kind (a device)";
  if (S_ISSOCK(mode)) return "another kind (a socket)";
  if (S_ISLNK(mode)) return "another kind (a link)";
  return "another kind";
}

// A file that could not be opened or read, for a diagnostic line.
void noteUnreadable(const std::string& file, int error) {
  if (!diagnosing()) return;
  if (error == ENOENT || error == ENOTDIR) return noteLook(file, "missing");
  if (error == ELOOP) return noteLook(file, "another kind (a link)");
  noteLook(file, std::string("unreadable (") + std::strerror(error) + ")");
}

// The regular file open on fd, at most kMaxFileSize bytes of it; with stopAfter, only up to the
// chunk where that text first appears. Plain system calls rather than a stream: the files are
// small, many are read per query, and a stream's set-up costs more than the read itself.
std::optional<std::string> readOpenFile(int fd, std::string_view stopAfter, const std::string& file) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    noteUnreadable(file, errno);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    noteLook(file, kindOf(st.st_mode));
    return std::nullopt;
  }
  std::string contents;
  std::array<char, 4096>& buffer = readBuffer();
  while (contents.size() < SysfsTree::kMaxFileSize) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {  // EIO of a write-only attribute, EACCES, ...
      noteUnreadable(file, errno);
      return std::nullopt;
    }
    if (n == 0) break;
    contents.append(buffer.data(), static_cast<size_t>(n));
    if (!stopAfter.empty() && contents.find(stopAfter) != std::string::npos) break;
    // All the bytes the file has (a saved tree's files report their true size; sysfs attributes
    // a page, procfs files nothing): the read that would say so is spared.
    if (st.st_size > 0 && contents.size() >= static_cast<size_t>(st.st_size)) break;
  }
  if (contents.size() > SysfsTree::kMaxFileSize) contents.resize(SysfsTree::kMaxFileSize);
  return contents;
}

std::optional<std::string> readFileAt(const std::string& file, std::string_view stopAfter) {
  FileDescriptor fd(::open(file.c_str(), kOpenFlags));
  if (fd.get() < 0) {
    noteUnreadable(file, errno);
    return std::nullopt;
  }
  return readOpenFile(fd.get(), stopAfter, file);
}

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

// What a remembering tree has read: file contents and resolutions by call, folder listings by
// folder. Several threads may ask at once; a call that two make at the same moment is read twice
// and remembered once, which costs less than holding the lock across a read.
template <class T>
struct Remembered {
  T answer;
  std::vector<std::string> looks;  // what the read that made it found missing
};

struct SysfsTree::Memory {
  std::mutex mutex;
  std::unordered_map<std::string, Remembered<std::optional<std::string>>> texts;
  std::unordered_map<std::string, Remembered<std::vector<std::string>>> listings;

  auto& table(const std::optional<std::string>*) { return texts; }
  auto& table(const std::vector<std::string>*) { return listings; }
};

SysfsTree::SysfsTree(std::filesystem::path root, Reads reads)
    : root_(std::move(root)), memory_(reads == Reads::Remembered ? std::make_shared<Memory>() : nullptr) {}

template <class T, class Make>
T SysfsTree::remembered(char call, std::string_view dir, std::string_view path, std::string_view extra,
                        Make make) const {
  if (!memory_) return make();
  std::string key(1, call);
  for (std::string_view part : {dir, path, extra}) key.append(part).push_back('\0');
  auto& table = memory_->table(static_cast<const T*>(nullptr));
  {
    std::lock_guard lock(memory_->mutex);
    if (auto it = table.find(key); it != table.end()) {
      // What the first call found missing is said again for the call that asks now.
      for (const auto& look : it->second.looks) noteLook(look);
      return it->second.answer;
    }
  }
  Remembered<T> made;
  {
    LookTrail trail;
    made.answer = make();
    made.looks = trail.looks();
  }
  std::lock_guard lock(memory_->mutex);
  return table.try_emplace(std::move(key), std::move(made)).first->second.answer;
}

bool SysfsTree::isSystemRoot() const {
  std::error_code ec;
  return std::filesystem::equivalent(root_, "/", ec);
}

std::optional<std::string> SysfsTree::resolve(std::string_view path) const { return resolveBelow("", path); }

std::optional<std::string> SysfsTree::resolveBelow(std::string_view canonicalDir, std::string_view path) const {
  return remembered<std::optional<std::string>>('l', canonicalDir, path, {}, [&] { return walk(canonicalDir, path); });
}

std::optional<std::string> SysfsTree::walk(std::string_view canonicalDir, std::string_view path) const {
  WalkedPath resolved(canonicalDir);
  std::vector<std::string> given = splitPath(path);
  std::deque<std::string> pending(given.begin(), given.end());
  int hops = 0;
  while (!pending.empty()) {
    std::string component = std::move(pending.front());
    pending.pop_front();
    if (component == ".") continue;
    if (component == "..") {
      if (!resolved.pop()) {  // would climb above the root
        noteLook(below(root_, canonicalDir, path), "a link that leads out of the root");
        return std::nullopt;
      }
      continue;
    }
    const std::string candidate = below(root_, resolved.text(), component);
    struct stat st {};
    if (::lstat(candidate.c_str(), &st) != 0) {
      noteUnreadable(candidate, errno);
      return std::nullopt;
    }
    if (!S_ISLNK(st.st_mode)) {
      resolved.push(component);
      continue;
    }
    if (++hops > kMaxLinkHops) {
      noteLook(below(root_, canonicalDir, path), "links that loop");
      return std::nullopt;
    }
    std::array<char, 4096>& target = readBuffer();
    ssize_t n = ::readlink(candidate.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return std::nullopt;
    std::string_view link(target.data(), static_cast<size_t>(n));
    if (link.front() == '/') resolved.clear();
    std::vector<std::string> linkParts = splitPath(link);
    pending.insert(pending.begin(), linkParts.begin(), linkParts.end());
  }
  return resolved.text();
}

std::optional<std::string> SysfsTree::read(std::string_view path) const { return readPath("", path, {}); }

std::optional<std::string> SysfsTree::readBelow(std::string_view canonicalDir, std::string_view path) const {
  return readPath(canonicalDir, path, {});
}

std::optional<std::string> SysfsTree::readFirstRecord(std::string_view path) const {
  return readPath("", path, "\n\n");
}

std::optional<std::string> SysfsTree::readLine(std::string_view path) const {
  auto contents = read(path);
  if (!contents) return std::nullopt;
  std::string_view line = std::string_view(*contents).substr(0, contents->find('\n'));
  line = tvx::beforeFirstNul(line);
  return std::string(tvx::trimEnd(line, tvx::kBlanksAndCarriageReturn));
}

std::optional<std::string> SysfsTree::linkTargetBelow(std::string_view canonicalDir, std::string_view name) const {
  std::array<char, 4096>& target = readBuffer();
  const std::string link = below(root_, canonicalDir, name);
  const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
  if (n <= 0 || static_cast<size_t>(n) >= target.size()) return std::nullopt;
  const std::string_view text(target.data(), static_cast<size_t>(n));
  std::vector<std::string> resolved = text.front() == '/' ? std::vector<std::string>{} : splitPath(canonicalDir);
  for (auto& component : splitPath(text)) {
    if (component == ".") continue;
    if (component == "..") {
      if (resolved.empty()) return std::nullopt;
      resolved.pop_back();
      continue;
    }
    resolved.push_back(std::move(component));
  }
  return joinAll(resolved);
}

bool SysfsTree::isRealDirectory(std::string_view canonicalDir, std::string_view name) const {
  struct stat st {};
  const std::string path = below(root_, canonicalDir, name);
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> SysfsTree::readAttribute(std::string_view canonicalDir, std::string_view name) const {
  return remembered<std::optional<std::string>>('a', canonicalDir, name, {},
                                                [&] { return readFileAt(below(root_, canonicalDir, name), {}); });
}

std::optional<std::string> SysfsTree::readPath(std::string_view canonicalDir, std::string_view path,
                                               std::string_view stopAfter) const {
  return remembered<std::optional<std::string>>('r', canonicalDir, path, stopAfter,
                                                [&] { return readFresh(canonicalDir, path, stopAfter); });
}

std::optional<std::string> SysfsTree::readFresh(std::string_view canonicalDir, std::string_view path,
                                                std::string_view stopAfter) const {
  if (isPlainRelative(path)) {
    const std::string file = below(root_, canonicalDir, path);
    FileDescriptor fd(openWithoutLinks(file));
    if (fd.get() >= 0) return readOpenFile(fd.get(), stopAfter, file);
    if (!walkAfter(errno)) {
      noteUnreadable(file, errno);
      return std::nullopt;
    }
  }
  auto canonical = resolveBelow(canonicalDir, path);
  if (!canonical) return std::nullopt;
  return readFileAt(below(root_, *canonical, {}), stopAfter);
}

std::string SysfsTree::shownPath(std::string_view canonicalPath) const { return below(root_, canonicalPath, {}); }

std::vector<std::string> SysfsTree::list(std::string_view canonicalDir) const {
  return remembered<std::vector<std::string>>('d', canonicalDir, {}, {}, [&] { return listFresh(canonicalDir); });
}

// readdir rather than a directory iterator, which makes a path object of every entry: a PCI
// listing lists a folder per device and per bus.
std::vector<std::string> SysfsTree::listFresh(std::string_view canonicalDir) const {
  std::vector<std::string> names;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(below(root_, canonicalDir, {}).c_str()), &::closedir);
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> attributeText(const std::optional<std::string>& contents) {
  if (!contents) return std::nullopt;
  std::string_view value = tvx::trimEnd(*contents, tvx::kBlanksAndLineEnds);
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> textAttribute(const SysfsTree& tree, std::string_view dir, std::string_view name) {
  return attributeText(tree.readAttribute(dir, name));
}

std::optional<int64_t> decimalAttribute(const SysfsTree& tree, std::string_view dir, std::string_view name) {
  auto contents = tree.readAttribute(dir, name);
  return contents ? tvx::wholeNumber<int64_t>(tvx::trimEnd(*contents, tvx::kBlanksAndLineEnds)) : std::nullopt;
}

template <std::unsigned_integral T>
std::optional<T> hexAttributeOf(const SysfsTree& tree, std::string_view dir, std::string_view name) {
  auto contents = tree.readAttribute(dir, name);
  return contents ? tvx::wholeHexNumber<T>(tvx::trimEnd(*contents, tvx::kBlanksAndLineEnds)) : std::nullopt;
}

std::optional<uint32_t> hexAttribute(const SysfsTree& tree, std::string_view dir, std::string_view name) {
  return hexAttributeOf<uint32_t>(tree, dir, name);
}

std::optional<uint64_t> wideHexAttribute(const SysfsTree& tree, std::string_view dir, std::string_view name) {
  return hexAttributeOf<uint64_t>(tree, dir, name);
}

// Documentation/ABI/testing/sysfs-class-net: "address" is the hardware address in the usual
// colon-separated hexadecimal form; an Ethernet-type interface has six octets.
std::optional<std::array<uint8_t, 6>> parseMACAddress(std::string_view text) {
  text = tvx::trimEnd(text, tvx::kBlanksAndLineEnds);
  std::array<uint8_t, 6> bytes{};
  for (size_t i = 0; i < bytes.size(); ++i) {
    size_t at = i * 3;
    if (text.size() < at + 2 || (i + 1 < bytes.size() && (text.size() < at + 3 || text[at + 2] != ':')))
      return std::nullopt;
    const auto byte = tvx::hexByte(text[at], text[at + 1]);
    if (!byte) return std::nullopt;
    bytes[i] = *byte;
  }
  if (text.size() != 17) return std::nullopt;
  return bytes;
}

}  // namespace tvx::os::linux_source
