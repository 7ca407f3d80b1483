// SPDX-License-Identifier: MIT
// The one way the Linux source reads a file: a read-only view of a machine's procfs and sysfs
// below one root folder ("/" on the live machine, a captured or hand-made tree in tests). The
// kernel-value, VM-statistics and registry readers all go through it, under the same rules:
//
// - Paths are resolved component by component below the root. sysfs is a web of relative links,
//   and they are followed as long as they stay inside the root; an absolute link counts from the
//   root, as in a chroot. A link that climbs above the root, or a loop, resolves to nothing, so
//   that a fixture tree can never lead a test into the real /sys.
// - Only regular files are read, at most kMaxFileSize bytes of one.
// - A missing, unreadable or odd file reads as absent; nothing here fails otherwise.
//
// The typed readers of one-value files live here too: they take the file's text and answer absent
// for anything malformed, so that a garbled file leaves its key out instead of putting a guess
// there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::os::linux_source {

class SysfsTree {
 public:
  // Enough for any sysfs attribute (one page) and device-tree property, and for the procfs files
  // read here on an ordinary machine; of a longer file (a router's route table) the first
  // kMaxFileSize bytes are read.
  static constexpr size_t kMaxFileSize = size_t{64} * 1024;

  // Fresh: every call reads the machine as it is now. Remembered: each file's contents, each
  // path's resolution and each folder's names are read once, and later calls (of any copy of the
  // tree) answer from what was read: for facts that stay while the source is in use, so that the
  // many figures drawn from the same files open each of them once.
  enum class Reads : uint8_t { Fresh, Remembered };

  explicit SysfsTree(std::filesystem::path root, Reads reads = Reads::Fresh);

  // Whether the root is this machine's own "/": then what the running kernel says outside the
  // tree (uname) is the same machine's.
  [[nodiscard]] bool isSystemRoot() const;

  // The canonical path below the root that `path` leads to, every link on the way followed,
  // written without a leading "/" ("sys/devices/pci0000:00/0000:00:03.0"; "" is the root).
  // Absent when a component is missing, a link climbs above the root, or links loop.
  [[nodiscard]] std::optional<std::string> resolve(std::string_view path) const;
  // The same for a path relative to a directory that resolve() answered, which is not looked at
  // again: the readers walk down from directories they have resolved once.
  [[nodiscard]] std::optional<std::string> resolveBelow(std::string_view canonicalDir, std::string_view path) const;

  // The contents of the regular file a path leads to; absent when it is missing or unreadable (a
  // root-only DMI file read by an ordinary user, a write-only attribute).
  [[nodiscard]] std::optional<std::string> read(std::string_view path) const;
  [[nodiscard]] std::optional<std::string> readBelow(std::string_view canonicalDir, std::string_view path) const;
  // The file's text read until its first blank line has come (or all of it): enough for the first
  // record of a file such as proc/cpuinfo, whose kernel makes the records only as they are read.
  [[nodiscard]] std::optional<std::string> readFirstRecord(std::string_view path) const;
  // The first line of the file without its line feed and trailing blanks, cut at a zero byte
  // (device-tree strings end with one): the form of most one-value files.
  [[nodiscard]] std::optional<std::string> readLine(std::string_view path) const;
  // The attribute `name` of a canonical directory: one open, no resolution, and a link in place
  // of the attribute is not followed.
  [[nodiscard]] std::optional<std::string> readAttribute(std::string_view canonicalDir, std::string_view name) const;
  // Where the link `name` of a canonical directory points, from its text alone: the target's "."
  // and ".." applied to the directory (an absolute target counts from the root), nothing else
  // looked up. Absent when `name` is no link or its target climbs above the root. One readlink
  // where resolveBelow looks at every component; whether the path exists, or crosses other
  // links, is for the caller to check (resolve) before it relies on it.
  [[nodiscard]] std::optional<std::string> linkTargetBelow(std::string_view canonicalDir, std::string_view name) const;
  // Whether `name` in a canonical directory is a directory itself, not a link to one.
  [[nodiscard]] bool isRealDirectory(std::string_view canonicalDir, std::string_view name) const;

  // The file system path of a canonical path, as diagnostic lines name what was looked for.
  [[nodiscard]] std::string shownPath(std::string_view canonicalPath) const;

  // The names in a canonical directory, sorted; empty when it is missing or unreadable.
  [[nodiscard]] std::vector<std::string> list(std::string_view canonicalDir) const;

 private:
  // The regular file `path` leads to below a canonical directory; with stopAfter, read only up to
  // the first appearance of that text.
  [[nodiscard]] std::optional<std::string> readPath(std::string_view canonicalDir, std::string_view path,
                                                    std::string_view stopAfter) const;

  // The calls as they read the machine, each time.
  [[nodiscard]] std::optional<std::string> walk(std::string_view canonicalDir, std::string_view path) const;
  [[nodiscard]] std::optional<std::string> readFresh(std::string_view canonicalDir, std::string_view path,
                                                     std::string_view stopAfter) const;
  [[nodiscard]] std::vector<std::string> listFresh(std::string_view canonicalDir) const;

  struct Memory;
  // Answers from `memory_` where it holds the call's answer, else makes it and keeps it there.
  template <class T, class Make>
  [[nodiscard]] T remembered(char call, std::string_view dir, std::string_view path, std::string_view extra,
                             Make make) const;

  std::filesystem::path root_;
  std::shared_ptr<Memory> memory_;  // null for fresh reads
};

// "a/b" + "c" -> "a/b/c"; the root ("") + "c" -> "c".
[[nodiscard]] std::string joinPath(std::string_view dir, std::string_view name);
// The last component of a canonical path ("sys/devices/pci0000:00" -> "pci0000:00").
[[nodiscard]] std::string_view baseName(std::string_view path);

// Typed reads of one-value attributes of a canonical directory: the file read and parsed, absent
// when it is missing, unreadable or malformed. Each reads the value without the line feed and
// blanks that end it ("Battery\n" is "Battery").

// The text; absent when empty too.
[[nodiscard]] std::optional<std::string> textAttribute(const SysfsTree& tree, std::string_view dir,
                                                       std::string_view name);
// The same for a file's contents read elsewhere (below a link of the directory).
[[nodiscard]] std::optional<std::string> attributeText(const std::optional<std::string>& contents);
// A decimal integer, optionally signed ("-1500000\n"); absent for anything else.
[[nodiscard]] std::optional<int64_t> decimalAttribute(const SysfsTree& tree, std::string_view dir,
                                                      std::string_view name);
// A hexadecimal identifier ("0x8086\n"; the "0x" is optional) of at most 32 bits; absent for an
// empty value, a character that is no hexadecimal digit, or an overflow.
[[nodiscard]] std::optional<uint32_t> hexAttribute(const SysfsTree& tree, std::string_view dir, std::string_view name);

// The same of at most 64 bits (a physical address).
[[nodiscard]] std::optional<uint64_t> wideHexAttribute(const SysfsTree& tree, std::string_view dir,
                                                       std::string_view name);

// A link-layer address as sysfs writes it ("02:1a:2b:3c:4d:5e\n"), exactly six octets.
[[nodiscard]] std::optional<std::array<uint8_t, 6>> parseMACAddress(std::string_view text);

}  // namespace tvx::os::linux_source
