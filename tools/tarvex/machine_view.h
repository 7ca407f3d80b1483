// Machine identification as the tool shows it, for `tarvex machine` and the plain `tarvex` overview.
#pragma once

#include <tarvex/types.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "cli_context.h"

namespace tarvex_cli {

// What the machine-identification queries answered; absent where a query failed.
struct MachineIdentity {
  std::optional<std::string> model;
  std::optional<TarvexDeviceFamily> family;
  std::optional<TarvexDeviceVersion> version;
  std::optional<TarvexEndianness> byteOrder;
};

[[nodiscard]] MachineIdentity readMachineIdentity();

// {"modelIdentifier": "MacBookPro11,1", "family": "MacBook Pro", "version": {"major": 11,
// "minor": 1}, "byteOrder": "Little Endian"}; a value that could not be read, or a family or
// byte order without a name, is null.
nlohmann::json machineJson(const MachineIdentity& machine);
TextBlock machineText(const MachineIdentity& machine);

}  // namespace tarvex_cli
