// SPDX-License-Identifier: MIT
// Answering the kernel values a snapshot's listing lacks. Each rule fills a name only where the
// table has none, so the order of the rules is the order of trust: the listing's own names, then
// the listing's other names, then the registry.
#include "os/snapshot/kernel_value_answers.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "foundation/utf8.h"
#include "os/figure_sources.h"
#include "os/snapshot/board_models.h"
#include "os/snapshot/smbios_table.h"

namespace tvx::os::snapshot {

namespace {

// Fills a name the table lacks, noting where its value came from.
class Answers {
 public:
  // `source` names the file the answers are read from (os/figure_sources.h); none for the
  // listing's own, which keeps its table's.
  explicit Answers(KernelValueTable& values, std::string_view source = {}) : values_(values), source_(source) {}

  bool has(std::string_view name) const { return values_.contains(name); }
  void integer(const std::string& name, int64_t value, std::string origin) {
    if (has(name)) return;
    values_.setBytes(name, integerBytes(name, value));
    noteOrigin(name, std::move(origin));
  }
  void text(const std::string& name, std::string_view value, std::string origin) {
    if (has(name)) return;
    values_.setText(name, value);
    noteOrigin(name, std::move(origin));
  }
  // The answers after this come from another file: an entry a System Information report made.
  void readFrom(std::string_view source) { source_ = source; }
  // An integer the table holds, as 4 or 8 bytes.
  std::optional<int64_t> integerOf(std::string_view name) const {
    int64_t wide = 0;
    size_t size = sizeof wide;
    if (values_.read(name, &wide, &size) != 0) return std::nullopt;
    if (size == sizeof(int32_t)) {
      int32_t narrow = 0;
      std::memcpy(&narrow, &wide, sizeof narrow);
      return narrow;
    }
    if (size != sizeof wide) return std::nullopt;
    return wide;
  }
  std::optional<std::string> textOf(std::string_view name) const {
    size_t size = 0;
    if (values_.read(name, nullptr, &size) != 0 || size == 0) return std::nullopt;
    std::string text(size, '\0');
    if (values_.read(name, text.data(), &size) != 0) return std::nullopt;
    text.resize(std::min(size, text.find('\0')));
    return text;
  }
  std::vector<std::string_view> names() const { return values_.names(); }

 private:
  void noteOrigin(const std::string& name, std::string origin) {
    values_.setOrigin(name, std::move(origin));
    if (!source_.empty()) values_.setSourceOf(name, std::string(source_));
  }

  KernelValueTable& values_;
  std::string_view source_;
};

// "hw.perflevelN.field" as N; absent for any other name.
std::optional<int> levelOf(std::string_view name) {
  constexpr std::string_view kPrefix = "hw.perflevel";
  if (!name.starts_with(kPrefix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  int level = -1;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), level);
  if (ec != std::errc() || end == name.data() || end == name.data() + name.size() || *end != '.' || level < 0)
    return std::nullopt;
  return level;
}

// More levels than any processor has: a name beyond them is no level the kernel meant.
constexpr int kMostLevels = 16;

void countLevels(Answers& answers) {
  std::vector<bool> seen(kMostLevels, false);
  for (std::string_view name : answers.names())
    if (auto level = levelOf(name); level && *level < kMostLevels) seen[static_cast<size_t>(*level)] = true;
  const auto levels = static_cast<int64_t>(std::find(seen.begin(), seen.end(), false) - seen.begin());
  // Levels past a gap are not counted: the kernel numbers its levels from 0 without one.
  if (levels > 0) answers.integer("hw.nperflevels", levels, "the listing's hw.perflevelN names");
}

// ---- The registry -----------------------------------------------------------------------------

// A registry text as the kernel copies it out: a string, or data up to its first zero byte.
std::optional<std::string> registryText(const Value* value) {
  if (!value) return std::nullopt;
  if (const std::string* s = value->asString()) return *s;
  const Data* data = value->asData();
  if (!data) return std::nullopt;
  const auto end = std::find(data->bytes.begin(), data->bytes.end(), uint8_t{0});
  std::string text(data->bytes.begin(), end);
  if (text.empty() || !tvx::isValidUtf8(text)) return std::nullopt;
  return text;
}

std::optional<int64_t> registryNumber(const Value* value) {
  if (!value || !value->asNumber()) return std::nullopt;
  return value->asNumber()->int64Value();
}

void answerModel(Answers& answers, const Registry& registry) {
  for (Registry::EntryRef ref : registry.order(Plane::Service)) {
    const RegistryEntry& e = registry.entry(ref);
    if (!registry.conformsTo(e.className, "IOPlatformExpertDevice")) continue;
    // The platform expert may be one that a System Information report made.
    if (const auto sources = registry.sourcesOf(ref); sources.size() == 1) answers.readFrom(sources.front());
    if (auto model = registryText(tvx::lookup(&e.properties(), "model")))
      answers.text("hw.model", *model, "the platform expert's \"model\"");
    answers.readFrom(kRegistrySource);
    return;
  }
}

// Mach's CPU type numbers (mach/machine.h).
constexpr int64_t kABI64 = 0x01000000;                                  // CPU_ARCH_ABI64
constexpr int64_t kTypeX86 = 7;                                         // CPU_TYPE_X86; with kABI64, CPU_TYPE_X86_64
constexpr int64_t kTypePowerPC = 18;                                    // CPU_TYPE_POWERPC
constexpr int64_t kSubtypeFeatures = static_cast<int64_t>(0xFF000000);  // CPU_SUBTYPE_MASK

// The root names the kernel's own Mach-O type. An Intel Mac's kernel answers hw.cputype with the
// processor's type, CPU_TYPE_X86 without the 64-bit flag (its listings say 7 beside the root's
// 16777223), and hw.cpusubtype with the processor's subtype (4 or 8 in the listings), which the
// kernel's CPU_SUBTYPE_X86_64_ALL (3) is not: that one is left unanswered. Apple silicon's answers
// CPU_TYPE_ARM64 as it is, and its subtype without the feature bits (2, CPU_SUBTYPE_ARM64E, where
// the root says 0xC0000002).
void answerCPUType(Answers& answers, const Dictionary& root) {
  const auto type = registryNumber(tvx::lookup(&root, "OSKernelCPUType"));
  if (!type) return;
  const bool x86 = (*type & ~kABI64) == kTypeX86;
  answers.integer("hw.cputype", x86 ? kTypeX86 : *type, "the registry root's \"OSKernelCPUType\"");
  // The kernel's byte order is its processor's: PowerPC's big-endian, every other Mac's little.
  answers.integer("hw.byteorder", (*type & ~kABI64) == kTypePowerPC ? 4321 : 1234,
                  "the registry root's \"OSKernelCPUType\"");
  if (x86) return;
  if (auto subtype = registryNumber(tvx::lookup(&root, "OSKernelCPUSubtype")))
    answers.integer("hw.cpusubtype", *subtype & ~kSubtypeFeatures & 0xFFFFFFFF,
                    "the registry root's \"OSKernelCPUSubtype\"");
}

// What the device tree's processors say: how many, and of which kinds.
struct Processors {
  int64_t threads = 0;
  bool appleSilicon = false;         // "device_type" "cpu": one thread a core
  std::map<char, int64_t> clusters;  // Apple silicon's cores by "cluster-type"
  bool clustersKnown = true;         // every core named P or E
};

// The children of the device tree's cpus node; where the snapshot has no device-tree plane (a dump
// of the service plane alone), the service plane's entries, where Apple silicon's and the ACPI
// processors appear too. Each plane once: a registry explorer file keeps no entry IDs, so the same
// processor stands in each plane as an entry of its own.
std::vector<Registry::EntryRef> processorCandidates(const Registry& registry) {
  const std::vector<Registry::EntryRef>& tops = registry.children(registry.root(), Plane::DeviceTree);
  for (Registry::EntryRef top : tops)
    for (Registry::EntryRef node : registry.children(top, Plane::DeviceTree))
      if (registry.entry(node).name == "cpus") return registry.children(node, Plane::DeviceTree);
  return registry.order(Plane::Service);
}

Processors processorsOf(const Registry& registry) {
  Processors found;
  for (Registry::EntryRef ref : processorCandidates(registry)) {
    const RegistryEntry& entry = registry.entry(ref);
    const auto type = registryText(tvx::lookup(&entry.properties(), "device_type"));
    // A processor the firmware found has its unit address (its local APIC ID, or its number on
    // Apple silicon); the ones ACPI declares for sockets and threads the machine lacks have none.
    if ((type != "cpu" && type != "processor") || !entry.location) continue;
    const Dictionary& properties = entry.properties();
    ++found.threads;
    if (type != "cpu") continue;
    found.appleSilicon = true;
    const auto cluster = registryText(tvx::lookup(&properties, "cluster-type"));
    if (cluster == "P" || cluster == "E")
      ++found.clusters[cluster->front()];
    else
      found.clustersKnown = false;
  }
  return found;
}

void answerProcessors(Answers& answers, const Processors& cpus) {
  if (cpus.threads == 0) return;
  const std::string origin = "the device tree's processors";
  for (const char* name : {"hw.ncpu", "hw.logicalcpu", "hw.logicalcpu_max", "machdep.cpu.thread_count"})
    answers.integer(name, cpus.threads, origin);
  if (!cpus.appleSilicon) return;
  for (const char* name : {"hw.physicalcpu", "hw.physicalcpu_max", "machdep.cpu.core_count"})
    answers.integer(name, cpus.threads, origin);
  answers.integer("hw.packages", 1, origin);
  if (!cpus.clustersKnown || answers.has("hw.nperflevels")) return;
  // The kernel numbers its fastest cores' level 0.
  int64_t level = 0;
  for (const auto& [kind, name] : {std::pair{'P', "Performance"}, std::pair{'E', "Efficiency"}}) {
    const auto it = cpus.clusters.find(kind);
    if (it == cpus.clusters.end()) continue;
    const std::string prefix = "hw.perflevel" + std::to_string(level++) + ".";
    const std::string kindOrigin = "the device tree's processors of \"cluster-type\" " + std::string(1, kind);
    answers.integer(prefix + "physicalcpu", it->second, kindOrigin);
    answers.integer(prefix + "logicalcpu", it->second, kindOrigin);
    answers.text(prefix + "name", name, kindOrigin);
  }
  answers.integer("hw.nperflevels", level, origin);
}

void answerFromSmbios(Answers& answers, const Registry& registry) {
  const Data* table = nullptr;
  for (Registry::EntryRef ref : registry.order(Plane::Service)) {
    const Value* smbios = tvx::lookup(&registry.entry(ref).properties(), "SMBIOS");
    if (smbios && smbios->asData()) {
      table = smbios->asData();
      break;
    }
  }
  if (!table) return;
  const SmbiosFacts facts = readSmbiosTable(table->bytes);
  if (facts.memoryBytes)
    answers.integer("hw.memsize", static_cast<int64_t>(*facts.memoryBytes), "the SMBIOS memory devices (type 17)");
  if (facts.processorVersion)
    answers.text("machdep.cpu.brand_string", *facts.processorVersion, "the SMBIOS processor's version (type 4)");
  if (facts.processorMaxMHz)
    answers.integer("hw.cpufrequency", static_cast<int64_t>(*facts.processorMaxMHz) * 1000000,
                    "the SMBIOS processor's maximum speed (type 4)");
  if (!facts.packages) return;
  const std::string origin = "the SMBIOS processors' counts (type 4)";
  answers.integer("hw.packages", *facts.packages, origin);
  for (const char* name : {"hw.physicalcpu", "hw.physicalcpu_max", "machdep.cpu.core_count"})
    answers.integer(name, *facts.cores, origin);
  for (const char* name : {"hw.ncpu", "hw.logicalcpu", "hw.logicalcpu_max", "machdep.cpu.thread_count"})
    answers.integer(name, *facts.threads, origin);
}

}  // namespace

void completeListing(KernelValueTable& values) {
  Answers answers(values);
  if (auto cores = answers.integerOf("hw.physicalcpu"))
    answers.integer("machdep.cpu.core_count", *cores, "the listing's hw.physicalcpu");
  if (auto threads = answers.integerOf("hw.logicalcpu"))
    answers.integer("machdep.cpu.thread_count", *threads, "the listing's hw.logicalcpu");
  countLevels(answers);
  if (auto board = answers.textOf("hw.targettype"))
    if (auto model = modelOfBoard(*board)) answers.text("hw.model", *model, "the listing's hw.targettype");
}

void answerFromRegistry(KernelValueTable& values, const Registry& registry) {
  Answers answers(values, kRegistrySource);
  answerModel(answers, registry);
  const Dictionary& root = registry.entry(registry.root()).properties();
  answerCPUType(answers, root);
  if (auto build = registryText(tvx::lookup(&root, "OS Build Version")))
    answers.text("kern.osversion", *build, "the registry root's \"OS Build Version\"");
  answerProcessors(answers, processorsOf(registry));
  answerFromSmbios(answers, registry);
}

}  // namespace tvx::os::snapshot
