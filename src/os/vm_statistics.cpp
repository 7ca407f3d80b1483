// SPDX-License-Identifier: MIT
// host_statistics over the active source's VM statistics provider.
#include "os/vm_statistics.h"

#include <cstring>

#include "os/fault_injection.h"
#include "os/figure_sources.h"
#include "os/source.h"

namespace tvx::os {

namespace {
// The one host this task sees. Any non-zero port name will do; 0 is the null port.
constexpr mach_port_t kHostPort = 0x0103;
}  // namespace

mach_port_t mach_host_self() { return kHostPort; }

kern_return_t host_statistics(host_t host, host_flavor_t flavor, host_info_t info, mach_msg_type_number_t* count) {
  if (host != kHostPort || flavor != HOST_VM_INFO || !info || !count) return KERN_INVALID_ARGUMENT;
  if (*count < HOST_VM_INFO_COUNT) return KERN_FAILURE;
  if (auto status = faults::check(faults::Call::HostStatistics)) return *status;
  auto provider = activeSource()->vmStatistics;
  if (!provider) return KERN_FAILURE;
  VMStatistics::Reading reading = provider->read();
  if (reading.status != KERN_SUCCESS) return reading.status;
  std::memcpy(info, &reading.counters, sizeof reading.counters);
  *count = HOST_VM_INFO_COUNT;
  noteFigureSource("VM statistics", "host_statistics", provider->source());
  return KERN_SUCCESS;
}

}  // namespace tvx::os
