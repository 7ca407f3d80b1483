// SPDX-License-Identifier: MIT
// The Linux source held against real machines: every capture of ../shared/linux-captures
// (TARVEX_LINUX_CAPTURES_DIR), unpacked at run time, gives the figures the peer projects expect
// of it (hwloc's lstopo output, lscpu's), lists the PCI devices `lspci -nn` lists from the same
// tree, and `tarvex --root` makes its reports without crashing. The captures are read where they
// lie, never copied into the project; without them the test is skipped.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/text_scan.h"
#include "kernel_value_reading.h"
#include "os/linux/linux_kernel_values.h"
#include "os/process_environment.h"
#include "os/source.h"
#include "support/command_output.h"
#include "support/linux_capture.h"
#include "support/lspci_listing.h"
#include "support/scoped_source.h"
#include "support/temp_tree.h"

namespace tvx::os::testing {
namespace {

namespace fs = std::filesystem;
using tvx::testing::outputOf;

const fs::path& kCaptures = tvx::testing::kLinuxCapturesDir;

// What a peer says of a machine; a figure it does not state is absent.
struct PeerFigures {
  std::optional<int32_t> packages, cores, threads;
  std::optional<int64_t> l2, l3, memory;
  std::optional<std::string> brand, vendor;
};

std::string contentsOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

int32_t countMatches(const std::string& text, const std::regex& pattern) {
  return static_cast<int32_t>(std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), {}));
}

std::optional<std::string> firstMatch(const std::string& text, const std::regex& pattern) {
  std::smatch m;
  if (!std::regex_search(text, m, pattern)) return std::nullopt;
  return m.str(1);
}

// "4096KiB", "1.5 MiB", "512K", "16GiB" as bytes.
std::optional<int64_t> sizeBytes(const std::string& text) {
  static const std::regex size(R"re(^\s*([0-9]+(?:\.[0-9]+)?)\s*([KMGT]?)(?:i?B)?\s*$)re");
  std::smatch m;
  if (!std::regex_match(text, m, size)) return std::nullopt;
  const double value = std::stod(m.str(1));
  const std::string unit = m.str(2);
  const double scale = unit == "K" ? 0x1p10 : unit == "M" ? 0x1p20 : unit == "G" ? 0x1p30 : unit == "T" ? 0x1p40 : 1;
  return static_cast<int64_t>(std::llround(value * scale));
}

std::optional<std::string> trimmed(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  return std::string(tvx::trim(*text, tvx::kBlanks));
}

// Packages, cores and processing units, each counted by the pattern that marks one object of
// that type; a type with none is absent.
void countObjects(PeerFigures& peer, const std::string& text, const std::function<std::string(std::string)>& marker) {
  auto count = [&](const char* type) -> std::optional<int32_t> {
    const int32_t n = countMatches(text, std::regex(marker(type)));
    return n > 0 ? std::optional(n) : std::nullopt;
  };
  peer.packages = count("Package");
  peer.cores = count("Core");
  peer.threads = count("PU");
}

// lstopo's text: one line per object, "Package L#0 (P#0 CPUModel="...")", caches with their
// size, the machine with its total memory.
PeerFigures fromConsole(const std::string& text) {
  PeerFigures peer;
  countObjects(peer, text, [](std::string type) { return R"re((^|\n)\s*)re" + type + " L#"; });
  for (auto [level, figure] : {std::pair{2, &peer.l2}, std::pair{3, &peer.l3}})
    if (auto size = firstMatch(
            text, std::regex("L" + std::to_string(level) + R"re(Cache L#\d+ \([^)]*\bsize=([0-9.]+[KMGT]iB))re")))
      *figure = sizeBytes(*size);
  peer.brand = trimmed(firstMatch(text, std::regex(R"re(CPUModel="([^"]*)\")re")));
  if (auto total = firstMatch(text, std::regex(R"re((?:^|\n)Machine \([^)]*\btotal=([0-9.]+[KMGT]iB))re")))
    peer.memory = sizeBytes(*total);
  return peer;
}

// An lstopo XML export: <object type="Package" ...>, caches' cache_size, the NUMA nodes'
// local_memory.
PeerFigures fromXml(const std::string& text) {
  PeerFigures peer;
  countObjects(peer, text, [](std::string type) { return "<object type=\"" + type + "\""; });
  for (auto [level, figure] : {std::pair{2, &peer.l2}, std::pair{3, &peer.l3}})
    if (auto size = firstMatch(
            text, std::regex("<object type=\"L" + std::to_string(level) + R"re(Cache"[^>]*\bcache_size="([0-9]+)")re")))
      *figure = std::stoll(*size);
  peer.brand = trimmed(firstMatch(text, std::regex(R"re(name="CPUModel" value="([^"]*)\")re")));
  const std::regex node(R"re(<object type="NUMANode"[^>]*\blocal_memory="([0-9]+)")re");
  int64_t memory = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), node); it != std::sregex_iterator(); ++it)
    memory += std::stoll(it->str(1));
  if (memory > 0) peer.memory = memory;
  return peer;
}

// lscpu's "Name: value" lines. A machine of several core types has a block per type, each with
// its sockets and cores per socket; the caches are totals over "(N instances)".
PeerFigures fromLscpu(const std::string& text) {
  PeerFigures peer;
  std::istringstream in(text);
  int32_t sockets = 0, cores = 0;
  int32_t blockSockets = 0, perSocket = 0;  // 0 where the block does not say
  auto endBlock = [&] {
    cores += perSocket * blockSockets;
    perSocket = blockSockets = 0;
  };
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("#")) break;  // the parsable listing follows
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = line.substr(0, colon);
    const std::string value(tvx::trim(std::string_view(line).substr(colon + 1), tvx::kBlanks));
    if (name == "Model name") {
      endBlock();
      if (!peer.brand) peer.brand = value;
    } else if (name == "Vendor ID" && !peer.vendor) {
      peer.vendor = value;
    } else if (name == "Core(s) per socket") {
      perSocket = tvx::wholeNumber<int32_t>(value).value_or(0);
    } else if (name == "Socket(s)") {
      blockSockets = tvx::wholeNumber<int32_t>(value).value_or(0);
      sockets += blockSockets;
    } else if (name == "On-line CPU(s) list") {
      if (auto cpus = linux_source::parseCpuList(value)) peer.threads = static_cast<int32_t>(cpus->count());
    } else if (name == "L2 cache" || name == "L3 cache") {
      static const std::regex instances(R"re(^(.*?)\s*\(([0-9]+) instances?\)$)re");
      std::smatch m;
      std::optional<int64_t> bytes;
      if (std::regex_match(value, m, instances)) {
        if (auto total = sizeBytes(m.str(1))) bytes = *total / std::stoll(m.str(2));
      } else {
        bytes = sizeBytes(value);
      }
      (name == "L2 cache" ? peer.l2 : peer.l3) = bytes;
    }
  }
  endBlock();
  peer.packages = sockets > 0 ? std::optional(sockets) : std::nullopt;
  peer.cores = cores > 0 ? std::optional(cores) : std::nullopt;
  return peer;
}

// Captures without a peer's figures are held only to what they state outright: the processing
// units (the cpuN folders that are online), the memory blocks and cpuinfo's first "model name".
// Package and core counts are not derived from the topology IDs: on s390, Itanium, Apple M1 and
// some RISC-V parts the kernel does not number them one per package or core.
PeerFigures statedByTheCapture(const fs::path& root) {
  PeerFigures peer;
  const fs::path cpus = root / "sys/devices/system/cpu";
  int32_t threads = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(cpus, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("cpu") || !tvx::wholeNumber<unsigned>(std::string_view(name).substr(3))) continue;
    if (tvx::trim(contentsOf(entry.path() / "online"), tvx::kBlanksAndLineEnds) == "0") continue;
    ++threads;
  }
  if (threads > 0) peer.threads = threads;
  const fs::path memory = root / "sys/devices/system/memory";
  if (auto blockSize =
          tvx::wholeHexNumber<uint64_t>(tvx::trim(contentsOf(memory / "block_size_bytes"), tvx::kBlanksAndLineEnds))) {
    int64_t blocks = 0;
    for (const auto& entry : fs::directory_iterator(memory, ec))
      if (entry.path().filename().string().starts_with("memory") &&
          tvx::trim(contentsOf(entry.path() / "online"), tvx::kBlanksAndLineEnds) == "1")
        ++blocks;
    if (blocks > 0) peer.memory = blocks * static_cast<int64_t>(*blockSize);
  }
  peer.brand =
      trimmed(firstMatch(contentsOf(root / "proc/cpuinfo"), std::regex(R"re((?:^|\n)model name\s*: ([^\n]*))re")));
  return peer;
}

struct Capture {
  std::string name;  // the tarball's name less its suffix
  fs::path tarball;
  std::optional<PeerFigures> peer;
};

void PrintTo(const Capture& capture, std::ostream* out) { *out << capture.name; }

std::vector<Capture> listCaptures() {
  std::vector<Capture> captures;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(kCaptures, ec)) {
    const std::string file = entry.path().filename().string();
    const size_t suffix = file.find(".tar.");
    if (suffix == std::string::npos) continue;
    Capture capture{file.substr(0, suffix), entry.path(), std::nullopt};
    const fs::path stem = kCaptures / capture.name;
    if (fs::exists(stem.string() + ".console"))
      capture.peer = fromConsole(contentsOf(stem.string() + ".console"));
    else if (fs::exists(stem.string() + ".xml"))
      capture.peer = fromXml(contentsOf(stem.string() + ".xml"));
    else if (fs::exists(stem.string() + ".lscpu"))
      capture.peer = fromLscpu(contentsOf(stem.string() + ".lscpu"));
    captures.push_back(std::move(capture));
  }
  std::sort(captures.begin(), captures.end(), [](const Capture& a, const Capture& b) { return a.name < b.name; });
  return captures;
}

// Where the source and the peer part, and why; each row must still differ, so that the table
// never keeps a difference that is gone.
struct KnownDifference {
  const char* capture;
  const char* figure;
  const char* why;
};

const KnownDifference kKnownDifferences[] = {
    {"hwloc-2arm-2c", "brand",
     "hwloc keeps the 32-bit kernel's model name; the source names the core from its implementer and part, as lscpu "
     "does"},
    {"hwloc-32amd64-4s2n4c-cgroup2", "packages", "hwloc counts only the cgroup's CPUs; the source counts the machine"},
    {"hwloc-32amd64-4s2n4c-cgroup2", "cores", "hwloc counts only the cgroup's CPUs"},
    {"hwloc-32amd64-4s2n4c-cgroup2", "threads", "hwloc counts only the cgroup's CPUs"},
    {"hwloc-32amd64-4s2n4c-cgroup2", "memory", "hwloc counts only the cgroup's memory nodes"},
    {"hwloc-40intel64-4n10c+pci-conflicts", "packages",
     "the capture's conflicting package data, which hwloc merges into three; sysfs names four package IDs"},
    {"hwloc-64amd64-4s2n4ca2co", "cores",
     "hwloc counts each integer core of a Bulldozer module; the kernel pairs them as thread siblings, as lscpu counts"},
    {"hwloc-offline-cpu0-node0", "memory", "the capture lacks node0's folder: hwloc counts node1 only, MemTotal both"},
    {"ul-arm-A510-A710-A715-X3", "packages",
     "the kernel's package IDs are its three clusters; lscpu gives each of the four core types a socket"},
    {"ghw-amd64-61797caf7c0b6bca1725ad7975ed4773", "pci",
     "the capture keeps neither revision nor config files: lspci reads the missing bytes as all ones, \"(rev ff)\"; "
     "the source leaves the revision out"},
    {"hwloc-32intel64-2p8co2t+8ve", "pci",
     "the capture keeps the function 0000:5f:03.0 below its bridge but not in sys/bus/pci/devices, which alone lspci "
     "reads"},
};

const KnownDifference* knownDifference(const std::string& capture, const std::string& figure) {
  for (const auto& known : kKnownDifferences)
    if (capture == known.capture && figure == known.figure) return &known;
  return nullptr;
}

// The installed memory may lie above the peer's MemTotal-based figure (the source adds back what
// the kernel reserves) and lstopo rounds its totals: 1 % either way.
constexpr double kMemoryTolerance = 0.01;

class LinuxCaptures : public ::testing::TestWithParam<Capture> {
 protected:
  void SetUp() override {
    if (!outputOf("command -v tar >/dev/null")) GTEST_SKIP() << "tar is not installed";
    capture_.emplace(GetParam().tarball);
    root_ = capture_->machine();
    ASSERT_FALSE(root_.empty()) << "cannot unpack " << GetParam().tarball << ", or it holds no proc or sys folder";
  }

  // Compares one figure with the peer's, or checks that a known difference still is one.
  template <class T, class Equal>
  void expectFigure(const char* figure, const std::optional<T>& peer, const Expected& actual, Equal equal) {
    if (!peer) return;
    const bool same = equal(actual, *peer);
    if (const auto* known = knownDifference(GetParam().name, figure)) {
      EXPECT_FALSE(same) << figure << " now agrees with the peer; drop the known difference (" << known->why << ")";
      return;
    }
    EXPECT_TRUE(same) << figure << ": the peer says " << ::testing::PrintToString(*peer) << ", the source "
                      << ::testing::PrintToString(actual);
  }

  std::optional<tvx::testing::UnpackedLinuxCapture> capture_;
  fs::path root_;
};

TEST_P(LinuxCaptures, GiveThePeersFigures) {
  const PeerFigures peer = GetParam().peer ? *GetParam().peer : statedByTheCapture(root_);
  tvx::testing::ScopedSource guard(makeLiveSource(root_));
  auto same = [](const Expected& actual, const auto& expected) { return actual == Expected(expected); };
  expectFigure("packages", peer.packages, readValue("hw.packages", int32_t{}), same);
  expectFigure("cores", peer.cores, readValue("machdep.cpu.core_count", int32_t{}), same);
  expectFigure("threads", peer.threads, readValue("machdep.cpu.thread_count", int32_t{}), same);
  expectFigure("l2", peer.l2, readValue("hw.l2cachesize", int64_t{}), same);
  expectFigure("l3", peer.l3, readValue("hw.l3cachesize", int64_t{}), same);
  expectFigure("brand", peer.brand, readValue("machdep.cpu.brand_string", std::string()),
               [](const Expected& actual, const std::string& expected) {
                 return std::holds_alternative<std::string>(actual) &&
                        tvx::trim(std::get<std::string>(actual), tvx::kBlanks) == expected;
               });
  expectFigure("vendor", peer.vendor, readValue("machdep.cpu.vendor", std::string()), same);
  expectFigure("memory", peer.memory, readValue("hw.memsize", int64_t{}), [](const Expected& actual, int64_t expected) {
    return std::holds_alternative<int64_t>(actual) &&
           std::abs(static_cast<double>(std::get<int64_t>(actual)) / static_cast<double>(expected) - 1) <=
               kMemoryTolerance;
  });
}

TEST_P(LinuxCaptures, ListThePciDevicesLspciLists) {
  if (!fs::is_directory(root_ / "sys/bus/pci/devices")) GTEST_SKIP() << GetParam().name << " keeps no PCI devices";
  if (!outputOf("command -v lspci >/dev/null")) GTEST_SKIP() << "lspci is not installed (package pciutils)";
  // The database the tool names devices from: the capture has none, so this machine's.
  std::string database;
  for (const auto& dir : tvx::os::hostResourceDirs("/", fs::path(TARVEX_TOOL)))
    if (database.empty() && fs::is_regular_file(dir / "pci.ids")) database = (dir / "pci.ids").string();
  if (database.empty()) GTEST_SKIP() << "no pci.ids database on this machine (package pci.ids)";

  // lspci's sysfs.path is the folder holding "devices" (/sys/bus/pci on a live machine).
  auto lspci = outputOf("lspci -nn -i '" + database + "' -A linux-sysfs -O sysfs.path='" +
                        (root_ / "sys/bus/pci").string() + "' 2>/dev/null");
  if (!lspci) GTEST_SKIP() << "lspci cannot read " << GetParam().name << "'s PCI devices";
  auto tarvex = outputOf(std::string(TARVEX_TOOL) + " --root '" + root_.string() + "' pci 2>/dev/null");
  const auto expected = tvx::testing::lspciLines(*lspci);
  const auto actual = tarvex ? tvx::testing::lspciLines(*tarvex) : std::vector<std::string>{};
  const bool same = actual == expected;
  if (const auto* known = knownDifference(GetParam().name, "pci")) {
    EXPECT_FALSE(same) << "the PCI listing now agrees with lspci; drop the known difference (" << known->why << ")";
    return;
  }
  EXPECT_EQ(actual, expected);
}

// Every report of the machine, as JSON: made or refused with status 1, never a crash or a hang.
TEST_P(LinuxCaptures, MakeEveryReportWithoutFault) {
  const std::string command = std::string(TARVEX_TOOL) + " --json --root '" + root_.string() + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << "tarvex --root " << GetParam().name << " ended by a signal";
  EXPECT_LE(WEXITSTATUS(status), 1) << "tarvex --root " << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Shared, LinuxCaptures, ::testing::ValuesIn(listCaptures()),
                         [](const ::testing::TestParamInfo<Capture>& row) {
                           std::string name = row.param.name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LinuxCaptures);

TEST(LinuxCapturesFolder, IsThere) {
  if (!fs::is_directory(kCaptures))
    GTEST_SKIP() << "no real Linux captures at " << kCaptures << " (../shared/linux-captures beside the checkout)";
  EXPECT_FALSE(listCaptures().empty()) << kCaptures << " holds no capture tarballs";
}

}  // namespace
}  // namespace tvx::os::testing
