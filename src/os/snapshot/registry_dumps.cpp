// SPDX-License-Identifier: MIT
// Loading the registry dumps of a snapshot folder into one registry. The installer walks a dumped
// tree without recursion (dumps can be deep) and makes or re-uses one registry entry per dumped
// entry. The plist form is preferred when a folder has both, as it keeps the integer kinds that
// the text loses; the text then still gives what the plist lacks, the class chains of `ioreg -i`.
// A registry explorer file is preferred to all of them, as it holds both planes and every entry's
// class chain; it is not merged with them, as it keeps no entry IDs to match.
#include "os/snapshot/registry_dumps.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

#include "foundation/text_scan.h"
#include "os/figure_sources.h"
#include "os/snapshot/ioreg_archive.h"
#include "os/snapshot/ioreg_plist.h"
#include "os/snapshot/ioreg_text.h"
#include "os/snapshot/snapshot_source.h"

namespace tvx::os::snapshot {

Number dumpNumber(uint64_t bits) {
  auto value = static_cast<int64_t>(bits);
  if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
    return Number::sint32(static_cast<int32_t>(value));
  return Number::sint64(value);
}

namespace {

bool isDumpRoot(const ParsedEntry& e) { return e.name == "Root" && e.className() == "IORegistryEntry"; }

std::string describe(const ParsedEntry& e) {
  std::string s = "entry \"" + e.name + "\"";
  if (e.entryID) s += " (id 0x" + tvx::hexFromNumber(*e.entryID) + ")";
  return s;
}

}  // namespace

std::string_view ParsedEntry::className() const {
  const size_t colon = classChain.rfind(':');
  return colon == std::string::npos ? std::string_view(classChain) : std::string_view(classChain).substr(colon + 1);
}

namespace {

size_t namesIn(const std::string& chain) {
  return 1 + static_cast<size_t>(std::count(chain.begin(), chain.end(), ':'));
}

}  // namespace

void mergeClassChains(ParsedTree& tree, const ParsedTree& chains) {
  std::unordered_map<uint64_t, const ParsedEntry*> byID;
  for (const ParsedEntry& e : chains.entries)
    if (e.entryID && namesIn(e.classChain) > 1) byID.emplace(*e.entryID, &e);
  for (ParsedEntry& e : tree.entries) {
    if (!e.entryID) continue;
    auto it = byID.find(*e.entryID);
    // The same ID with another class is another entry (a capture of another boot): left alone.
    if (it == byID.end() || it->second->className() != e.className()) continue;
    if (namesIn(it->second->classChain) > namesIn(e.classChain)) e.classChain = it->second->classChain;
  }
}

Result<RegistryBuilder::EntryRef> PlaneInstaller::install(RegistryBuilder::EntryRef parent, ParsedEntry& e) {
  // Each class with its superclass, from the entry's own class up.
  const auto names = tvx::split(e.classChain, ":");
  for (size_t i = names.size(); i-- > 1;)
    if (!builder_.addClass(std::string(names[i]), std::string(names[i - 1])))
      return Refusal{describe(e) + ": its class " + std::string(names[i]) + " in a chain of more than " +
                     std::to_string(kClassChainLimit) + " classes (the " + std::string(kClassChainLimitName) + ")"};
  try {
    std::optional<RegistryBuilder::EntryRef> existing;
    if (isDumpRoot(e) && parent == builder_.root()) {
      existing = builder_.root();
      if (e.entryID && !builder_.findByID(*e.entryID)) builder_.setEntryID(builder_.root(), *e.entryID);
    } else if (e.entryID) {
      // The same ID again is the same entry: from the other plane's dump, or below one more
      // parent of this plane. In this plane an entry of another name or class is another entry.
      existing = builder_.findByID(*e.entryID);
      if (existing && builder_.inPlane(*existing, plane_) && !samePrinting(*existing, e)) {
        existing.reset();
        e.entryID.reset();
      } else if (existing && builder_.inPlane(*existing, plane_)) {
        // A subtree printed again at the top of a paste (`ioreg -r` prints each match's subtree,
        // a match inside another's too) gains no parent: Root only stands for the paste's top.
        if (parent != builder_.root()) builder_.link(parent, *existing, plane_);
      } else if (existing) {
        builder_.attach(parent, *existing, plane_);
        // The other plane's dump named it: the device tree calls the platform expert "/".
        builder_.setNameInPlane(*existing, plane_, std::move(e.name));
      }
    }
    if (!existing)
      return builder_.add(parent, std::string(e.className()), e.name, std::move(e.properties), std::move(e.location),
                          plane_, e.entryID);
    for (auto& [key, value] : e.properties)
      if (!builder_.hasProperty(*existing, key)) builder_.setProperty(*existing, key, std::move(value));
    return *existing;
  } catch (const std::exception& failure) {
    return Refusal{describe(e) + ": " + failure.what()};
  }
}

bool PlaneInstaller::samePrinting(RegistryBuilder::EntryRef existing, const ParsedEntry& e) const {
  // By its name in this plane: the device tree names the platform expert "/".
  return e.sameEntryAs(builder_.name(existing, plane_), builder_.entry(existing).className);
}

bool PlaneInstaller::placed(const ParsedEntry& e) const {
  const auto existing = e.entryID ? builder_.findByID(*e.entryID) : std::nullopt;
  return existing && builder_.inPlane(*existing, plane_) && samePrinting(*existing, e);
}

Result<void> installPlane(RegistryBuilder& builder, ParsedTree tree, Plane plane) {
  PlaneInstaller installer(builder, plane);
  // The walk goes down one entry's children at a time, each list taken over from its entry, so
  // that what it holds is the path to the entry being installed, not every entry waiting.
  struct Level {
    std::vector<size_t> children;
    size_t next = 0;
    RegistryBuilder::EntryRef parent;
  };
  std::vector<Level> levels;
  levels.push_back({std::move(tree.tops), 0, builder.root()});
  // The entries installed so far, and how many from the front are handed back: a dump lists its
  // entries in the order this walk visits them, so each is released right after its install.
  std::vector<bool> installed(tree.entries.size());
  size_t released = 0;

  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.children.size()) {
      levels.pop_back();
      continue;
    }
    const size_t index = level.children[level.next++];
    const RegistryBuilder::EntryRef parent = level.parent;
    if (index < released || index >= installed.size() || installed[index])
      return Refusal{"an entry listed twice in its dump"};
    ParsedEntry& e = tree.entries[index - released];
    auto ref = installer.install(parent, e);
    if (!ref.ok()) return std::move(ref).refusal();
    std::vector<size_t> children = std::move(e.children);
    installed[index] = true;
    for (; released < installed.size() && installed[released]; ++released) tree.entries.pop_front();
    if (!children.empty()) levels.push_back({std::move(children), 0, *ref});
  }
  return {};
}

namespace {

// What a dump's first bytes say, past the blank lines before them: false while too few are known.
constexpr size_t kFormatMarkBytes = 6;  // "bplist"
bool startsAsPlist(std::string_view bytes) {
  const std::string_view content = tvx::trimStart(bytes, tvx::kBlanksAndLineEnds);
  return content.starts_with("bplist") || content.starts_with('<');
}

}  // namespace

Result<ParsedTree> parseIoregDump(std::string_view bytes) {
  return startsAsPlist(bytes) ? parseIoregPlist(bytes) : parseIoregText(bytes);
}

namespace {

// A dump file with enough of its first bytes read to tell its format.
struct StartedDump {
  FileReader& file;
  std::string start;
  bool plist = false;
};

Result<StartedDump> startDump(FileReader& file) {
  StartedDump dump{file, {}};
  for (bool more = true; more && tvx::trimStart(dump.start, tvx::kBlanksAndLineEnds).size() < kFormatMarkBytes;) {
    auto read = file.appendTo(dump.start, size_t{1} << 16);
    if (!read.ok()) return std::move(read).refusal();
    more = *read;
  }
  dump.plist = startsAsPlist(dump.start);
  return dump;
}

// A plist is read whole, as its reader needs it.
Result<ParsedTree> readPlistDump(StartedDump& dump) {
  if (auto rest = dump.file.appendRest(dump.start); !rest.ok()) return std::move(rest).refusal();
  return parseIoregPlist(dump.start);
}

// A text is handed over the bytes read first, then 64 KB at a time.
TextPieces textPieces(StartedDump& dump) {
  return [&dump, first = true](std::string& bytes) mutable -> Result<bool> {
    if (!first) return dump.file.appendTo(bytes, size_t{1} << 16);
    first = false;
    bytes += dump.start;
    std::string().swap(dump.start);
    return true;
  };
}

}  // namespace

Result<ParsedTree> parseIoregDump(FileReader& file) {
  auto dump = startDump(file);
  if (!dump.ok()) return std::move(dump).refusal();
  if (dump->plist) return readPlistDump(*dump);
  return parseIoregText(textPieces(*dump));
}

namespace {

Result<std::vector<Refusal>> installStartedDump(StartedDump& dump, RegistryBuilder& builder, Plane plane) {
  if (!dump.plist) return installIoregText(textPieces(dump), builder, plane);
  auto tree = readPlistDump(dump);
  if (!tree.ok()) return std::move(tree).refusal();
  std::vector<Refusal> warnings = std::move(tree->warnings);
  if (auto installed = installPlane(builder, std::move(*tree), plane); !installed.ok())
    return std::move(installed).refusal();
  return warnings;
}

}  // namespace

Result<std::vector<Refusal>> installIoregDump(FileReader& file, RegistryBuilder& builder, Plane plane) {
  auto dump = startDump(file);
  if (!dump.ok()) return std::move(dump).refusal();
  return installStartedDump(*dump, builder, plane);
}

namespace {

// Puts the plane's dump into the registry: the plist when there is one, with the class chains of
// the text beside it (`ioreg -l -i`, as tools/capture-mac saves both) put onto its entries; else
// the text alone, read straight into the registry. Only the dump's warnings are handed on: of the
// text beside a plist only the chains are used. Presence is what opening tells, so that a FIFO or
// a device under either name is refused rather than passed over. False when the folder has
// neither file.
Result<bool> installPlaneFiles(RegistryBuilder& builder, const std::filesystem::path& folder, const char* stem,
                               Plane plane, std::vector<Refusal>* warnings) {
  const auto plist = folder / (std::string(stem) + ".plist");
  const auto text = folder / (std::string(stem) + ".txt");
  auto plistFile = openSnapshotFile(plist);
  if (!plistFile.ok()) return std::move(plistFile).refusal();
  auto textFile = openSnapshotFile(text);
  if (!textFile.ok()) return std::move(textFile).refusal();
  if (!*plistFile && !*textFile) return false;

  const auto& file = *plistFile ? plist : text;
  Result<std::vector<Refusal>> installed = std::vector<Refusal>();
  if (!*plistFile) {
    installed = installIoregDump(**textFile, builder, plane);
  } else {
    auto tree = parseIoregDump(**plistFile);
    if (!tree.ok()) return std::move(tree).refusal().inFile(plist.string());
    if (*textFile) {
      auto chains = parseIoregDump(**textFile);
      if (!chains.ok()) return std::move(chains).refusal().inFile(text.string());
      mergeClassChains(*tree, *chains);
    }
    installed = std::move(tree->warnings);
    if (auto done = installPlane(builder, std::move(*tree), plane); !done.ok()) installed = std::move(done).refusal();
  }
  if (!installed.ok()) return std::move(installed).refusal().inFile(file.string());
  if (warnings)
    for (Refusal& warning : *installed) warnings->push_back(std::move(warning).inFile(file.string()));
  return true;
}

// The folder's registry explorer file, whatever its name (the app names it after the machine);
// two of them leave no way to tell which Mac the folder is, so the folder is refused.
Result<std::optional<std::filesystem::path>> archiveIn(const std::filesystem::path& folder) {
  std::optional<std::filesystem::path> found;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (!isRegistryArchive(it->path()) || !it->is_regular_file(kind)) continue;
    if (found) {
      auto [first, second] = std::minmax(*found, it->path());
      return Refusal{"two registry explorer files, " + first.filename().string() + " and " +
                         second.filename().string() + ": keep one",
                     folder.string()};
    }
    found = it->path();
  }
  if (ec) return Refusal{ec.message(), folder.string()};
  return found;
}

}  // namespace

bool isRegistryArchive(const std::filesystem::path& file) { return file.extension() == kRegistryArchiveExtension; }

Result<std::shared_ptr<const Registry>> loadRegistryArchive(const std::filesystem::path& file,
                                                            std::vector<Refusal>* warnings) {
  auto opened = openSnapshotFile(file);
  if (!opened.ok()) return std::move(opened).refusal();
  if (!*opened) return Refusal{"no such file", file.string()};
  auto dump = startDump(**opened);
  if (!dump.ok()) return std::move(dump).refusal().inFile(file.string());
  // The explorer saves a binary plist. Anything else under its name (a publisher's `ioreg -l`
  // text saved as NAME.ioreg) is read for what it holds: a dump of the service plane.
  if (tvx::trimStart(dump->start, tvx::kBlanksAndLineEnds).starts_with("bplist")) {
    if (auto rest = dump->file.appendRest(dump->start); !rest.ok()) return std::move(rest).refusal();
    auto registry = parseIoregArchive(dump->start);
    if (!registry.ok()) return std::move(registry).refusal().inFile(file.string());
    return registry;
  }
  RegistryBuilder builder;
  auto installed = installStartedDump(*dump, builder, Plane::Service);
  if (!installed.ok()) return std::move(installed).refusal().inFile(file.string());
  if (warnings)
    for (Refusal& warning : *installed) warnings->push_back(std::move(warning).inFile(file.string()));
  return std::move(builder).build();
}

Result<std::shared_ptr<const Registry>> loadRegistryFiles(const std::filesystem::path& folder,
                                                          std::vector<Refusal>* warnings,
                                                          const std::function<bool(RegistryBuilder&)>& complete) {
  auto archive = archiveIn(folder);
  if (!archive.ok()) return std::move(archive).refusal();
  if (*archive) return loadRegistryArchive(**archive, warnings);

  struct PlaneFile {
    const char* stem;
    const char* sysdiagnoseStem;
    Plane plane;
  };
  RegistryBuilder builder;
  builder.setSource(kRegistrySource);
  bool any = false;
  // A sysdiagnose keeps `ioreg -i -l -w 0` of each plane in its ioreg folder, named after the
  // plane: read where the folder has no dump of the plane under the snapshot's own name.
  for (PlaneFile pf : {PlaneFile{"ioreg", "ioreg/IOService", Plane::Service},
                       PlaneFile{"devicetree", "ioreg/IODeviceTree", Plane::DeviceTree}}) {
    for (const char* stem : {pf.stem, pf.sysdiagnoseStem}) {
      auto installed = installPlaneFiles(builder, folder, stem, pf.plane, warnings);
      if (!installed.ok()) return std::move(installed).refusal();
      any = any || *installed;
      if (*installed) break;
    }
  }
  if (complete) any = complete(builder) || any;
  if (!any) return std::shared_ptr<const Registry>();
  return std::move(builder).build();
}

}  // namespace tvx::os::snapshot
