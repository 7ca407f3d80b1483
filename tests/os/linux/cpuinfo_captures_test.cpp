// SPDX-License-Identifier: MIT
// The lines of real machines' proc/cpuinfo that each architecture writes its own way, held against
// every capture of ../shared/linux-captures (TARVEX_LINUX_CAPTURES_DIR) that has them: LoongArch's
// capitalised "Model Name" and "CPU MHz", s390's "cacheN" lines for the shared L3, Apple's
// implementer code. What a capture says is read from its cpuinfo here, at run time, with no more
// than the eye would use; the captures are never copied into the project.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <variant>
#include <vector>

#include "kernel_value_reading.h"
#include "os/source.h"
#include "support/command_output.h"
#include "support/linux_capture.h"
#include "support/scoped_source.h"

namespace tvx::os::testing {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> firstMatch(const std::string& text, const std::regex& pattern) {
  std::smatch m;
  if (!std::regex_search(text, m, pattern)) return std::nullopt;
  return m.str(1);
}

std::vector<fs::path> tarballs() {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(tvx::testing::kLinuxCapturesDir, ec))
    if (entry.path().filename().string().find(".tar.") != std::string::npos) found.push_back(entry.path());
  std::sort(found.begin(), found.end());
  return found;
}

// Each capture whose cpuinfo writes one of these lines gives the figure the line states.
TEST(CpuinfoCaptures, GiveWhatTheirOwnLinesState) {
  const auto captures = tarballs();
  if (captures.empty()) GTEST_SKIP() << "no captures at " << tvx::testing::kLinuxCapturesDir;
  if (!tvx::testing::outputOf("command -v tar >/dev/null")) GTEST_SKIP() << "tar is not installed";
  const std::regex modelName(R"re((?:^|\n)Model Name\s*: ([^\n]+))re");
  const std::regex megahertz(R"re((?:^|\n)CPU MHz\s*: ([0-9.]+))re");
  const std::regex sharedL3(R"re((?:^|\n)cache[0-9]+\s*: level=3 type=Unified scope=Shared size=([0-9]+)K)re");
  const std::regex appleCore(R"re((?:^|\n)CPU implementer\s*: 0x61\n)re");
  size_t checked = 0;
  for (const fs::path& tarball : captures) {
    // The cpuinfo alone first: only the captures that write such lines are unpacked whole.
    const std::string cpuinfo =
        tvx::testing::outputOf("tar -xOf '" + tarball.string() + "' --wildcards '*proc/cpuinfo' 2>/dev/null")
            .value_or("");
    const auto name = firstMatch(cpuinfo, modelName);
    const auto clock = firstMatch(cpuinfo, megahertz);
    const auto l3 = firstMatch(cpuinfo, sharedL3);
    const bool apple = std::regex_search(cpuinfo, appleCore);
    if (!name && !clock && !l3 && !apple) continue;
    SCOPED_TRACE(tarball.filename().string());
    tvx::testing::UnpackedLinuxCapture capture(tarball);
    ASSERT_FALSE(capture.machine().empty()) << "cannot unpack it";
    ++checked;
    tvx::testing::ScopedSource guard(makeLiveSource(capture.machine()));
    if (name) {
      EXPECT_EQ(readValue("machdep.cpu.brand_string", std::string()), Expected(*name));
    }
    // cpufreq's nominal clock comes before the one cpuinfo states; without cpufreq it is cpuinfo's.
    const fs::path cpus = capture.machine() / "sys/devices/system/cpu";
    if (clock && !fs::exists(cpus / "cpufreq") && !fs::exists(cpus / "cpu0/cpufreq")) {
      EXPECT_EQ(readValue("hw.cpufrequency", int64_t{}), Expected(std::llround(std::stod(*clock) * 1e6)));
    } else if (clock) {
      EXPECT_TRUE(std::holds_alternative<int64_t>(readValue("hw.cpufrequency", int64_t{})));
    }
    if (l3) {
      EXPECT_EQ(readValue("hw.l3cachesize", int64_t{}), Expected(std::stoll(*l3) * 1024));
    }
    if (apple) {
      EXPECT_EQ(readValue("machdep.cpu.vendor", std::string()), Expected(std::string("Apple")));
      EXPECT_TRUE(std::holds_alternative<std::string>(readValue("machdep.cpu.brand_string", std::string())))
          << "the table names every Apple core the kernel codes";
    }
  }
  if (checked == 0) GTEST_SKIP() << "no capture writes these lines";
}

}  // namespace
}  // namespace tvx::os::testing
