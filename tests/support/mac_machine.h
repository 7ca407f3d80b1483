// SPDX-License-Identifier: MIT
// The invented MacBook Pro of the report tests (support/mac_fixture.h), whole, for tests that walk
// many parts of the library at once (fault campaigns, thread hammers): every named kernel value
// the library reads, VM statistics, and a registry with the platform expert, SMC, battery and boot
// ROM plus one PCI root bridge (PNP0A08) holding an Intel GPU with two framebuffers and an Ethernet
// controller with the primary interface. Serials, UUIDs and addresses are invented.
#pragma once

#include <memory>

#include "os/kernel_values.h"
#include "os/registry_tree.h"
#include "os/source.h"
#include "os/vm_statistics.h"

namespace tvx::testing {

std::shared_ptr<os::KernelValueTable> macKernelValues();
os::vm_statistics_data_t macVMCounters();
std::shared_ptr<const os::Registry> macRegistry();

// All three in one source.
std::shared_ptr<os::Source> macMachine();

}  // namespace tvx::testing
