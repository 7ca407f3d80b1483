// SPDX-License-Identifier: MIT
// A hand-made Mac for the report tests: a platform expert, an SMC, a boot ROM node and a smart
// battery in the registry, and the kernel values the platform report reads. Each part can be left
// out or changed, so that one test shows one shape of machine. Serial numbers and UUIDs are
// invented.
#pragma once

#include <tarvex/values.h>

#include <memory>
#include <optional>
#include <string>

#include "os/kernel_values.h"
#include "os/registry_tree.h"
#include "os/source.h"

namespace tvx::testing {

struct MacShape {
  // Absent: the machine has no such entry.
  std::optional<Dictionary> platformExpert;
  std::optional<Dictionary> smc;
  std::optional<Dictionary> rom;
  std::string romAddress = "0";  // the rom node's unit address: rom@0 on most Macs
  std::optional<Dictionary> battery;
  bool byteOrderReadable = true;
  bool memorySizeReadable = true;

  // A MacBookPro11,1 with every part.
  static MacShape laptop();
  // The same machine without a battery.
  static MacShape desktop();
};

Dictionary laptopExpertProperties();
Dictionary laptopSMCProperties();
Dictionary laptopROMProperties();
Dictionary laptopBatteryProperties();

std::shared_ptr<const os::Registry> buildRegistry(const MacShape& shape);
// A source with the shape's registry and kernel values.
std::shared_ptr<os::Source> macSource(const MacShape& shape);

}  // namespace tvx::testing
