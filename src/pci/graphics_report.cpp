// SPDX-License-Identifier: MIT
// The graphics report: walking the framebuffer services class by class and grouping runs of them
// by their parent, since each port of an adapter is a framebuffer service of its own while the
// report wants one record per adapter.
#include "pci/graphics_report.h"

#include <tarvex/errors.h>
#include <tarvex/pci.h>

#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/text_scan.h"
#include "foundation/utf8.h"
#include "os/registry.h"

namespace tvx::pci {

namespace {

using namespace tvx::os;

// The framebuffer classes, in the order their records come.
enum class FramebufferClass { AtiFbStub, IONDRVDevice, AppleIntelFramebuffer };
constexpr struct {
  FramebufferClass kind;
  const char* name;
} kFramebufferClasses[] = {
    {FramebufferClass::AtiFbStub, "AtiFbStub"},
    {FramebufferClass::IONDRVDevice, "IONDRVDevice"},
    {FramebufferClass::AppleIntelFramebuffer, "AppleIntelFramebuffer"},
};

// A registry name as text; nothing when it cannot be read or is no UTF-8.
std::optional<std::string> registryName(io_registry_entry_t entry) {
  io_name_t buffer{};
  if (IORegistryEntryGetName(entry, buffer) != KERN_SUCCESS) return std::nullopt;
  std::string name(buffer, strnlen(buffer, sizeof buffer));
  if (!tvx::isValidUtf8(name)) return std::nullopt;
  return name;
}

// The framebuffer name of a service with the given parent, by its class; nothing when it cannot be
// found.
std::optional<std::string> framebufferName(FramebufferClass kind, io_service_t service, io_registry_entry_t parent,
                                           bool parentIDRead) {
  RegistryHandle child;  // where the class needs one; a failed lookup leaves it empty
  switch (kind) {
    case FramebufferClass::AtiFbStub:
      return registryName(service);
    case FramebufferClass::IONDRVDevice:
      // A failed child lookup shows only as a name that cannot be read.
      (void)IORegistryEntryGetChildEntry(service, kIOServicePlane, child.put());
      return registryName(child.get());
    case FramebufferClass::AppleIntelFramebuffer: {
      (void)IORegistryEntryGetChildEntry(parent, kIOServicePlane, child.put());
      if (!parentIDRead) return std::nullopt;
      // The platform identifier names the framebuffer layout; without one, the child's name does.
      const int64_t platformID = pciDevice::grabNumber("AAPL,ig-platform-id", parent).int64Value();
      if (platformID == 0) return registryName(child.get());
      return "0x" + tvx::hexFromNumber(static_cast<uint64_t>(platformID), 8, tvx::LetterCase::kUpper);
    }
  }
  return std::nullopt;
}

// One class's pass: appends a record per run of services under one parent.
class Pass {
 public:
  Pass(tvx::Array& records, TarvexError& code) : records_(records), code_(code) {}

  void run(uint32_t masterPort, const char* className, FramebufferClass kind) {
    RegistryHandle iterator;
    if (IOServiceGetMatchingServices(masterPort, IOServiceMatching(className), iterator.put()) != KERN_SUCCESS) return;
    while (RegistryHandle service{IOIteratorNext(iterator.get())}) turn(kind, service.get());
    finishPending();
  }

 private:
  void turn(FramebufferClass kind, io_service_t service) {
    RegistryHandle parent;  // a failed lookup leaves it empty, and the parent's ID unread
    (void)IORegistryEntryGetParentEntry(service, kIOServicePlane, parent.put());
    uint64_t parentID = 0;
    const bool parentIDRead = IORegistryEntryGetRegistryEntryID(parent.get(), &parentID) == KERN_SUCCESS;

    // One more port of the adapter whose record is pending.
    if (pending_ && parentID == parentID_) {
      ++ports_;
      return;
    }
    finishPending();
    parentID_ = parentID;

    auto name = framebufferName(kind, service, parent.get(), parentIDRead);
    // A record needs all of its texts; a model that is no text counts like an unreadable name.
    auto model = name ? pciDevice::grabString("model", parent.get()) : std::nullopt;
    if (!name || !model) {
      code_ = TarvexErrorIOKit;
      return;
    }
    pending_ = tvx::Dictionary{
        {"device", tvx::Value(tvx::ObjectRef(pciDevice::create(parent.get())))},
        {"model", tvx::Value(std::move(*model))},
        {"framebuffer", tvx::Value(std::move(*name))},
    };
    ports_ = 1;
  }

  void finishPending() {
    if (!pending_) return;
    pending_->insert_or_assign("ports", tvx::Value(tvx::Number::sint32(ports_)));
    records_.push_back(tvx::Value(std::move(*pending_)));
    pending_.reset();
    ports_ = 0;
  }

  tvx::Array& records_;
  TarvexError& code_;
  std::optional<tvx::Dictionary> pending_;
  uint64_t parentID_ = 0;
  int32_t ports_ = 0;
};

// ---- The integrated GPU of Apple silicon ------------------------------------------------------
// Its GPU is no PCI device and drives no framebuffer of the classes above: the accelerator service
// (AGXAcceleratorG13G and its kin, all AGXAccelerator) is the GPU, and the display controllers
// (AppleCLCD2, subclasses of IOMobileFramebuffer) are its framebuffers.

constexpr std::string_view kAcceleratorClass = "AGXAccelerator";
constexpr std::string_view kDisplayControllerClass = "IOMobileFramebuffer";

// A display controller by its class name, where the registry does not know the class's chain. The
// framebuffer's user clients (IOMobileFramebufferUserClient) are no display controllers.
bool namesDisplayController(std::string_view className) {
  return className.starts_with("AppleCLCD") || className == kDisplayControllerClass ||
         className == "IOMobileFramebufferAP";
}

// The services of a class, as matching finds them, with their entry IDs; `keep` picks among them.
template <class Keep>
std::vector<std::pair<uint64_t, RegistryHandle>> services(uint32_t masterPort, const char* className, Keep keep) {
  std::vector<std::pair<uint64_t, RegistryHandle>> found;
  RegistryHandle iterator;
  if (IOServiceGetMatchingServices(masterPort, IOServiceMatching(className), iterator.put()) != KERN_SUCCESS)
    return found;
  while (RegistryHandle service{IOIteratorNext(iterator.get())}) {
    uint64_t entryID = 0;
    if (IORegistryEntryGetRegistryEntryID(service.get(), &entryID) != KERN_SUCCESS) continue;
    if (keep(service.get())) found.emplace_back(entryID, std::move(service));
  }
  return found;
}

bool classNameSays(io_service_t service, bool (*says)(std::string_view)) {
  auto className = IOObjectCopyClass(service);
  return className && says(*className);
}

// The services that conform to the class, or whose own class name says they are one: a snapshot
// of `ioreg -l` names each entry's class without its superclasses. Each once, in registry order of
// the two lookups.
std::vector<std::pair<uint64_t, RegistryHandle>> servicesOfKind(uint32_t masterPort, std::string_view ancestor,
                                                                bool (*says)(std::string_view)) {
  auto found = services(masterPort, std::string(ancestor).c_str(), [](io_service_t) { return true; });
  // Every service conforms to IOService: the walk sees each entry's own class name.
  std::set<uint64_t> seen;
  for (const auto& [entryID, service] : found) seen.insert(entryID);
  for (auto& named : services(masterPort, "IOService", [says](io_service_t s) { return classNameSays(s, says); }))
    if (seen.insert(named.first).second) found.push_back(std::move(named));
  return found;
}

// One record for the first accelerator: its model, the name of the first display controller as
// the framebuffer (the accelerator's own name where there is none), the display controllers as
// ports, and "gpu-core-count" where the accelerator has one. Absent without an accelerator, or
// when its model or the framebuffer's name is no text.
std::optional<tvx::Dictionary> integratedGpuRecord(uint32_t masterPort) {
  auto accelerators = servicesOfKind(masterPort, kAcceleratorClass,
                                     [](std::string_view c) { return c.starts_with(kAcceleratorClass); });
  if (accelerators.empty()) return std::nullopt;
  const io_service_t gpu = accelerators.front().second.get();
  auto displays = servicesOfKind(masterPort, kDisplayControllerClass, &namesDisplayController);

  auto model = pciDevice::grabString("model", gpu);
  auto framebuffer = registryName(displays.empty() ? gpu : displays.front().second.get());
  if (!model || !framebuffer) return std::nullopt;
  tvx::Dictionary record{
      {"device", tvx::Value(tvx::ObjectRef(pciDevice::create(gpu)))},
      {"model", tvx::Value(std::move(*model))},
      {"framebuffer", tvx::Value(std::move(*framebuffer))},
      {"ports", tvx::Value(tvx::Number::sint32(static_cast<int32_t>(displays.size())))},
  };
  if (auto cores = IORegistryEntryCreateCFProperty(gpu, "gpu-core-count", kCFAllocatorDefault, 0);
      cores && cores->asNumber())
    record.insert_or_assign("gpu-core-count", tvx::Value(*cores->asNumber()));
  return record;
}

}  // namespace

bool createGraphicsReport(uint32_t masterPort, tvx::Array& report, tvx::ErrorRef* error) {
  tvx::Array records;
  TarvexError code = TarvexErrorSuccess;
  for (const auto& c : kFramebufferClasses) Pass(records, code).run(masterPort, c.name, c.kind);
  if (records.empty()) {
    if (auto gpu = integratedGpuRecord(masterPort)) records.push_back(tvx::Value(std::move(*gpu)));
  }
  report = std::move(records);
  if (error) *error = synthesizeError(code);
  return !report.empty();
}

}  // namespace tvx::pci
