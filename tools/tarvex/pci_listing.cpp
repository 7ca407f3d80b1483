// SPDX-License-Identifier: MIT
// The lspci forms of the PCI listing: selectors, the one-line description, the -v details and the
// -t tree. The lines follow the ones lspci prints, so that people (and their scripts) who know
// lspci read them as they are used to.
#include "pci_listing.h"

#include <tarvex/efi.h>
#include <tarvex/efi_layout.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>

#include "value_format.h"

namespace tarvex_cli {

namespace {

int64_t integer(const std::optional<tvx::Number>& n) { return n ? n->int64Value() : 0; }

std::string hex(int64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(value));
  return text;
}

// The bus numbers of "pcidebug": bus, device, function, and a bridge's secondary and subordinate bus.
std::vector<int64_t> busNumbers(const pciDevice& device) {
  std::vector<int64_t> numbers;
  for (const auto& n : device.bus().value_or(std::vector<tvx::Number>{})) numbers.push_back(n.int64Value() & 0xFF);
  numbers.resize(std::max<size_t>(numbers.size(), 3), 0);
  return numbers;
}

std::string slotText(const std::vector<int64_t>& numbers) {
  return hex(numbers[0], 2) + ":" + hex(numbers[1], 2) + "." + hex(numbers[2], 1);
}

// One selector part: hexadecimal digits up to `max`, or "*" / nothing for any.
std::optional<std::string> part(std::string_view text, uint32_t max, const char* what, std::optional<uint32_t>& into) {
  if (text.empty() || text == "*") return std::nullopt;
  const auto value = hexNumber(text);
  if (!value || *value > max) return std::string("invalid ") + what + " \"" + std::string(text) + "\"";
  into = static_cast<uint32_t>(*value);
  return std::nullopt;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (size_t at; (at = text.find(separator)) != std::string_view::npos; text.remove_prefix(at + 1))
    pieces.push_back(text.substr(0, at));
  pieces.push_back(text);
  return pieces;
}

}  // namespace

void sortBySlot(PciDevices& devices) {
  std::stable_sort(devices.begin(), devices.end(), [](const auto& a, const auto& b) {
    const auto x = busNumbers(*a), y = busNumbers(*b);
    return std::tie(x[0], x[1], x[2]) < std::tie(y[0], y[1], y[2]);
  });
}

bool PciSelector::matches(const pciDevice& d) const {
  const auto numbers = busNumbers(d);
  auto fits = [](const std::optional<uint32_t>& want, int64_t value) { return !want || *want == value; };
  return fits(domain, 0) && fits(bus, numbers[0]) && fits(slot, numbers[1]) && fits(function, numbers[2]) &&
         fits(vendor, integer(d.shadowVendor())) && fits(device, integer(d.shadowDevice())) &&
         fits(classCode, integer(d.pciClassCode()) >> 8);
}

std::optional<std::string> addSlotSelector(PciSelector& s, std::string_view text) {
  std::string_view slotAndFunction = text;
  if (const size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    const auto front = split(text.substr(0, colon), ':');
    if (front.size() > 2) return "invalid slot \"" + std::string(text) + "\"";
    if (front.size() == 2)
      if (auto bad = part(front[0], 0xFFFF, "domain", s.domain)) return bad;
    if (auto bad = part(front.back(), 0xFF, "bus", s.bus)) return bad;
    slotAndFunction = text.substr(colon + 1);
  }
  const size_t dot = slotAndFunction.find('.');
  if (auto bad = part(slotAndFunction.substr(0, dot), 0x1F, "slot", s.slot)) return bad;
  if (dot != std::string_view::npos)
    if (auto bad = part(slotAndFunction.substr(dot + 1), 7, "function", s.function)) return bad;
  return std::nullopt;
}

std::optional<std::string> addIDSelector(PciSelector& s, std::string_view text) {
  const auto pieces = split(text, ':');
  if (pieces.size() < 2 || pieces.size() > 3)
    return "invalid ID \"" + std::string(text) + "\": [vendor]:[device][:class]";
  if (auto bad = part(pieces[0], 0xFFFF, "vendor ID", s.vendor)) return bad;
  if (auto bad = part(pieces[1], 0xFFFF, "device ID", s.device)) return bad;
  if (pieces.size() == 3)
    if (auto bad = part(pieces[2], 0xFFFF, "class", s.classCode)) return bad;
  return std::nullopt;
}

std::string pciDeviceNames(const pciDevice& d, PciNames names) {
  const int64_t vendor = integer(d.shadowVendor()), device = integer(d.shadowDevice());
  std::string ids = hex(vendor, 4) + ":" + hex(device, 4);
  if (names == PciNames::Numbers) return ids;
  const auto vendorName = withoutTrailingNul(d.vendorString());
  const auto deviceName = withoutTrailingNul(d.deviceString());
  std::string text;
  if (vendorName && deviceName)
    text = *vendorName + " " + *deviceName;
  else if (vendorName)
    text = *vendorName + (names == PciNames::Names ? " Device " + hex(device, 4) : " Device");
  else
    text = names == PciNames::Names ? "Device " + ids : "Device";
  return names == PciNames::Both ? text + " [" + ids + "]" : text;
}

std::string pciLine(const pciDevice& d, PciNames names) {
  const auto numbers = busNumbers(d);
  const int64_t classCode = integer(d.pciClassCode()) >> 8;
  std::string line = slotText(numbers) + " ";
  if (names == PciNames::Numbers) {
    line += hex(classCode, 4);
  } else {
    const auto name = withoutTrailingNul(d.subClassString() ? d.subClassString() : d.classString());
    if (name)
      line += *name;
    else
      line += names == PciNames::Names ? "Class " + hex(classCode, 4) : "Class";
    if (names == PciNames::Both) line += " [" + hex(classCode, 4) + "]";
  }
  line += ": " + pciDeviceNames(d, names);
  if (const int64_t revision = integer(d.revision())) line += " (rev " + hex(revision, 2) + ")";
  return line;
}

std::string pciDetails(const pciDevice& d, const std::optional<std::string>& devicePath) {
  std::string text;
  if (const int64_t progIf = integer(d.pciClassCode()) & 0xFF)
    text += "\tProgramming interface: " + hex(progIf, 2) + "\n";
  if (const int64_t subDevice = integer(d.subDevice())) {
    const int64_t subVendor = integer(d.subVendor());
    // The database's vendor names are those of the device's own vendor, which most subsystems share.
    const auto vendorName =
        subVendor == integer(d.shadowVendor()) ? withoutTrailingNul(d.vendorString()) : std::nullopt;
    text += "\tSubsystem: " + (vendorName ? *vendorName + " " : std::string()) + "Device [" + hex(subVendor, 4) + ":" +
            hex(subDevice, 4) + "]\n";
  }
  text += "\tDevice path: " + devicePath.value_or("-") + "\n";
  return text;
}

// --- Tree ----------------------------------------------------------------------------------------

namespace {

// lspci's tree drawing: a line is built from left to right; once printed, its "+" and "|" become
// "|" and everything else a blank, so that the next line continues the branches still open.
class TreeDrawing {
 public:
  TreeDrawing(const PciDevices& devices, bool names, const std::vector<std::optional<std::string>>* paths)
      : devices_(devices), names_(names), paths_(paths) {
    for (size_t i = 0; i < devices.size(); ++i) {
      const auto numbers = busNumbers(*devices[i]);
      onBus_[numbers[0]].push_back(i);
      if (numbers.size() >= 5 && numbers[3] != numbers[0]) behindBridge_[numbers[3]] = i;
    }
    for (auto& [bus, list] : onBus_)
      std::sort(list.begin(), list.end(), [&](size_t a, size_t b) {
        const auto x = busNumbers(*devices[a]), y = busNumbers(*devices[b]);
        return std::tie(x[1], x[2]) < std::tie(y[1], y[2]);
      });
  }

  std::string draw() {
    // Every bus that no bridge leads to is a root bus of its own; several hang from one line.
    std::vector<int64_t> roots;
    for (const auto& [bus, list] : onBus_)
      if (!behindBridge_.contains(bus)) roots.push_back(bus);
    std::string line = "-";
    if (roots.size() == 1) {
      line += "[0000:" + hex(roots[0], 2) + "]-";
      showBus(roots[0], line);
    }
    for (size_t i = 0; roots.size() > 1 && i < roots.size(); ++i) {
      line.resize(1);
      line += (i + 1 < roots.size() ? "+-[0000:" : "\\-[0000:") + hex(roots[i], 2) + "]-";
      showBus(roots[i], line);
    }
    return out_;
  }

 private:
  void print(std::string& line) {
    out_ += line + '\n';
    for (char& c : line) c = (c == '+' || c == '|') ? '|' : ' ';
  }

  void showBus(int64_t bus, std::string& line) {
    const auto found = onBus_.find(bus);
    if (found == onBus_.end() || found->second.empty()) return print(line);
    const auto& list = found->second;
    const size_t at = line.size();
    if (list.size() == 1) {
      line += "--";
      return showDevice(list[0], line);
    }
    for (size_t i = 0; i < list.size(); ++i) {
      line.resize(at);
      line += i + 1 < list.size() ? "+-" : "\\-";
      showDevice(list[i], line);
    }
  }

  void showDevice(size_t index, std::string& line) {
    const pciDevice& d = *devices_[index];
    const auto numbers = busNumbers(d);
    line += hex(numbers[1], 2) + "." + hex(numbers[2], 1);
    if (numbers.size() >= 5 && numbers[3] != numbers[0]) {
      // The bridge's bus range, then the "-" that leads to the bus behind it.
      line += numbers[3] == numbers[4] ? "-[" + hex(numbers[3], 2) + "]--"
                                       : "-[" + hex(numbers[3], 2) + "-" + hex(numbers[4], 2) + "]--";
      return showBus(numbers[3], line);
    }
    if (names_) {
      line += "  " + pciDeviceNames(d, PciNames::Names);
      // A device whose path cannot be built (no PNP root bridge above it) shows its names alone.
      if (paths_ && index < paths_->size() && (*paths_)[index]) line += "  " + *(*paths_)[index];
    }
    print(line);
  }

  const PciDevices& devices_;
  bool names_;
  const std::vector<std::optional<std::string>>* paths_;
  std::map<int64_t, std::vector<size_t>> onBus_;  // device indices by the bus they sit on
  std::map<int64_t, size_t> behindBridge_;        // the bridge by the bus behind it
  std::string out_;
};

}  // namespace

std::string pciTree(const PciDevices& devices, bool names, const std::vector<std::optional<std::string>>* paths) {
  return TreeDrawing(devices, names, paths).draw();
}

std::optional<std::string> devicePathText(const pciDevice& device) {
  const auto path = efiObject::devicePath(device);
  return path ? std::optional(tvx::efi::pathText(*path)) : std::nullopt;
}

}  // namespace tarvex_cli
