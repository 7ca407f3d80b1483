// SPDX-License-Identifier: MIT
// The procfs text parsers of the Linux source: cpuinfo, meminfo and the page counters made from
// meminfo.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "os/linux/linux_kernel_values.h"
#include "support/row_name.h"

namespace tvx::os::linux_source {
namespace {

using tvx::testing::PrintTo;

// The first processor's fields answer; a clock that is not a positive number is absent.
TEST(CpuInfo, FirstProcessorAnswers) {
  auto info = parseCpuInfo(
      "processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD Invented 8-Core\ncpu MHz\t\t: 3600.000\n\n"
      "processor\t: 1\nvendor_id\t: Other\nmodel name\t: Other\ncpu MHz\t\t: 1.0\n");
  EXPECT_EQ(info.vendor, "AuthenticAMD");
  EXPECT_EQ(info.brand, "AMD Invented 8-Core");
  EXPECT_EQ(info.megahertz, 3600.0);
  EXPECT_EQ(parseCpuInfo("cpu MHz : -5\n").megahertz, std::nullopt);
}

TEST(Meminfo, KibibyteLinesOnly) {
  auto figures = parseMeminfo(
      "MemTotal:       16384 kB\nHugePages_Total:       0\nBroken:   12x kB\nMemFree:  99999999999999999999 kB\n");
  ASSERT_EQ(figures.size(), 1u);
  EXPECT_EQ(figures.at("MemTotal"), 16384u * 1024);
}

// Wired is Unevictable plus the kernel's unreclaimable memory; what an old kernel lacks adds nothing.
TEST(MeminfoCounters, MapsTheFourFigures) {
  auto counters = countersFromMeminfo(
      "MemFree: 102400 kB\nActive: 204800 kB\nInactive: 51200 kB\nUnevictable: 4096 kB\nSUnreclaim: 1024 kB\n"
      "KernelStack: 2048 kB\nPageTables: 1024 kB\nSReclaimable: 50000 kB\n",
      4096);
  ASSERT_TRUE(counters.has_value());
  EXPECT_EQ(counters->free_count, 25600u);
  EXPECT_EQ(counters->active_count, 51200u);
  EXPECT_EQ(counters->inactive_count, 12800u);
  EXPECT_EQ(counters->wire_count, 2048u);
  EXPECT_EQ(counters->speculative_count, 0u);

  auto old = countersFromMeminfo("MemFree: 4096 kB\nActive: 4096 kB\nInactive: 0 kB\n", 4096);
  ASSERT_TRUE(old.has_value());
  EXPECT_EQ(old->wire_count, 0u);
}

TEST(MeminfoCounters, MissingFigureOrPageSizeIsNoReading) {
  EXPECT_EQ(countersFromMeminfo("MemFree: 4096 kB\nActive: 4096 kB\n", 4096), std::nullopt);
  EXPECT_EQ(countersFromMeminfo("MemFree: 1 kB\nActive: 1 kB\nInactive: 1 kB\n", 0), std::nullopt);
}

// Each architecture's own lines name the processor; the Mach CPU type follows the architecture
// the lines show (none for those a Mac never had).
struct ArchitectureRow {
  const char* name;
  const char* text;
  std::optional<std::string> vendor, brand;
  std::optional<int32_t> machType;
};

const ArchitectureRow kArchitectureRows[] = {
    {"X86", "processor\t: 0\nvendor_id\t: GenuineIntel\ncpuid level\t: 22\nmodel name\t: Invented Core 5\n",
     "GenuineIntel", "Invented Core 5", 7},
    {"Power",
     "processor\t: 0\ncpu\t\t: POWER9 (raw), altivec supported\nclock\t\t: 2900.000000MHz\ntimebase\t: 512000000\n",
     std::nullopt, "POWER9 (raw), altivec supported", 18},
    {"S390",
     "vendor_id       : IBM/S390\n# processors    : 2\nprocessor 0: version = FF,  identification = 0A1B2C,  machine = "
     "8561\n",
     "IBM/S390", "IBM/S390 8561", std::nullopt},
    {"Sparc",
     "cpu\t\t: UltraSparc T2 (Niagara2)\nfpu\t\t: UltraSparc T2 integrated FPU\nCpu0ClkTck\t: 0000000059682f00\n",
     std::nullopt, "UltraSparc T2 (Niagara2)", std::nullopt},
    {"RiscVCoreName", "processor\t: 0\nhart\t\t: 1\nisa\t\t: rv64imafdc\nmmu\t\t: sv39\nuarch\t\t: sifive,u74-mc\n",
     std::nullopt, "sifive,u74-mc", std::nullopt},
    {"RiscVInstructionSets", "processor\t: 0\nhart\t\t: 0\nisa\t\t: rv64imac\n", std::nullopt, "rv64imac",
     std::nullopt},
    {"Arm64Core",
     "processor\t: 0\nBogoMIPS\t: 50.00\nFeatures\t: fp asimd evtstrm crc32\nCPU implementer\t: 0x41\n"
     "CPU architecture: 8\nCPU variant\t: 0x1\nCPU part\t: 0xd0c\nCPU revision\t: 1\n",
     "ARM", "Neoverse-N1", 0x0100000C},
    {"Arm32Core",
     "processor\t: 0\nmodel name\t: ARMv7 Processor rev 5 (v7l)\nFeatures\t: half thumb fastmult vfp edsp neon\n"
     "CPU implementer\t: 0x41\nCPU part\t: 0xc07\n",
     "ARM", "Cortex-A7", 12},
    {"LoongArchCapitalisedName",
     "system type\t\t: generic-loongson-machine\n\nprocessor\t\t: 0\nCPU Family\t\t: Loongson-64bit\n"
     "Model Name\t\t: Loongson-3A9999\nCPU MHz\t\t\t: 2200.00\n",
     std::nullopt, "Loongson-3A9999", std::nullopt},
    // Apple's cores as cputype.h codes them: a Pro or Max has its generation's two kinds.
    {"AppleM1ProEfficiencyCore", "processor\t: 0\nFeatures\t: fp asimd\nCPU implementer\t: 0x61\nCPU part\t: 0x024\n",
     "Apple", "Icestorm", 0x0100000C},
    {"AppleM1MaxPerformanceCore", "processor\t: 0\nFeatures\t: fp asimd\nCPU implementer\t: 0x61\nCPU part\t: 0x029\n",
     "Apple", "Firestorm", 0x0100000C},
    {"AppleM2EfficiencyCore", "processor\t: 0\nFeatures\t: fp asimd\nCPU implementer\t: 0x61\nCPU part\t: 0x032\n",
     "Apple", "Blizzard", 0x0100000C},
    {"AppleM2MaxPerformanceCore", "processor\t: 0\nFeatures\t: fp asimd\nCPU implementer\t: 0x61\nCPU part\t: 0x039\n",
     "Apple", "Avalanche", 0x0100000C},
    {"ArmPartTheTableLacks", "processor\t: 0\nFeatures\t: fp asimd\nCPU implementer\t: 0x51\nCPU part\t: 0x999\n",
     "Qualcomm", std::nullopt, 0x0100000C},
    {"ArmImplementerTheTableLacks",
     "processor\t: 0\nFeatures\t: fp asimd\nCPU implementer\t: 0x99\nCPU part\t: 0x001\n", std::nullopt, std::nullopt,
     0x0100000C},
};

class CpuInfoArchitectures : public ::testing::TestWithParam<ArchitectureRow> {};

TEST_P(CpuInfoArchitectures, NameTheProcessor) {
  const auto info = parseCpuInfo(GetParam().text);
  EXPECT_EQ(info.vendor, GetParam().vendor);
  EXPECT_EQ(info.brand, GetParam().brand);
  EXPECT_EQ(info.machType, GetParam().machType);
}

INSTANTIATE_TEST_SUITE_P(Texts, CpuInfoArchitectures, ::testing::ValuesIn(kArchitectureRows), tvx::testing::RowName());

// Each architecture's clock line: POWER's "clock" in MHz, s390's static clock rather than the
// dynamic one, sparc's hexadecimal ticks per second, LoongArch's capitalised "CPU MHz".
TEST(CpuInfo, EachArchitecturesClock) {
  EXPECT_EQ(parseCpuInfo("clock\t\t: 2900.000000MHz\n").megahertz, 2900.0);
  EXPECT_EQ(parseCpuInfo("cpu MHz dynamic : 5200\ncpu MHz static  : 4500\n").megahertz, 4500.0);
  EXPECT_EQ(parseCpuInfo("Cpu0ClkTck\t: 0000000059682f00\n").megahertz, 1500.0);
  EXPECT_EQ(parseCpuInfo("clock\t\t: fast\n").megahertz, std::nullopt);
  EXPECT_EQ(parseCpuInfo("Model Name\t\t: Loongson-3A9999\nCPU MHz\t\t\t: 2200.00\n").megahertz, 2200.0);
}

struct BrandClockRow {
  const char* name;
  const char* brand;
  std::optional<int64_t> hertz;
};

// The rated clock a brand names after "@", or as its last word; a clock inside the name is none.
const BrandClockRow kBrandClockRows[] = {
    {"AfterAt", "Intel(R) Core(TM) i5-3317U CPU @ 1.70GHz", int64_t{1700000000}},
    {"AfterAtWithTrailingBlanks", "Intel(R) Xeon(R) Silver 4108 CPU @ 1.80GHz  ", int64_t{1800000000}},
    {"LastWord", "AMD Athlon(tm) 64 X2 Dual Core Processor 2.60GHz", int64_t{2600000000}},
    {"NoClock", "12th Gen Intel(R) Core(TM) i7-1270P", std::nullopt},
    {"ClockInsideTheName", "Invented 3.2GHz-class Processor", std::nullopt},
    {"GluedToAWord", "Invented X2.4GHz", std::nullopt},
    {"Absurd", "Invented @ 1000.0GHz", std::nullopt},
};

class BrandClock : public ::testing::TestWithParam<BrandClockRow> {};

TEST_P(BrandClock, ReadsTheRatedClock) { EXPECT_EQ(brandClockHertz(GetParam().brand), GetParam().hertz); }

INSTANTIATE_TEST_SUITE_P(Brands, BrandClock, ::testing::ValuesIn(kBrandClockRows), tvx::testing::RowName());

}  // namespace
}  // namespace tvx::os::linux_source
