// SPDX-License-Identifier: MIT
// A snapshot folder's sysctl.txt and vm_stat.txt as the kernel values and VM statistics of a Mac.
#include <gtest/gtest.h>
#include <tarvex/ram_report.h>
#include <tarvex/sysctl.h>

#include <string>

#include "os/snapshot/snapshot_source.h"
#include "os/vm_statistics.h"
#include "support/scoped_source.h"
#include "support/temp_tree.h"

namespace {

const std::string kMacBookPro = std::string(TARVEX_FIXTURES_DIR) + "/snapshots/macbookpro-intel-quad-core";

std::shared_ptr<tvx::os::Source> load(const std::filesystem::path& folder, std::string& error) {
  auto source = tvx::os::snapshot::loadSnapshot(folder);
  if (source.ok()) return *source;
  error = source.refusal().describe();
  return nullptr;
}

double readDouble(const char* key) {
  double value = -12345;
  return sysctlDoubleForKey(key, value, nullptr) ? value : -12345;
}

TEST(KernelDumps, MacFiguresReadBack) {
  std::string error;
  auto source = load(kMacBookPro, error);
  ASSERT_NE(source, nullptr) << error;
  tvx::testing::ScopedSource guard(source);
  std::optional<std::string> model;
  ASSERT_TRUE(sysctlNSStringForKey("hw.model", model, nullptr));
  EXPECT_EQ(model, "MacBookPro11,5");
  EXPECT_EQ(readDouble("hw.memsize"), 17179869184.0);
  EXPECT_EQ(readDouble("machdep.cpu.thread_count"), 8.0);
  EXPECT_EQ(readDouble("net.inet6.ip6.maxfrags"), -1.0);
  TarvexRAMStatistics stats{};
  ASSERT_TRUE(getRAMStatistics(stats, nullptr));
  EXPECT_EQ(stats.free, 86);  // (18016 free + 4000 speculative) pages of 4096 bytes
  EXPECT_EQ(stats.wired, 3072);
  EXPECT_EQ(stats.active, 3786);
  EXPECT_EQ(stats.inactive, 3703);
}

// What a folder lacks fails as the OS call would.
TEST(KernelDumps, MissingFilesLeaveTheirProvidersOut) {
  tvx::testing::TempTree tree(tvx::testing::TempTree::Files{{"AppleLanguages.txt", "(\n    en\n)\n"}});
  std::string error;
  auto source = load(tree.root(), error);
  ASSERT_NE(source, nullptr) << error;
  EXPECT_EQ(source->kernelValues, nullptr);
  EXPECT_EQ(source->vmStatistics, nullptr);
  tvx::testing::ScopedSource guard(source);
  tvx::ErrorRef failure;
  double d = 0;
  EXPECT_FALSE(sysctlDoubleForKey("hw.memsize", d, &failure));
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->code(), TarvexErrorSysCtlUnknownKey);
}

// The pages vm_stat counts have the size its heading names: it stands in for a missing
// "hw.pagesize", and counters of another size are brought to the one "hw.pagesize" gives.
TEST(KernelDumps, VmStatPageSize) {
  const std::string vmStat =
      "Mach Virtual Memory Statistics: (page size of 16384 bytes)\n"
      "Pages free: 64.\nPages active: 128.\nPages inactive: 256.\nPages wired down: 512.\n";
  {
    tvx::testing::TempTree tree(
        tvx::testing::TempTree::Files{{"vm_stat.txt", vmStat}, {"sysctl.txt", "hw.model: Mac14,2\n"}});
    std::string error;
    auto source = load(tree.root(), error);
    ASSERT_NE(source, nullptr) << error;
    tvx::testing::ScopedSource guard(source);
    EXPECT_EQ(readDouble("hw.pagesize"), 16384.0);
    TarvexRAMStatistics stats{};
    ASSERT_TRUE(getRAMStatistics(stats, nullptr));
    EXPECT_EQ(stats.wired, 8);
  }
  {
    tvx::testing::TempTree tree(
        tvx::testing::TempTree::Files{{"vm_stat.txt", vmStat}, {"sysctl.txt", "hw.pagesize: 4096\n"}});
    std::string error;
    auto source = load(tree.root(), error);
    ASSERT_NE(source, nullptr) << error;
    tvx::testing::ScopedSource guard(source);
    TarvexRAMStatistics stats{};
    ASSERT_TRUE(getRAMStatistics(stats, nullptr));
    EXPECT_EQ(stats.wired, 8);
    EXPECT_EQ(stats.active, 2);
  }
}

// A dump that cannot be read, or a vm_stat that makes no sense, refuses the whole folder with a
// message naming the file.
TEST(KernelDumps, UnreadableOrMalformedFilesAreNamed) {
  {
    tvx::testing::TempTree tree(
        tvx::testing::TempTree::Files{{"sysctl.txt/inside", "a folder where a file should be"}});
    std::string error;
    EXPECT_EQ(load(tree.root(), error), nullptr);
    EXPECT_NE(error.find("sysctl.txt"), std::string::npos) << error;
  }
  {
    tvx::testing::TempTree tree(
        tvx::testing::TempTree::Files{{"vm_stat.txt", " free active spec inactive wire\n 1 2\n"}});
    std::string error;
    EXPECT_EQ(load(tree.root(), error), nullptr);
    EXPECT_NE(error.find("vm_stat.txt"), std::string::npos) << error;
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  }
}

// macOS leaves hw.model out of `sysctl -a`, so a captured sysctl.txt often lacks it: the snapshot
// then answers it from the platform expert's "model", as the Mac's kernel does. A listing that has
// it keeps its own; a folder without sysctl.txt answers it all the same.
TEST(KernelDumps, ModelMissingFromTheListingComesFromThePlatformExpert) {
  const auto expert = [](const std::string& model) {
    return "+-o Root  <class IORegistryEntry, id 0x100000100>\n"
           "  +-o Mac-1,1  <class IOPlatformExpertDevice, id 0x100000110>\n"
           "      {\n        \"model\" = " +
           model + "\n      }\n";
  };
  struct Row {
    const char* name;
    tvx::testing::TempTree::Files files;
    std::optional<std::string> model;  // nullopt: the query fails
  } rows[] = {
      {"listed", {{"sysctl.txt", "hw.model: Listed-1,1\n"}, {"ioreg.txt", expert("<\"Mac-1,1\">")}}, "Listed-1,1"},
      {"data up to its zero", {{"sysctl.txt", "hw.ncpu: 4\n"}, {"ioreg.txt", expert("<4d61632d312c3100>")}}, "Mac-1,1"},
      {"string", {{"sysctl.txt", "hw.ncpu: 4\n"}, {"ioreg.txt", expert("\"Mac-2,1\"")}}, "Mac-2,1"},
      {"no text", {{"sysctl.txt", "hw.ncpu: 4\n"}, {"ioreg.txt", expert("12")}}, std::nullopt},
      {"no registry", {{"sysctl.txt", "hw.ncpu: 4\n"}}, std::nullopt},
      {"no sysctl.txt", {{"ioreg.txt", expert("<\"Mac-1,1\">")}}, "Mac-1,1"},
  };
  for (const auto& row : rows) {
    tvx::testing::TempTree tree(row.files);
    std::string error;
    auto source = load(tree.root(), error);
    ASSERT_NE(source, nullptr) << row.name << ": " << error;
    tvx::testing::ScopedSource guard(source);
    std::optional<std::string> model;
    const bool answered = sysctlNSStringForKey("hw.model", model, nullptr);
    EXPECT_EQ(answered ? model : std::nullopt, row.model) << row.name;
  }
}

}  // namespace
