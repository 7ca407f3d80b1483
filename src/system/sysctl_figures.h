// SPDX-License-Identifier: MIT
// The kernel values the reports show as figures: sizes, counts and clocks. None of them can be
// below zero, yet a dump may hold one that is (a damaged file, or a 64-bit pattern such as
// 18446744073709551615 that reads back as -1); shown as it is, -8 GiB of memory looks like a
// reading. Such a value is one that cannot be read, and the report gives it its fallback.
#pragma once

#include <tarvex/values.h>

namespace tvx::system {

// As sysctlDoubleForKey (tarvex/sysctl.h); a value below zero fails as well, with the kernel-value
// error of code 6 for the key and ERANGE behind it. `value` is written only on success.
[[nodiscard]] bool sysctlFigureForKey(const char* key, double& value, tvx::ErrorRef* error);

}  // namespace tvx::system
