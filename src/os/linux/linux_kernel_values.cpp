// SPDX-License-Identifier: MIT
// The names the live machine answers, each computed when it is asked for: memory size, byte
// order, model, processor topology, caches, clock, CPU type, vendor and brand, page size.
#include "os/linux/linux_kernel_values.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "foundation/text_scan.h"
#include "os/kernel_values.h"
#include "os/linux/linux_registry.h"

namespace tvx::os::linux_source {

namespace {

constexpr std::string_view kMemoryFolder = "sys/devices/system/memory";

// Documentation/admin-guide/mm/memory-hotplug.rst: the memory is cut into blocks of
// block_size_bytes (written in hexadecimal), each memoryN folder one block, "online" 1 while the
// block is in use.
std::optional<int64_t> onlineMemoryBlocksBytes(const SysfsTree& tree) {
  auto dir = tree.resolve(kMemoryFolder);
  if (!dir) return std::nullopt;
  auto blockSizeText = tree.readLine(joinPath(*dir, "block_size_bytes"));
  if (!blockSizeText) return std::nullopt;
  const uint64_t blockSize = tvx::wholeNumber<uint64_t>(*blockSizeText, 16).value_or(0);
  if (blockSize == 0) return std::nullopt;
  // A large machine has thousands of blocks: each is read below the folder resolved once.
  uint64_t blocks = 0;
  for (const std::string& name : tree.list(*dir)) {
    if (name.rfind("memory", 0) != 0) continue;
    if (attributeText(tree.readBelow(*dir, name + "/online")) == "1") ++blocks;
  }
  if (blocks == 0 || blocks > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) / blockSize)
    return std::nullopt;
  return static_cast<int64_t>(blocks * blockSize);
}

// Documentation/ABI/testing/sysfs-firmware-memmap: the firmware's memory map as the kernel got it
// at boot (E820 on a PC), one folder per range with "start" and "end" (inclusive, hexadecimal) and
// its "type". The "System RAM" ranges are all of the memory the firmware hands over, including
// what the kernel then reserves for itself, which MemTotal leaves out.
std::optional<uint64_t> firmwareMapRamBytes(const SysfsTree& tree) {
  auto dir = tree.resolve("sys/firmware/memmap");
  if (!dir) return std::nullopt;
  uint64_t total = 0;
  for (const std::string& name : tree.list(*dir)) {
    const std::string range = joinPath(*dir, name);
    if (textAttribute(tree, range, "type") != "System RAM") continue;
    auto start = wideHexAttribute(tree, range, "start");
    auto end = wideHexAttribute(tree, range, "end");
    if (!start || !end || *end < *start || *end - *start >= std::numeric_limits<uint64_t>::max() - total)
      return std::nullopt;
    total += *end - *start + 1;
  }
  if (total == 0) return std::nullopt;
  return total;
}

// Documentation/ABI/stable/sysfs-devices-node: each nodeN/meminfo holds the node's own figures,
// "Node N MemTotal:  X kB"; older kernels count a node's present pages there, more than the
// managed ones of the kernel-wide MemTotal. A node in neither the has_cpu nor the
// has_normal_memory list holds device memory the kernel onlined as movable only (a GPU's, as
// NVLink GPUs of POWER9 machines show theirs): MemTotal counts it, the machine's RAM it is not.
struct NodeMemory {
  uint64_t ram = 0;     // bytes of the nodes with CPUs or normal memory
  uint64_t device = 0;  // bytes of the others
};

std::optional<NodeMemory> numaNodeMemory(const SysfsTree& tree) {
  auto dir = tree.resolve("sys/devices/system/node");
  if (!dir) return std::nullopt;
  auto nodeList = [&](std::string_view name) {
    auto text = tree.readAttribute(*dir, name);
    return text ? parseCpuList(*text) : std::nullopt;
  };
  const auto withCpus = nodeList("has_cpu"), withNormalMemory = nodeList("has_normal_memory");
  auto holdsRam = [&](unsigned node) {
    if (!withCpus || !withNormalMemory) return true;
    return withCpus->contains(node) || withNormalMemory->contains(node);
  };
  NodeMemory memory;
  bool any = false;
  for (const std::string& name : tree.list(*dir)) {
    const std::string_view number = std::string_view(name).substr(name.starts_with("node") ? 4 : 0);
    const auto node = number.size() == name.size() ? std::nullopt : tvx::wholeNumber<unsigned>(number);
    if (!node) continue;
    auto meminfo = tree.readBelow(*dir, name + "/meminfo");
    if (!meminfo) return std::nullopt;
    const auto figures = parseMeminfo(*meminfo);
    auto figure = figures.find("Node " + std::string(number) + " MemTotal");
    uint64_t& sum = holdsRam(*node) ? memory.ram : memory.device;
    if (figure == figures.end() || figure->second > std::numeric_limits<uint64_t>::max() - sum) return std::nullopt;
    sum += figure->second;
    any = true;
  }
  if (!any) return std::nullopt;
  return memory;
}

std::optional<uint64_t> memTotalBytes(const SysfsTree& tree) {
  auto meminfo = tree.read("proc/meminfo");
  if (!meminfo) return std::nullopt;
  auto figures = parseMeminfo(*meminfo);
  auto total = figures.find("MemTotal");
  if (total == figures.end()) return std::nullopt;
  return total->second;
}

// Bytes: the online memory blocks where sysfs lists them (the installed memory in whole blocks).
// Else each of the firmware's RAM ranges, the NUMA nodes and MemTotal (less the device memory of
// the nodes) undercounts the installed size by what the firmware or the kernel keeps back; the
// largest of them comes closest.
std::optional<int64_t> installedMemoryBytes(const SysfsTree& tree) {
  if (auto blocks = onlineMemoryBlocksBytes(tree)) return blocks;
  const auto nodes = numaNodeMemory(tree);
  std::optional<uint64_t> nodesRam, memTotal = memTotalBytes(tree);
  if (nodes && nodes->ram > 0) nodesRam = nodes->ram;
  if (memTotal && nodes) memTotal = *memTotal > nodes->device ? std::optional(*memTotal - nodes->device) : std::nullopt;
  std::optional<uint64_t> best;
  for (auto figure : {firmwareMapRamBytes(tree), nodesRam, memTotal})
    if (figure && (!best || *figure > *best)) best = figure;
  if (!best || *best > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
  return static_cast<int64_t>(*best);
}

// A kernel architecture name (uname -m, proc/sys/kernel/arch) as the Mach CPU type a Mac would
// report for it: 64-bit x86 and PowerPC read as the 32-bit ones do there too. Longer names first
// where one is a prefix of another.
struct ArchitectureType {
  std::string_view prefix;
  int32_t machType;
};

constexpr ArchitectureType kArchitectureTypes[] = {
    {"x86_64", 7},           {"i386", 7},           {"i486", 7}, {"i586", 7}, {"i686", 7},
    {"aarch64", 0x0100000C}, {"arm64", 0x0100000C}, {"arm", 12}, {"ppc", 18}, {"powerpc", 18},
};

std::optional<int32_t> machCpuType(std::string_view architecture) {
  for (const auto& [prefix, machType] : kArchitectureTypes)
    if (architecture.substr(0, prefix.size()) == prefix) return machType;
  return std::nullopt;
}

// The running kernel names its architecture in uname; a saved tree only where it kept
// proc/sys/kernel/arch, else its cpuinfo tells it.
std::optional<int32_t> cpuType(const CpuTopology& topology) {
  const SysfsTree& tree = topology.tree();
  if (tree.isSystemRoot()) {
    struct utsname names {};
    if (::uname(&names) == 0) return machCpuType(names.machine);
  }
  if (auto architecture = tree.readLine("proc/sys/kernel/arch")) return machCpuType(*architecture);
  return topology.cpuInfo().machType;
}

using Bytes = std::optional<std::vector<uint8_t>>;

// A name's value from the provider's fresh tree or from its processor topology.
struct Answer {
  std::string_view name;
  Bytes (*value)(const SysfsTree& fresh, const CpuTopology& processor, std::string_view name);
};

Bytes integer(std::string_view name, std::optional<int64_t> value) {
  if (!value) return std::nullopt;
  return integerBytes(name, *value);
}

Bytes text(std::optional<std::string> value) {
  if (!value) return std::nullopt;
  return textBytes(*value);
}

constexpr int64_t kByteOrder = std::endian::native == std::endian::little ? 1234 : 4321;

using Fresh = const SysfsTree&;
using Processor = const CpuTopology&;

// Constant data, so that a kernel value can be read before or after any constructor of the program.
constexpr Answer kAnswers[] = {
    {"hw.memsize", [](Fresh t, Processor, std::string_view n) { return integer(n, installedMemoryBytes(t)); }},
    {"hw.byteorder", [](Fresh, Processor, std::string_view n) { return integer(n, kByteOrder); }},
    {"hw.model", [](Fresh t, Processor, std::string_view) { return text(readFirmwareIdentity(t).model()); }},
    {"hw.packages", [](Fresh, Processor p, std::string_view n) { return integer(n, packageCount(p)); }},
    {"machdep.cpu.core_count", [](Fresh, Processor p, std::string_view n) { return integer(n, p.coreCount()); }},
    {"machdep.cpu.thread_count",
     [](Fresh, Processor p, std::string_view n) {
       const auto& cpus = p.onlineCpus();
       return cpus && !cpus->empty() ? integer(n, static_cast<int64_t>(cpus->size())) : std::nullopt;
     }},
    {"hw.cpufrequency", [](Fresh, Processor p, std::string_view n) { return integer(n, frequencyHertz(p)); }},
    {"hw.l2cachesize", [](Fresh, Processor p, std::string_view n) { return integer(n, unifiedCacheBytes(p, 2)); }},
    {"hw.l3cachesize", [](Fresh, Processor p, std::string_view n) { return integer(n, unifiedCacheBytes(p, 3)); }},
    {"hw.cputype",
     [](Fresh, Processor p, std::string_view n) {
       auto type = cpuType(p);
       return type ? integer(n, *type) : std::nullopt;
     }},
    {"machdep.cpu.vendor", [](Fresh, Processor p, std::string_view) { return text(p.cpuInfo().vendor); }},
    {"machdep.cpu.brand_string", [](Fresh, Processor p, std::string_view) { return text(p.cpuInfo().brand); }},
    {"hw.pagesize",
     [](Fresh, Processor, std::string_view n) {
       const long pageSize = sysconf(_SC_PAGESIZE);
       return pageSize > 0 ? integer(n, pageSize) : std::nullopt;
     }},
};

// A reader probes a value's size and then reads it: one logical read in two calls. The value the
// probe computed answers the read that follows it on the same thread, so that the files behind
// it are read once and the read gets the very bytes whose size the probe reported. Any other
// call computes the value afresh.
struct ProbedValue {
  const LinuxKernelValues* provider = nullptr;
  std::string name;
  Bytes bytes;
};
thread_local ProbedValue lastProbe;

// The hybrid processor's names, which are numbered per level and so have no row of their own.
Bytes performanceLevelBytes(const CpuTopology& topology, std::string_view name) {
  auto value = performanceLevelValue(topology, name);
  if (!value) return std::nullopt;
  if (const auto* number = std::get_if<int64_t>(&*value)) return integerBytes(name, *number);
  return textBytes(std::get<std::string>(*value));
}

}  // namespace

int LinuxKernelValues::read(std::string_view name, void* buffer, size_t* size) {
  const Answer* answer = nullptr;
  for (const Answer& candidate : kAnswers)
    if (candidate.name == name) answer = &candidate;
  const bool levelName = !answer && (name == "hw.nperflevels" || name.starts_with("hw.perflevel"));
  if (!answer && !levelName) return answerUnknownKernelValue();

  Bytes bytes;
  if (buffer && lastProbe.provider == this && lastProbe.name == name)
    bytes = std::move(lastProbe.bytes);
  else if (answer)
    bytes = answer->value(tree_, processor_, name);
  else
    bytes = performanceLevelBytes(processor_, name);
  lastProbe = buffer ? ProbedValue{} : ProbedValue{this, std::string(name), bytes};
  return bytes ? answerKernelValue(*bytes, buffer, size) : answerUnknownKernelValue();
}

}  // namespace tvx::os::linux_source
