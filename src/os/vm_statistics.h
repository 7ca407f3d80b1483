// SPDX-License-Identifier: MIT
// The Mach host statistics stand-in: mach_host_self and host_statistics with the HOST_VM_INFO
// flavour, answered by the active source's VMStatistics provider.
#pragma once

#include <string_view>

#include "os/mach_status.h"

namespace tvx::os {

using host_t = mach_port_t;
using host_flavor_t = integer_t;
using host_info_t = integer_t*;
using mach_msg_type_number_t = natural_t;

inline constexpr host_flavor_t HOST_VM_INFO = 2;

// The virtual-memory counters, in pages, in the platform's order.
struct vm_statistics_data_t {
  natural_t free_count;  // includes the speculative pages
  natural_t active_count;
  natural_t inactive_count;
  natural_t wire_count;
  natural_t zero_fill_count;
  natural_t reactivations;
  natural_t pageins;
  natural_t pageouts;
  natural_t faults;
  natural_t cow_faults;
  natural_t lookups;
  natural_t hits;
  natural_t purgeable_count;
  natural_t purges;
  natural_t speculative_count;
};

inline constexpr mach_msg_type_number_t HOST_VM_INFO_COUNT = sizeof(vm_statistics_data_t) / sizeof(integer_t);
static_assert(HOST_VM_INFO_COUNT == 15);

// A provider of the counters: the statistics, or the kernel return code of the failure.
class VMStatistics {
 public:
  virtual ~VMStatistics() = default;
  struct Reading {
    kern_return_t status;
    vm_statistics_data_t counters;
  };
  virtual Reading read() = 0;
  // The file the counters were read from (os/figure_sources.h), empty where the provider does
  // not tell.
  virtual std::string_view source() const { return {}; }
};

// Fixed counters, for tests and saved dumps. Failures come from the fault injection table.
class VMStatisticsTable : public VMStatistics {
 public:
  explicit VMStatisticsTable(vm_statistics_data_t counters, std::string_view source = {})
      : counters_(counters), source_(source) {}
  Reading read() override { return {0, counters_}; }
  std::string_view source() const override { return source_; }

 private:
  vm_statistics_data_t counters_;
  std::string_view source_;  // one of the names of os/figure_sources.h, which live as long
};

// The host port of this task.
mach_port_t mach_host_self();

// Fills `info` with *count counters of the flavour. Fails with KERN_INVALID_ARGUMENT for another
// flavour or host, with KERN_FAILURE for fewer than HOST_VM_INFO_COUNT counters or a source
// without statistics, or with the injected status.
kern_return_t host_statistics(host_t host, host_flavor_t flavor, host_info_t info, mach_msg_type_number_t* count);

}  // namespace tvx::os
