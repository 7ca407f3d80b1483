// The names the live machine answers, each computed when it is asked for.
#include "os/linux/linux_kernel_values.h"

#include <unistd.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "os/kernel_value_encoding.h"
#include "os/linux/cpu_topology.h"
#include "os/linux/cpuinfo.h"
#include "os/linux/machine_facts.h"

namespace tvx::os::linux_source {

namespace {

using Bytes = std::optional<std::vector<uint8_t>>;

struct Answer {
  std::string_view name;
  Bytes (*value)(const FileTree& tree, std::string_view name);
};

Bytes integer(std::string_view name, std::optional<int64_t> value) {
  if (!value) return std::nullopt;
  return integerBytes(name, *value);
}

Bytes text(std::optional<std::string> value) {
  if (!value) return std::nullopt;
  return textBytes(*value);
}

CpuInfo cpuInfo(const FileTree& tree) {
  auto content = tree.readFirstRecord("proc/cpuinfo");
  return content ? parseCpuInfo(*content) : CpuInfo{};
}

constexpr int64_t kByteOrder = std::endian::native == std::endian::little ? 1234 : 4321;

const Answer kAnswers[] = {
    {"hw.memsize", [](const FileTree& t, std::string_view n) { return integer(n, installedMemoryBytes(t)); }},
    {"hw.byteorder", [](const FileTree&, std::string_view n) { return integer(n, kByteOrder); }},
    {"hw.model", [](const FileTree& t, std::string_view) { return text(modelName(t)); }},
    {"hw.packages", [](const FileTree& t, std::string_view n) { return integer(n, packageCount(t)); }},
    {"machdep.cpu.core_count", [](const FileTree& t, std::string_view n) { return integer(n, coreCount(t)); }},
    {"machdep.cpu.thread_count",
     [](const FileTree& t, std::string_view n) {
       auto cpus = onlineCpus(t);
       return cpus && !cpus->empty() ? integer(n, static_cast<int64_t>(cpus->size())) : std::nullopt;
     }},
    {"hw.cpufrequency", [](const FileTree& t, std::string_view n) { return integer(n, frequencyHertz(t)); }},
    {"hw.l2cachesize", [](const FileTree& t, std::string_view n) { return integer(n, unifiedCacheBytes(t, 2)); }},
    {"hw.l3cachesize", [](const FileTree& t, std::string_view n) { return integer(n, unifiedCacheBytes(t, 3)); }},
    {"hw.cputype",
     [](const FileTree& t, std::string_view n) {
       auto architecture = t.readLine("proc/sys/kernel/arch");
       return architecture ? integer(n, machCpuType(*architecture)) : std::nullopt;
     }},
    {"machdep.cpu.vendor", [](const FileTree& t, std::string_view) { return text(cpuInfo(t).vendor); }},
    {"machdep.cpu.brand_string", [](const FileTree& t, std::string_view) { return text(cpuInfo(t).brand); }},
    {"hw.pagesize",
     [](const FileTree&, std::string_view n) {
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

}  // namespace

int LinuxKernelValues::read(std::string_view name, void* buffer, size_t* size) {
  const Answer* answer = nullptr;
  for (const Answer& candidate : kAnswers)
    if (candidate.name == name) answer = &candidate;
  if (!answer) return answerUnknownKernelValue();

  Bytes bytes;
  if (buffer && lastProbe.provider == this && lastProbe.name == name)
    bytes = std::move(lastProbe.bytes);
  else
    bytes = answer->value(tree_, name);
  lastProbe = buffer ? ProbedValue{} : ProbedValue{this, std::string(name), bytes};
  return bytes ? answerKernelValue(*bytes, buffer, size) : answerUnknownKernelValue();
}

}  // namespace tvx::os::linux_source
