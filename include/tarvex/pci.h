// SPDX-License-Identifier: MIT
// PCI devices as the device registry shows them: the record of one device (`pciDevice`) with its
// identifiers, bus position and names, the class-level registry reads that the graphics report and
// the EFI string build on, the name tables of a pci.ids database (`pciVendor`, `pciClass`), and
// `hexFormatter`, a value transformer that shows identifiers the way PCI tools do.
//
// Every field accessor is atomic per field: a reader gets the old or the new value whole.
#pragma once

#include <tarvex/atomic_field.h>
#include <tarvex/export.h>
#include <tarvex/value_transformer.h>
#include <tarvex/values.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

// Names keyed by a PCI identifier. Keys compare by numeric value, so an identifier read from the
// file as one kind of number finds the same identifier read from the registry as another.
using pciNameTable = std::unordered_map<tvx::Number, std::string, tvx::NumberHash>;

// An entry of the pci.ids database: a name and the names of what it holds (a vendor's devices,
// a class's subclasses).
class TARVEX_API pciNameEntry : public tvx::Object {
 public:
  std::optional<std::string> name() const { return name_.load(); }
  void setName(std::optional<std::string> name) { name_.store(std::move(name)); }

 protected:
  pciNameEntry() = default;
  std::shared_ptr<pciNameTable> inner() const { return inner_.load(); }
  void setInner(std::shared_ptr<pciNameTable> inner) { inner_.store(std::move(inner)); }
  // An entry of that name whose inner table is empty.
  template <class Entry>
  static std::shared_ptr<Entry> named(std::optional<std::string> name) {
    auto entry = std::shared_ptr<Entry>(new Entry());
    entry->setName(std::move(name));
    entry->setInner(std::make_shared<pciNameTable>());
    return entry;
  }

 private:
  tvx::AtomicField<std::optional<std::string>> name_;
  tvx::AtomicField<std::shared_ptr<pciNameTable>> inner_;
};

// A vendor, with the names of its devices.
class TARVEX_API pciVendor final : public pciNameEntry {
 public:
  // A vendor with that name and no devices yet.
  static std::shared_ptr<pciVendor> create(std::optional<std::string> name) {
    auto vendor = named<pciVendor>(std::move(name));
    vendor->setSubsystems(std::make_shared<pciNameTable>());
    return vendor;
  }
  // The device names by device ID. Shared and writable: the database fills it in place.
  std::shared_ptr<pciNameTable> devices() const { return inner(); }
  void setDevices(std::shared_ptr<pciNameTable> devices) { setInner(std::move(devices)); }
  // The subsystem names of the vendor's devices, by subsystemKey. Shared and writable as devices.
  std::shared_ptr<pciNameTable> subsystems() const { return subsystems_.load(); }
  void setSubsystems(std::shared_ptr<pciNameTable> subsystems) { subsystems_.store(std::move(subsystems)); }
  // Where a subsystem of one of the vendor's devices is named: (device << 32) | (subsystem vendor
  // << 16) | subsystem device, of the low 16 bits of each.
  static tvx::Number subsystemKey(int64_t device, int64_t subVendor, int64_t subDevice) {
    return tvx::Number::sint64(((device & 0xFFFF) << 32) | ((subVendor & 0xFFFF) << 16) | (subDevice & 0xFFFF));
  }

 private:
  friend class pciNameEntry;
  pciVendor() = default;
  tvx::AtomicField<std::shared_ptr<pciNameTable>> subsystems_;
};

// A base class, with the names of its subclasses.
class TARVEX_API pciClass final : public pciNameEntry {
 public:
  // A class with that name and no subclasses yet.
  static std::shared_ptr<pciClass> create(std::optional<std::string> name) { return named<pciClass>(std::move(name)); }
  // The subclass names by subclass ID. Shared and writable: the database fills it in place.
  std::shared_ptr<pciNameTable> subClasses() const { return inner(); }
  void setSubClasses(std::shared_ptr<pciNameTable> subClasses) { setInner(std::move(subClasses)); }

 private:
  friend class pciNameEntry;
  pciClass() = default;
};

// The two tables of a pci.ids database: vendors by vendor ID, base classes by class ID.
using pciVendorTable = std::unordered_map<tvx::Number, std::shared_ptr<pciVendor>, tvx::NumberHash>;
using pciClassTable = std::unordered_map<tvx::Number, std::shared_ptr<pciClass>, tvx::NumberHash>;

// lspci's ways of saying what a device is: names (lspci), numbers (-n), both (-nn).
enum class pciNames : uint8_t { Names, Numbers, Both };

// One PCI device. A new record has every field absent and entryID 0.
class TARVEX_API pciDevice final : public tvx::Object {
 public:
  using RegistryEntry = uint32_t;                               // a registry entry handle, 0 = none
  using MatchingDictionary = std::shared_ptr<tvx::Dictionary>;  // as the registry lookups take it

  static std::shared_ptr<pciDevice> make() { return std::make_shared<pciDevice>(); }

  // --- Reading the registry -------------------------------------------------------------------

  // The vendor and device IDs that a registry name such as "pci8086,166" claims, packed as
  // (device << 16) | vendor; 0 when the name claims none.
  static int64_t nameToLong(std::string_view name);
  // Whether the entry's class is exactly IOPCIDevice (a subclass does not count).
  static bool isPCI(RegistryEntry entry);
  // A number property: numbers as they are, data as a little-endian integer of at most 8 bytes,
  // 0 for a missing property or any other kind.
  static tvx::Number grabNumber(const std::string& key, RegistryEntry entry);
  // A text property: strings as they are, data decoded as UTF-8 (a trailing zero byte stays as a
  // NUL character), the empty string for a missing property or any other kind. Absent only when
  // data bytes are no valid UTF-8.
  static std::optional<std::string> grabString(const std::string& key, RegistryEntry entry);
  // The matching dictionary that finds the record's entry again by its real vendor and device ID.
  static MatchingDictionary match(const pciDevice& device);
  // The record of an entry. Always a record: an entry that is no PCI device gives zeroed
  // identifiers and a bus of three zeros.
  static std::shared_ptr<pciDevice> create(RegistryEntry entry);
  // The record of an entry with its vendor, device, class and subclass names looked up in the
  // tables (by the identifiers the registry name claims); names the tables lack stay absent.
  static std::shared_ptr<pciDevice> create(RegistryEntry entry, const pciClassTable& classes,
                                           const pciVendorTable& vendors);
  // Every PCI device of the machine, named from the pci.ids database among the host
  // application's resources (absent names when there is none). Reads file and registry anew.
  static std::vector<std::shared_ptr<pciDevice>> readIDs();
  // The same, named from the pci.ids database at `database` (lspci -i): absent names when there is
  // none or it cannot be read.
  static std::vector<std::shared_ptr<pciDevice>> readIDs(const std::optional<std::filesystem::path>& database);
  // The same, and when the database cannot be read (no such file, no regular file, larger than
  // 64 MB), "PATH: why" in `error` when given. It is read as tvx::readBoundedFile reads a file, so a
  // FIFO or a device such as /dev/zero is refused rather than waited on.
  static std::vector<std::shared_ptr<pciDevice>> readIDs(const std::optional<std::filesystem::path>& database,
                                                         std::string* error);

  // --- Fields ---------------------------------------------------------------------------------

  std::optional<tvx::Number> vendor() const { return vendor_.load(); }
  void setVendor(std::optional<tvx::Number> v) { vendor_.store(v); }
  std::optional<tvx::Number> device() const { return device_.load(); }
  void setDevice(std::optional<tvx::Number> v) { device_.store(v); }
  std::optional<tvx::Number> subVendor() const { return subVendor_.load(); }
  void setSubVendor(std::optional<tvx::Number> v) { subVendor_.store(v); }
  std::optional<tvx::Number> subDevice() const { return subDevice_.load(); }
  void setSubDevice(std::optional<tvx::Number> v) { subDevice_.store(v); }
  // Base class in bits 16-23, subclass in bits 8-15, programming interface in bits 0-7.
  std::optional<tvx::Number> pciClassCode() const { return pciClassCode_.load(); }
  void setPciClassCode(std::optional<tvx::Number> v) { pciClassCode_.store(v); }
  std::optional<tvx::Number> pciClass() const { return pciClass_.load(); }
  void setPciClass(std::optional<tvx::Number> v) { pciClass_.store(v); }
  std::optional<tvx::Number> pciSubClass() const { return pciSubClass_.load(); }
  void setPciSubClass(std::optional<tvx::Number> v) { pciSubClass_.store(v); }
  // The numbers of "pcidebug": bus, device and function first.
  std::optional<std::vector<tvx::Number>> bus() const { return bus_.load(); }
  void setBus(std::optional<std::vector<tvx::Number>> v) { bus_.store(std::move(v)); }
  std::optional<tvx::Number> revision() const { return revision_.load(); }
  void setRevision(std::optional<tvx::Number> v) { revision_.store(v); }
  // The PCI domain (segment) of the host bridge the device sits below: the bridge's "_SEG" where
  // it gives one (the ACPI segment, a Linux machine's domain), else the bridge's place among the
  // registry's host bridges, 0 for the first (Apple silicon's PCIe root complexes are 0, 1, 2).
  std::optional<tvx::Number> domain() const { return domain_.load(); }
  void setDomain(std::optional<tvx::Number> v) { domain_.store(v); }
  // The IDs the registry name claims, else the real ones; the database names follow these.
  std::optional<tvx::Number> shadowDevice() const { return shadowDevice_.load(); }
  void setShadowDevice(std::optional<tvx::Number> v) { shadowDevice_.store(v); }
  std::optional<tvx::Number> shadowVendor() const { return shadowVendor_.load(); }
  void setShadowVendor(std::optional<tvx::Number> v) { shadowVendor_.store(v); }
  std::optional<std::string> vendorString() const { return vendorString_.load(); }
  void setVendorString(std::optional<std::string> v) { vendorString_.store(std::move(v)); }
  std::optional<std::string> deviceString() const { return deviceString_.load(); }
  void setDeviceString(std::optional<std::string> v) { deviceString_.store(std::move(v)); }
  std::optional<std::string> classString() const { return classString_.load(); }
  void setClassString(std::optional<std::string> v) { classString_.store(std::move(v)); }
  std::optional<std::string> subClassString() const { return subClassString_.load(); }
  void setSubClassString(std::optional<std::string> v) { subClassString_.store(std::move(v)); }
  // The subsystem vendor's name and the subsystem's own, as lspci -v finds them: the database's
  // subsystem line under the device, else the device's name where the subsystem IDs are the
  // device's own.
  std::optional<std::string> subVendorString() const { return subVendorString_.load(); }
  void setSubVendorString(std::optional<std::string> v) { subVendorString_.store(std::move(v)); }
  std::optional<std::string> subDeviceString() const { return subDeviceString_.load(); }
  void setSubDeviceString(std::optional<std::string> v) { subDeviceString_.store(std::move(v)); }
  // The kernel driver bound to the device on a Linux machine ("virtio-pci", lspci -k's "Kernel
  // driver in use"); absent where none is bound, and on a Mac.
  std::optional<std::string> kernelDriver() const { return kernelDriver_.load(); }
  void setKernelDriver(std::optional<std::string> v) { kernelDriver_.store(std::move(v)); }
  // The registry entry ID of the entry the record was read from; 0 when the registry gave none.
  uint64_t entryID() const { return entryID_.load(); }
  void setEntryID(uint64_t v) { entryID_.store(v); }

  // --- Derived values -------------------------------------------------------------------------

  // "class name, subclass name".
  std::string fullClassString() const;
  // One line in the style of lspci -nn: "00:02.0 VGA compatible controller [0300]: Acme Model 7
  // [8086:0166] (rev 09) (subsys 1043:1507)".
  std::string lspciString() const;
  // The numbers of "pcidebug" as a bus address holds them, each cut to its low byte: bus, device
  // and function (0 for those the registry does not give), then a bridge's secondary and
  // subordinate bus where it has them.
  std::vector<int64_t> busBytes() const;
  // "00:02.0": bus, device and function of busBytes, as lspci writes a device's place; a device
  // of a domain other than 0 has it in front, "0001:00:00.0", as lspci writes such a domain, and
  // with `alwaysDomain` every device has it (lspci -D).
  std::string slotText(bool alwaysDomain = false) const;

  // The line lspci prints in that form, from the device's slotText: "00:02.0 VGA compatible
  // controller [0300]: Intel Corporation Device [8086:0166] (rev 09)". Where the database has no name it writes lspci's
  // words: "Device" (with the ID when only names are shown), the class's name where the subclass
  // has none, "Class" when neither has one.
  std::string lspciLine(pciNames names) const;
  // The vendor and device part of that line: "Intel Corporation Device 0d57" (names, as lspci -tv
  // shows it), "8086:0d57" (numbers), "Intel Corporation Device [8086:0d57]" (both).
  std::string lspciNames(pciNames names) const;
  // The subsystem as lspci -v shows it in that form: "Apple Inc. Device [106b:0101]" where the
  // database names the subsystem's vendor only, "Apple Inc. Radeon Pro 580X [106b:0101]" where it
  // names both, "Device [106b:0101]" where neither (with names only: "Apple Inc. Device 0101",
  // "Device 106b:0101"). Absent when the subsystem vendor ID is 0 or ffff, as lspci leaves it out.
  std::optional<std::string> lspciSubsystem(pciNames names = pciNames::Both) const;
  // The names of lspci -mm's fields in that form: class, vendor, device, subsystem vendor and
  // subsystem ("Host bridge [0600]", "Intel Corporation [8086]", "Device [0d57]"); the last two
  // empty without a subsystem.
  std::vector<std::string> lspciFields(pciNames names) const;

  // (device << 16) | vendor, and the same for the subsystem IDs; the real IDs, not the claimed ones.
  int64_t fullID() const;
  int64_t fullSubID() const;
  // (bus << 8) | (device << 3) | function of the low bytes of the first three bus numbers;
  // -1 when there are fewer than three.
  int16_t bdf() const;

 private:
  tvx::AtomicField<std::optional<tvx::Number>> vendor_;
  tvx::AtomicField<std::optional<tvx::Number>> device_;
  tvx::AtomicField<std::optional<tvx::Number>> subVendor_;
  tvx::AtomicField<std::optional<tvx::Number>> subDevice_;
  tvx::AtomicField<std::optional<tvx::Number>> pciClassCode_;
  tvx::AtomicField<std::optional<tvx::Number>> pciClass_;
  tvx::AtomicField<std::optional<tvx::Number>> pciSubClass_;
  tvx::AtomicField<std::optional<std::vector<tvx::Number>>> bus_;
  tvx::AtomicField<std::optional<tvx::Number>> revision_;
  tvx::AtomicField<std::optional<tvx::Number>> domain_;
  tvx::AtomicField<std::optional<tvx::Number>> shadowDevice_;
  tvx::AtomicField<std::optional<tvx::Number>> shadowVendor_;
  tvx::AtomicField<std::optional<std::string>> vendorString_;
  tvx::AtomicField<std::optional<std::string>> deviceString_;
  tvx::AtomicField<std::optional<std::string>> classString_;
  tvx::AtomicField<std::optional<std::string>> subClassString_;
  tvx::AtomicField<std::optional<std::string>> subVendorString_;
  tvx::AtomicField<std::optional<std::string>> subDeviceString_;
  tvx::AtomicField<std::optional<std::string>> kernelDriver_;
  tvx::AtomicField<uint64_t> entryID_;
};

// What lspci's -s [[domain:]bus:]slot[.func] and -d [vendor]:[device][:class[:progif]] select, hexadecimal
// numbers each; an absent part (or "*" in -s) matches anything.
struct TARVEX_API pciFilter {
  std::optional<uint32_t> domain, bus, slot, function;
  std::optional<uint32_t> vendor, device, classCode;  // classCode: base class and subclass, "0300"
  std::optional<uint32_t> progIf;                     // the programming interface, "30" of "0c03:30"

  // Adds the parts of one -s or -d text. False, with what is wrong in `why` when given ("invalid
  // bus \"100\""), for a text that is no such selector; the parts read before it stay added.
  bool addSlot(std::string_view text, std::string* why);
  bool addIDs(std::string_view text, std::string* why);
  // Whether the device is in that place and has those IDs (the claimed ones, as the names).
  bool matches(const pciDevice& device) const;
};

// Shows an integer as at least four upper-case hexadecimal digits ("8086", "0010"); negative
// values as their 64-bit two's complement. One way only.
class TARVEX_API hexFormatter final : public tvx::ValueTransformer {
 public:
  static bool allowsReverseTransformation() { return false; }
  // The type of the transformed values: a string. Defined in the library, so that a host built
  // without run-time type information (-fno-rtti) can include this header.
  static std::type_index transformedValueClass();
  // The text of the value's integer value (numbers as they read, booleans as 0 or 1, texts by
  // their leading decimal number); an absent value, or one without an integer reading, gives "0000".
  std::optional<tvx::Value> transformedValue(const std::optional<tvx::Value>& value) const override;
};
