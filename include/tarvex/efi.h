// SPDX-License-Identifier: MIT
// efiObject: one PCI device and the properties to inject into it, and the class-level
// operations that turn a list of them into an EFI device-properties string (the hexadecimal text
// of each device's UEFI path and its named values) or read such a string back.
#pragma once

#include <tarvex/atomic_field.h>
#include <tarvex/efi_layout.h>
#include <tarvex/export.h>
#include <tarvex/values.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class pciDevice;

class TARVEX_API efiObject {
 public:
  // A new object holding both. Property values are numbers; each number's kind sets the width
  // its value takes in the string (NumberSize).
  static std::shared_ptr<efiObject> create(std::shared_ptr<pciDevice> device, tvx::Dictionary properties);

  // The record of the first PCI device the registry holds at bus:device.function (in registry
  // order, whatever its PCI domain), read as pciDevice::create reads an entry, so
  // that an object made with it finds its path by that entry's vendor and device IDs. nullptr when
  // no PCI device sits there or the registry cannot list its PCI devices.
  static std::shared_ptr<pciDevice> pciDeviceAt(uint8_t bus, uint8_t device, uint8_t function);

  // The UEFI path of the registry entry a record was read from (pciDevice::create gives its entry
  // ID), or of the first entry with its vendor and device IDs for a record made by hand; absent
  // when it cannot be built (see stringWithArray).
  static std::optional<std::vector<tvx::efi::PathNode>> devicePath(const pciDevice& device);

  // The device-properties string for these objects, in order: lower-case hexadecimal digits of
  // the layout holding each device's UEFI path (found by walking the registry from the first
  // entry with the device's vendor and device IDs up to its PNP root bridge, whose identifier is the
  // one its "compatible" names, as the firmware writes it, else its "name") and its properties,
  // each value cut to its width. Absent when any object's path cannot be built.
  static std::optional<std::string> stringWithArray(const std::vector<std::shared_ptr<efiObject>>& objects);

  // The byte width a property value takes: 1, 2, 4 or 8 by the number's kind; 0 for a value that
  // is no number, which is then written with no value bytes.
  static int32_t NumberSize(const tvx::Value& number);

  // Reads a device-properties string back into its devices: their paths (PciRoot(0x0)/Pci(0x2,0x0)
  // through tvx::efi::pathText) and properties. A malformed or truncated string gives an error
  // naming the character or byte where it goes wrong.
  static tvx::efi::DecodeResult decodeString(std::string_view hex);

  // Each accessor reads or replaces its field whole, so a reader never sees half of a write.
  tvx::Dictionary properties() const;
  void setProperties(tvx::Dictionary properties);
  std::shared_ptr<pciDevice> device() const;
  void setDevice(std::shared_ptr<pciDevice> device);

 private:
  tvx::AtomicField<tvx::Dictionary> properties_;
  tvx::AtomicField<std::shared_ptr<pciDevice>> device_;
};
