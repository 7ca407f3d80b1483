// SPDX-License-Identifier: MIT
// The device registry stand-in: the IOKit-shaped calls the library makes, answered from the
// active source's registry tree (os/registry_tree.h), and the ownership of the handles they hand
// out. Handles are 32-bit, 0 = none, counted in a handle table so that tests can prove that
// nothing leaked and nothing was released twice; a RegistryHandle makes "exactly once" the only
// outcome for the code that holds one.
#pragma once

#include <tarvex/values.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "os/core_foundation.h"
#include "os/mach_status.h"

namespace tvx::os {

using io_object_t = uint32_t;
using io_registry_entry_t = io_object_t;
using io_service_t = io_object_t;
using io_iterator_t = io_object_t;
using IOOptionBits = uint32_t;
using io_name_t = char[128];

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
// The entry of that registry ID, as a matching dictionary; callers may add "IOProviderClass" and
// "IOPropertyMatch" to it as to any other.
inline constexpr const char* kIORegistryEntryIDKey = "IORegistryEntryID";
MatchingDictionary IORegistryEntryIDMatching(uint64_t entryID);
io_service_t IOServiceGetMatchingService(mach_port_t masterPort, const MatchingDictionary& matching);
kern_return_t IOServiceGetMatchingServices(mach_port_t masterPort, const MatchingDictionary& matching,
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
  size_t outstanding = 0;   // handles obtained and not yet released
  size_t deadReleases = 0;  // releases of a handle that was not live (double release, or never issued)
};
HandleAccounts handleAccounts();

// ---- Handle ownership -----------------------------------------------------------------------
// A release of 0 or of a handle already given back counts as a dead release, and a handle never
// given back stays outstanding; holding each one in a RegistryHandle releases it exactly once, on
// every way out of a function.

// Owns one registry object handle (an entry, a service or an iterator), or none (0). Move-only.
class RegistryHandle {
 public:
  RegistryHandle() = default;
  // Owns a handle a registry call just returned; 0 (a lookup that found nothing) owns none.
  explicit RegistryHandle(io_object_t handle) noexcept : handle_(handle) {}
  ~RegistryHandle() { reset(); }

  RegistryHandle(RegistryHandle&& other) noexcept : handle_(other.take()) {}
  RegistryHandle& operator=(RegistryHandle&& other) noexcept {
    reset(other.take());
    return *this;
  }
  RegistryHandle(const RegistryHandle&) = delete;
  RegistryHandle& operator=(const RegistryHandle&) = delete;

  // Owns the handle that plain storage holds (a member of a class whose public header cannot name
  // this type), leaving 0 there so that the storage never hands it out again.
  [[nodiscard]] static RegistryHandle adopt(io_object_t& held) noexcept {
    return RegistryHandle(std::exchange(held, 0));
  }

  io_object_t get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return handle_ != 0; }

  // Releases the handle owned, if any, and owns `handle` instead.
  void reset(io_object_t handle = 0) noexcept {
    if (handle_ != 0) IOObjectRelease(handle_);
    handle_ = handle;
  }
  // Hands the handle on without releasing it; this one then owns none.
  [[nodiscard]] io_object_t take() noexcept { return std::exchange(handle_, 0); }
  // Where a registry call that answers a handle through a pointer writes it: the handle owned
  // before is released first, so a call must not also be given that handle to read. A call that
  // fails writes nothing and leaves none owned.
  io_object_t* put() noexcept {
    reset();
    return &handle_;
  }

 private:
  io_object_t handle_ = 0;
};

}  // namespace tvx::os
