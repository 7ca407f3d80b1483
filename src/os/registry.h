// The device registry stand-in: the IOKit-shaped calls the library makes, answered from the
// active source's registry tree (os/registry_tree.h). Handles are 32-bit, 0 = none, counted in a
// handle table so that tests can prove that nothing leaked and nothing was released twice.
#pragma once

#include <tarvex/values.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "os/mach_types.h"

namespace tvx::os {

using IOReturn = kern_return_t;
using io_object_t = uint32_t;
using io_registry_entry_t = io_object_t;
using io_service_t = io_object_t;
using io_iterator_t = io_object_t;
using IOOptionBits = uint32_t;
using io_name_t = char[128];
using CFAllocatorRef = const void*;
inline constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;

// Statuses, with the platform's values.
inline constexpr kern_return_t KERN_SUCCESS = 0;
inline constexpr kern_return_t KERN_INVALID_ARGUMENT = 4;
inline constexpr kern_return_t KERN_FAILURE = 5;
inline constexpr kern_return_t KERN_RESOURCE_SHORTAGE = 6;
inline constexpr kern_return_t KERN_INVALID_NAME = 15;
inline constexpr IOReturn kIOReturnSuccess = 0;
inline constexpr IOReturn kIOReturnError = static_cast<IOReturn>(0xE00002BC);
inline constexpr IOReturn kIOReturnNoMemory = static_cast<IOReturn>(0xE00002BD);
inline constexpr IOReturn kIOReturnNoResources = static_cast<IOReturn>(0xE00002BE);
inline constexpr IOReturn kIOReturnBadArgument = static_cast<IOReturn>(0xE00002C2);
inline constexpr IOReturn kIOReturnNoDevice = static_cast<IOReturn>(0xE00002C0);
inline constexpr IOReturn kIOReturnUnsupported = static_cast<IOReturn>(0xE00002C7);
inline constexpr IOReturn kIOReturnNotPermitted = static_cast<IOReturn>(0xE00002E2);
inline constexpr IOReturn kIOReturnNotFound = static_cast<IOReturn>(0xE00002F0);

// The task's bootstrap port and the default master port.
extern const mach_port_t bootstrap_port;
inline constexpr mach_port_t kIOMasterPortDefault = 0;

inline constexpr const char* kIOServicePlane = "IOService";
inline constexpr const char* kIODeviceTreePlane = "IODeviceTree";

// A matching dictionary: "IOProviderClass" names the class (matched with its subclasses), an
// optional "IOPropertyMatch" dictionary lists property values an entry must all hold. Shared and
// writable, as callers add "IOPropertyMatch" after IOServiceMatching made it; a lookup consumes it.
using MatchingDictionary = std::shared_ptr<Dictionary>;

kern_return_t IOMasterPort(mach_port_t bootstrapPort, mach_port_t* masterPort);
MatchingDictionary IOServiceMatching(const char* className);
io_service_t IOServiceGetMatchingService(mach_port_t masterPort, MatchingDictionary matching);
kern_return_t IOServiceGetMatchingServices(mach_port_t masterPort, MatchingDictionary matching,
                                           io_iterator_t* iterator);
io_object_t IOIteratorNext(io_iterator_t iterator);
io_registry_entry_t IORegistryEntryFromPath(mach_port_t masterPort, const char* path);
kern_return_t IORegistryEntryCreateCFProperties(io_registry_entry_t entry, std::shared_ptr<Dictionary>* properties,
                                                CFAllocatorRef allocator, IOOptionBits options);
std::optional<Value> IORegistryEntryCreateCFProperty(io_registry_entry_t entry, const std::string& key,
                                                     CFAllocatorRef allocator, IOOptionBits options);
kern_return_t IORegistryEntryGetParentEntry(io_registry_entry_t entry, const char* plane, io_registry_entry_t* parent);
kern_return_t IORegistryEntryGetChildEntry(io_registry_entry_t entry, const char* plane, io_registry_entry_t* child);
kern_return_t IORegistryEntryGetName(io_registry_entry_t entry, io_name_t name);
kern_return_t IORegistryEntryGetRegistryEntryID(io_registry_entry_t entry, uint64_t* entryID);
std::optional<std::string> IOObjectCopyClass(io_object_t object);
kern_return_t IOObjectRelease(io_object_t object);

// The handle table's accounts, for tests.
struct HandleAccounts {
  size_t outstanding = 0;      // handles obtained and not yet released
  size_t deadReleases = 0;     // releases of a handle that was not live (double release, or never issued)
};
HandleAccounts handleAccounts();

}  // namespace tvx::os
