// SPDX-License-Identifier: MIT
// The text `system_profiler` prints, as forum posts and support notes paste it: headings ending in
// ':' and "Label: value" lines, nested by indentation under top headings such as "Hardware:" and
// "Graphics/Displays:". Lines are read into that tree first; the facts are then taken by their
// labels, each within its data type's heading, since "Serial Number:" or "Memory:" mean something
// else in each. Lines at the left margin that are no heading are what a terminal mixed in from
// standard error, and are passed over, as are lines that are neither form. The labels are the
// English ones; where releases renamed a label, each name is accepted.
#include <algorithm>
#include <cctype>
#include <memory>

#include "foundation/text_scan.h"
#include "os/snapshot/profiler_report.h"
#include "os/snapshot/snapshot_source.h"

namespace tvx::os::snapshot {

namespace {

struct Node {
  size_t indent = 0;
  std::string label;
  std::optional<std::string> value;  // none for a heading
  std::vector<std::unique_ptr<Node>> children;
  const Node* parent = nullptr;

  const Node* heading(std::string_view name) const {
    for (const auto& child : children)
      if (!child->value && child->label == name) return child.get();
    return nullptr;
  }
  std::optional<std::string> text(std::initializer_list<std::string_view> labels) const {
    for (std::string_view wanted : labels)
      for (const auto& child : children)
        if (child->value && child->label == wanted) return child->value;
    return std::nullopt;
  }
  // Every node below, depth first.
  template <class Visit>
  void forEach(Visit&& visit) const {
    for (const auto& child : children) {
      visit(*child);
      child->forEach(visit);
    }
  }
};

Node parseTree(std::string_view text) {
  Node root;
  std::vector<Node*> open{&root};
  forEachLine(text, [&](size_t, std::string_view line) {
    const std::string_view content = trim(line, kBlanksAndCarriageReturn);
    if (content.empty()) return;
    const size_t indent = line.find_first_not_of(kBlanks);
    auto node = std::make_unique<Node>();
    node->indent = indent;
    if (content.back() == ':') {
      node->label = std::string(content.substr(0, content.size() - 1));
    } else if (const size_t colon = content.find(": "); colon != std::string_view::npos && indent > 0) {
      node->label = std::string(content.substr(0, colon));
      node->value = std::string(trim(content.substr(colon + 2), kBlanks));
    } else {
      return;
    }
    while (open.size() > 1 && open.back()->indent >= indent) open.pop_back();
    node->parent = open.back();
    Node* placed = node.get();
    open.back()->children.push_back(std::move(node));
    if (!placed->value) open.push_back(placed);
  });
  return root;
}

std::optional<Shown> shown(const Node& at, std::initializer_list<std::string_view> labels,
                           std::optional<Shown> (*read)(std::string_view), ProfilerReport& report) {
  auto text = at.text(labels);
  if (!text) return std::nullopt;
  auto value = read(*text);
  if (!value) report.warnings.emplace_back(std::string(*labels.begin()) + " \"" + *text + "\" is not understood");
  return value;
}

// "8 (6 performance and 2 efficiency)", or a plain "6".
std::optional<ProcessorCounts> totalCores(std::string_view text, ProfilerReport& report) {
  ProcessorCounts counts;
  counts.text = std::string(text);
  auto total = displayCount(text.substr(0, text.find('(')));
  if (!total || total->value <= 0) return std::nullopt;
  counts.total = total->value;
  const size_t open = text.find('(');
  if (open == std::string_view::npos) return counts;
  std::string_view inner = text.substr(open + 1, text.find(')', open) - open - 1);
  int64_t sum = 0;
  for (std::string_view word : tokens(inner, " ")) {
    if (auto n = wholeNumber<int64_t>(word)) {
      counts.kinds.push_back(*n);
      sum += *n;
    }
  }
  std::string lower(inner);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  counts.fastestFirst = lower.find("performance") < lower.find("efficiency");
  if (!counts.kinds.empty() && sum != counts.total) {
    report.warnings.emplace_back("Total Number of Cores \"" + counts.text + "\": the kinds of core add up to " +
                                 std::to_string(sum) + "; the cores are not split into kinds");
    counts.kinds.clear();
    counts.fastestFirst = false;
  }
  return counts;
}

void readHardware(const Node& hw, ProfilerReport& report) {
  report.machineName = hw.text({"Model Name"});
  report.machineModel = hw.text({"Model Identifier"});
  report.modelNumber = hw.text({"Model Number"});
  report.appleSilicon = hw.text({"Chip"}).has_value();
  report.processorName = hw.text({"Chip", "Processor Name"});
  report.processorSpeed = shown(hw, {"Processor Speed"}, displaySpeed, report);
  if (auto packages = hw.text({"Number of Processors"}))
    if (auto n = displayCount(*packages)) report.packages = n->value;
  if (auto cores = hw.text({"Total Number of Cores"})) report.cores = totalCores(*cores, report);
  if (auto htt = hw.text({"Hyper-Threading Technology"})) report.hyperThreading = displayBoolean(*htt);
  report.l2PerCore = shown(hw, {"L2 Cache (per Core)"}, displaySize, report);
  report.l2 = shown(hw, {"L2 Cache", "L2 Cache (per Processor)"}, displaySize, report);
  report.l3 = shown(hw, {"L3 Cache", "L3 Cache (per Processor)"}, displaySize, report);
  report.physicalMemory = shown(hw, {"Memory"}, displaySize, report);
  report.bootROMVersion = hw.text({"Boot ROM Version", "System Firmware Version"});
  report.osLoaderVersion = hw.text({"OS Loader Version"});
  report.smcVersion = hw.text({"SMC Version (system)", "SMC Version"});
  report.serialNumber = hw.text({"Serial Number (system)", "Serial Number"});
  report.platformUUID = hw.text({"Hardware UUID"});
}

void readGraphics(const Node& section, ProfilerReport& report) {
  for (const auto& card : section.children) {
    if (card->value) continue;
    ProfilerGraphics gpu;
    gpu.model = card->text({"Chipset Model"}).value_or(card->label);
    // "Apple (0x106b)", "Intel", "AMD (0x1002)"
    if (auto vendor = card->text({"Vendor"}))
      gpu.vendor = std::string(trim(vendor->substr(0, vendor->find('(')), kBlanks));
    if (auto id = card->text({"Device ID"})) gpu.deviceID = wholeHexNumber<uint32_t>(*id);
    gpu.vram = shown(*card, {"VRAM (Total)", "VRAM (Dynamic, Max)", "VRAM"}, displaySize, report);
    if (auto cores = card->text({"Total Number of Cores"}))
      if (auto n = displayCount(*cores)) gpu.cores = n->value;
    if (const Node* displays = card->heading("Displays"))
      for (const auto& display : displays->children)
        if (!display->value) gpu.displays.push_back(display->label);
    report.graphics.push_back(std::move(gpu));
  }
}

void readBattery(const Node& info, ProfilerReport& report) {
  ProfilerBattery battery;
  const Node* model = info.heading("Model Information");
  const Node* charge = info.heading("Charge Information");
  const Node* health = info.heading("Health Information");
  const Node& m = model ? *model : info;
  const Node& c = charge ? *charge : info;
  const Node& h = health ? *health : info;
  battery.serial = m.text({"Serial Number", "Serial number"});
  battery.manufacturer = m.text({"Manufacturer"});
  battery.deviceName = m.text({"Device Name", "Device name"});
  battery.charge = shown(c, {"State of Charge (%)"}, displayCount, report);
  battery.chargeRemaining = shown(c, {"Charge Remaining (mAh)"}, displayCount, report);
  battery.fullCharge = shown(c, {"Full Charge Capacity (mAh)"}, displayCount, report);
  if (auto full = c.text({"Fully Charged", "Fully charged"})) battery.fullyCharged = displayBoolean(*full);
  if (auto charging = c.text({"Charging"})) battery.charging = displayBoolean(*charging);
  if (auto cycles = h.text({"Cycle Count", "Cycle count"}))
    if (auto n = displayCount(*cycles)) battery.cycleCount = n->value;
  battery.condition = h.text({"Condition"});
  battery.maximumCapacity = shown(h, {"Maximum Capacity"}, displayPercent, report);
  if (auto amperage = info.text({"Amperage (mA)"}))
    if (auto n = displayCount(*amperage)) battery.amperage = n->value;
  if (auto voltage = info.text({"Voltage (mV)"}))
    if (auto n = displayCount(*voltage)) battery.voltage = n->value;
  report.battery = std::move(battery);
}

bool looksLikeBsdName(std::string_view name) {
  const size_t digits = name.find_first_of("0123456789");
  return digits > 0 && digits != std::string_view::npos &&
         std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(digits),
                     [](char c) { return c >= 'a' && c <= 'z'; }) &&
         wholeNumber<unsigned>(name.substr(digits)).has_value();
}

// The interface a "MAC Address:" line belongs to: the BSD name its own block or the nearest block
// around it gives, or the heading that is one ("en0:" among Wi-Fi's interfaces).
std::optional<std::string> bsdNameAround(const Node& address) {
  for (const Node* at = address.parent; at; at = at->parent) {
    if (auto name = at->text({"BSD Device Name", "BSD name", "BSD Name"})) return name;
    if (looksLikeBsdName(at->label)) return at->label;
  }
  return std::nullopt;
}

void readInterfaces(const Node& section, ProfilerReport& report) {
  section.forEach([&](const Node& node) {
    if (!node.value || node.label != "MAC Address") return;
    auto name = bsdNameAround(node);
    if (!name) return;
    auto address = macAddress(*node.value);
    if (!address) {
      report.warnings.emplace_back("the MAC address \"" + *node.value + "\" of " + *name + " is not understood");
      return;
    }
    const auto same = [&](const ProfilerInterface& known) { return known.bsdName == *name; };
    if (std::none_of(report.interfaces.begin(), report.interfaces.end(), same))
      report.interfaces.push_back({*name, address});
  });
}

void readMemory(const Node& section, ProfilerReport& report) {
  if (const Node* slots = section.heading("Memory Slots")) {
    for (const auto& slot : slots->children) {
      if (slot->value) continue;
      ProfilerMemorySlot dimm;
      dimm.name = slot->label;
      if (auto size = slot->text({"Size"})) dimm.size = displaySize(*size);
      dimm.type = slot->text({"Type"});
      if (auto speed = slot->text({"Speed"})) dimm.speed = displaySpeed(*speed);
      report.memory.push_back(std::move(dimm));
    }
    return;
  }
  if (auto size = section.text({"Memory"})) {
    ProfilerMemorySlot flat;
    flat.size = displaySize(*size);
    flat.type = section.text({"Type"});
    report.memory.push_back(std::move(flat));
  }
}

}  // namespace

Result<ProfilerReport> parseProfilerText(std::string_view text) {
  const Node root = parseTree(text);
  ProfilerReport report;
  bool any = false;
  for (const auto& top : root.children) {
    if (top->value) continue;
    if (top->label == "Hardware" || top->label == "Hardware Overview") {
      const Node* overview = top->heading("Hardware Overview");
      readHardware(overview ? *overview : *top, report);
      any = true;
    } else if (top->label == "Software") {
      const Node* overview = top->heading("System Software Overview");
      const Node& sw = overview ? *overview : *top;
      report.osVersion = sw.text({"System Version"});
      report.kernelVersion = sw.text({"Kernel Version"});
    } else if (top->label == "Graphics/Displays") {
      readGraphics(*top, report);
    } else if (top->label == "Power") {
      if (const Node* info = top->heading("Battery Information")) readBattery(*info, report);
    } else if (top->label == "Network" || top->label == "Ethernet Cards" || top->label == "Wi-Fi" ||
               top->label == "AirPort") {
      readInterfaces(*top, report);
    } else if (top->label == "Memory") {
      readMemory(*top, report);
    }
  }
  if (!any) return Refusal{"no \"Hardware:\" heading"};
  return report;
}

}  // namespace tvx::os::snapshot
