// SPDX-License-Identifier: MIT
// System Information's reports in their three forms, each fixture a machine of its own shape: an
// Intel laptop saved as .spx with a stray line before the plist, an Apple silicon laptop as
// `system_profiler -json` with a byte-order mark, and an Intel desktop (no battery) as the text of
// a German-formatted Mac with a line of standard error mixed in. The forms are told by content.
#include "os/snapshot/profiler_report.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/row_name.h"

namespace {

using namespace tvx::os::snapshot;
using tvx::testing::PrintTo;

constexpr int64_t kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;

std::string fixture(const char* name) {
  std::ifstream in(std::string(TARVEX_FIXTURES_DIR) + "/profiler/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

ProfilerReport parsed(const char* name) {
  auto report = parseProfilerReport(fixture(name));
  EXPECT_TRUE(report.ok()) << report.refusal().describe();
  return report.ok() ? *report : ProfilerReport{};
}

// The form is the content's, whatever the file is named.
struct FormRow {
  const char* name;
  std::string bytes;
  std::optional<ProfilerForm> form;
};

class ProfilerFormOf : public ::testing::TestWithParam<FormRow> {};

TEST_P(ProfilerFormOf, IsToldByContent) { EXPECT_EQ(profilerFormOf(GetParam().bytes), GetParam().form); }

INSTANTIATE_TEST_SUITE_P(
    Rows, ProfilerFormOf,
    ::testing::Values(FormRow{"xmlDeclaration", "<?xml version=\"1.0\"?>\n<plist>", ProfilerForm::Xml},
                      FormRow{"plistAfterStrayLines", "warning: x\nnote\n<plist version=\"1.0\">", ProfilerForm::Xml},
                      FormRow{"json", "  {\"SPHardwareDataType\": []}", ProfilerForm::Json},
                      FormRow{"jsonAfterByteOrderMark", "\xEF\xBB\xBF{}", ProfilerForm::Json},
                      FormRow{"textHeading", "Hardware:\n\n    Hardware Overview:\n", ProfilerForm::Text},
                      FormRow{"textOverviewAlone", "    Hardware Overview:\r\n      Chip: Apple M2\r\n",
                              ProfilerForm::Text},
                      FormRow{"ioregText", "+-o Root  <class IORegistryEntry>\n", std::nullopt},
                      FormRow{"empty", "", std::nullopt}),
    tvx::testing::RowName{});

TEST(ProfilerXml, IntelLaptop) {
  const ProfilerReport r = parsed("macbookpro-intel-6core.spx");
  EXPECT_EQ(r.machineModel, "MacBookPro15,1");
  EXPECT_EQ(r.machineName, "MacBook Pro");
  EXPECT_EQ(r.processorName, "6-Core Intel Core i7");
  EXPECT_FALSE(r.appleSilicon);
  EXPECT_EQ(r.processorSpeed, (Shown{2600000000, "2,6 GHz"}));
  ASSERT_TRUE(r.cores);
  EXPECT_EQ(r.cores->total, 6);
  EXPECT_TRUE(r.cores->kinds.empty());
  EXPECT_EQ(r.packages, 1);
  EXPECT_EQ(r.hyperThreading, true);
  EXPECT_EQ(r.l2PerCore, (Shown{256 * kKiB, "256 KB"}));
  EXPECT_EQ(r.l3, (Shown{12 * kMiB, "12 MB"}));
  EXPECT_EQ(r.physicalMemory, (Shown{16 * kGiB, "16 GB"}));
  EXPECT_EQ(r.smcVersion, "2.45f3");
  EXPECT_EQ(r.bootROMVersion, "1968.100.17.0.0 (iBridge: 20.16.4252.0.0,0)");
  EXPECT_EQ(r.serialNumber, "C02ZZ0TESTXX");
  EXPECT_EQ(r.platformUUID, "0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9");
  EXPECT_EQ(r.osVersion, "macOS 12.7.6 (21H1320)");
  EXPECT_EQ(r.kernelVersion, "Darwin 21.6.0");
  ASSERT_EQ(r.graphics.size(), 2u);
  EXPECT_EQ(r.graphics[0].model, "Intel UHD Graphics 630");
  EXPECT_EQ(r.graphics[0].deviceID, 0x3e9bu);
  EXPECT_EQ(r.graphics[0].vram, (Shown{1536 * kMiB, "1536 MB"}));  // the underscored key
  EXPECT_EQ(r.graphics[1].vendor, "amd");
  EXPECT_EQ(r.graphics[1].vram, (Shown{4 * kGiB, "4 GB"}));
  EXPECT_EQ(r.graphics[1].displays, std::vector<std::string>{"Color LCD"});
  ASSERT_TRUE(r.battery);
  EXPECT_EQ(r.battery->chargeRemaining, (Shown{5120, "5120"}));
  EXPECT_EQ(r.battery->fullCharge, (Shown{6400, "6400"}));
  EXPECT_EQ(r.battery->cycleCount, 312);
  EXPECT_EQ(r.battery->condition, "Normal");
  EXPECT_EQ(r.battery->charging, false);
  EXPECT_EQ(r.battery->serial, "D86TESTBATT01");
  EXPECT_EQ(r.battery->manufacturer, "SMP");
  EXPECT_EQ(r.battery->deviceName, "bq20z451");
  EXPECT_EQ(r.battery->amperage, -1450);
  EXPECT_EQ(r.battery->voltage, 11870);
  ASSERT_EQ(r.interfaces.size(), 1u);
  EXPECT_EQ(r.interfaces[0].bsdName, "en0");
  EXPECT_EQ(r.interfaces[0].mac, (std::array<uint8_t, 6>{0x02, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}));
  ASSERT_EQ(r.memory.size(), 2u);
  EXPECT_EQ(r.memory[1].name, "BANK 2/ChannelB-DIMM0");
  EXPECT_EQ(r.memory[1].size, (Shown{8 * kGiB, "8 GB"}));
  EXPECT_EQ(r.memory[1].speed, (Shown{2400000000, "2400 MHz"}));
  EXPECT_EQ(r.memory[1].type, "DDR4");
  EXPECT_TRUE(r.warnings.empty());
}

TEST(ProfilerJson, AppleSiliconLaptopWithByteOrderMark) {
  const ProfilerReport r = parsed("macbookair-apple-silicon-bom.json");
  EXPECT_EQ(r.machineModel, "MacBookAir10,1");
  EXPECT_EQ(r.modelNumber, "Z124000TESTD/A");
  EXPECT_TRUE(r.appleSilicon);
  EXPECT_EQ(r.processorName, "Apple M1");
  ASSERT_TRUE(r.cores);
  EXPECT_EQ(r.cores->total, 8);
  EXPECT_EQ(r.cores->kinds, (std::vector<int64_t>{4, 4}));
  EXPECT_TRUE(r.cores->fastestFirst);
  EXPECT_EQ(r.osLoaderVersion, "10151.140.19");
  EXPECT_EQ(r.physicalMemory, (Shown{16 * kGiB, "16 GB"}));
  ASSERT_EQ(r.graphics.size(), 1u);
  EXPECT_EQ(r.graphics[0].vendor, "Apple");
  EXPECT_EQ(r.graphics[0].cores, 8);
  ASSERT_TRUE(r.battery);
  EXPECT_EQ(r.battery->charge, (Shown{87, "87"}));
  EXPECT_EQ(r.battery->maximumCapacity, (Shown{91, "91%"}));
  EXPECT_EQ(r.battery->charging, true);
  EXPECT_EQ(r.battery->amperage, 1830);
  ASSERT_EQ(r.memory.size(), 1u);
  EXPECT_EQ(r.memory[0].name, "");
  EXPECT_EQ(r.memory[0].size, (Shown{16 * kGiB, "16 GB"}));
  EXPECT_EQ(r.memory[0].type, "LPDDR4");
  ASSERT_EQ(r.interfaces.size(), 1u);
  EXPECT_EQ(r.interfaces[0].bsdName, "en0");
}

TEST(ProfilerText, LocalisedDesktopWithoutBattery) {
  const ProfilerReport r = parsed("imac-intel-8core-localised.txt");
  EXPECT_EQ(r.machineModel, "iMac19,1");
  EXPECT_EQ(r.processorSpeed, (Shown{3600000000, "3,6\u00A0GHz"}));
  EXPECT_EQ(r.packages, 1);  // "Number of Processors"
  ASSERT_TRUE(r.cores);
  EXPECT_EQ(r.cores->total, 8);  // "Total Number of Cores"
  EXPECT_EQ(r.physicalMemory, (Shown{32 * kGiB, "32\u00A0GB"}));
  EXPECT_EQ(r.bootROMVersion, "2022.100.22.0.0 (iBridge: 21.16.4222.0.0,0)");
  EXPECT_EQ(r.serialNumber, "C02TESTIMAC9");
  EXPECT_EQ(r.platformUUID, "99887766-5544-4332-A110-FFEEDDCCBBAA");
  EXPECT_FALSE(r.battery);
  ASSERT_EQ(r.graphics.size(), 1u);
  EXPECT_EQ(r.graphics[0].vendor, "AMD");
  EXPECT_EQ(r.graphics[0].deviceID, 0x67dfu);
  EXPECT_EQ(r.graphics[0].vram, (Shown{8 * kGiB, "8\u00A0GB"}));
  EXPECT_EQ(r.graphics[0].displays, std::vector<std::string>{"iMac"});
  ASSERT_EQ(r.memory.size(), 2u);
  EXPECT_EQ(r.memory[0].speed, (Shown{2667000000, "2\u202F667\u00A0MHz"}));
  ASSERT_EQ(r.interfaces.size(), 1u);
  EXPECT_EQ(r.interfaces[0].bsdName, "en0");
  EXPECT_EQ(r.osVersion, "macOS 13.6.9 (22G830)");
  EXPECT_EQ(r.kernelVersion, "Darwin 22.6.0");
}

// Apple silicon's text names the kinds of core beside the total.
TEST(ProfilerText, AppleSiliconCoresByKind) {
  auto r = parseProfilerText(
      "Hardware:\n\n    Hardware Overview:\n\n      Chip: Apple M1 Pro\n"
      "      Total Number of Cores: 8 (6 performance and 2 efficiency)\n      Memory: 16 GB\n");
  ASSERT_TRUE(r.ok()) << r.refusal().describe();
  EXPECT_TRUE(r->appleSilicon);
  ASSERT_TRUE(r->cores);
  EXPECT_EQ(r->cores->kinds, (std::vector<int64_t>{6, 2}));
  EXPECT_TRUE(r->cores->fastestFirst);
}

// A report that names something it cannot be is read without it, saying which.
TEST(ProfilerJson, UnderstoodValuesOnly) {
  auto r = parseProfilerJson(
      R"({"SPHardwareDataType": [{"_name": "hardware_overview", "number_processors": "proc 8:4:2",
          "physical_memory": "lots", "machine_model": "Mac14,2"}]})");
  ASSERT_TRUE(r.ok()) << r.refusal().describe();
  EXPECT_EQ(r->machineModel, "Mac14,2");
  ASSERT_TRUE(r->cores);
  EXPECT_EQ(r->cores->total, 8);
  EXPECT_TRUE(r->cores->kinds.empty());
  EXPECT_FALSE(r->physicalMemory);
  EXPECT_EQ(r->warnings.size(), 2u);
}

// Malformed in its own form: refused.
struct MalformedRow {
  const char* name;
  std::string bytes;
};

class MalformedReport : public ::testing::TestWithParam<MalformedRow> {};

TEST_P(MalformedReport, IsRefused) { EXPECT_FALSE(parseProfilerReport(GetParam().bytes).ok()); }

INSTANTIATE_TEST_SUITE_P(
    Rows, MalformedReport,
    ::testing::Values(MalformedRow{"jsonCut", "{\"SPHardwareDataType\": ["}, MalformedRow{"jsonArray", "{} []"},
                      MalformedRow{"jsonTooDeep", "{\"a\":" + std::string(200, '[') + std::string(200, ']') + "}"},
                      MalformedRow{"plistNoArray", "<?xml version=\"1.0\"?><plist><dict/></plist>"},
                      MalformedRow{"plistCut", "<plist version=\"1.0\"><array><dict>"},
                      MalformedRow{"textWithoutHardware", "Software:\n\n    System Version: x\n"}),
    tvx::testing::RowName{});

}  // namespace
