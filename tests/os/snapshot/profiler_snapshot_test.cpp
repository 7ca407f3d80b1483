// SPDX-License-Identifier: MIT
// System Information's reports as a snapshot: a report given alone is the whole machine; beside
// registry dumps and listings it only adds what they lack, since theirs are the exact values; a
// sysdiagnose folder is a snapshot folder as it is. Every value names the file it came from.
#include <gtest/gtest.h>
#include <tarvex/snapshot.h>
#include <tarvex/standard_output.h>
#include <tarvex/sysctl.h>

#include <filesystem>
#include <optional>
#include <string>

#include "os/figure_sources.h"
#include "os/kernel_values.h"
#include "os/registry_tree.h"
#include "os/snapshot/snapshot_source.h"
#include "support/row_name.h"
#include "support/scoped_source.h"
#include "support/temp_tree.h"

namespace {

using tvx::os::Plane;
using tvx::os::Registry;
using tvx::testing::PrintTo;

const std::string kProfiler = std::string(TARVEX_FIXTURES_DIR) + "/profiler/";
const std::string kLaptop = std::string(TARVEX_FIXTURES_DIR) + "/snapshots/laptop-battery-intel-gpu/";

std::shared_ptr<tvx::os::Source> loaded(const std::filesystem::path& path,
                                        std::vector<tvx::Refusal>* warnings = nullptr) {
  auto source = tvx::os::snapshot::loadSnapshot(path, warnings);
  EXPECT_TRUE(source.ok()) << source.refusal().describe();
  return source.ok() ? *source : nullptr;
}

std::optional<std::string> text(tvx::os::Source& source, const char* name) {
  if (!source.kernelValues) return std::nullopt;
  char buffer[256] = {};
  size_t size = sizeof buffer;
  if (source.kernelValues->read(name, buffer, &size) != 0) return std::nullopt;
  return std::string(buffer);
}

std::optional<int64_t> integer(tvx::os::Source& source, const char* name) {
  if (!source.kernelValues) return std::nullopt;
  int64_t value = 0;
  size_t size = sizeof value;
  if (source.kernelValues->read(name, &value, &size) != 0) return std::nullopt;
  return size == 4 ? static_cast<int64_t>(static_cast<int32_t>(value)) : value;
}

// The first service of the class, and one of its text properties.
std::optional<Registry::EntryRef> service(const Registry& registry, std::string_view className) {
  for (Registry::EntryRef ref : registry.order(Plane::Service))
    if (registry.conformsTo(registry.entry(ref).className, className)) return ref;
  return std::nullopt;
}

std::optional<std::string> property(const Registry& registry, std::string_view className, std::string_view key) {
  auto ref = service(registry, className);
  if (!ref) return std::nullopt;
  const tvx::Value* value = tvx::lookup(&registry.entry(*ref).properties(), key);
  if (!value) return std::nullopt;
  if (const auto* s = value->asString()) return *s;
  if (const auto* d = value->asData()) return std::string(d->bytes.begin(), d->bytes.end());
  if (const auto* n = value->asNumber()) return std::to_string(n->int64Value());
  return std::nullopt;
}

// Each form alone answers the machine's model, memory, cores and processor, its platform expert,
// and its battery where it has one.
struct AloneRow {
  const char* name;
  const char* file;
  const char* model;
  int64_t memory;
  int64_t cores;
  const char* brand;
  const char* serial;
  bool battery;
};

class ReportAlone : public ::testing::TestWithParam<AloneRow> {};

TEST_P(ReportAlone, IsTheWholeSnapshot) {
  const AloneRow& row = GetParam();
  auto source = loaded(kProfiler + row.file);
  ASSERT_TRUE(source);
  EXPECT_EQ(text(*source, "hw.model"), row.model);
  EXPECT_EQ(integer(*source, "hw.memsize"), row.memory);
  EXPECT_EQ(integer(*source, "hw.physicalcpu"), row.cores);
  EXPECT_EQ(integer(*source, "machdep.cpu.core_count"), row.cores);
  EXPECT_EQ(text(*source, "machdep.cpu.brand_string"), row.brand);
  EXPECT_EQ(integer(*source, "hw.byteorder"), 1234);
  EXPECT_EQ(source->kernelValues->sourceOf("hw.memsize"), tvx::os::kSystemProfilerSource);
  auto registry = source->registry();
  ASSERT_TRUE(registry);
  EXPECT_EQ(property(*registry, "IOPlatformExpertDevice", "IOPlatformSerialNumber"), row.serial);
  EXPECT_EQ(property(*registry, "IOPlatformExpertDevice", "model"), std::string(row.model) + '\0');
  EXPECT_EQ(service(*registry, "IOPMPowerSource").has_value(), row.battery);
  const auto expert = service(*registry, "IOPlatformExpertDevice");
  ASSERT_TRUE(expert);
  EXPECT_EQ(registry->sourcesOf(*expert), std::vector<std::string_view>{tvx::os::kSystemProfilerSource});
  EXPECT_EQ(property(*registry, "IOEthernetInterface", "BSD Name"), "en0");
}

constexpr int64_t kGiB = int64_t{1} << 30;

INSTANTIATE_TEST_SUITE_P(Rows, ReportAlone,
                         ::testing::Values(AloneRow{"spx", "macbookpro-intel-6core.spx", "MacBookPro15,1", 16 * kGiB, 6,
                                                    "6-Core Intel Core i7", "C02ZZ0TESTXX", true},
                                           AloneRow{"json", "macbookair-apple-silicon-bom.json", "MacBookAir10,1",
                                                    16 * kGiB, 8, "Apple M1", "FVFTESTM1AIR", true},
                                           AloneRow{"text", "imac-intel-8core-localised.txt", "iMac19,1", 32 * kGiB, 8,
                                                    "8-Core Intel Core i9", "C02TESTIMAC9", false}),
                         tvx::testing::RowName{});

// Apple silicon's kinds of core, from the three-field form, fastest first.
TEST(ReportAlone, AppleSiliconPerformanceLevels) {
  auto source = loaded(kProfiler + "macbookair-apple-silicon-bom.json");
  ASSERT_TRUE(source);
  EXPECT_EQ(integer(*source, "hw.cputype"), 0x0100000C);
  EXPECT_EQ(integer(*source, "hw.nperflevels"), 2);
  EXPECT_EQ(text(*source, "hw.perflevel0.name"), "Performance");
  EXPECT_EQ(integer(*source, "hw.perflevel1.physicalcpu"), 4);
  EXPECT_EQ(integer(*source, "hw.logicalcpu"), 8);
  EXPECT_EQ(integer(*source, "hw.packages"), 1);
  EXPECT_EQ(text(*source, "kern.osproductversion"), "14.7.1");
  EXPECT_EQ(text(*source, "kern.osversion"), "23H222");
  EXPECT_EQ(text(*source, "kern.osrelease"), "23.6.0");
  auto registry = source->registry();
  ASSERT_TRUE(registry);
  EXPECT_EQ(property(*registry, "AGXAccelerator", "gpu-core-count"), "8");
  // A charge the report gives only in percent has no capacity it could be a percentage of.
  EXPECT_EQ(property(*registry, "IOPMPowerSource", "CurrentCapacity"), std::nullopt);
  EXPECT_EQ(property(*registry, "IOPMPowerSource", "CycleCount"), "154");
}

// Intel: the boot ROM in the device tree without the T2's part, the SMC, threads by Hyper-Threading.
TEST(ReportAlone, IntelFirmwareAndThreads) {
  auto source = loaded(kProfiler + "macbookpro-intel-6core.spx");
  ASSERT_TRUE(source);
  EXPECT_EQ(integer(*source, "hw.logicalcpu"), 12);
  EXPECT_EQ(integer(*source, "hw.cpufrequency"), 2600000000);
  EXPECT_EQ(integer(*source, "hw.l2cachesize"), 256 * 1024);
  EXPECT_EQ(text(*source, "machdep.cpu.vendor"), "GenuineIntel");
  EXPECT_EQ(integer(*source, "hw.nperflevels"), std::nullopt);
  auto registry = source->registry();
  ASSERT_TRUE(registry);
  const auto rom = registry->entryAtPath("IODeviceTree:/rom@0");
  ASSERT_TRUE(rom);
  const tvx::Value* version = tvx::lookup(&registry->entry(*rom).properties(), "version");
  ASSERT_TRUE(version && version->asData());
  EXPECT_EQ(std::string(version->asData()->bytes.begin(), version->asData()->bytes.end()),
            std::string("1968.100.17.0.0") + '\0');
  EXPECT_EQ(property(*registry, "AppleSMC", "smc-version"), "2.45f3");
  EXPECT_EQ(property(*registry, "IOPMPowerSource", "MaxCapacity"), "6400");
  EXPECT_EQ(property(*registry, "IOPMPowerSource", "Amperage"), "-1450");
}

// The laptop's dumps and listings with the .spx of another Mac beside them, so that what each
// value came from shows.
std::shared_ptr<tvx::os::Source> laptopWithReport(const tvx::testing::TempTree& tree) {
  const auto folder = tree.copy(kLaptop, "mac");
  std::filesystem::copy_file(kProfiler + "macbookpro-intel-6core.spx", folder / "Mac.spx");
  return loaded(folder);
}

// Beside dumps the report only fills what they lack: the exact values win.
TEST(ReportBesideDumps, DumpsWinAndTheReportFillsTheRest) {
  tvx::testing::TempTree tree;
  auto source = laptopWithReport(tree);
  ASSERT_TRUE(source);
  EXPECT_EQ(text(*source, "hw.model"), "MacBookPro11,1");
  EXPECT_EQ(integer(*source, "hw.memsize"), 16 * kGiB);
  EXPECT_EQ(source->kernelValues->sourceOf("hw.memsize"), tvx::os::kSysctlSource);
  EXPECT_EQ(text(*source, "machdep.cpu.brand_string"), "Intel(R) Core(TM) i7-4850HQ CPU @ 2.30GHz");
  // What the listing lacks comes from the report, and says so.
  EXPECT_EQ(text(*source, "kern.osversion"), "21H1320");
  EXPECT_EQ(source->kernelValues->sourceOf("kern.osversion"), tvx::os::kSystemProfilerSource);
  auto registry = source->registry();
  ASSERT_TRUE(registry);
  EXPECT_EQ(property(*registry, "IOPlatformExpertDevice", "IOPlatformSerialNumber"), "C02TEST0FAKE");
  EXPECT_EQ(property(*registry, "AppleSMC", "smc-version"), "2.16f68");
  EXPECT_EQ(property(*registry, "IOPMPowerSource", "CycleCount"), "42");
  const auto expert = service(*registry, "IOPlatformExpertDevice");
  ASSERT_TRUE(expert);
  EXPECT_EQ(registry->sourcesOf(*expert), std::vector<std::string_view>{tvx::os::kRegistrySource});
  const auto rom = registry->entryAtPath("IODeviceTree:/rom@0");
  ASSERT_TRUE(rom);
  EXPECT_EQ(registry->sourcesOf(*rom), std::vector<std::string_view>{tvx::os::kRegistrySource});
}

// A sysdiagnose keeps each plane under ioreg/, named after the plane, beside its listings and
// its system_profiler XML; a file of a report's name that is none is left out with a warning.
TEST(ReportBesideDumps, SysdiagnoseFolder) {
  tvx::testing::TempTree tree;
  const auto folder = tree.write("sysdiagnose/sysctl.txt", "hw.memsize: 8589934592\n").parent_path();
  std::filesystem::create_directory(folder / "ioreg");
  std::filesystem::copy_file(kLaptop + "ioreg.txt", folder / "ioreg/IOService.txt");
  std::filesystem::copy_file(kLaptop + "devicetree.txt", folder / "ioreg/IODeviceTree.txt");
  std::filesystem::copy_file(kProfiler + "macbookpro-intel-6core.spx", folder / "system_profiler.xml");
  tree.write("sysdiagnose/system_profiler.txt", "system_profiler: timed out\n");
  std::vector<tvx::Refusal> warnings;
  auto source = loaded(folder, &warnings);
  ASSERT_TRUE(source);
  EXPECT_EQ(integer(*source, "hw.memsize"), 8 * kGiB);
  EXPECT_EQ(text(*source, "hw.model"), "MacBookPro11,1");  // the registry's, as the kernel answers it
  EXPECT_EQ(source->kernelValues->sourceOf("hw.model"), tvx::os::kRegistrySource);
  auto registry = source->registry();
  ASSERT_TRUE(registry);
  EXPECT_EQ(property(*registry, "IOPlatformExpertDevice", "IOPlatformSerialNumber"), "C02TEST0FAKE");
  EXPECT_TRUE(registry->entryAtPath("IODeviceTree:/rom@0"));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings.front().describe().find("system_profiler.txt"), std::string::npos);
}

// Without a hardware overview the memory is what the slots hold; the Ethernet data type names its
// interfaces itself.
TEST(ReportAlone, MemoryFromTheSlotsAndEthernetCards) {
  tvx::testing::TempTree tree;
  const auto file = tree.write("system_profiler.json", R"({
    "SPMemoryDataType": [{"_name": "SPMemoryDataType", "_items": [
      {"_name": "DIMM0", "dimm_size": "8 GB"}, {"_name": "DIMM1", "dimm_size": "empty"},
      {"_name": "DIMM2", "dimm_size": "4 GB"}]}],
    "SPEthernetDataType": [{"_name": "ethernet", "spethernet_BSD_Name": "en1",
                            "spethernet_mac_address": "02:00:00:00:00:01"}]})");
  auto source = loaded(file);
  ASSERT_TRUE(source);
  EXPECT_EQ(integer(*source, "hw.memsize"), 12 * kGiB);
  auto registry = source->registry();
  ASSERT_TRUE(registry);
  EXPECT_EQ(property(*registry, "IOEthernetInterface", "BSD Name"), "en1");
  EXPECT_EQ(service(*registry, "IOPlatformExpertDevice"), std::nullopt);
}

// A malformed report refuses the folder, naming the file.
TEST(ReportBesideDumps, MalformedReportRefusesTheFolder) {
  tvx::testing::TempTree tree;
  const auto file = tree.write("mac/system_profiler.json", "{\"SPHardwareDataType\": [");
  auto source = tvx::os::snapshot::loadSnapshot(file.parent_path());
  ASSERT_FALSE(source.ok());
  EXPECT_NE(source.refusal().describe().find("system_profiler.json"), std::string::npos);
}

// The public trace names the file each figure a program read came from.
TEST(FigureSources, NameTheFileOfEachFigure) {
  tvx::testing::TempTree tree;
  auto source = laptopWithReport(tree);
  ASSERT_TRUE(source);
  tvx::testing::ScopedSource active(source);
  const auto notes = tvx::traceFigureSources([] {
    double value = 0;
    (void)sysctlDoubleForKey("hw.memsize", value, nullptr);
    std::string text;
    (void)sysctlSTDStringForKey("kern.osversion", text, nullptr);
    (void)sysctlSTDStringForKey("no.such.value", text, nullptr);
  });
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].figure, "hw.memsize");
  EXPECT_EQ(notes[0].source, "sysctl.txt");
  EXPECT_EQ(notes[1].figure, "kern.osversion");
  EXPECT_EQ(notes[1].source, "system_profiler");
  // Nothing is noted outside a trace.
  EXPECT_TRUE(tvx::traceFigureSources({}).empty());
}

// Under --debug each figure's file is said once, however often it is read.
TEST(FigureSources, AreSaidOnceToTheDiagnosticHook) {
  tvx::testing::TempTree tree;
  auto source = laptopWithReport(tree);
  ASSERT_TRUE(source);
  tvx::testing::ScopedSource active(source);
  std::vector<std::string> lines;
  tvx::setDiagnosticHook([&lines](std::string_view line) { lines.emplace_back(line); });
  std::string text;
  for (int i = 0; i < 2; ++i) (void)sysctlSTDStringForKey("kern.osversion", text, nullptr);
  tvx::setDiagnosticHook(nullptr);
  EXPECT_EQ(lines, std::vector<std::string>{
                       "kernel value kern.osversion: from system_profiler (a displayed figure read back)"});
}

}  // namespace
