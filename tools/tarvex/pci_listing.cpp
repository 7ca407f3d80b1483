// SPDX-License-Identifier: MIT
// The lspci forms of the PCI listing that are the tool's own: the order of the lines, the -v
// details and the -t tree. The lines follow the ones lspci prints, so that people (and their
// scripts) who know lspci read them as they are used to; the texts of one device are the library's.
#include "pci_listing.h"

#include <tarvex/efi.h>
#include <tarvex/efi_layout.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>

namespace tarvex_cli {

namespace {

std::string hex(int64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

namespace {

// A bus of one domain: the domain above the bus number, so that the buses of a domain sort
// together and those of two domains never meet.
int64_t domainBus(const pciDevice& d, int64_t bus) { return tvx::int64Of(d.domain()) << 8 | bus; }

}  // namespace

void sortBySlot(PciDevices& devices) {
  std::stable_sort(devices.begin(), devices.end(), [](const auto& a, const auto& b) {
    const auto x = a->busBytes(), y = b->busBytes();
    return std::tuple(domainBus(*a, x[0]), x[1], x[2]) < std::tuple(domainBus(*b, y[0]), y[1], y[2]);
  });
}

std::string pciKernelLines(const pciDevice& d, pciNames names) {
  std::string text;
  if (const auto subsystem = d.lspciSubsystem(names)) text += "\tSubsystem: " + *subsystem + "\n";
  if (const auto driver = d.kernelDriver()) text += "\tKernel driver in use: " + *driver + "\n";
  return text;
}

std::string pciDetails(const pciDevice& d, pciNames names, const std::optional<std::string>& devicePath) {
  std::string text;
  if (const int64_t progIf = tvx::int64Of(d.pciClassCode()) & 0xFF)
    text += "\tProgramming interface: " + hex(progIf, 2) + "\n";
  text += pciKernelLines(d, names);
  text += "\tDevice path: " + devicePath.value_or("-") + "\n";
  return text;
}

std::string pciMachineRecord(const pciDevice& d, pciNames names, MachineForm form) {
  const auto fields = d.lspciFields(names);
  const int64_t revision = tvx::int64Of(d.revision());
  const std::string progIf = hex(tvx::int64Of(d.pciClassCode()) & 0xFF, 2);
  const std::string slot = d.slotText(form.domains);
  if (!form.verbose) {
    auto quoted = [](const std::string& text) { return " \"" + text + "\""; };
    std::string line = slot + quoted(fields[0]) + quoted(fields[1]) + quoted(fields[2]);
    if (revision) line += " -r" + hex(revision, 2);
    return line + " -p" + progIf + quoted(fields[3]) + quoted(fields[4]) + "\n";
  }
  // lspci -vm, the older form, names the slot "Device" as it names the device.
  std::string text = std::string(form.stable ? "Slot:" : "Device:") + "\t" + slot + "\n";
  text += "Class:\t" + fields[0] + "\nVendor:\t" + fields[1] + "\nDevice:\t" + fields[2] + "\n";
  if (!fields[3].empty()) text += "SVendor:\t" + fields[3] + "\nSDevice:\t" + fields[4] + "\n";
  if (revision) text += "Rev:\t" + hex(revision, 2) + "\n";
  text += "ProgIf:\t" + progIf + "\n";
  if (form.kernel && d.kernelDriver()) text += "Driver:\t" + *d.kernelDriver() + "\n";
  return text + "\n";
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
      const auto numbers = devices[i]->busBytes();
      onBus_[domainBus(*devices[i], numbers[0])].push_back(i);
      if (numbers.size() >= 5 && numbers[3] != numbers[0]) behindBridge_[domainBus(*devices[i], numbers[3])] = i;
    }
    for (auto& [bus, list] : onBus_)
      std::sort(list.begin(), list.end(), [&](size_t a, size_t b) {
        const auto x = devices[a]->busBytes(), y = devices[b]->busBytes();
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
      line += rootText(roots[0]) + "-";
      showBus(roots[0], line);
    }
    for (size_t i = 0; roots.size() > 1 && i < roots.size(); ++i) {
      line.resize(1);
      line += (i + 1 < roots.size() ? "+-" : "\\-") + rootText(roots[i]) + "-";
      showBus(roots[i], line);
    }
    return out_;
  }

 private:
  // "[0001:00]": a root bus with its domain, as lspci -t shows one.
  static std::string rootText(int64_t bus) { return "[" + hex(bus >> 8, 4) + ":" + hex(bus & 0xFF, 2) + "]"; }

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
    const auto numbers = d.busBytes();
    const std::string slot = d.slotText();
    line += slot.substr(slot.size() - 4);  // "dd.f": the domain and bus are those the branch stands for
    if (numbers.size() >= 5 && numbers[3] != numbers[0]) {
      // The bridge's bus range, then the "-" that leads to the bus behind it.
      line += numbers[3] == numbers[4] ? "-[" + hex(numbers[3], 2) + "]--"
                                       : "-[" + hex(numbers[3], 2) + "-" + hex(numbers[4], 2) + "]--";
      return showBus(domainBus(d, numbers[3]), line);
    }
    if (names_) {
      line += "  " + d.lspciNames(pciNames::Names);
      // A device whose path cannot be built (no PNP root bridge above it) shows its names alone.
      if (paths_ && index < paths_->size() && (*paths_)[index]) line += "  " + *(*paths_)[index];
    }
    print(line);
  }

  const PciDevices& devices_;
  bool names_;
  const std::vector<std::optional<std::string>>* paths_;
  std::map<int64_t, std::vector<size_t>> onBus_;  // device indices by the domain's bus they sit on
  std::map<int64_t, size_t> behindBridge_;        // the bridge by the domain's bus behind it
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
