// SPDX-License-Identifier: MIT
// The registry of a snapshot folder: its one registry explorer file (any name ending in ".ioreg",
// ioreg_archive.h) for both planes; else ioreg.plist or ioreg.txt for the IOService plane,
// devicetree.plist or devicetree.txt for the IODeviceTree plane. A dump is first read into a
// ParsedTree, the plane as the dump describes it, and only then put into a registry: keeping the
// two steps apart lets the two dumps of one machine be merged into one registry, whatever their
// formats. The readers of the two formats (ioreg_text.h, ioreg_plist.h) produce the tree; this
// file says what it holds, installs it and loads a folder's dumps.
#pragma once

#include <tarvex/values.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/result.h"
#include "foundation/segmented_vector.h"
#include "os/bounded_file.h"
#include "os/registry_tree.h"

namespace tvx::os::snapshot {

// ---- The plane as a dump describes it --------------------------------------------------------

struct ParsedEntry {
  // The entry's class with its superclasses as far as the dump names them, as `ioreg -i` prints
  // them: joined by ':', the top class first and the entry's own class last. One string rather
  // than a list keeps an entry of a short class name free of any allocation.
  std::string classChain;
  std::string name;
  std::optional<std::string> location;
  std::optional<uint64_t> entryID;
  Dictionary properties;
  std::vector<size_t> children;  // indexes into ParsedTree::entries

  // The entry's own class: the chain's last name.
  std::string_view className() const;
  // Whether another printing of an entry of the same ID is this entry: the same name and class.
  bool sameEntryAs(std::string_view otherName, std::string_view otherClass) const {
    return name == otherName && className() == otherClass;
  }
  friend bool operator==(const ParsedEntry&, const ParsedEntry&) = default;
};

struct ParsedTree {
  // In the dump's order, which is the order they are installed in: installing hands each one back
  // as soon as it is in, so that a dump's parsed entries and its registry do not stand in memory
  // whole at the same time.
  SegmentedVector<ParsedEntry> entries;
  std::vector<size_t> tops;  // entries without a parent in the dump, in order
  // What the reader left out rather than refuse the dump (a value that is no value of the
  // format, the fields of an entry line cut short), each with its place and what was wrong.
  std::vector<Refusal> warnings;
};

// Numbers as a dump gives them: the 64-bit pattern read as signed (ioreg prints every number
// unsigned, so 18446744073709550512 is -1104), kept in the narrowest of SInt32 and SInt64 that
// holds it.
Number dumpNumber(uint64_t bits);

// Nesting beyond this is refused rather than followed, so no dump can exhaust the stack.
inline constexpr size_t kMaxValueNesting = 128;
// How deep entries may stand below Root in every form of dump: a real plane is a few dozen deep,
// and this is as deep as the plist of `ioreg -a` may nest (two plist levels per entry), so that no
// form holds a tree another refuses, and no writer draws lines of unbounded indent.
inline constexpr size_t kMaxEntryDepth = 512;
inline constexpr std::string_view kEntryDepthLimitName = "depth limit";

// ---- Into a registry ---------------------------------------------------------------------------

// Puts a dump's entries into a plane one at a time, each below one put there before: what
// installPlane does for a whole tree, and what the text reader does for each entry as soon as it
// has read it, so that a text dump never stands in memory as a tree.
class PlaneInstaller {
 public:
  PlaneInstaller(RegistryBuilder& builder, Plane plane) : builder_(builder), plane_(plane) {}

  // Installs the entry below the place its parent in the dump was given (the root for a top entry)
  // and gives its place. Its properties are taken, the rest of it is left.
  [[nodiscard]] Result<RegistryBuilder::EntryRef> install(RegistryBuilder::EntryRef parent, ParsedEntry& entry);
  // Whether the entry sits in the plane already: the dump printed it before, below another
  // parent. An entry of another name or class that repeats an ID is another entry, kept beside
  // the first with an ID of its own rather than merged into it.
  bool placed(const ParsedEntry& entry) const;
  RegistryBuilder::EntryRef root() const { return builder_.root(); }

 private:
  // Whether the entry is the one the dump printed first with its ID.
  bool samePrinting(RegistryBuilder::EntryRef existing, const ParsedEntry& e) const;

  RegistryBuilder& builder_;
  Plane plane_;
};

// Adds the tree's entries to the plane. A dump's "Root" entry becomes the registry's root; an
// entry whose ID the registry already holds (from the other plane's dump) is the same entry,
// placed in this plane as well and given the properties it lacked; an ID that comes again in
// the same dump is that entry below one more parent. Class chains teach the
// registry's class hierarchy. After a refusal the builder is spoilt.
[[nodiscard]] Result<void> installPlane(RegistryBuilder& builder, ParsedTree tree, Plane plane);

// Puts the class chains of a second dump of the same plane (`ioreg -l -i` text beside an
// `ioreg -a` plist, which names only each entry's own class) onto the tree's entries, matched by
// entry ID. An ID whose class differs between the two is left as the tree has it.
void mergeClassChains(ParsedTree& tree, const ParsedTree& chains);

// The dump's tree whatever its format: a plist (XML or binary, from `ioreg -a`) or the text of
// `ioreg -l`, told apart by their first bytes.
[[nodiscard]] Result<ParsedTree> parseIoregDump(std::string_view bytes);
// The same, read from an open file: a text a piece at a time, so that only the tree read from it
// stands in memory, and a plist whole, as its reader needs it.
[[nodiscard]] Result<ParsedTree> parseIoregDump(FileReader& file);
// The dump of an open file put into a plane: a text read a piece at a time straight into the
// registry, a plist through its tree. What the reader left out is answered; after a refusal the
// builder is spoilt.
[[nodiscard]] Result<std::vector<Refusal>> installIoregDump(FileReader& file, RegistryBuilder& builder, Plane plane);

// The folder's registry; nullptr when the folder holds no registry dump (the registry then
// behaves as absent). A plane with both forms is read from the plist, with the text's class
// chains merged in. A malformed dump is refused naming the file and the line or offset; a folder
// with two registry explorer files is refused naming both. What a reader left out is added to
// `warnings`, when given, each naming its file. A sysdiagnose's ioreg/IOService.txt and
// ioreg/IODeviceTree.txt serve for a plane the folder has no file of. `complete`, when given, adds
// what the folder's other reports know to the dumps' entries before the registry is built, and
// answers whether it added any: a registry is then built for it alone.
[[nodiscard]] Result<std::shared_ptr<const Registry>> loadRegistryFiles(
    const std::filesystem::path& folder, std::vector<Refusal>* warnings = nullptr,
    const std::function<bool(RegistryBuilder&)>& complete = {});

// The registry explorer's files: their extension, the test, and one such file's registry.
inline constexpr std::string_view kRegistryArchiveExtension = ".ioreg";
bool isRegistryArchive(const std::filesystem::path& file);
// A file of that name that holds no binary plist (an `ioreg -l` text or an `ioreg -a` XML plist
// a publisher named so) is read by what it holds, as the service plane's dump; what its reader
// left out is added to `warnings`, when given.
[[nodiscard]] Result<std::shared_ptr<const Registry>> loadRegistryArchive(const std::filesystem::path& file,
                                                                          std::vector<Refusal>* warnings = nullptr);

}  // namespace tvx::os::snapshot
