// SPDX-License-Identifier: MIT
// The worked example of the device-properties layout, shared by the writer's, the reader's and
// efiObject's tests: one device at Pci(0x2,0x0) below a PNP0A03 root bridge with UID 0, holding
// the 8-bit property abc = 1.
#pragma once

#include "efi/properties_layout.h"

namespace tvx::efi::testing {

inline constexpr const char* kWorkedExampleHex =
    "3b000000"
    "01000000"
    "01000000"
    "2f000000"
    "01000000"
    "02010c00"
    "d041030a"
    "00000000"
    "01010600"
    "0002"
    "7fff0400"
    "0c000000"
    "6100620063000000"
    "05000000"
    "01";

inline Device workedExampleDevice() {
  return Device{{acpiNode(0x0A03, 0), pciNode(0, 2)}, {Property{"abc", integerBytes(1, 1)}}};
}

}  // namespace tvx::efi::testing
