// SPDX-License-Identifier: MIT
// A saved snapshot folder of a real Mac as a source, and the rules its files are read by: each
// file whole, a registry dump with a size limit and the text dumps when present, every refusal
// naming the file; the text dumps line by line, so that a refusal can name the line. The folder's
// AppleLanguages.txt, the one file read here rather than by a loader of its own, is the text that
// `defaults read -g AppleLanguages` prints, an old-style property-list array of strings such as
//   (
//       "en-US",
//       de
//   )
// Items are quoted (with backslash escapes) or bare words; a trailing comma is allowed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/result.h"
#include "os/bounded_file.h"
#include "os/source.h"

namespace tvx::os::snapshot {

// Loads the folder: its registry (a registry explorer file *.ioreg, or ioreg.plist or ioreg.txt
// for the IOService plane and devicetree.plist or devicetree.txt for the IODeviceTree plane),
// sysctl.txt, vm_stat.txt, the user defaults and a pci.ids. What the folder lacks behaves as the
// OS call failing. A malformed file refuses the folder with a message naming the file and the line
// or offset; nothing is loaded half-way. The values a reader left out (see ParsedTree::warnings)
// are added to `warnings` when given. A registry explorer file given instead of a folder is a
// snapshot of its registry alone, with the pci.ids beside it.
[[nodiscard]] Result<std::shared_ptr<Source>> loadSnapshot(const std::filesystem::path& folder,
                                                           std::vector<Refusal>* warnings = nullptr);

// The languages in order, or a refusal naming the line where reading stopped.
[[nodiscard]] Result<std::vector<std::string>> parseLanguageList(std::string_view text);

// ---- Reading the folder's files ----------------------------------------------------------------

// Far above any real dump (a whole `ioreg -a` of a large Mac is some tens of MB; `sysctl -a` and
// `vm_stat` print some hundred KB), so that a stray huge file cannot make the loader allocate
// without bound.
inline constexpr std::uintmax_t kMaxSnapshotFileBytes = 512ull << 20;
inline constexpr std::uintmax_t kMaxTextDumpBytes = 64ull << 20;

// A registry dump's bytes; absent when the folder has no such file; else a refusal naming the
// file: one that is no regular file, larger than kMaxSnapshotFileBytes, or a link out of its folder.
[[nodiscard]] Result<std::optional<std::string>> readSnapshotFile(const std::filesystem::path& file);
// The same file opened to be read a piece at a time, held to the same rules.
[[nodiscard]] Result<std::optional<FileReader>> openSnapshotFile(const std::filesystem::path& file);

// How the folder refuses a file of its kernel dumps or languages that cannot be read or makes no
// sense: "cannot read FILE: line 3: ...", one message that names the file's refusal whole.
[[nodiscard]] Refusal cannotRead(const Refusal& fileRefusal);

// The text of such a file when the folder has it; absent, and not refused, when it does not. It is
// held to kMaxTextDumpBytes and to the rules of readSnapshotFile.
[[nodiscard]] Result<std::optional<std::string>> readTextIfPresent(const std::filesystem::path& file);

// Calls visit(lineNumber, line) for each line of a dump's text, without its line feed or carriage
// return, for the readers that say where they refused one.
template <class Visit>
void forEachLine(std::string_view text, Visit&& visit) {
  size_t number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    visit(++number, line);
  }
}

}  // namespace tvx::os::snapshot
