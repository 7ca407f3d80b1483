// SPDX-License-Identifier: MIT
// What the PCI layer reads out of the device registry and shares with the EFI layer: the numbers
// of a "pcidebug" text (or of "reg" where there is none), the PCI domains of the host bridges and
// the walk over every IOPCIDevice service. pciDevice's own class-level
// reads (grabNumber, grabString, isPCI, nameToLong, match) are public and live beside these in
// registry_reads.cpp, since all of them are one subject: turning registry entries into numbers.
#pragma once

#include <tarvex/pci.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace tvx::pci {

// The numbers of a "pcidebug" text such as "2:0:0" or "2:0:0(2:2)", which a Mac's registry holds
// for each PCI function as IOPCIFamily publishes it: bus, device and function, and for a bridge
// its secondary and subordinate bus. Every ":" and "(" separates two of the numbers; each is the
// leading decimal number of its piece (0 for a piece that begins with none), as the platform
// reads them. A pciDevice's bus and the EFI device path's PCI nodes both read it so.
[[nodiscard]] std::vector<Number> busNumbers(std::string_view text);

// The bus numbers of a PCI function's entry: those of its "pcidebug" where it has one; else bus,
// device and function of the first cell of its "reg", the PCI configuration address the firmware
// wrote (PCI Bus Binding to IEEE 1275, 2.2.1.1: bus in bits 16-23, device in bits 11-15, function
// in bits 8-10), which systems before "pcidebug" (Mac OS X 10.5 and 10.6) hold alone; else those
// of the empty text, a bus of 0. Absent when "pcidebug" is data that is no UTF-8.
[[nodiscard]] std::optional<std::vector<Number>> entryBusNumbers(pciDevice::RegistryEntry entry);

// The PCI domains of the registry's host bridges, numbered as they are met: a host bridge is the
// first entry above a PCI function that is neither a PCI function nor a PCI-to-PCI bridge's nub.
// Its domain is its "_SEG" where it gives one, else its place among the bridges met, from 0.
class DomainNumbering {
 public:
  // The domain of a PCI function's entry; 0 where no host bridge can be found above it.
  int64_t domainOf(pciDevice::RegistryEntry entry);

 private:
  std::vector<uint64_t> bridges_;  // entry IDs, in the order met
};

// The domain of one PCI function's entry, numbered over every IOPCIDevice service in registry
// order up to the first one below the same host bridge.
[[nodiscard]] int64_t domainOfEntry(pciDevice::RegistryEntry entry);

// A PCI function's record as pciDevice::create reads it, but for its domain, which the caller
// numbers: 0 until then, and absent for an entry that is no PCI function.
[[nodiscard]] std::shared_ptr<pciDevice> readRecord(pciDevice::RegistryEntry entry);

// Hands pciDevice::create of every IOPCIDevice service, in registry order, to visit(record) until
// it answers false; nothing is visited when the registry cannot list them. Every handle taken is
// released before this returns, on an early stop too.
void forEachPciService(const std::function<bool(std::shared_ptr<pciDevice>)>& visit);

}  // namespace tvx::pci
