// SPDX-License-Identifier: MIT
// Fault injection for the OS stand-ins: a test makes a chosen call fail with a chosen status, so
// that every error path of the library above can be walked without a broken machine.
#pragma once

#include <tarvex/values.h>

#include <cstdint>
#include <optional>

namespace tvx::os::faults {

enum class Call : uint8_t {
  IOMasterPort,
  IOServiceMatching,
  IOServiceGetMatchingService,
  IOServiceGetMatchingServices,
  IOIteratorNext,
  IORegistryEntryFromPath,
  IORegistryEntryCreateCFProperties,
  IORegistryEntryCreateCFProperty,
  IORegistryEntryGetParentEntry,
  IORegistryEntryGetChildEntry,
  IORegistryEntryGetName,
  IORegistryEntryGetRegistryEntryID,
  IOObjectCopyClass,
  HostStatistics,
  DictionaryCreate,  // making a new dictionary (the MAC address query's inner matching dictionary)
};

// From then on, `call` succeeds `skip` more times and then fails with `status`, `times` times in a
// row (-1: for good). A call that answers a handle or a value answers 0 or nothing when it fails.
void inject(Call call, int32_t status, int skip = 0, int times = -1);
void clear(Call call);
void clearAll();
// Whether a fault injected for `call` is still waiting: its skips not used up, or it fails for
// good. A test that finds its fault still waiting knows the operation never reached that use.
bool armed(Call call);

// Consulted by each stand-in call: the status to fail with, or nothing to go ahead.
std::optional<int32_t> check(Call call);

// The library's clock. Figures that depend on the day (a battery's age) read the current instant
// here, so that a test can fix it: after fixClock every reading answers `instant` until
// clearClock (or clearAll) lets the system clock through again.
void fixClock(Date instant);
void clearClock();
[[nodiscard]] Date now();

// Clears every fault, and a fixed clock, when it goes out of scope.
struct ScopedFaults {
  ScopedFaults() = default;
  ~ScopedFaults() { clearAll(); }
  ScopedFaults(const ScopedFaults&) = delete;
  ScopedFaults& operator=(const ScopedFaults&) = delete;
};

}  // namespace tvx::os::faults
