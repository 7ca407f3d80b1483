// SPDX-License-Identifier: MIT
// pciDevice records: reading one from its registry entry, naming records from the pci.ids tables
// (and listing every PCI device with names), and the numbers derived from a record: its packed
// identifiers and bus/device/function. The class-level property reads the records build on are in
// registry_reads.cpp, the record's texts in pci_text.cpp, the database itself in pci_ids.cpp.
#include <tarvex/bounded_file.h>
#include <tarvex/pci.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/text_scan.h"
#include "os/process_environment.h"
#include "os/registry.h"
#include "pci/pci_ids.h"
#include "pci/registry_reads.h"

namespace tvx::pci {

namespace {

// --- Reading a record ----------------------------------------------------------------------------

// What an entry that is no PCI device shows: every identifier 0, bus 0:0.0; names stay absent.
void zeroIdentifiers(pciDevice& record) {
  const Number zero = Number::sint64(0);
  record.setShadowDevice(zero);
  record.setShadowVendor(zero);
  record.setRevision(zero);
  record.setPciSubClass(zero);
  record.setPciClass(zero);
  record.setPciClassCode(zero);
  record.setSubDevice(zero);
  record.setSubVendor(zero);
  record.setDevice(zero);
  record.setVendor(zero);
  record.setBus(std::vector<Number>{zero, zero, zero});
}

// The packed vendor and device IDs the entry's "IOName", else its "name", claims; 0 for neither.
int64_t claimedIdentifiers(pciDevice::RegistryEntry entry) {
  for (const char* key : {"IOName", "name"}) {
    auto name = pciDevice::grabString(key, entry);
    if (!name || name->empty()) continue;
    if (int64_t claimed = pciDevice::nameToLong(*name)) return claimed;
  }
  return 0;
}

// --- Naming records ------------------------------------------------------------------------------

template <class Table>
const typename Table::mapped_type* find(const Table* table, const std::optional<Number>& key) {
  if (!table || !key) return nullptr;
  auto it = table->find(*key);
  return it == table->end() ? nullptr : &it->second;
}

// The subsystem's name as lspci finds it: the subsystem line under the device, else the device's
// own name where the subsystem IDs are the device's.
std::optional<std::string> subsystemName(const pciDevice& record, const pciVendor* vendor) {
  const int64_t device = int64Of(record.shadowDevice()), subVendor = int64Of(record.subVendor()),
                subDevice = int64Of(record.subDevice());
  if (!vendor) return std::nullopt;
  const auto subsystems = vendor->subsystems();
  if (const auto* name = find(subsystems.get(), pciVendor::subsystemKey(device, subVendor, subDevice))) return *name;
  if (subVendor == int64Of(record.shadowVendor()) && subDevice == device) return record.deviceString();
  return std::nullopt;
}

// Fills the names where the tables know them. They follow the identifiers the registry name
// claims, not the real ones.
void name(pciDevice& record, const pciClassTable& classes, const pciVendorTable& vendors) {
  const pciVendor* own = nullptr;
  if (const auto* vendor = find(&vendors, record.shadowVendor()); vendor && *vendor) {
    own = vendor->get();
    record.setVendorString((*vendor)->name());
    const auto devices = (*vendor)->devices();
    if (const auto* device = find(devices.get(), record.shadowDevice())) record.setDeviceString(*device);
  }
  if (const auto* subVendor = find(&vendors, record.subVendor()); subVendor && *subVendor)
    record.setSubVendorString((*subVendor)->name());
  record.setSubDeviceString(subsystemName(record, own));
  if (const auto* base = find(&classes, record.pciClass()); base && *base) {
    record.setClassString((*base)->name());
    const auto subClasses = (*base)->subClasses();
    if (const auto* subclass = find(subClasses.get(), record.pciSubClass())) record.setSubClassString(*subclass);
  }
}

// The PCI devices of the registry, unnamed; nothing when the registry cannot list them.
std::vector<std::shared_ptr<pciDevice>> registryDevices() {
  std::vector<std::shared_ptr<pciDevice>> devices;
  forEachPciService([&](std::shared_ptr<pciDevice> record) {
    // Entries that are no PCI device have no identifiers at all and are left out. The sum wraps
    // rather than overflows for identifiers read from oversized data.
    const auto sum = static_cast<uint64_t>(record->fullID()) + static_cast<uint64_t>(record->fullSubID());
    if (static_cast<int64_t>(sum) > 0) devices.push_back(std::move(record));
    return true;
  });
  return devices;
}

// pci.ids runs to about 1.5 MB; a database far beyond that is no database.
constexpr std::uintmax_t kMaxDatabaseBytes = std::uintmax_t{64} << 20;

// The names these devices need, from the database at `path`, read as every file a user names is
// read (os/bounded_file.h). With no database the tables stay empty; one that cannot be read leaves
// them empty too, and says why in `error` when given, as does one with a line that cannot be placed
// (lspci stops at such a line): "PATH: line 3: device line before the first vendor line".
PciIdsTables readDatabase(const std::optional<std::filesystem::path>& path,
                          const std::vector<std::shared_ptr<pciDevice>>& devices, std::string* error) {
  if (!path) return {};
  std::string why;
  auto text = tvx::readBoundedFile(*path, kMaxDatabaseBytes, &why);
  if (!text) {
    if (error) *error = path->string() + ": " + why;
    return {};
  }
  if (devices.empty()) return {};
  WantedIDs wanted;
  auto zero = [](const std::optional<Number>& n) { return n.value_or(Number::sint64(0)); };
  for (const auto& d : devices) {
    wanted.add(zero(d->shadowVendor()), zero(d->shadowDevice()), zero(d->pciClass()), zero(d->pciSubClass()));
    wanted.addVendor(zero(d->subVendor()));
  }
  std::istringstream in(std::move(*text));
  std::vector<Refusal> refused;
  auto tables = parsePciIds(in, &wanted, error ? &refused : nullptr);
  if (refused.empty()) return tables;
  *error = Refusal(refused.front()).inFile(path->string()).describe();
  return {};
}

// --- Derived values ------------------------------------------------------------------------------

int64_t packed(const std::optional<Number>& high, const std::optional<Number>& low) {
  return static_cast<int64_t>((static_cast<uint64_t>(int64Of(high)) << 16) | static_cast<uint64_t>(int64Of(low)));
}

}  // namespace

}  // namespace tvx::pci

// --- Reading a record ----------------------------------------------------------------------------

std::shared_ptr<pciDevice> pciDevice::create(RegistryEntry entry) {
  auto record = tvx::pci::readRecord(entry);
  if (record->domain()) record->setDomain(tvx::Number::sint64(tvx::pci::domainOfEntry(entry)));
  return record;
}

std::shared_ptr<pciDevice> tvx::pci::readRecord(pciDevice::RegistryEntry entry) {
  using tvx::Number;
  auto record = pciDevice::make();
  uint64_t entryID = 0;
  if (tvx::os::IORegistryEntryGetRegistryEntryID(entry, &entryID) == tvx::os::KERN_SUCCESS) record->setEntryID(entryID);
  record->setVendor(pciDevice::grabNumber("vendor-id", entry));
  record->setDevice(pciDevice::grabNumber("device-id", entry));
  if (auto numbers = tvx::pci::entryBusNumbers(entry)) record->setBus(std::move(*numbers));

  // Not a PCI device: the record keeps its entry ID and says nothing else. This is a plain
  // outcome of reading, not an error, so nothing is reported to the caller.
  if (!pciDevice::isPCI(entry)) {
    tvx::pci::zeroIdentifiers(*record);
    return record;
  }

  record->setSubVendor(pciDevice::grabNumber("subsystem-vendor-id", entry));
  record->setSubDevice(pciDevice::grabNumber("subsystem-id", entry));
  // The class code register: base class, subclass and programming interface, from the high byte
  // down (PCI Local Bus 3.0, 6.2.1 Device Identification).
  const Number classCode = pciDevice::grabNumber("class-code", entry);
  record->setPciClassCode(classCode);
  record->setPciClass(Number::sint64((classCode.int64Value() >> 16) & 0xFF));
  record->setPciSubClass(Number::sint64((classCode.int64Value() >> 8) & 0xFF));
  record->setRevision(pciDevice::grabNumber("revision-id", entry));
  if (auto driver = pciDevice::grabString("linux,driver", entry); driver && !driver->empty())
    record->setKernelDriver(std::move(driver));
  record->setDomain(Number::sint64(0));  // until the caller numbers the domains

  if (int64_t claimed = tvx::pci::claimedIdentifiers(entry)) {
    record->setShadowVendor(Number::sint64(claimed & 0xFFFF));
    record->setShadowDevice(Number::sint64(claimed >> 16));
  } else {
    record->setShadowVendor(record->vendor());
    record->setShadowDevice(record->device());
  }
  return record;
}

// --- Naming records ------------------------------------------------------------------------------

std::shared_ptr<pciDevice> pciDevice::create(RegistryEntry entry, const pciClassTable& classes,
                                             const pciVendorTable& vendors) {
  auto record = create(entry);
  tvx::pci::name(*record, classes, vendors);
  return record;
}

std::vector<std::shared_ptr<pciDevice>> pciDevice::readIDs() { return readIDs(tvx::os::pathForResource("pci", "ids")); }

std::vector<std::shared_ptr<pciDevice>> pciDevice::readIDs(const std::optional<std::filesystem::path>& database) {
  return readIDs(database, nullptr);
}

std::vector<std::shared_ptr<pciDevice>> pciDevice::readIDs(const std::optional<std::filesystem::path>& database,
                                                           std::string* error) {
  // The registry is read before the file so that the tables keep only the names these devices
  // need; the whole file is still read, and each record gets the names full tables would give.
  auto devices = tvx::pci::registryDevices();
  const auto tables = tvx::pci::readDatabase(database, devices, error);
  for (auto& d : devices) tvx::pci::name(*d, tables.classes, tables.vendors);
  return devices;
}

// --- Derived values ------------------------------------------------------------------------------

int64_t pciDevice::fullID() const { return tvx::pci::packed(device(), vendor()); }

int64_t pciDevice::fullSubID() const { return tvx::pci::packed(subDevice(), subVendor()); }

int16_t pciDevice::bdf() const {
  const auto numbers = bus();
  if (!numbers || numbers->size() < 3) return -1;
  auto low8 = [&](size_t i) { return static_cast<uint32_t>((*numbers)[i].int64Value()) & 0xFF; };
  // Bus in bits 8-15, device from bit 3, function in bits 0-2, as PCI Express lays out a Requester
  // ID (PCI Express Base 3.0, 2.2.6.2, the Transaction ID field).
  // Device and function are not cut to 5 and 3 bits: a device above 31 spills into the bus bits.
  const uint32_t packedBDF = (low8(0) << 8) | (low8(1) << 3) | low8(2);
  return static_cast<int16_t>(static_cast<uint16_t>(packedBDF));
}
