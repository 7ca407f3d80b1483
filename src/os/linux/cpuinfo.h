// What /proc/cpuinfo tells that sysfs does not: the vendor and brand texts and the clock of the
// first processor. Architectures without these fields (most ARM kernels) leave them absent.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tvx::os::linux_source {

struct CpuInfo {
  std::optional<std::string> vendor;  // "vendor_id"
  std::optional<std::string> brand;   // "model name"
  std::optional<double> megahertz;    // "cpu MHz"
};

[[nodiscard]] CpuInfo parseCpuInfo(std::string_view text);

}  // namespace tvx::os::linux_source
