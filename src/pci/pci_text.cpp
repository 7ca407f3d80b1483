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

std::string pciDevice::slotText() const {
  const auto numbers = busBytes();
  const int64_t segment = tvx::int64Of(domain());
  return (segment != 0 ? tvx::pci::hex(segment, 4) + ":" : std::string()) +
         tvx::pci::slot(numbers[0], numbers[1], numbers[2]);
}

// --- lspci's forms -------------------------------------------------------------------------------

std::string pciDevice::lspciNames(pciNames names) const {
  using tvx::pci::hex;
  std::string ids = tvx::pci::idPair(shadowVendor(), shadowDevice());
  if (names == pciNames::Numbers) return ids;
  const auto vendorName = tvx::pci::withoutTrailingNul(vendorString());
  const auto deviceName = tvx::pci::withoutTrailingNul(deviceString());
  std::string text;
  if (vendorName && deviceName)
    text = *vendorName + " " + *deviceName;
  else if (vendorName)
    text = *vendorName + (names == pciNames::Names ? " Device " + hex(tvx::int64Of(shadowDevice()), 4) : " Device");
  else
    text = names == pciNames::Names ? "Device " + ids : "Device";
  return names == pciNames::Both ? text + " [" + ids + "]" : text;
}

std::string pciDevice::lspciLine(pciNames names) const {
  using tvx::pci::hex;
  const int64_t classCode = tvx::int64Of(pciClassCode()) >> 8;
  std::string line = slotText() + " ";
  if (names == pciNames::Numbers) {
    line += hex(classCode, 4);
  } else {
    const auto name = tvx::pci::withoutTrailingNul(subClassString() ? subClassString() : classString());
    if (name)
      line += *name;
    else
      line += names == pciNames::Names ? "Class " + hex(classCode, 4) : "Class";
    if (names == pciNames::Both) line += " [" + hex(classCode, 4) + "]";
  }
  line += ": " + lspciNames(names);
  if (const int64_t rev = tvx::int64Of(revision())) line += " (rev " + hex(rev, 2) + ")";
  return line;
}

std::optional<std::string> pciDevice::lspciSubsystem() const {
  const int64_t sub = tvx::int64Of(subDevice());
  if (!sub) return std::nullopt;
  // The database's vendor names are those of the device's own vendor, which most subsystems share.
  const auto vendorName = tvx::int64Of(subVendor()) == tvx::int64Of(shadowVendor())
                              ? tvx::pci::withoutTrailingNul(vendorString())
                              : std::nullopt;
  return (vendorName ? *vendorName + " " : std::string()) + "Device [" + tvx::pci::idPair(subVendor(), subDevice()) +
         "]";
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
  if (pieces.size() < 2 || pieces.size() > 3) {
    if (why) *why = "invalid ID \"" + std::string(text) + "\": [vendor]:[device][:class]";
    return false;
  }
  return part(pieces[0], 0xFFFF, "vendor ID", vendor, why) && part(pieces[1], 0xFFFF, "device ID", device, why) &&
         (pieces.size() < 3 || part(pieces[2], 0xFFFF, "class", classCode, why));
}

bool pciFilter::matches(const pciDevice& d) const {
  const auto numbers = d.busBytes();
  auto fits = [](const std::optional<uint32_t>& want, int64_t value) { return !want || *want == value; };
  return fits(domain, tvx::int64Of(d.domain())) && fits(bus, numbers[0]) && fits(slot, numbers[1]) &&
         fits(function, numbers[2]) && fits(vendor, tvx::int64Of(d.shadowVendor())) &&
         fits(device, tvx::int64Of(d.shadowDevice())) && fits(classCode, tvx::int64Of(d.pciClassCode()) >> 8);
}
