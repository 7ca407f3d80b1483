// SPDX-License-Identifier: MIT
// The texts of a pciDevice record: its bus position, its names and the one-line descriptions in
// the forms lspci prints (names, numbers or both, with lspci's words where the database has no
// name) and in the record's own lspciString form (with "(null)"), the class names, hexFormatter,
// and the selectors of lspci's -s and -d. As pciutils keeps format_name and its filters in its
// library, every rule of these texts lives here; the tool only chooses the form.
#include <tarvex/pci.h>

#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "foundation/text_scan.h"

namespace tvx::pci {

namespace {

// An absent name prints as "(null)", as the platform's formatted text does.
std::string textOrNull(const std::optional<std::string>& s) { return s ? *s : "(null)"; }

// Lower-case hexadecimal with at least `width` digits, of the 64-bit pattern of the value.
std::string hex(int64_t value, size_t width) { return tvx::hexFromNumber(static_cast<uint64_t>(value), width); }

// "bb:dd.f", the one way a bus position is written.
std::string slot(int64_t bus, int64_t device, int64_t function) {
  return hex(bus, 2) + ":" + hex(device, 2) + "." + hex(function, 1);
}

// A name without the zero bytes the registry often stores after it.
std::optional<std::string> withoutTrailingNul(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string(tvx::trimEnd(*text, std::string_view("\0", 1)));
}

// lspci's format_name: one name in that form, "Intel Corporation [8086]", with `unknown` and the
// number where the database has no name ("Device [0d57]", "Device 0d57").
std::string oneName(const std::optional<std::string>& name, const std::string& number, const char* unknown,
                    pciNames names) {
  if (names == pciNames::Numbers) return number;
  const std::string text = name ? *name : std::string(unknown) + (names == pciNames::Names ? " " + number : "");
  return names == pciNames::Both ? text + " [" + number + "]" : text;
}

// lspci's format_name_pair: a vendor's name and a device's (or subsystem's) in that form, with
// lspci's words for those the database lacks. `ids` is "vvvv:dddd".
std::string namePair(const std::optional<std::string>& vendorName, const std::optional<std::string>& deviceName,
                     const std::string& ids, pciNames names) {
  if (names == pciNames::Numbers) return ids;
  std::string text;
  if (vendorName && deviceName)
    text = *vendorName + " " + *deviceName;
  else if (vendorName)
    text = *vendorName + (names == pciNames::Names ? " Device " + ids.substr(5) : " Device");
  else
    text = names == pciNames::Names ? "Device " + ids : "Device";
  return names == pciNames::Both ? text + " [" + ids + "]" : text;
}

// Whether lspci shows a subsystem: a subsystem vendor that is neither 0 nor ffff.
bool hasSubsystem(const pciDevice& d) {
  const int64_t subVendor = int64Of(d.subVendor());
  return subVendor != 0 && subVendor != 0xFFFF;
}

// "8086:0166": the identifiers the names follow.
std::string idPair(const std::optional<Number>& vendor, const std::optional<Number>& device) {
  return hex(int64Of(vendor), 4) + ":" + hex(int64Of(device), 4);
}

// As the platform's values read as integers: a text by its leading decimal number ("42 MHz" is 42).
int64_t integerValue(const std::optional<Value>& value) {
  if (!value) return 0;
  if (const Number* n = value->asNumber()) return n->int64Value();
  if (const bool* b = value->asBool()) return *b ? 1 : 0;
  if (const std::string* text = value->asString()) return tvx::leadingNumber(*text, 10);
  return 0;
}

// One selector part: hexadecimal digits up to `max`, or "*" / nothing for any.
bool part(std::string_view text, uint32_t max, const char* what, std::optional<uint32_t>& into, std::string* why) {
  if (text.empty() || text == "*") return true;
  const auto value = tvx::wholeHexNumber<uint64_t>(text);
  if (!value || *value > max) {
    if (why) *why = std::string("invalid ") + what + " \"" + std::string(text) + "\"";
    return false;
  }
  into = static_cast<uint32_t>(*value);
  return true;
}

}  // namespace

}  // namespace tvx::pci

// --- Bus position --------------------------------------------------------------------------------

std::vector<int64_t> pciDevice::busBytes() const {
  std::vector<int64_t> numbers;
  for (const auto& n : bus().value_or(std::vector<tvx::Number>{})) numbers.push_back(n.int64Value() & 0xFF);
  if (numbers.size() < 3) numbers.resize(3, 0);
  return numbers;
}

std::string pciDevice::slotText(bool alwaysDomain) const {
  const auto numbers = busBytes();
  const int64_t segment = tvx::int64Of(domain());
  return (segment != 0 || alwaysDomain ? tvx::pci::hex(segment, 4) + ":" : std::string()) +
         tvx::pci::slot(numbers[0], numbers[1], numbers[2]);
}

// --- lspci's forms -------------------------------------------------------------------------------

std::string pciDevice::lspciNames(pciNames names) const {
  return tvx::pci::namePair(tvx::pci::withoutTrailingNul(vendorString()), tvx::pci::withoutTrailingNul(deviceString()),
                            tvx::pci::idPair(shadowVendor(), shadowDevice()), names);
}

std::vector<std::string> pciDevice::lspciFields(pciNames names) const {
  using tvx::int64Of;
  using tvx::pci::hex;
  using tvx::pci::oneName;
  using tvx::pci::withoutTrailingNul;
  std::vector<std::string> fields;
  // A class whose subclass the database lacks shows its number with its name in every form.
  const bool baseOnly = !subClassString() && classString();
  fields.push_back(oneName(withoutTrailingNul(subClassString() ? subClassString() : classString()),
                           hex(int64Of(pciClassCode()) >> 8, 4), "Class",
                           baseOnly && names == pciNames::Names ? pciNames::Both : names));
  fields.push_back(oneName(withoutTrailingNul(vendorString()), hex(int64Of(shadowVendor()), 4), "Vendor", names));
  fields.push_back(oneName(withoutTrailingNul(deviceString()), hex(int64Of(shadowDevice()), 4), "Device", names));
  const bool subsystem = tvx::pci::hasSubsystem(*this);
  fields.push_back(
      subsystem ? oneName(withoutTrailingNul(subVendorString()), hex(int64Of(subVendor()), 4), "Unknown vendor", names)
                : std::string());
  fields.push_back(subsystem
                       ? oneName(withoutTrailingNul(subDeviceString()), hex(int64Of(subDevice()), 4), "Device", names)
                       : std::string());
  return fields;
}

std::string pciDevice::lspciLine(pciNames names) const {
  using tvx::pci::hex;
  std::string line = slotText() + " " + lspciFields(names)[0] + ": " + lspciNames(names);
  if (const int64_t rev = tvx::int64Of(revision())) line += " (rev " + hex(rev, 2) + ")";
  return line;
}

std::optional<std::string> pciDevice::lspciSubsystem(pciNames names) const {
  if (!tvx::pci::hasSubsystem(*this)) return std::nullopt;
  return tvx::pci::namePair(tvx::pci::withoutTrailingNul(subVendorString()),
                            tvx::pci::withoutTrailingNul(subDeviceString()), tvx::pci::idPair(subVendor(), subDevice()),
                            names);
}

// --- The record's own forms ----------------------------------------------------------------------

std::string pciDevice::fullClassString() const {
  return tvx::pci::textOrNull(classString()) + ", " + tvx::pci::textOrNull(subClassString());
}

std::string pciDevice::lspciString() const {
  using tvx::int64Of;
  using tvx::pci::hex;
  using tvx::pci::textOrNull;
  // Modelled on the line of `lspci -nn`: "bb:dd.f class [cccc]: vendor device [vvvv:dddd]", with
  // the bus numbers as they are (lspci's forms cut them to bytes). A bus list shorter than three
  // entries prints its missing numbers as 0, like an absent list.
  const auto numbers = bus().value_or(std::vector<tvx::Number>{});
  auto busNumber = [&](size_t i) { return i < numbers.size() ? numbers[i].int64Value() : 0; };

  std::string line = tvx::pci::slot(busNumber(0), busNumber(1), busNumber(2)) + " " + textOrNull(subClassString()) +
                     " [" + hex(int64Of(pciClassCode()) >> 8, 4) + "]: " + textOrNull(vendorString()) + " " +
                     textOrNull(deviceString()) + " [" + tvx::pci::idPair(shadowVendor(), shadowDevice()) + "]";
  if (int64_t rev = int64Of(revision())) line += " (rev " + hex(rev, 2) + ")";
  // Only the subsystem ID decides: a subsystem vendor alone is no subsystem.
  if (int64Of(subDevice())) line += " (subsys " + tvx::pci::idPair(subVendor(), subDevice()) + ")";
  return line;
}

std::type_index hexFormatter::transformedValueClass() { return typeid(std::string); }

std::optional<tvx::Value> hexFormatter::transformedValue(const std::optional<tvx::Value>& value) const {
  using tvx::LetterCase;
  return tvx::Value(tvx::hexFromNumber(static_cast<uint64_t>(tvx::pci::integerValue(value)), 4, LetterCase::kUpper));
}

// --- Selectors -----------------------------------------------------------------------------------

bool pciFilter::addSlot(std::string_view text, std::string* why) {
  using tvx::pci::part;
  std::string_view slotAndFunction = text;
  if (const size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    const auto front = tvx::split(text.substr(0, colon), ":");
    if (front.size() > 2) {
      if (why) *why = "invalid slot \"" + std::string(text) + "\"";
      return false;
    }
    // Domains run past four digits where the kernel numbers them itself (VMD's 10000 and up).
    if (front.size() == 2 && !part(front[0], 0x7FFFFFFF, "domain", domain, why)) return false;
    if (!part(front.back(), 0xFF, "bus", bus, why)) return false;
    slotAndFunction = text.substr(colon + 1);
  }
  const size_t dot = slotAndFunction.find('.');
  if (!part(slotAndFunction.substr(0, dot), 0x1F, "slot", slot, why)) return false;
  return dot == std::string_view::npos || part(slotAndFunction.substr(dot + 1), 7, "function", function, why);
}

bool pciFilter::addIDs(std::string_view text, std::string* why) {
  using tvx::pci::part;
  const auto pieces = tvx::split(text, ":");
  if (pieces.size() < 2 || pieces.size() > 4) {
    if (why) *why = "invalid ID \"" + std::string(text) + "\": [vendor]:[device][:class[:progif]]";
    return false;
  }
  return part(pieces[0], 0xFFFF, "vendor ID", vendor, why) && part(pieces[1], 0xFFFF, "device ID", device, why) &&
         (pieces.size() < 3 || part(pieces[2], 0xFFFF, "class", classCode, why)) &&
         (pieces.size() < 4 || part(pieces[3], 0xFF, "programming interface", progIf, why));
}

bool pciFilter::matches(const pciDevice& d) const {
  const auto numbers = d.busBytes();
  auto fits = [](const std::optional<uint32_t>& want, int64_t value) { return !want || *want == value; };
  return fits(domain, tvx::int64Of(d.domain())) && fits(bus, numbers[0]) && fits(slot, numbers[1]) &&
         fits(function, numbers[2]) && fits(vendor, tvx::int64Of(d.shadowVendor())) &&
         fits(device, tvx::int64Of(d.shadowDevice())) && fits(classCode, tvx::int64Of(d.pciClassCode()) >> 8) &&
         fits(progIf, tvx::int64Of(d.pciClassCode()) & 0xFF);
}
