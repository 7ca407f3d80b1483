// SPDX-License-Identifier: MIT
// Finding a device's UEFI path in the registry: from the first entry that holds the record's
// vendor and device IDs up to its ACPI root bridge, one PCI node per level that has "pcidebug".
// The lookup of a device by bus address (efiObject::pciDeviceAt) is public and defined beside the
// walk in device_path.cpp; the text form of a path is in path_text.cpp.
#pragma once

#include <tarvex/efi_layout.h>

#include <optional>
#include <vector>

class pciDevice;

namespace tvx::efi {

// The ACPI node of the root bridge, then the PCI nodes from the one nearest the root bridge down
// to the device. Absent when no entry matches, the walk meets the top of the registry before a
// named entry, a level's "pcidebug" has fewer than three numbers, or the root bridge's name is
// no PNP identifier with a number other than 0.
[[nodiscard]] std::optional<std::vector<PathNode>> devicePathOf(const pciDevice& device);

// The same walk from the very entry the record was read from (its entry ID), so that two devices
// with the same IDs get their own paths; a record made by hand (entry ID 0) is found by its IDs.
[[nodiscard]] std::optional<std::vector<PathNode>> devicePathOfEntry(const pciDevice& device);

}  // namespace tvx::efi
