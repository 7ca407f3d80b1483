// SPDX-License-Identifier: MIT
#include "faults/fault_sweep.h"

#include <gtest/gtest.h>

#include "os/registry.h"

namespace tvx::testing {

using os::faults::Call;

namespace {

// Far beyond the uses any operation makes of one call on the fixtures; reaching it means the
// operation loops.
constexpr int kMaxUses = 4096;

const char* callName(Call call) {
  switch (call) {
    case Call::IOMasterPort:
      return "IOMasterPort";
    case Call::IOServiceMatching:
      return "IOServiceMatching";
    case Call::IOServiceGetMatchingService:
      return "IOServiceGetMatchingService";
    case Call::IOServiceGetMatchingServices:
      return "IOServiceGetMatchingServices";
    case Call::IOIteratorNext:
      return "IOIteratorNext";
    case Call::IORegistryEntryFromPath:
      return "IORegistryEntryFromPath";
    case Call::IORegistryEntryCreateCFProperties:
      return "IORegistryEntryCreateCFProperties";
    case Call::IORegistryEntryCreateCFProperty:
      return "IORegistryEntryCreateCFProperty";
    case Call::IORegistryEntryGetParentEntry:
      return "IORegistryEntryGetParentEntry";
    case Call::IORegistryEntryGetChildEntry:
      return "IORegistryEntryGetChildEntry";
    case Call::IORegistryEntryGetName:
      return "IORegistryEntryGetName";
    case Call::IORegistryEntryGetRegistryEntryID:
      return "IORegistryEntryGetRegistryEntryID";
    case Call::IOObjectCopyClass:
      return "IOObjectCopyClass";
    case Call::HostStatistics:
      return "host_statistics";
    case Call::DictionaryCreate:
      return "CFDictionaryCreateMutable";
  }
  return "?";
}

}  // namespace

std::string describe(const FaultStep& step) {
  return std::string(callName(step.call)) + " failing at use " + std::to_string(step.use) + " with status " +
         std::to_string(step.status);
}

const std::vector<Call>& registryCalls() {
  static const std::vector<Call> calls = {Call::IOMasterPort,
                                          Call::IOServiceMatching,
                                          Call::IOServiceGetMatchingService,
                                          Call::IOServiceGetMatchingServices,
                                          Call::IOIteratorNext,
                                          Call::IORegistryEntryFromPath,
                                          Call::IORegistryEntryCreateCFProperties,
                                          Call::IORegistryEntryCreateCFProperty,
                                          Call::IORegistryEntryGetParentEntry,
                                          Call::IORegistryEntryGetChildEntry,
                                          Call::IORegistryEntryGetName,
                                          Call::IORegistryEntryGetRegistryEntryID,
                                          Call::IOObjectCopyClass,
                                          Call::DictionaryCreate};
  return calls;
}

const std::vector<int32_t>& failureStatuses() {
  static const std::vector<int32_t> statuses = {os::kIOReturnNotFound, os::KERN_FAILURE};
  return statuses;
}

int sweepFaults(Call call, int32_t status, const std::function<void(const FaultStep&)>& operation,
                const std::function<void()>& prepare) {
  os::faults::ScopedFaults guard;
  for (int use = 0; use < kMaxUses; ++use) {
    const FaultStep step{call, status, use};
    const os::HandleAccounts before = os::handleAccounts();
    if (prepare) prepare();
    os::faults::inject(call, status, use, 1);
    operation(step);
    const bool reached = !os::faults::armed(call);
    os::faults::clear(call);
    const os::HandleAccounts after = os::handleAccounts();
    EXPECT_EQ(after.outstanding, before.outstanding) << describe(step) << ": a handle leaked";
    EXPECT_EQ(after.deadReleases, before.deadReleases) << describe(step) << ": a handle was released twice";
    if (!reached) return use;
  }
  ADD_FAILURE() << callName(call) << ": the operation kept using the call " << kMaxUses << " times";
  return kMaxUses;
}

}  // namespace tvx::testing
