// SPDX-License-Identifier: MIT
// The hardware address of the machine's primary Ethernet interface (the process-information
// category's MAC address query of a Mac).
#pragma once

#include <tarvex/export.h>

#include <optional>
#include <string>

namespace tvx {

// Twelve lower-case hexadecimal digits without separators, such as 021a2b3c4d5e; nullopt when the
// registry has no primary Ethernet interface or refuses the lookup. Reads the registry through
// the default connection and keeps no state. It takes no error object: what goes wrong is told in
// diagnostic lines, which go to the host's log hook (tarvex/standard_output.h) and nowhere while
// none is set.
TARVEX_API std::optional<std::string> macAddress();

}  // namespace tvx
