// SPDX-License-Identifier: MIT
// The registry calls, answered from the active source's registry, with the two pieces behind
// them: the handle table (which 32-bit handle stands for which entry or iterator, how many
// references each has, and the accounts tests read) and service matching (which entries of the
// IOService plane a matching dictionary selects). Each call first asks the fault table whether a
// test wants it to fail.
#include "os/registry.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "os/fault_injection.h"
#include "os/figure_sources.h"
#include "os/registry_tree.h"
#include "os/source.h"

namespace tvx::os {

const mach_port_t bootstrap_port = 0x0707;

namespace {

// ---- The handle table -----------------------------------------------------------------------
// Handle numbers are not reused until the 32-bit space wraps, so that a release of a handle that
// died shortly before is seen as what it is.

// An entry of a particular registry. Holding the registry keeps a handle valid after the
// active source was switched.
struct EntryAt {
  std::shared_ptr<const Registry> registry;
  Registry::EntryRef ref = 0;

  const RegistryEntry& entry() const { return registry->entry(ref); }
};

class HandleTable {
 public:
  // One more reference to the entry's handle; the same entry keeps the same handle while live.
  io_object_t retainEntry(const EntryAt& at);
  // A new iterator over the given entries of a registry, in that order.
  io_iterator_t makeIterator(std::shared_ptr<const Registry> registry, std::vector<Registry::EntryRef> entries);

  // The entry a live entry handle stands for; nothing for 0, dead handles and iterators.
  std::optional<EntryAt> entry(io_object_t handle) const;
  // The class of whatever a live handle stands for.
  std::optional<std::string> className(io_object_t handle) const;
  // Moves a live iterator on: its next entry, or nothing at the end and for a handle that is
  // not a live iterator.
  std::optional<EntryAt> next(io_iterator_t iterator);

  // Drops one reference; false (and counted) when the handle was not live.
  bool release(io_object_t handle);
  HandleAccounts accounts() const;

 private:
  struct Iteration {
    std::vector<Registry::EntryRef> entries;
    size_t position = 0;
  };
  struct Slot {
    EntryAt at;
    std::unique_ptr<Iteration> iteration;  // set for iterators
    size_t references = 0;
  };
  using EntryKey = std::pair<const Registry*, Registry::EntryRef>;
  struct EntryKeyHash {
    size_t operator()(const EntryKey& k) const noexcept {
      return std::hash<const void*>()(k.first) ^ (std::hash<uint32_t>()(k.second) * 0x9E3779B97F4A7C15ull);
    }
  };

  io_object_t allocate();  // a fresh handle number; called with the lock held

  mutable std::mutex mutex_;
  std::unordered_map<io_object_t, Slot> slots_;
  std::unordered_map<EntryKey, io_object_t, EntryKeyHash> entryHandles_;
  io_object_t nextHandle_ = 0x103;
  size_t outstanding_ = 0;
  size_t deadReleases_ = 0;
};

io_object_t HandleTable::allocate() {
  while (nextHandle_ == 0 || slots_.count(nextHandle_)) ++nextHandle_;
  return nextHandle_++;
}

io_object_t HandleTable::retainEntry(const EntryAt& at) {
  std::lock_guard lock(mutex_);
  EntryKey key{at.registry.get(), at.ref};
  io_object_t handle;
  if (auto it = entryHandles_.find(key); it != entryHandles_.end()) {
    handle = it->second;
  } else {
    handle = allocate();
    slots_.emplace(handle, Slot{at, nullptr, 0});
    entryHandles_.emplace(key, handle);
  }
  ++slots_.at(handle).references;
  ++outstanding_;
  return handle;
}

io_iterator_t HandleTable::makeIterator(std::shared_ptr<const Registry> registry,
                                        std::vector<Registry::EntryRef> entries) {
  std::lock_guard lock(mutex_);
  io_iterator_t handle = allocate();
  auto iteration = std::make_unique<Iteration>(Iteration{std::move(entries), 0});
  slots_.emplace(handle, Slot{EntryAt{std::move(registry), 0}, std::move(iteration), 1});
  ++outstanding_;
  return handle;
}

std::optional<EntryAt> HandleTable::entry(io_object_t handle) const {
  std::lock_guard lock(mutex_);
  auto it = slots_.find(handle);
  if (it == slots_.end() || it->second.iteration) return std::nullopt;
  return it->second.at;
}

std::optional<std::string> HandleTable::className(io_object_t handle) const {
  std::lock_guard lock(mutex_);
  auto it = slots_.find(handle);
  if (it == slots_.end()) return std::nullopt;
  if (it->second.iteration) return std::string("IOUserIterator");
  return it->second.at.entry().className;
}

std::optional<EntryAt> HandleTable::next(io_iterator_t iterator) {
  std::lock_guard lock(mutex_);
  auto it = slots_.find(iterator);
  if (it == slots_.end() || !it->second.iteration) return std::nullopt;
  Iteration& iteration = *it->second.iteration;
  if (iteration.position >= iteration.entries.size()) return std::nullopt;
  return EntryAt{it->second.at.registry, iteration.entries[iteration.position++]};
}

bool HandleTable::release(io_object_t handle) {
  std::lock_guard lock(mutex_);
  auto it = slots_.find(handle);
  if (it == slots_.end()) {
    ++deadReleases_;
    return false;
  }
  --outstanding_;
  if (--it->second.references == 0) {
    if (!it->second.iteration) entryHandles_.erase(EntryKey{it->second.at.registry.get(), it->second.at.ref});
    slots_.erase(it);
  }
  return true;
}

HandleAccounts HandleTable::accounts() const {
  std::lock_guard lock(mutex_);
  return HandleAccounts{outstanding_, deadReleases_};
}

// ---- Service matching -----------------------------------------------------------------------
// Values compare as the value layer defines equality: numbers by numeric value whatever their
// kinds, data byte for byte.

// A matching dictionary read once: the class (with its subclasses) and the property sets of
// "IOPropertyMatch", of which one must hold entirely (a dictionary is one set; an array lists
// alternatives).
struct ServiceMatch {
  std::string className;
  std::vector<Dictionary> propertySets;
  std::optional<uint64_t> entryID;  // "IORegistryEntryID": the one entry of that ID, if it matches
};

// Nothing when the dictionary cannot match anything (a class that is not a string, property
// conditions that are not dictionaries).
std::optional<ServiceMatch> readMatching(const Dictionary& matching) {
  ServiceMatch match{"IOService", {}, std::nullopt};
  if (const Value* provider = lookup(&matching, "IOProviderClass")) {
    if (!provider->asString()) return std::nullopt;
    match.className = *provider->asString();
  }
  if (const Value* id = lookup(&matching, kIORegistryEntryIDKey)) {
    if (!id->asNumber()) return std::nullopt;
    match.entryID = id->asNumber()->uint64Value();
  }
  if (const Value* properties = lookup(&matching, "IOPropertyMatch")) {
    if (const Dictionary* one = properties->asDictionary()) {
      match.propertySets.push_back(*one);
    } else if (const Array* alternatives = properties->asArray()) {
      for (const Value& v : *alternatives) {
        if (!v.asDictionary()) return std::nullopt;
        match.propertySets.push_back(*v.asDictionary());
      }
      if (match.propertySets.empty()) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return match;
}

bool holdsAll(const Dictionary& properties, const Dictionary& wanted) {
  return std::all_of(wanted.begin(), wanted.end(), [&](const auto& kv) {
    const Value* have = lookup(&properties, kv.first);
    return have && *have == kv.second;
  });
}

bool holdsOneSet(const Dictionary& properties, const std::vector<Dictionary>& sets) {
  return sets.empty() ||
         std::any_of(sets.begin(), sets.end(), [&](const Dictionary& set) { return holdsAll(properties, set); });
}

// The matching services in registry order, at most `limit` of them.
std::vector<Registry::EntryRef> matchingServices(const Registry& registry, const ServiceMatch& match, size_t limit) {
  auto matches = [&](Registry::EntryRef ref) {
    return registry.entryConformsTo(ref, match.className) &&
           holdsOneSet(registry.entry(ref).properties(), match.propertySets);
  };
  std::vector<Registry::EntryRef> found;
  // An ID names one entry, found without a pass over the plane.
  if (match.entryID) {
    auto ref = registry.findByID(*match.entryID);
    if (ref && limit > 0 && registry.inPlane(*ref, Plane::Service) && matches(*ref)) found.push_back(*ref);
    return found;
  }
  for (Registry::EntryRef ref : registry.order(Plane::Service)) {
    if (found.size() >= limit) break;
    if (matches(ref)) found.push_back(ref);
  }
  return found;
}

// ---- The calls --------------------------------------------------------------------------------

using faults::Call;

// The one master port IOMasterPort hands out; it is never released.
constexpr mach_port_t kMasterPort = 0x0b03;

bool isMasterPort(mach_port_t port) { return port == kIOMasterPortDefault || port == kMasterPort; }

// Made on first use and never destroyed, so that a host's global destructor may still release the
// handles it holds.
HandleTable& handles() {
  static HandleTable& table = *new HandleTable;
  return table;
}

std::optional<EntryAt> liveEntry(io_registry_entry_t handle) { return handles().entry(handle); }

// A report that reads an entry's values read the files they came from.
void noteSources(const EntryAt& at) {
  for (std::string_view source : at.registry->sourcesOf(at.ref))
    noteFigureSource("registry entry of class", at.entry().className, source);
}

// The services a matching dictionary selects in the active registry; nothing without a
// registry or a usable dictionary.
struct Lookup {
  std::shared_ptr<const Registry> registry;
  std::vector<Registry::EntryRef> found;
};
std::optional<Lookup> lookUp(const MatchingDictionary& matching, size_t limit) {
  if (!matching) return std::nullopt;
  auto registry = activeSource()->registry();
  if (!registry) return std::nullopt;
  auto match = readMatching(*matching);
  if (!match) return Lookup{std::move(registry), {}};
  auto found = matchingServices(*registry, *match, limit);
  return Lookup{std::move(registry), std::move(found)};
}

}  // namespace

kern_return_t IOMasterPort(mach_port_t bootstrapPort, mach_port_t* masterPort) {
  if (auto status = faults::check(Call::IOMasterPort)) return *status;
  if (!masterPort || (bootstrapPort != bootstrap_port && bootstrapPort != 0)) return KERN_INVALID_ARGUMENT;
  *masterPort = kMasterPort;
  return KERN_SUCCESS;
}

MatchingDictionary IORegistryEntryIDMatching(uint64_t entryID) {
  return std::make_shared<Dictionary>(Dictionary{{kIORegistryEntryIDKey, Value(Number::uint64(entryID))}});
}

MatchingDictionary IOServiceMatching(const char* className) {
  if (faults::check(Call::IOServiceMatching) || !className) return nullptr;
  return std::make_shared<Dictionary>(Dictionary{{"IOProviderClass", std::string(className)}});
}

io_service_t IOServiceGetMatchingService(mach_port_t masterPort, const MatchingDictionary& matching) {
  if (faults::check(Call::IOServiceGetMatchingService) || !isMasterPort(masterPort)) return 0;
  auto result = lookUp(matching, 1);
  if (!result || result->found.empty()) return 0;
  return handles().retainEntry(EntryAt{std::move(result->registry), result->found.front()});
}

kern_return_t IOServiceGetMatchingServices(mach_port_t masterPort, const MatchingDictionary& matching,
                                           io_iterator_t* iterator) {
  if (auto status = faults::check(Call::IOServiceGetMatchingServices)) return *status;
  if (!iterator || !matching || !isMasterPort(masterPort)) return kIOReturnBadArgument;
  auto result = lookUp(matching, SIZE_MAX);
  if (!result) return kIOReturnNoDevice;
  *iterator = handles().makeIterator(std::move(result->registry), std::move(result->found));
  return kIOReturnSuccess;
}

io_object_t IOIteratorNext(io_iterator_t iterator) {
  if (faults::check(Call::IOIteratorNext)) return 0;
  auto next = handles().next(iterator);
  return next ? handles().retainEntry(*next) : 0;
}

io_registry_entry_t IORegistryEntryFromPath(mach_port_t masterPort, const char* path) {
  if (faults::check(Call::IORegistryEntryFromPath) || !path || !isMasterPort(masterPort)) return 0;
  auto registry = activeSource()->registry();
  if (!registry) return 0;
  auto ref = registry->entryAtPath(path);
  return ref ? handles().retainEntry(EntryAt{std::move(registry), *ref}) : 0;
}

kern_return_t IORegistryEntryCreateCFProperties(io_registry_entry_t entry, std::shared_ptr<Dictionary>* properties,
                                                CFAllocatorRef, IOOptionBits) {
  if (auto status = faults::check(Call::IORegistryEntryCreateCFProperties)) return *status;
  auto at = liveEntry(entry);
  if (!at || !properties) return kIOReturnBadArgument;
  *properties = std::make_shared<Dictionary>(at->registry->currentProperties(at->ref));
  noteSources(*at);
  return kIOReturnSuccess;
}

std::optional<Value> IORegistryEntryCreateCFProperty(io_registry_entry_t entry, const std::string& key, CFAllocatorRef,
                                                     IOOptionBits) {
  if (faults::check(Call::IORegistryEntryCreateCFProperty)) return std::nullopt;
  auto at = liveEntry(entry);
  if (!at) return std::nullopt;
  const auto* reader = at->registry->propertyReader(at->ref);
  const Dictionary now = reader ? (*reader)() : Dictionary{};
  const Value* value = lookup(reader ? &now : &at->entry().properties(), key);
  if (!value) return std::nullopt;
  noteSources(*at);
  return *value;
}

namespace {

// The parent or first child of an entry in a plane, as a new handle.
kern_return_t relative(io_registry_entry_t entry, const char* planeName, io_registry_entry_t* out, bool wantParent) {
  if (!out || !planeName) return kIOReturnBadArgument;
  auto at = liveEntry(entry);
  auto plane = planeNamed(planeName);
  if (!at || !plane) return kIOReturnBadArgument;
  std::optional<Registry::EntryRef> found;
  if (wantParent) {
    found = at->registry->parent(at->ref, *plane);
  } else if (const auto& kids = at->registry->children(at->ref, *plane); !kids.empty()) {
    found = kids.front();
  }
  if (!found) return kIOReturnNoDevice;
  *out = handles().retainEntry(EntryAt{at->registry, *found});
  return kIOReturnSuccess;
}

}  // namespace

kern_return_t IORegistryEntryGetParentEntry(io_registry_entry_t entry, const char* plane, io_registry_entry_t* parent) {
  if (auto status = faults::check(Call::IORegistryEntryGetParentEntry)) return *status;
  return relative(entry, plane, parent, true);
}

kern_return_t IORegistryEntryGetChildEntry(io_registry_entry_t entry, const char* plane, io_registry_entry_t* child) {
  if (auto status = faults::check(Call::IORegistryEntryGetChildEntry)) return *status;
  return relative(entry, plane, child, false);
}

kern_return_t IORegistryEntryGetName(io_registry_entry_t entry, io_name_t name) {
  if (auto status = faults::check(Call::IORegistryEntryGetName)) return *status;
  auto at = liveEntry(entry);
  if (!at || !name) return kIOReturnBadArgument;
  // A longer name is cut to fit, always leaving room for the terminating zero.
  const std::string& full = at->entry().name;
  size_t n = std::min(full.size(), sizeof(io_name_t) - 1);
  std::memcpy(name, full.data(), n);
  name[n] = '\0';
  return kIOReturnSuccess;
}

kern_return_t IORegistryEntryGetRegistryEntryID(io_registry_entry_t entry, uint64_t* entryID) {
  if (auto status = faults::check(Call::IORegistryEntryGetRegistryEntryID)) return *status;
  auto at = liveEntry(entry);
  if (!at || !entryID) return kIOReturnBadArgument;
  *entryID = at->entry().entryID;
  return kIOReturnSuccess;
}

std::optional<std::string> IOObjectCopyClass(io_object_t object) {
  if (faults::check(Call::IOObjectCopyClass)) return std::nullopt;
  return handles().className(object);
}

kern_return_t IOObjectRelease(io_object_t object) {
  return handles().release(object) ? KERN_SUCCESS : KERN_INVALID_ARGUMENT;
}

HandleAccounts handleAccounts() { return handles().accounts(); }

}  // namespace tvx::os
