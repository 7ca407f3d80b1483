// SPDX-License-Identifier: MIT
// System Information's reports in a snapshot: finding them in a folder and putting what they know
// into the stand-ins, where the folder's registry dumps and listings do not already know it. The
// dumps are exact, the report's figures display texts read back, so the dumps win for every fact
// both give (IDs, video memory, battery figures, MAC addresses, sizes). What comes from a report
// is named "system_profiler" as its source (os/figure_sources.h).
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "foundation/result.h"
#include "os/kernel_values.h"
#include "os/registry_tree.h"
#include "os/snapshot/profiler_report.h"

namespace tvx::os::snapshot {

// The one file given to --snapshot in place of a folder: whether it is a report by its content.
[[nodiscard]] bool isProfilerReportFile(const std::filesystem::path& file);

// The folder's reports in name order: its *.spx and system_profiler*.json, *.txt and *.xml files
// (a sysdiagnose's system_profiler XML among them) that are one of the forms by content. A file
// of such a name that is in no form is passed over with a warning; one that is malformed in its
// form refuses the folder, naming the file. The report's own warnings are added to `warnings`,
// each naming its file.
[[nodiscard]] Result<std::vector<ProfilerReport>> loadProfilerReports(const std::filesystem::path& folder,
                                                                      std::vector<Refusal>* warnings);
// A report read from one file, which must be one.
[[nodiscard]] Result<ProfilerReport> loadProfilerFile(const std::filesystem::path& file,
                                                      std::vector<Refusal>* warnings);

// The kernel values the report answers and the table lacks: hw.model, hw.memsize, hw.cputype,
// hw.byteorder, hw.packages, hw.physicalcpu and machdep.cpu.core_count, hw.logicalcpu and
// machdep.cpu.thread_count where the report tells them, hw.cpufrequency, hw.l2cachesize,
// hw.l3cachesize, machdep.cpu.brand_string and machdep.cpu.vendor, hw.nperflevels with
// hw.perflevelN.* where the kinds of core are known in order, kern.osproductversion, kern.osversion
// and kern.osrelease.
void completeKernelValues(KernelValueTable& values, const ProfilerReport& report);

// The registry entries and properties the report answers and the registry lacks: a platform
// expert's model, serial number and UUID; the boot ROM's version (IODeviceTree:/rom@0, Intel); the
// SMC's version; a battery; the Ethernet interfaces with their addresses; on Apple silicon the
// GPU's model and cores. Answers whether it added anything.
bool completeRegistry(RegistryBuilder& builder, const ProfilerReport& report);

}  // namespace tvx::os::snapshot
