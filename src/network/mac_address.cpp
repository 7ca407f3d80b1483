// SPDX-License-Identifier: MIT
// The primary Ethernet interface's address: every "IOEthernetInterface" with "IOPrimaryInterface"
// true is visited in registry order and its parent's "IOMACAddress" copied into one buffer, so the
// last interface with an address wins. Whether the answer counts is decided by the last
// interface's parent lookup alone; a Mac's tools print what went wrong, and so does this.
#include <tarvex/mac_address.h>

#include <array>
#include <cstdint>
#include <string>

#include "foundation/text_scan.h"
#include "os/core_foundation.h"
#include "os/diagnostics.h"
#include "os/registry.h"

namespace tvx {

using namespace tvx::os;

namespace {

using AddressBuffer = std::array<uint8_t, 6>;

void printStatus(const char* what, kern_return_t status) {
  logLine(std::string(what) + " returned 0x" + tvx::hexFromNumber(static_cast<uint32_t>(status), 8));
}

// Ethernet interfaces, narrowed to the primary one unless the inner dictionary cannot be made.
MatchingDictionary primaryEthernetMatching() {
  MatchingDictionary matching = IOServiceMatching("IOEthernetInterface");
  if (!matching) {
    logLine("IOServiceMatching returned a NULL dictionary.");
    return nullptr;
  }
  std::shared_ptr<Dictionary> propertyMatch = CFDictionaryCreateMutable();
  if (!propertyMatch) {
    logLine("CFDictionaryCreateMutable returned a NULL dictionary.");
    return matching;
  }
  propertyMatch->insert_or_assign("IOPrimaryInterface", true);
  matching->insert_or_assign("IOPropertyMatch", std::move(*propertyMatch));
  return matching;
}

// An address shorter than six bytes fills what it has and leaves the rest zero; a value that is
// no data at all is taken as no address.
void copyAddress(const Value& property, AddressBuffer& buffer) {
  const Data* data = property.asData();
  if (!data) return;
  buffer.fill(0);
  for (size_t i = 0; i < buffer.size() && i < data->size(); ++i) buffer[i] = data->bytes[i];
}

// The parent lookup's status; the buffer takes the parent's address when it has one.
kern_return_t readInterface(io_object_t interface, AddressBuffer& buffer) {
  RegistryHandle parent;
  const kern_return_t status = IORegistryEntryGetParentEntry(interface, kIOServicePlane, parent.put());
  if (status != KERN_SUCCESS) {
    printStatus("IORegistryEntryGetParentEntry", status);
    return status;
  }
  if (auto address = IORegistryEntryCreateCFProperty(parent.get(), "IOMACAddress", kCFAllocatorDefault, 0))
    copyAddress(*address, buffer);
  return status;
}

std::string addressText(const AddressBuffer& b) { return tvx::hexFromBytes(b); }

}  // namespace

std::optional<std::string> macAddress() {
  RegistryHandle interfaces;
  const kern_return_t lookup =
      IOServiceGetMatchingServices(kIOMasterPortDefault, primaryEthernetMatching(), interfaces.put());
  if (lookup != KERN_SUCCESS) {
    printStatus("IOServiceGetMatchingServices", lookup);
    printStatus("FindEthernetInterfaces", lookup);
    return std::nullopt;
  }

  AddressBuffer buffer{};
  kern_return_t last = KERN_FAILURE;  // stays so when no interface matched
  while (RegistryHandle interface{IOIteratorNext(interfaces.get())}) last = readInterface(interface.get(), buffer);

  if (last != KERN_SUCCESS) {
    printStatus("GetMACAddress", last);
    return std::nullopt;
  }
  return addressText(buffer);
}

}  // namespace tvx
