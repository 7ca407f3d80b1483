// SPDX-License-Identifier: MIT
// The two structured forms of System Information's report. An `.spx` (`system_profiler -xml`) is a
// property list: an array with one dictionary per data type, its name under "_dataType" and its
// items under "_items". `system_profiler -json` is an object keyed by the data type, each holding
// the items. Both give the same items with the same keys, so both are read into registry values
// first and then by one reader of the items. Values are display texts or tokens
// ("spdisplays_yes"); a count may be a number or a text.
#include <map>
#include <nlohmann/json.hpp>

#include "foundation/text_scan.h"
#include "os/snapshot/ioreg_plist.h"
#include "os/snapshot/profiler_report.h"
#include "os/snapshot/registry_dumps.h"
#include "plist/plist_reader.h"

namespace tvx::os::snapshot {

namespace {

using DataTypes = std::map<std::string, const Array*, std::less<>>;

// ---- Values --------------------------------------------------------------------------------------

std::optional<std::string> textOf(const Dictionary& item, std::string_view key) {
  const Value* value = lookup(&item, key);
  if (!value) return std::nullopt;
  if (const auto* text = value->asString()) {
    const std::string_view shown = trim(*text, kBlanksAndLineEnds);
    if (shown.empty()) return std::nullopt;
    return std::string(shown);
  }
  if (const auto* number = value->asNumber())
    return number->isFloating() ? std::to_string(number->doubleValue()) : std::to_string(number->int64Value());
  return std::nullopt;
}

// A count given as a number or as a (grouped) text.
std::optional<int64_t> countOf(const Dictionary& item, std::string_view key) {
  const Value* value = lookup(&item, key);
  if (!value) return std::nullopt;
  if (const auto* number = value->asNumber()) return number->int64Value();
  if (auto text = textOf(item, key))
    if (auto count = displayCount(*text)) return count->value;
  return std::nullopt;
}

template <class Read>
std::optional<Shown> shownOf(const Dictionary& item, std::string_view key, Read read, ProfilerReport& report) {
  auto text = textOf(item, key);
  if (!text) return std::nullopt;
  auto shown = read(*text);
  if (!shown) report.warnings.emplace_back(std::string(key) + " \"" + *text + "\" is not understood");
  return shown;
}

// The first of the keys the item has, searched in the item and in the dictionaries it holds (the
// power report nests its figures one level down, in groups that changed between releases).
const Dictionary* holderOf(const Dictionary& item, std::string_view key) {
  if (lookup(&item, key)) return &item;
  for (const auto& [name, value] : item)
    if (const auto* inner = value.asDictionary(); inner && lookup(inner, key)) return inner;
  return nullptr;
}

std::vector<const Dictionary*> itemsOf(const DataTypes& types, std::string_view type) {
  std::vector<const Dictionary*> items;
  if (auto found = types.find(type); found != types.end())
    for (const Value& item : *found->second)
      if (const auto* dict = item.asDictionary()) items.push_back(dict);
  return items;
}

// ---- The data types ------------------------------------------------------------------------------

void readHardware(const Dictionary& hw, ProfilerReport& report) {
  report.machineModel = textOf(hw, "machine_model");
  report.machineName = textOf(hw, "machine_name");
  report.modelNumber = textOf(hw, "model_number");
  report.appleSilicon = lookup(&hw, "chip_type") != nullptr;
  report.processorName = report.appleSilicon ? textOf(hw, "chip_type") : textOf(hw, "cpu_type");
  report.processorSpeed = shownOf(hw, "current_processor_speed", displaySpeed, report);
  if (const Value* n = lookup(&hw, "number_processors")) {
    if (const auto* number = n->asNumber(); number && number->int64Value() > 0) {
      report.cores = ProcessorCounts{number->int64Value(), {}, false, std::to_string(number->int64Value())};
    } else if (auto text = textOf(hw, "number_processors")) {
      auto counts = processorCounts(*text, report.warnings);
      if (counts.ok())
        report.cores = std::move(*counts);
      else
        report.warnings.push_back(std::move(counts).refusal());
    }
  }
  report.packages = countOf(hw, "packages");
  if (auto htt = textOf(hw, "platform_cpu_htt")) report.hyperThreading = htt->find("enabled") != std::string::npos;
  report.l2PerCore = shownOf(hw, "l2_cache_core", displaySize, report);
  report.l2 = shownOf(hw, "l2_cache", displaySize, report);
  report.l3 = shownOf(hw, "l3_cache", displaySize, report);
  report.physicalMemory = shownOf(hw, "physical_memory", displaySize, report);
  report.bootROMVersion = textOf(hw, "boot_rom_version");
  report.osLoaderVersion = textOf(hw, "os_loader_version");
  report.smcVersion = textOf(hw, "SMC_version_system");
  report.serialNumber = textOf(hw, "serial_number");
  report.platformUUID = textOf(hw, "platform_UUID");
}

void readDisplays(const DataTypes& types, ProfilerReport& report) {
  for (const Dictionary* item : itemsOf(types, "SPDisplaysDataType")) {
    ProfilerGraphics gpu;
    gpu.model = textOf(*item, "sppci_model");
    if (auto vendor = textOf(*item, "spdisplays_vendor")) gpu.vendor = untokened(*vendor);
    if (auto id = textOf(*item, "spdisplays_device-id")) gpu.deviceID = wholeHexNumber<uint32_t>(*id);
    gpu.vram =
        shownOf(*item, lookup(item, "spdisplays_vram") ? "spdisplays_vram" : "_spdisplays_vram", displaySize, report);
    gpu.cores = countOf(*item, "sppci_cores");
    if (const Value* ndrvs = lookup(item, "spdisplays_ndrvs"); ndrvs && ndrvs->asArray())
      for (const Value& display : *ndrvs->asArray())
        if (const auto* d = display.asDictionary())
          if (auto name = textOf(*d, "_name")) gpu.displays.push_back(*name);
    report.graphics.push_back(std::move(gpu));
  }
}

void readPower(const DataTypes& types, ProfilerReport& report) {
  for (const Dictionary* item : itemsOf(types, "SPPowerDataType")) {
    if (textOf(*item, "_name") != "spbattery_information") continue;
    ProfilerBattery battery;
    const auto shown = [&](std::string_view key, auto read) -> std::optional<Shown> {
      const Dictionary* at = holderOf(*item, key);
      if (!at) return std::nullopt;
      if (const auto* number = lookup(at, key)->asNumber())
        return Shown{number->int64Value(), std::to_string(number->int64Value())};
      return shownOf(*at, key, read, report);
    };
    const auto text = [&](std::string_view key) -> std::optional<std::string> {
      const Dictionary* at = holderOf(*item, key);
      return at ? textOf(*at, key) : std::nullopt;
    };
    const auto count = [&](std::string_view key) -> std::optional<int64_t> {
      const Dictionary* at = holderOf(*item, key);
      return at ? countOf(*at, key) : std::nullopt;
    };
    battery.charge = shown("sppower_battery_state_of_charge", displayCount);
    battery.chargeRemaining = shown("sppower_battery_current_capacity", displayCount);
    battery.fullCharge = shown("sppower_battery_max_capacity", displayCount);
    battery.maximumCapacity = shown("sppower_battery_health_maximum_capacity", displayPercent);
    battery.cycleCount = count("sppower_battery_cycle_count");
    battery.condition = text("sppower_battery_health");
    if (auto charging = text("sppower_battery_is_charging")) battery.charging = displayBoolean(*charging);
    if (auto full = text("sppower_battery_fully_charged")) battery.fullyCharged = displayBoolean(*full);
    battery.serial = text("sppower_battery_serial_number");
    battery.manufacturer = text("sppower_battery_manufacturer");
    battery.deviceName = text("sppower_battery_device_name");
    battery.amperage = count("sppower_current_amperage");
    battery.voltage = count("sppower_current_voltage");
    report.battery = std::move(battery);
    return;
  }
}

void addInterface(ProfilerReport& report, std::optional<std::string> bsdName, std::optional<std::string> mac) {
  if (!bsdName || !mac) return;
  auto address = macAddress(*mac);
  if (!address) {
    report.warnings.emplace_back("the MAC address \"" + *mac + "\" of " + *bsdName + " is not understood");
    return;
  }
  for (const ProfilerInterface& known : report.interfaces)
    if (known.bsdName == *bsdName) return;
  report.interfaces.push_back({std::move(*bsdName), address});
}

void readNetwork(const DataTypes& types, ProfilerReport& report) {
  for (const Dictionary* item : itemsOf(types, "SPNetworkDataType")) {
    const Value* ethernet = lookup(item, "Ethernet");
    const Dictionary* e = ethernet ? ethernet->asDictionary() : nullptr;
    addInterface(report, textOf(*item, "interface"), e ? textOf(*e, "MAC Address") : std::nullopt);
  }
  for (const Dictionary* item : itemsOf(types, "SPEthernetDataType"))
    addInterface(report,
                 lookup(item, "spethernet_BSD_Name") ? textOf(*item, "spethernet_BSD_Name")
                                                     : textOf(*item, "spethernet_BSD_Device_Name"),
                 textOf(*item, "spethernet_mac_address"));
  for (const Dictionary* item : itemsOf(types, "SPAirPortDataType")) {
    const Value* interfaces = lookup(item, "spairport_airport_interfaces");
    if (!interfaces || !interfaces->asArray()) continue;
    for (const Value& i : *interfaces->asArray())
      if (const auto* d = i.asDictionary())
        addInterface(report, textOf(*d, "_name"), textOf(*d, "spairport_wireless_mac_address"));
  }
}

void readMemory(const DataTypes& types, ProfilerReport& report) {
  for (const Dictionary* item : itemsOf(types, "SPMemoryDataType")) {
    // Apple silicon: one item, its size under SPMemoryDataType itself.
    if (lookup(item, "SPMemoryDataType")) {
      ProfilerMemorySlot flat;
      flat.size = shownOf(*item, "SPMemoryDataType", displaySize, report);
      flat.type = textOf(*item, "dimm_type");
      report.memory.push_back(std::move(flat));
      continue;
    }
    const Value* slots = lookup(item, "_items");
    if (!slots || !slots->asArray()) continue;
    for (const Value& slot : *slots->asArray()) {
      const auto* d = slot.asDictionary();
      if (!d) continue;
      ProfilerMemorySlot dimm;
      dimm.name = textOf(*d, "_name").value_or("");
      // An empty slot says "empty" where its size would be.
      if (auto size = textOf(*d, "dimm_size"); size && displaySize(*size)) dimm.size = displaySize(*size);
      dimm.type = textOf(*d, "dimm_type");
      if (auto speed = textOf(*d, "dimm_speed"); speed && displaySpeed(*speed)) dimm.speed = displaySpeed(*speed);
      report.memory.push_back(std::move(dimm));
    }
  }
}

ProfilerReport readDataTypes(const DataTypes& types) {
  ProfilerReport report;
  if (auto hw = itemsOf(types, "SPHardwareDataType"); !hw.empty()) readHardware(*hw.front(), report);
  if (auto sw = itemsOf(types, "SPSoftwareDataType"); !sw.empty()) {
    report.osVersion = textOf(*sw.front(), "os_version");
    report.kernelVersion = textOf(*sw.front(), "kernel_version");
  }
  readDisplays(types, report);
  readPower(types, report);
  readNetwork(types, report);
  readMemory(types, report);
  return report;
}

// ---- JSON as values ------------------------------------------------------------------------------

std::optional<Value> jsonValue(const nlohmann::json& node, size_t depth) {
  if (depth > kMaxValueNesting) return std::nullopt;
  switch (node.type()) {
    case nlohmann::json::value_t::boolean:
      return Value(node.get<bool>());
    case nlohmann::json::value_t::number_integer:
      return Value(Number::sint64(node.get<int64_t>()));
    case nlohmann::json::value_t::number_unsigned:
      return Value(Number::uint64(node.get<uint64_t>()));
    case nlohmann::json::value_t::number_float:
      return Value(Number::float64(node.get<double>()));
    case nlohmann::json::value_t::string:
      return Value(node.get<std::string>());
    case nlohmann::json::value_t::array: {
      Array array;
      for (const auto& element : node)
        if (auto value = jsonValue(element, depth + 1)) array.push_back(std::move(*value));
      return Value(std::move(array));
    }
    case nlohmann::json::value_t::object: {
      Dictionary dict;
      for (const auto& [key, element] : node.items())
        if (auto value = jsonValue(element, depth + 1)) dict.insert_or_assign(key, std::move(*value));
      return Value(std::move(dict));
    }
    default:
      return std::nullopt;
  }
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

Result<ProfilerReport> parseProfilerXml(std::string_view bytes) {
  // A saved report may begin with lines a tool wrote before the plist.
  const size_t start = std::min(bytes.find("<?xml"), bytes.find("<plist"));
  if (start == std::string_view::npos) return Refusal{"no XML property list"};
  auto plist = tvx::plist::readPlist(bytes.substr(start));
  if (!plist.ok()) return std::move(plist).refusal();
  auto root = plistValue(plist->get());
  if (!root || !root->asArray()) return Refusal{"the property list is no array of data types"};
  DataTypes types;
  for (const Value& element : *root->asArray()) {
    const auto* type = element.asDictionary();
    if (!type) continue;
    auto name = textOf(*type, "_dataType");
    const Value* items = lookup(type, "_items");
    if (name && items && items->asArray()) types.emplace(*name, items->asArray());
  }
  return readDataTypes(types);
}

Result<ProfilerReport> parseProfilerJson(std::string_view bytes) {
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  // Nesting is bounded before the parser sees the text: its reading and freeing go as deep.
  size_t depth = 0, deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == '}' || c == ']') && depth > 0) {
      --depth;
    }
  }
  if (deepest > kMaxValueNesting) return Refusal{"nested deeper than " + std::to_string(kMaxValueNesting)};
  const auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (json.is_discarded()) return Refusal{"not a JSON text"};
  auto root = jsonValue(json, 0);
  if (!root || !root->asDictionary()) return Refusal{"the JSON text is no object of data types"};
  DataTypes types;
  for (const auto& [name, items] : *root->asDictionary())
    if (items.asArray()) types.emplace(name, items.asArray());
  return readDataTypes(types);
}

}  // namespace tvx::os::snapshot
