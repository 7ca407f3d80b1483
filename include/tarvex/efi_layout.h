// SPDX-License-Identifier: MIT
// The pieces of an EFI device-properties string as plain data: each device's UEFI device path and
// the named properties injected into it. efiObject builds these from the registry and writes them
// out as hexadecimal text; reading such a text back gives the same pieces, so that a user can check
// a string before handing it to the firmware.
#pragma once

#include <tarvex/export.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::efi {

// One node of a UEFI device path: its type, subtype and the bytes after its 4-byte header.
struct PathNode {
  uint8_t type = 0;
  uint8_t subtype = 0;
  std::vector<uint8_t> data;
  friend bool operator==(const PathNode&, const PathNode&) = default;
};

// One injected property: its name and the value bytes exactly as they stand in the layout (a
// number's value is already cut to its width, least significant byte first).
struct Property {
  std::string name;  // UTF-8; written as UTF-16LE
  std::vector<uint8_t> value;
  friend bool operator==(const Property&, const Property&) = default;
};

// One device block. The path holds every node up to, not including, the end node that closes it.
struct Device {
  std::vector<PathNode> path;
  std::vector<Property> properties;
  friend bool operator==(const Device&, const Device&) = default;
};

// Why a string could not be read, and where: a character of the hexadecimal text, or a byte of
// the layout that the text spells.
struct TARVEX_API DecodeError {
  enum class Where : uint8_t { TextCharacter, LayoutByte };
  Where where = Where::LayoutByte;
  size_t offset = 0;
  std::string reason;

  // "byte 12: ..." or "character 7: ..."
  std::string message() const;
};

// What reading a string gave: the devices in order, or the first fault met.
struct DecodeResult {
  std::vector<Device> devices;
  std::optional<DecodeError> error;
  bool ok() const { return !error; }
};

// Bytes as a device-properties string spells them: two lower-case hexadecimal digits per byte, in
// order, with no separator or prefix.
[[nodiscard]] TARVEX_API std::string hexFromBytes(std::span<const uint8_t> bytes);

// The bytes of hexadecimal text in every usual way of writing them: one run of digits, the wrapped
// lines of `xxd -p`, bytes or groups separated by white space, each with or without "0x", the
// whole in ioreg's <...>; or NVRAM's escaped bytes as `nvram -p` prints them (%02%01%0c%00%d0A...,
// each byte that is no printable character as % and two digits). Absent for anything else, with
// the character where it goes wrong in `error` when given.
[[nodiscard]] TARVEX_API std::optional<std::vector<uint8_t>> bytesOfHexText(std::string_view text,
                                                                            std::string* error = nullptr);

// The UEFI text form of a path: PciRoot(0x0)/Pci(0x2,0x0). PciRoot is the root bridge PNP0A03,
// PcieRoot PNP0A08; root bridges with another PNP identifier show as Acpi(PNP0A05,0x0), other
// ACPI identifiers as Acpi(0x...,0x0); nodes of other kinds in the generic Path(type,subtype,hex).
TARVEX_API std::string pathText(const std::vector<PathNode>& path);

// The path a text of that form names: nodes separated by "/", numbers hexadecimal after "0x" or
// decimal. Absent for any other text, with the node that is wrong and why in `error` when given.
[[nodiscard]] TARVEX_API std::optional<std::vector<PathNode>> pathFromText(std::string_view text,
                                                                           std::string* error = nullptr);

// A path as the firmware stores it: its nodes, each behind its type, subtype and length, then the
// end node (7f ff 04 00). Absent when a node holds more data than its 16-bit length can count
// (65,531 bytes), rather than written with a length that wrapped.
[[nodiscard]] TARVEX_API std::optional<std::vector<uint8_t>> pathBytes(const std::vector<PathNode>& path);

// The nodes of such bytes, without the end node (7f ff, or the ff ff of old firmware). Absent, with the byte where it
// goes wrong in `error` when given, unless the bytes are nodes closed by an end node that ends them.
[[nodiscard]] TARVEX_API std::optional<std::vector<PathNode>> pathFromBytes(std::span<const uint8_t> bytes,
                                                                            std::string* error = nullptr);

// The device-properties string of these devices, in order, as efiObject::stringWithArray writes
// one: for devices whose paths are given rather than found in the registry.
[[nodiscard]] TARVEX_API std::string stringWithDevices(const std::vector<Device>& devices);

}  // namespace tvx::efi
