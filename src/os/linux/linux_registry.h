// SPDX-License-Identifier: MIT
// The live Linux machine as a device registry, built from sysfs below a root folder, and the
// pieces it is built from: the firmware's identity (which the kernel values read as well), the
// PCI tree, network interfaces, batteries and framebuffers.
#pragma once

#include <tarvex/values.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "os/linux/sysfs_tree.h"
#include "os/registry_tree.h"

namespace tvx::os::linux_source {

// The registry a Mac would show for the machine below root: the platform expert and boot ROM from
// the firmware, the PCI tree, network interfaces, framebuffers and batteries. A missing or
// unreadable file leaves its key (or entry) out; nothing here fails.
[[nodiscard]] std::shared_ptr<const Registry> buildLinuxRegistry(const std::filesystem::path& root);

// The machine's identity as the firmware tells it: DMI on PCs and Intel Macs, the flattened
// device tree on boards without DMI. Each value is absent when the firmware gives none or its file
// is unreadable (DMI serials and UUIDs are readable by root only).
struct PlatformIdentity {
  std::optional<std::string> model;
  std::optional<std::string> serial;
  std::optional<std::string> uuid;
  std::optional<std::string> boardID;
  std::optional<std::string> manufacturer;
};

struct FirmwareIdentity {
  std::optional<PlatformIdentity> dmi;         // absent without DMI tables (no dmi/id folder)
  std::optional<PlatformIdentity> deviceTree;  // absent without a device tree

  // What the platform expert shows: one firmware's identity whole, DMI's where the machine has
  // DMI tables.
  [[nodiscard]] const std::optional<PlatformIdentity>& platform() const { return dmi ? dmi : deviceTree; }
  // The model name hw.model answers: DMI's, else the device tree's.
  [[nodiscard]] std::optional<std::string> model() const;
};

// The one reader of the firmware's identity, for the registry and the kernel values alike.
[[nodiscard]] FirmwareIdentity readFirmwareIdentity(const SysfsTree& tree);

struct BootROM {
  std::optional<std::string> version;
  std::optional<std::string> releaseDate;  // month/day/two-digit year, as a Mac's ROM writes it
};

// Absent when the machine has no DMI tables.
[[nodiscard]] std::optional<BootROM> readDMIBootROM(const SysfsTree& tree);

// DMI's BIOS date "10/31/2013" as a Mac's ROM writes it, "10/31/13". Absent for a malformed date
// and for years outside 2000-2099, which the two-digit form read as 20yy cannot carry (DMI's own
// two-digit years mean 19yy).
[[nodiscard]] std::optional<std::string> romDateFromDMI(std::string_view dmiDate);

// What the readers share while one registry is built: the builder, and the registry entry made
// for each device directory, so that a later reader can hang its services (network controllers,
// framebuffers) under the entry of the device they belong to.
using EntryRef = RegistryBuilder::EntryRef;

class DeviceEntries {
 public:
  void add(std::string canonicalPath, EntryRef entry) { byPath_.emplace(std::move(canonicalPath), entry); }
  // The entry of exactly this device directory.
  [[nodiscard]] std::optional<EntryRef> at(std::string_view canonicalPath) const;
  // The entry of the directory or of its nearest ancestor that has one: a USB network adapter
  // hangs under the PCI entry of its host controller.
  [[nodiscard]] std::optional<EntryRef> nearest(std::string_view canonicalPath) const;

 private:
  std::map<std::string, EntryRef, std::less<>> byPath_;
};

struct BuildContext {
  const SysfsTree& tree;
  RegistryBuilder& builder;
  EntryRef platformEntry;  // the platform expert, or the root when the firmware names no platform
  DeviceEntries devices;
};

// Stores a value under key only when there is one: what the machine does not report stays out.
template <class T>
void setIfPresent(Dictionary& properties, std::string key, const std::optional<T>& value) {
  if (value) properties.insert_or_assign(std::move(key), Value(*value));
}

// Adds "IOPlatformExpertDevice" under the root when the machine has DMI tables or a device tree,
// and "rom@0" in the device-tree plane when DMI names a BIOS. Answers the entry that the machine's
// devices hang under: the platform expert, or the root on a machine whose firmware tells nothing.
[[nodiscard]] EntryRef addPlatformEntries(const SysfsTree& tree, RegistryBuilder& builder);

// Adds every host bridge (a sys/devices/.../pciDDDD:BB directory) under the platform entry and the
// functions below it in bus order, each recorded in the context's device entries.
void addPCIEntries(BuildContext& context);

// Adds one framebuffer service per DRM connector (sys/class/drm/cardN-<connector>) of a GPU that
// has a PCI entry, with the class a Mac's driver for that vendor would use.
void addFramebufferEntries(BuildContext& context);

// Adds every Ethernet-type interface of sys/class/net that belongs to a device (virtual ones such
// as lo, bridges and tunnels have none), under the entry of its device or the platform entry.
void addNetworkEntries(BuildContext& context);

// Adds one "AppleSmartBattery" under the platform entry for each supply of type Battery in
// sys/class/power_supply; "ExternalConnected" says whether a mains or USB supply is online.
void addPowerSupplyEntries(BuildContext& context);

// Names of PCI directories in sysfs: host bridges "pci0000:00" and functions "0000:00:1f.3".
struct PCIAddress {
  uint32_t domain = 0;
  uint32_t bus = 0;
  uint32_t device = 0;
  uint32_t function = 0;

  // Bus order: domain, bus, device, function.
  friend bool operator<(const PCIAddress& a, const PCIAddress& b) {
    return std::tie(a.domain, a.bus, a.device, a.function) < std::tie(b.domain, b.bus, b.device, b.function);
  }
};

// "DDDD:BB:DD.F" (hexadecimal domain, bus and device; function 0-7). Absent for any other name.
[[nodiscard]] std::optional<PCIAddress> parseFunctionName(std::string_view name);
// "pciDDDD:BB", a host bridge's directory; the answer has device and function 0.
[[nodiscard]] std::optional<PCIAddress> parseHostBridgeName(std::string_view name);

// The interface that carries the default route, from the kernel's routing tables as procfs
// prints them (proc/net/route for IPv4, proc/net/ipv6_route for IPv6): the usable default route
// with the lowest metric; absent when there is none.
[[nodiscard]] std::optional<std::string> defaultRouteInterfaceIPv4(std::string_view procNetRoute);
[[nodiscard]] std::optional<std::string> defaultRouteInterfaceIPv6(std::string_view procNetIPv6Route);

// The files of one sys/class/power_supply/<name> of type Battery, each absent when the driver does
// not provide it or it holds no number. Linux gives µAh, µWh, µV, µA, µW and tenths of a degree.
struct BatteryReadings {
  std::optional<int64_t> present;
  std::optional<std::string> status;  // "Charging", "Discharging", "Full", "Not charging", ...
  std::optional<int64_t> chargeNow, chargeFull, chargeFullDesign;  // µAh
  std::optional<int64_t> energyNow, energyFull, energyFullDesign;  // µWh
  std::optional<int64_t> voltageNow, voltageMinDesign;             // µV (voltage_avg when no _now)
  std::optional<int64_t> currentNow;                               // µA (current_avg when no _now)
  std::optional<int64_t> powerNow;                                 // µW
  std::optional<int64_t> cycleCount;
  std::optional<int64_t> temperature;  // tenths of a degree Celsius
  std::optional<int64_t> manufactureYear, manufactureMonth, manufactureDay;
  std::optional<std::string> manufacturer, modelName, serialNumber;
};

// The properties of the battery's "AppleSmartBattery" entry, in a Mac's units: mAh, mV, mA
// (negative while discharging) and hundredths of a degree. Keys the readings do not support are
// left out; "ExternalConnected" only when the machine reports any external supply.
[[nodiscard]] Dictionary batteryProperties(const BatteryReadings& readings, std::optional<bool> externalConnected);

// The Smart Battery packing of a date: (year - 1980) << 9 | month << 5 | day. Absent for a date
// the packing cannot hold.
[[nodiscard]] std::optional<int64_t> packedManufactureDate(int64_t year, int64_t month, int64_t day);

}  // namespace tvx::os::linux_source
