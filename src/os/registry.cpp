// The registry calls, answered from the active source's registry. Each call first asks the
// fault table whether a test wants it to fail.
#include "os/registry.h"

#include <cstring>

#include "os/fault_injection.h"
#include "os/handle_table.h"
#include "os/registry_matching.h"
#include "os/source.h"

namespace tvx::os {

const mach_port_t bootstrap_port = 0x0707;

namespace {

using faults::Call;

// The one master port IOMasterPort hands out; it is never released.
constexpr mach_port_t kMasterPort = 0x0b03;

bool isMasterPort(mach_port_t port) { return port == kIOMasterPortDefault || port == kMasterPort; }

HandleTable& handles() { return HandleTable::shared(); }

std::optional<EntryAt> liveEntry(io_registry_entry_t handle) { return handles().entry(handle); }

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

MatchingDictionary IOServiceMatching(const char* className) {
  if (faults::check(Call::IOServiceMatching) || !className) return nullptr;
  return std::make_shared<Dictionary>(Dictionary{{"IOProviderClass", std::string(className)}});
}

io_service_t IOServiceGetMatchingService(mach_port_t masterPort, MatchingDictionary matching) {
  if (faults::check(Call::IOServiceGetMatchingService) || !isMasterPort(masterPort)) return 0;
  auto result = lookUp(matching, 1);
  if (!result || result->found.empty()) return 0;
  return handles().retainEntry(EntryAt{std::move(result->registry), result->found.front()});
}

kern_return_t IOServiceGetMatchingServices(mach_port_t masterPort, MatchingDictionary matching,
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
  *properties = std::make_shared<Dictionary>(at->entry().currentProperties());
  return kIOReturnSuccess;
}

std::optional<Value> IORegistryEntryCreateCFProperty(io_registry_entry_t entry, const std::string& key,
                                                     CFAllocatorRef, IOOptionBits) {
  if (faults::check(Call::IORegistryEntryCreateCFProperty)) return std::nullopt;
  auto at = liveEntry(entry);
  if (!at) return std::nullopt;
  const RegistryEntry& e = at->entry();
  const Dictionary now = e.propertyReader ? e.propertyReader() : Dictionary{};
  const Value* value = lookup(e.propertyReader ? &now : &e.properties, key);
  if (!value) return std::nullopt;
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
