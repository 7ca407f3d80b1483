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

Result<void> installPlane(RegistryBuilder& builder, ParsedTree tree, Plane plane) {
  // Each class with its superclass, from the entry's own class up.
  for (const ParsedEntry& e : tree.entries) {
    const auto names = tvx::split(e.classChain, ":");
    for (size_t i = names.size(); i-- > 1;) builder.addClass(std::string(names[i]), std::string(names[i - 1]));
  }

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
    RegistryBuilder::EntryRef ref;
    try {
      std::optional<RegistryBuilder::EntryRef> existing;
      if (isDumpRoot(e) && parent == builder.root()) {
        existing = builder.root();
        if (e.entryID && !builder.findByID(*e.entryID)) builder.setEntryID(builder.root(), *e.entryID);
      } else if (e.entryID) {
        // The same ID again is the same entry: from the other plane's dump, or below one more
        // parent of this plane.
        existing = builder.findByID(*e.entryID);
        if (existing && builder.inPlane(*existing, plane))
          builder.link(parent, *existing, plane);
        else if (existing)
          builder.attach(parent, *existing, plane);
      }
      if (existing) {
        ref = *existing;
        for (auto& [key, value] : e.properties)
          if (!builder.hasProperty(ref, key)) builder.setProperty(ref, key, std::move(value));
      } else {
        ref = builder.add(parent, std::string(e.className()), e.name, std::move(e.properties), std::move(e.location),
                          plane, e.entryID);
      }
    } catch (const std::exception& failure) {
      return Refusal{describe(e) + ": " + failure.what()};
    }
    std::vector<size_t> children = std::move(e.children);
    installed[index] = true;
    for (; released < installed.size() && installed[released]; ++released) tree.entries.pop_front();
    if (!children.empty()) levels.push_back({std::move(children), 0, ref});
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

Result<ParsedTree> parseIoregDump(FileReader& file) {
  constexpr size_t kPieceBytes = size_t{1} << 16;
  std::string start;
  for (bool more = true; more && tvx::trimStart(start, tvx::kBlanksAndLineEnds).size() < kFormatMarkBytes;) {
    auto read = file.appendTo(start, kPieceBytes);
    if (!read.ok()) return std::move(read).refusal();
    more = *read;
  }
  if (startsAsPlist(start)) {
    if (auto rest = file.appendRest(start); !rest.ok()) return std::move(rest).refusal();
    return parseIoregPlist(start);
  }
  bool first = true;
  return parseIoregText([&](std::string& bytes) -> Result<bool> {
    if (!first) return file.appendTo(bytes, kPieceBytes);
    first = false;
    bytes += start;
    std::string().swap(start);
    return true;
  });
}

namespace {

Result<ParsedTree> readDump(const std::filesystem::path& file, FileReader& reader) {
  auto parsed = parseIoregDump(reader);
  if (!parsed.ok()) return std::move(parsed).refusal().inFile(file.string());
  return parsed;
}

struct PlaneDump {
  ParsedTree tree;
  std::filesystem::path file;  // the one the tree's entries come from
};

// The plane's dump: the plist when there is one, with the class chains of the text beside it
// (`ioreg -l -i`, as tools/capture-mac saves both) put onto its entries; else the text alone.
// Only the tree's warnings are handed on: of the text beside a plist only the chains are used.
// Presence is what opening tells, so that a FIFO or a device under either name is refused rather
// than passed over.
Result<std::optional<PlaneDump>> readPlane(const std::filesystem::path& folder, const char* stem,
                                           std::vector<Refusal>* warnings) {
  const auto plist = folder / (std::string(stem) + ".plist");
  const auto text = folder / (std::string(stem) + ".txt");
  auto plistFile = openSnapshotFile(plist);
  if (!plistFile.ok()) return std::move(plistFile).refusal();
  auto textFile = openSnapshotFile(text);
  if (!textFile.ok()) return std::move(textFile).refusal();
  const bool hasPlist = plistFile->has_value(), hasText = textFile->has_value();
  if (!hasPlist && !hasText) return std::optional<PlaneDump>();
  PlaneDump dump{{}, hasPlist ? plist : text};
  auto tree = readDump(dump.file, hasPlist ? **plistFile : **textFile);
  if (!tree.ok()) return std::move(tree).refusal();
  dump.tree = std::move(*tree);
  if (warnings)
    for (Refusal& warning : dump.tree.warnings) warnings->push_back(std::move(warning).inFile(dump.file.string()));
  if (hasPlist && hasText) {
    auto chains = readDump(text, **textFile);
    if (!chains.ok()) return std::move(chains).refusal();
    mergeClassChains(dump.tree, *chains);
  }
  return std::optional<PlaneDump>(std::move(dump));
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

Result<std::shared_ptr<const Registry>> loadRegistryArchive(const std::filesystem::path& file) {
  auto bytes = readSnapshotFile(file);
  if (!bytes.ok()) return std::move(bytes).refusal();
  if (!*bytes) return Refusal{"no such file", file.string()};
  auto registry = parseIoregArchive(**bytes);
  if (!registry.ok()) return std::move(registry).refusal().inFile(file.string());
  return registry;
}

Result<std::shared_ptr<const Registry>> loadRegistryFiles(const std::filesystem::path& folder,
                                                          std::vector<Refusal>* warnings) {
  auto archive = archiveIn(folder);
  if (!archive.ok()) return std::move(archive).refusal();
  if (*archive) return loadRegistryArchive(**archive);

  struct PlaneFile {
    const char* stem;
    Plane plane;
  };
  RegistryBuilder builder;
  bool any = false;
  for (PlaneFile pf : {PlaneFile{"ioreg", Plane::Service}, PlaneFile{"devicetree", Plane::DeviceTree}}) {
    auto dump = readPlane(folder, pf.stem, warnings);
    if (!dump.ok()) return std::move(dump).refusal();
    if (!*dump) continue;
    if (auto installed = installPlane(builder, std::move((*dump)->tree), pf.plane); !installed.ok())
      return std::move(installed).refusal().inFile((*dump)->file.string());
    any = true;
  }
  if (!any) return std::shared_ptr<const Registry>();
  return std::move(builder).build();
}

}  // namespace tvx::os::snapshot
