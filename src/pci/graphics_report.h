// SPDX-License-Identifier: MIT
// The graphics adapters as the registry shows them through their framebuffer services: one
// record per run of framebuffer services under the same parent (the adapter's PCI device), with
// the adapter's pciDevice, its model, the name of its first framebuffer and the number of ports.
// Where no framebuffer service of those classes exists, an Apple silicon GPU (an AGXAccelerator
// service) gives the one record: its model, its display controllers as ports, and its
// "gpu-core-count" under that key. The facade's graphicsCreateReport forms call this with their
// registry connection.
#pragma once

#include <tarvex/values.h>

#include <cstdint>

namespace tvx::pci {

// Writes the records to `report` (an empty array when there are none) and answers whether there
// is at least one. A given error out-parameter always receives an error object: code 0, or 3 when
// a framebuffer service had to be skipped because its name (or its adapter's model) could not be
// read as text.
[[nodiscard]] bool createGraphicsReport(uint32_t masterPort, tvx::Array& report, tvx::ErrorRef* error);

}  // namespace tvx::pci
