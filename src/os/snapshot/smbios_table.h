// SPDX-License-Identifier: MIT
// The SMBIOS table an Intel Mac's registry carries (AppleSMBIOS's "SMBIOS" property: the firmware's
// structures one after another, each a formatted part and its strings), read for what a Mac's
// kernel would have answered had the snapshot held its listing: the memory installed (type 17,
// memory devices), the processor's version text and clock (type 4) and, where the table is recent
// enough to say, its cores and threads. Layout: DMTF DSP0134, "System Management BIOS Reference
// Specification", sections 7.5 (type 4) and 7.18 (type 17).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tvx::os::snapshot {

struct SmbiosFacts {
  std::optional<uint64_t> memoryBytes;  // every memory device's size, added up
  // Of the first processor whose socket is populated.
  std::optional<std::string> processorVersion;
  std::optional<uint64_t> processorMaxMHz;  // "Max Speed", which the listings' hw.cpufrequency matches
  // Only where type 4 has its core and thread counts (SMBIOS 2.5 on): the older tables Apple
  // wrote hold one processor structure per thread, so that counting them counts threads.
  std::optional<uint32_t> packages, cores, threads;
};

// A structure that runs past the table ends the reading; what was read before it stands.
[[nodiscard]] SmbiosFacts readSmbiosTable(std::span<const uint8_t> table);

}  // namespace tvx::os::snapshot
