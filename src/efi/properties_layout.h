// SPDX-License-Identifier: MIT
// The EFI device-properties byte layout, written and read back. It is the property buffer of
// Apple's firmware (EFI_DEVICE_PATH_PROPERTY_BUFFER, as OpenCorePkg's DevicePathPropertyDatabase.h
// declares it): a 12-byte header (total length, version 1, device count), then per device a block
// of its length, its property count, its device path closed by an end node, and its property
// entries, each name and value behind a length that counts itself. Every integer is
// little-endian. Writer and reader share these constants so that what one writes the other reads.
#pragma once

#include <tarvex/efi_layout.h>

#include <cstdint>
#include <span>
#include <vector>

#include "foundation/result.h"

namespace tvx::efi {

// Device path node types and subtypes (UEFI 2.10, 10.3 Device Path Nodes): ACPI, PCI, and the
// node that ends an entire path.
inline constexpr uint8_t kAcpiNodeType = 0x02, kAcpiNodeSubtype = 0x01;
inline constexpr uint8_t kPciNodeType = 0x01, kPciNodeSubtype = 0x01;
inline constexpr uint8_t kEndNodeType = 0x7F, kOldEndNodeType = 0xFF, kEndEntireSubtype = 0xFF;
inline constexpr uint32_t kLayoutVersion = 1;
inline constexpr uint32_t kHeaderSize = 12;
inline constexpr uint32_t kBlockHeaderSize = 8;
inline constexpr uint32_t kNodeHeaderSize = 4;
inline constexpr uint32_t kLengthFieldSize = 4;

// The compressed EISA form of a PNPxxxx identifier, as an ACPI node's _HID holds it: 0x41D0 ("PNP")
// in the low half, the number in the high half (UEFI 2.10, 10.3 Device Path Nodes, ACPI Device Path).
[[nodiscard]] constexpr uint32_t eisaPnpId(uint32_t pnpNumber) { return ((pnpNumber & 0xFFFF) << 16) | 0x41D0; }

// An ACPI root-bridge node for the given PNP number and "_UID".
[[nodiscard]] PathNode acpiNode(uint32_t pnpNumber, uint32_t uid);
// A PCI node for one level of the bus: function first, then device.
[[nodiscard]] PathNode pciNode(uint8_t function, uint8_t device);

// The low `width` bytes of a value's 64-bit two's complement, least significant first.
[[nodiscard]] std::vector<uint8_t> integerBytes(int64_t value, size_t width);

// The whole layout for these devices, in order.
[[nodiscard]] std::vector<uint8_t> writeLayout(const std::vector<Device>& devices);

// The devices in order, or the first fault met. Every length field is checked against the bytes
// that remain before anything is read behind it, so a truncated or forged string is refused at
// the byte offset where it went wrong.
[[nodiscard]] Result<std::vector<Device>> decodeLayout(std::span<const uint8_t> bytes);

}  // namespace tvx::efi
