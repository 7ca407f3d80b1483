// SPDX-License-Identifier: MIT
// The registry's contents: a tree of entries in two planes, the builder that makes one, and the
// class hierarchy that matching by class walks. Every source fills a registry through the builder
// (the Linux sysfs reader, the snapshot loaders, tests); once built a registry never changes.
#pragma once

#include <tarvex/values.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/segmented_vector.h"
#include "os/entry_id_index.h"

namespace tvx::os {

enum class Plane : uint8_t { Service, DeviceTree };

class Registry;
struct RegistryEntry;

// Builds a registry. Entry references are small integers handed out by add(); the root entry
// ("Root", class "IORegistryEntry") exists in both planes from the start.
class RegistryBuilder {
 public:
  using EntryRef = uint32_t;

  RegistryBuilder();
  ~RegistryBuilder();
  RegistryBuilder(RegistryBuilder&&) noexcept;
  RegistryBuilder& operator=(RegistryBuilder&&) noexcept;

  EntryRef root() const { return 0; }

  // A new entry under parent in the given plane. Its registry ID is allocated unless given
  // (snapshots keep the IDs of the dump). The name is the registry name without "@location".
  EntryRef add(EntryRef parent, std::string className, std::string name, Dictionary properties = {},
               std::optional<std::string> location = std::nullopt, Plane plane = Plane::Service,
               std::optional<uint64_t> entryID = std::nullopt);
  // Places an existing entry in a second plane as well (the same entry, the same ID).
  void attach(EntryRef parent, EntryRef child, Plane plane);
  // Names the entry in one plane apart from its name: the device tree calls its nodes by their
  // device-tree names ("/" for the platform expert), which IOKit keeps beside the service plane's.
  void setNameInPlane(EntryRef entry, Plane plane, std::string name);
  // Gives an entry already in a plane one more parent there, as IOKit allows (IOHIDSystem hangs
  // below several providers). Its first parent stays the one it reports; registry order lists
  // it once, below that first parent. A link that would make a loop is refused.
  void link(EntryRef parent, EntryRef child, Plane plane);
  void setProperty(EntryRef entry, std::string key, Value value);
  // Makes the entry's properties be read again on every properties request, for values that
  // change while the machine runs (a battery's charge). The stored properties stay what matching
  // and printing see.
  void setPropertyReader(EntryRef entry, std::function<Dictionary()> reader);
  bool hasProperty(EntryRef entry, std::string_view key) const;
  // Teaches the class hierarchy a class with its direct superclass; this wins over the built-in
  // table. False, and nothing taught, when a chain through the class would be longer than
  // kClassChainLimit.
  [[nodiscard]] bool addClass(std::string className, std::string superclass);

  // The file the entries came from (a name of os/figure_sources.h, which outlives the registry),
  // for every entry not named otherwise; `setEntrySources` names the files of one entry, all of
  // them where it holds the values of several.
  void setSource(std::string_view source);
  void setEntrySources(EntryRef entry, std::vector<std::string_view> sources);

  // The entries added so far, for a source that adds what they lack: entries, classes,
  // properties, children and paths, but no registry order before build().
  const Registry& view() const { return *registry_; }

  // Gives an entry (the root, typically) the ID a dump recorded for it.
  void setEntryID(EntryRef entry, uint64_t entryID);

  // The entry that holds an ID, when one was added with it.
  std::optional<EntryRef> findByID(uint64_t entryID) const;
  // Whether an entry already sits in a plane (an entry has one parent per plane).
  bool inPlane(EntryRef entry, Plane plane) const;
  // An entry added so far, and its name in a plane (setNameInPlane).
  const RegistryEntry& entry(EntryRef ref) const;
  const std::string& name(EntryRef ref, Plane plane) const;

  std::shared_ptr<const Registry> build() &&;

 private:
  std::shared_ptr<Registry> registry_;
  // Entries the loop checks of link() may still visit: a bound on their cost for any input.
  size_t linkCheckBudget_ = size_t{1} << 24;
  // The links made by link(), per plane, as parent << 32 | child: a second link of the same pair
  // is found without a search of the parent's children.
  std::array<std::unordered_set<uint64_t>, 2> links_;
  // The loop check's marks: an entry is seen in the current check when its mark is the check's
  // number, so that no check costs a pass over every entry.
  std::vector<uint32_t> seenInCheck_;
  uint32_t check_ = 0;
  // Per class, the longest chain of taught subclasses below it (at least what it is: a class
  // taught elsewhere keeps the figure of its old place), so that no chain passes the limit.
  std::unordered_map<std::string, size_t> classHeights_;
};

// One registry entry. The name is the registry name without "@location". Entries of one class
// or one location share it with one another, and an entry without properties holds none: a
// registry of many small entries (a dump's hundred thousand) costs little more than their names.
// An entry lives as long as its registry.
struct RegistryEntry {
  RegistryEntry(const std::string& classOfEntry, std::string nameOfEntry,
                const std::optional<std::string>& locationOfEntry)
      : className(classOfEntry), name(std::move(nameOfEntry)), location(locationOfEntry) {}

  const std::string& className;
  std::string name;
  const std::optional<std::string>& location;
  uint64_t entryID = 0;

  const Dictionary& properties() const;

 private:
  friend class RegistryBuilder;
  Dictionary* properties_ = nullptr;  // in the registry's table of properties
};

// A built registry: read-only, so any number of threads may read it at once.
class Registry {
 public:
  using EntryRef = RegistryBuilder::EntryRef;

  EntryRef root() const { return 0; }
  size_t size() const { return entries_.size(); }
  const RegistryEntry& entry(EntryRef ref) const { return entries_.at(ref).entry; }

  bool inPlane(EntryRef ref, Plane plane) const;
  // The entry's first parent in the plane.
  std::optional<EntryRef> parent(EntryRef ref, Plane plane) const;
  // The entry's name in the plane: the one given for that plane, else its name.
  const std::string& name(EntryRef ref, Plane plane) const;
  // Every child in the plane, in order, including those whose first parent is another entry.
  const std::vector<EntryRef>& children(EntryRef ref, Plane plane) const;
  // Every entry of a plane in registry order: depth first, siblings in the order they were
  // added, so that the children of one parent come one after another.
  const std::vector<EntryRef>& order(Plane plane) const { return order_[index(plane)]; }
  std::optional<EntryRef> findByID(uint64_t entryID) const;
  // What a properties request answers: the values of the entry's property reader when it has
  // one (setPropertyReader), else the stored properties.
  Dictionary currentProperties(EntryRef ref) const;
  // The files the entry's values came from (RegistryBuilder::setSource); none where the source
  // did not tell.
  std::vector<std::string_view> sourcesOf(EntryRef ref) const;
  // The entry's property reader; null for entries whose properties never change.
  const std::function<Dictionary()>* propertyReader(EntryRef ref) const;

  // Whether className is ancestor or one of its subclasses. A class nobody described counts
  // as a direct subclass of IOService.
  bool conformsTo(std::string_view className, std::string_view ancestor) const;
  // The class followed by its superclasses up to the top ("AppleSmartBattery",
  // "IOPMPowerSource", "IOService", "IORegistryEntry", "OSObject").
  std::vector<std::string> classChain(std::string_view className) const;
  // The same for one entry, which its place may tell more of than its class: an entry of a class
  // nobody described, attached to an Ethernet controller and naming a BSD interface, is the
  // interface nub such a controller attaches (a Wi-Fi driver's own interface class in a dump that
  // prints only the leaf class), so it conforms to IOEthernetInterface.
  bool entryConformsTo(EntryRef ref, std::string_view ancestor) const;
  std::vector<std::string> entryClassChain(EntryRef ref) const;

  // The entry a path such as "IODeviceTree:/rom@0" or "IOService:/AppleACPIPlatformExpert/PCI0"
  // names; each component is a name, with or without "@location". "/" is the plane's root,
  // the single entry below Root.
  std::optional<EntryRef> entryAtPath(std::string_view path) const;

 private:
  friend class RegistryBuilder;
  static constexpr size_t kPlanes = 2;
  static size_t index(Plane plane) { return static_cast<size_t>(plane); }

  // An entry's first parent in a plane, or one of these two marks instead.
  static constexpr EntryRef kNotInPlane = UINT32_MAX;
  static constexpr EntryRef kNoParent = UINT32_MAX - 1;  // in the plane, at its top (the root)
  using ChildLists = std::array<std::vector<EntryRef>, kPlanes>;

  // Kept small, as a dump of many tiny entries holds little more than its nodes: most entries
  // are leaves, so their child lists stay unmade.
  struct Node {
    explicit Node(RegistryEntry e) : entry(std::move(e)) {}
    RegistryEntry entry;
    EntryRef parent[kPlanes] = {kNotInPlane, kNotInPlane};
    std::unique_ptr<ChildLists> children;
  };
  std::optional<std::string_view> superclassOf(std::string_view className) const;
  bool knowsClass(std::string_view className) const;
  // Whether the entry is an Ethernet interface by its place alone (entryConformsTo).
  bool isInterfaceByPlace(EntryRef ref) const;
  std::optional<EntryRef> walk(EntryRef from, std::string_view components, Plane plane) const;
  std::vector<EntryRef>& childList(EntryRef ref, Plane plane);

  // Grows without moving what it holds, so that a registry of many entries never stands in
  // memory twice while it grows.
  SegmentedVector<Node> entries_;
  // What the entries share and hold: node-based sets, so that an entry's reference stays good.
  std::unordered_set<std::string> classNames_;
  std::set<std::optional<std::string>> locations_;
  SegmentedVector<Dictionary> properties_;
  std::vector<EntryRef> order_[kPlanes];
  EntryIdIndex byID_;
  std::unordered_map<EntryRef, std::function<Dictionary()>> readers_;
  // The few names an entry has in one plane apart from its own, per plane.
  std::array<std::unordered_map<EntryRef, std::string>, kPlanes> planeNames_;
  std::string_view source_;
  std::unordered_map<EntryRef, std::vector<std::string_view>> entrySources_;
  // Classes this registry's source described, over the built-in hierarchy.
  std::map<std::string, std::string, std::less<>> classes_;
  // The entries isInterfaceByPlace found when the registry was built.
  std::unordered_set<EntryRef> interfacesByPlace_;
};

// The plane a name such as "IOService" stands for.
std::optional<Plane> planeNamed(std::string_view name);

// The class hierarchy the registry knows without being told: the classes the reports match on
// and the families they belong to, each with the source it was read from (registry_tree.cpp), so
// that matching a class finds its subclasses. Classes a source names beyond these are taught per
// registry (RegistryBuilder::addClass).
inline constexpr std::string_view kTopClass = "OSObject";
// The most classes one chain may hold, the class and its superclasses to the top: a real chain
// holds fewer than 15, and with this bound matching by class costs a few steps per entry, however
// the dump nests its classes.
inline constexpr size_t kClassChainLimit = 64;
inline constexpr std::string_view kClassChainLimitName = "class chain limit";
// The direct superclass of a built-in class; nothing for a class not in the table and for the top.
std::optional<std::string_view> builtinSuperclass(std::string_view className);

// Property value helpers for building registries as a Mac stores them.
Data le32Data(uint32_t value);                              // 4 bytes, little-endian
Data textData(std::string_view text, bool withNul = true);  // the text's bytes, then one zero byte

}  // namespace tvx::os
