// SPDX-License-Identifier: MIT
// Walks an operation through every failure of one OS stand-in call: the call fails at its first
// use in the operation, then (in a fresh run) only at its second use, and so on, until a run no
// longer reaches the failing use. After each run the registry's handle table must be as it was
// before: no handle leaked, none released twice.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "os/fault_injection.h"

namespace tvx::testing {

struct FaultStep {
  os::faults::Call call;
  int32_t status;
  int use;  // the failing use, counted from 0
};

std::string describe(const FaultStep& step);

// Every registry call a caller can see fail, and the statuses a failing one answers: a
// device-registry status with its top bit set and a Mach one.
const std::vector<os::faults::Call>& registryCalls();
const std::vector<int32_t>& failureStatuses();

// Runs `operation` once per use of `call`, that use failing with `status`; answers the number of
// uses the operation made. The operation makes its own checks of what it answered. `prepare`, when
// given, runs before each fault is injected (to make objects the operation then works on and
// lets go of); the handle table is compared from before it to after the operation.
int sweepFaults(os::faults::Call call, int32_t status, const std::function<void(const FaultStep&)>& operation,
                const std::function<void()>& prepare = {});

}  // namespace tvx::testing
