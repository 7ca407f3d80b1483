// SPDX-License-Identifier: MIT
// The kernel values a snapshot answers although its listing lacks them, as the Mac's own kernel
// would have: from what the listing itself holds under other names, and from the registry, which
// carries most of what the kernel reads at boot. A Mac shares its listing filtered or not at all
// (Apple silicon's `sysctl -a` hides hw.model; owners post a plain `sysctl hw`; most shared
// captures are a registry alone), so without these a snapshot's CPU, memory and model stay empty
// beside a registry that names them. A value the listing has is never replaced, and every answer
// is noted with where it came from (KernelValueTable::origin), for a trace of the reads.
#pragma once

#include "os/kernel_values.h"
#include "os/registry_tree.h"

namespace tvx::os::snapshot {

// From the listing's own names:
// - machdep.cpu.core_count and .thread_count from hw.physicalcpu and hw.logicalcpu (Apple
//   silicon's listing has no machdep.cpu counts);
// - hw.nperflevels from the hw.perflevelN names, when a listing left the count out but holds its
//   levels 0 to N-1 (in whatever order it printed them);
// - hw.model from hw.targettype, through the table of board codes (board_models.h).
void completeListing(KernelValueTable& values);

// From the registry:
// - hw.model: the platform expert's "model" (the first IOPlatformExpertDevice of the service plane);
// - hw.cputype, hw.cpusubtype and hw.byteorder: the root's "OSKernelCPUType" and
//   "OSKernelCPUSubtype", the kernel's own Mach-O type (see answerCPUType for what the kernel
//   answers of them);
// - kern.osversion: the root's "OS Build Version";
// - the CPU counts: the processors of the device tree (the cpus node's children, "device_type"
//   "cpu" on Apple silicon and "processor" on Intel), one each thread; Apple silicon's have one
//   thread a core, and their "cluster-type" (P, E) gives the performance levels;
// - hw.memsize, machdep.cpu.brand_string, hw.cpufrequency and, where the table says, the packages
//   and cores: the SMBIOS table of AppleSMBIOS (smbios_table.h).
void answerFromRegistry(KernelValueTable& values, const Registry& registry);

}  // namespace tvx::os::snapshot
