// SPDX-License-Identifier: MIT
// System Information's reports in a snapshot folder: told apart by content, read, and put into the
// kernel values and the registry where those lack what a report knows.
#include "os/snapshot/profiler_fill.h"

#include <algorithm>

#include "foundation/text_scan.h"
#include "os/figure_sources.h"
#include "os/snapshot/registry_dumps.h"
#include "os/snapshot/snapshot_source.h"

namespace tvx::os::snapshot {

// ---- The forms -----------------------------------------------------------------------------------

std::optional<ProfilerForm> profilerFormOf(std::string_view bytes) {
  std::string_view rest = bytes;
  if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  if (trimStart(rest, kWhiteSpace).starts_with('{')) return ProfilerForm::Json;
  // The plist may follow lines a tool wrote first; the heading of a text, lines a terminal mixed in.
  std::optional<ProfilerForm> form;
  forEachLine(rest, [&](size_t, std::string_view line) {
    if (form) return;
    const std::string_view content = trim(line, kBlanksAndCarriageReturn);
    if (content.starts_with("<?xml") || content.starts_with("<plist"))
      form = ProfilerForm::Xml;
    else if (content == "Hardware:" || content == "Hardware Overview:")
      form = ProfilerForm::Text;
  });
  return form;
}

Result<ProfilerReport> parseProfilerReport(std::string_view bytes) {
  switch (profilerFormOf(bytes).value_or(ProfilerForm::Text)) {
    case ProfilerForm::Xml:
      return parseProfilerXml(bytes);
    case ProfilerForm::Json:
      return parseProfilerJson(bytes);
    case ProfilerForm::Text:
      break;
  }
  return parseProfilerText(bytes);
}

// ---- Finding them --------------------------------------------------------------------------------

namespace {

bool hasReportName(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  const std::string ext = file.extension().string();
  return ext == ".spx" || (name.starts_with("system_profiler") && (ext == ".json" || ext == ".txt" || ext == ".xml"));
}

}  // namespace

bool isProfilerReportFile(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  auto bytes = readFileIfPresent(file, FileLimits{kMaxSnapshotFileBytes, file.parent_path()});
  return bytes.ok() && *bytes && profilerFormOf(**bytes).has_value();
}

Result<ProfilerReport> loadProfilerFile(const std::filesystem::path& file, std::vector<Refusal>* warnings) {
  auto bytes = readSnapshotFile(file);
  if (!bytes.ok()) return cannotRead(std::move(bytes).refusal());
  if (!*bytes) return Refusal{"no such file", file.string()};
  auto report = parseProfilerReport(**bytes);
  if (!report.ok()) return cannotRead(std::move(report).refusal().inFile(file.string()));
  if (warnings)
    for (Refusal& warning : report->warnings) warnings->push_back(std::move(warning).inFile(file.string()));
  return report;
}

Result<std::vector<ProfilerReport>> loadProfilerReports(const std::filesystem::path& folder,
                                                        std::vector<Refusal>* warnings) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (hasReportName(it->path())) files.push_back(it->path());
  std::sort(files.begin(), files.end());
  std::vector<ProfilerReport> reports;
  for (const auto& file : files) {
    auto bytes = readSnapshotFile(file);
    if (!bytes.ok()) return cannotRead(std::move(bytes).refusal());
    if (!*bytes) continue;
    if (!profilerFormOf(**bytes)) {
      if (warnings) warnings->push_back(Refusal{"no System Information report; left out", file.string()});
      continue;
    }
    auto report = loadProfilerFile(file, warnings);
    if (!report.ok()) return std::move(report).refusal();
    reports.push_back(std::move(*report));
  }
  return reports;
}

// ---- Kernel values -------------------------------------------------------------------------------

namespace {

class KernelFill {
 public:
  explicit KernelFill(KernelValueTable& values) : values_(values) {}

  void integer(const std::string& name, std::optional<int64_t> value) {
    if (!value || values_.contains(name)) return;
    values_.setBytes(name, integerBytes(name, *value));
    values_.setSourceOf(name, std::string(kSystemProfilerSource));
  }
  void text(const std::string& name, const std::optional<std::string>& value) {
    if (!value || values_.contains(name)) return;
    values_.setText(name, *value);
    values_.setSourceOf(name, std::string(kSystemProfilerSource));
  }
  bool has(const std::string& name) const { return values_.contains(name); }

 private:
  KernelValueTable& values_;
};

std::optional<int64_t> valueOf(const std::optional<Shown>& shown) {
  return shown ? std::optional(shown->value) : std::nullopt;
}

bool names(const std::optional<std::string>& text, std::string_view word) {
  return text && text->find(word) != std::string::npos;
}

// "macOS 13.4 (22F66)": the version and the build.
std::optional<std::string> productVersion(const std::optional<std::string>& os) {
  if (!os) return std::nullopt;
  for (std::string_view word : tokens(*os, " "))
    if (isDecimalDigit(word.front())) return std::string(word);
  return std::nullopt;
}
std::optional<std::string> buildVersion(const std::optional<std::string>& os) {
  if (!os) return std::nullopt;
  const size_t open = os->rfind('('), close = os->rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open + 2) return std::nullopt;
  return os->substr(open + 1, close - open - 1);
}

// The sizes of the memory slots, where the hardware overview gives no total; an empty slot has
// none.
std::optional<int64_t> installedMemory(const ProfilerReport& report) {
  int64_t total = 0;
  for (const ProfilerMemorySlot& slot : report.memory)
    if (slot.size) total += slot.size->value;
  return total > 0 ? std::optional(total) : std::nullopt;
}

constexpr int64_t kCPUTypeX86 = 7, kCPUTypePowerPC = 18, kCPUTypeARM64 = 0x0100000C;

void fillPerformanceLevels(KernelFill& fill, const ProcessorCounts& cores) {
  // Only the three-field form lists the kinds fastest first; the names of another order are for
  // a listing to give.
  if (!cores.fastestFirst || cores.kinds.empty() || fill.has("hw.nperflevels")) return;
  static constexpr std::array<std::string_view, 2> kNames = {"Performance", "Efficiency"};
  const size_t levels = std::min(cores.kinds.size(), kNames.size());
  fill.integer("hw.nperflevels", static_cast<int64_t>(levels));
  for (size_t level = 0; level < levels; ++level) {
    const std::string prefix = "hw.perflevel" + std::to_string(level) + ".";
    fill.integer(prefix + "physicalcpu", cores.kinds[level]);
    fill.integer(prefix + "logicalcpu", cores.kinds[level]);
    fill.text(prefix + "name", std::string(kNames[level]));
  }
}

}  // namespace

void completeKernelValues(KernelValueTable& values, const ProfilerReport& report) {
  KernelFill fill(values);
  fill.text("hw.model", report.machineModel);
  fill.integer("hw.memsize", report.physicalMemory ? valueOf(report.physicalMemory) : installedMemory(report));
  const bool intel = names(report.processorName, "Intel");
  const bool powerPC = names(report.processorName, "PowerPC");
  if (report.appleSilicon)
    fill.integer("hw.cputype", kCPUTypeARM64);
  else if (intel)
    fill.integer("hw.cputype", kCPUTypeX86);
  else if (powerPC)
    fill.integer("hw.cputype", kCPUTypePowerPC);
  if (report.appleSilicon || intel || powerPC) fill.integer("hw.byteorder", powerPC ? 4321 : 1234);
  fill.text("machdep.cpu.brand_string", report.processorName);
  if (intel) fill.text("machdep.cpu.vendor", std::string("GenuineIntel"));
  // An Apple silicon Mac is one chip; its report gives no count of packages.
  fill.integer("hw.packages", report.appleSilicon && !report.packages ? std::optional<int64_t>(1) : report.packages);
  if (report.cores) {
    fill.integer("hw.physicalcpu", report.cores->total);
    fill.integer("machdep.cpu.core_count", report.cores->total);
    // Apple silicon runs one thread per core; an Intel report says whether it runs two.
    std::optional<int64_t> threads;
    if (report.appleSilicon)
      threads = report.cores->total;
    else if (report.hyperThreading)
      threads = report.cores->total * (*report.hyperThreading ? 2 : 1);
    fill.integer("hw.logicalcpu", threads);
    fill.integer("machdep.cpu.thread_count", threads);
    fillPerformanceLevels(fill, *report.cores);
  }
  fill.integer("hw.cpufrequency", valueOf(report.processorSpeed));
  fill.integer("hw.l2cachesize", valueOf(report.l2PerCore ? report.l2PerCore : report.l2));
  fill.integer("hw.l3cachesize", valueOf(report.l3));
  fill.text("kern.osproductversion", productVersion(report.osVersion));
  fill.text("kern.osversion", buildVersion(report.osVersion));
  if (report.kernelVersion) fill.text("kern.osrelease", productVersion(report.kernelVersion));
}

// ---- Registry ------------------------------------------------------------------------------------

namespace {

using EntryRef = RegistryBuilder::EntryRef;

class RegistryFill {
 public:
  explicit RegistryFill(RegistryBuilder& builder) : builder_(builder), registry_(builder.view()) {}

  // The first service of the class (or a subclass) the dumps hold.
  std::optional<EntryRef> first(std::string_view className) const {
    for (EntryRef ref = 1; ref < registry_.size(); ++ref)
      if (registry_.inPlane(ref, Plane::Service) && registry_.conformsTo(registry_.entry(ref).className, className))
        return ref;
    return std::nullopt;
  }

  EntryRef add(EntryRef parent, std::string className, std::string name, Dictionary properties,
               std::optional<std::string> location = std::nullopt, Plane plane = Plane::Service) {
    const EntryRef ref =
        builder_.add(parent, std::move(className), std::move(name), std::move(properties), std::move(location), plane);
    builder_.setEntrySources(ref, {kSystemProfilerSource});
    added_ = true;
    return ref;
  }

  // A property of an entry of the dumps, which then holds values of both sources.
  void give(EntryRef entry, std::string key, std::optional<Value> value) {
    if (!value || builder_.hasProperty(entry, key)) return;
    builder_.setProperty(entry, std::move(key), std::move(*value));
    if (!profilerEntry(entry)) builder_.setEntrySources(entry, {kRegistrySource, kSystemProfilerSource});
    added_ = true;
  }

  bool profilerEntry(EntryRef entry) const {
    const auto sources = registry_.sourcesOf(entry);
    return sources.size() == 1 && sources.front() == kSystemProfilerSource;
  }
  const Registry& registry() const { return registry_; }
  RegistryBuilder& builder() { return builder_; }
  bool added() const { return added_; }

 private:
  RegistryBuilder& builder_;
  const Registry& registry_;
  bool added_ = false;
};

std::optional<Value> text(const std::optional<std::string>& s) {
  return s ? std::optional<Value>(Value(*s)) : std::nullopt;
}
std::optional<Value> nulTerminated(const std::optional<std::string>& s) {
  return s ? std::optional<Value>(Value(textData(*s))) : std::nullopt;
}
std::optional<Value> number(std::optional<int64_t> n) {
  return n ? std::optional<Value>(Value(dumpNumber(static_cast<uint64_t>(*n)))) : std::nullopt;
}

// The report's machine as the platform expert; the registry's root where the report names none.
EntryRef platformExpert(RegistryFill& fill, const ProfilerReport& report) {
  auto expert = fill.first("IOPlatformExpertDevice");
  if (!expert) {
    if (!report.machineModel && !report.serialNumber && !report.platformUUID) return fill.registry().root();
    expert = fill.add(fill.registry().root(), "IOPlatformExpertDevice", report.machineModel.value_or("Root"), {});
    // The device tree's "/" is the platform expert; a dump of that plane has one already.
    if (fill.registry().children(fill.registry().root(), Plane::DeviceTree).empty())
      fill.builder().attach(fill.registry().root(), *expert, Plane::DeviceTree);
  }
  fill.give(*expert, "model", nulTerminated(report.machineModel));
  fill.give(*expert, "IOPlatformSerialNumber", text(report.serialNumber));
  fill.give(*expert, "IOPlatformUUID", text(report.platformUUID));
  return *expert;
}

void bootROM(RegistryFill& fill, const ProfilerReport& report) {
  // Apple silicon has no such entry: its firmware version is iBoot's.
  if (report.appleSilicon || !report.bootROMVersion || fill.registry().entryAtPath("IODeviceTree:/rom@0")) return;
  const auto& tops = fill.registry().children(fill.registry().root(), Plane::DeviceTree);
  if (tops.empty()) return;
  // The report adds the T2's own firmware in parentheses ("1968.100.17.0.0 (iBridge: ...)").
  const std::string_view version =
      trim(std::string_view(*report.bootROMVersion).substr(0, report.bootROMVersion->find(" (")), kBlanks);
  fill.add(tops.front(), "IOService", "rom", {{"version", textData(version)}}, "0", Plane::DeviceTree);
}

void smc(RegistryFill& fill, EntryRef expert, const ProfilerReport& report) {
  if (!report.smcVersion) return;
  if (auto found = fill.first("AppleSMC")) {
    fill.give(*found, "smc-version", text(report.smcVersion));
    return;
  }
  fill.add(expert, "AppleSMC", "SMC", {{"smc-version", Value(*report.smcVersion)}});
}

void battery(RegistryFill& fill, EntryRef expert, const ProfilerBattery& b) {
  if (fill.first("IOPMPowerSource")) return;
  Dictionary props{{"BatteryInstalled", Value(true)}};
  const auto put = [&](const char* key, std::optional<Value> value) {
    if (value) props.insert_or_assign(key, std::move(*value));
  };
  // Capacities only in mAh, where the release gives them. A charge the report gives only as a
  // percentage stays out: the battery's capacities count as percentages only beside a design
  // capacity in mAh, which the report does not give, so it would read as a few mAh.
  if (b.chargeRemaining && b.fullCharge) {
    put("CurrentCapacity", number(b.chargeRemaining->value));
    put("MaxCapacity", number(b.fullCharge->value));
  }
  put("CycleCount", number(b.cycleCount));
  put("Amperage", number(b.amperage));
  put("Voltage", number(b.voltage));
  put("BatterySerialNumber", text(b.serial));
  put("Manufacturer", text(b.manufacturer));
  put("DeviceName", text(b.deviceName));
  if (b.charging) put("IsCharging", Value(*b.charging));
  if (b.fullyCharged) put("FullyCharged", Value(*b.fullyCharged));
  fill.add(expert, "AppleSmartBattery", "AppleSmartBattery", std::move(props));
}

void interfaces(RegistryFill& fill, EntryRef expert, const ProfilerReport& report) {
  if (report.interfaces.empty() || fill.first("IOEthernetInterface")) return;
  for (const ProfilerInterface& i : report.interfaces) {
    if (!i.mac) continue;
    const EntryRef controller =
        fill.add(expert, "IOEthernetController", i.bsdName,
                 {{"IOMACAddress", Value(Data(std::vector<uint8_t>(i.mac->begin(), i.mac->end())))}});
    fill.add(controller, "IOEthernetInterface", i.bsdName,
             {{"BSD Name", Value(i.bsdName)}, {"IOPrimaryInterface", Value(i.bsdName == "en0")}});
  }
}

void appleGPU(RegistryFill& fill, EntryRef expert, const ProfilerReport& report) {
  if (!report.appleSilicon || report.graphics.empty() || fill.first("AGXAccelerator")) return;
  const ProfilerGraphics& gpu = report.graphics.front();
  if (!gpu.model) return;
  Dictionary props{{"model", Value(*gpu.model)}};
  if (gpu.cores) props.insert_or_assign("gpu-core-count", Value(dumpNumber(static_cast<uint64_t>(*gpu.cores))));
  fill.add(expert, "AGXAccelerator", "AGXAccelerator", std::move(props));
}

}  // namespace

bool completeRegistry(RegistryBuilder& builder, const ProfilerReport& report) {
  RegistryFill fill(builder);
  const EntryRef expert = platformExpert(fill, report);
  bootROM(fill, report);
  smc(fill, expert, report);
  if (report.battery) battery(fill, expert, *report.battery);
  interfaces(fill, expert, report);
  appleGPU(fill, expert, report);
  return fill.added();
}

}  // namespace tvx::os::snapshot
