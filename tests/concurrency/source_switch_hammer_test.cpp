// SPDX-License-Identifier: MIT
// The machine switched under the library's feet: one thread keeps changing the machine answered
// for (two snapshot folders and this machine, through the public switch) while the others run
// every report, query and listing. Answers may come from either machine, but nothing a switch
// frees may still be read, no reader may mix two machines inside one object, and the registry's
// handle table must balance afterwards. Run under ThreadSanitizer and AddressSanitizer in CI.
#include <gtest/gtest.h>
#include <tarvex/tarvex.h>

#include <atomic>
#include <sstream>
#include <string>

#include "concurrency/hammer.h"
#include "os/registry.h"
#include "os/source.h"

namespace {

const std::string kLaptop = TARVEX_FIXTURES_DIR "/snapshots/laptop-battery-intel-gpu";
const std::string kDesktop = TARVEX_FIXTURES_DIR "/snapshots/desktop-two-gpus-behind-bridge";

// Everything a host can ask, each way in once; the answers only need to exist.
size_t askEverything(int which) {
  std::ostringstream out;
  tvx::ErrorRef error;
  switch (which % 6) {
    case 0: {
      auto cpu = TarvexCPUReport::initWithError(&error);
      auto ram = TarvexRAMReport::initWithError(&error);
      std::optional<tvx::Number> n;
      out << (cpu != nullptr) << (ram != nullptr) << getCPUCount(n, nullptr) << getRAMSize(n, nullptr);
      TarvexDeviceFamily family = TarvexDeviceFamilyUnknown;
      TarvexEndianness endianness{};
      TarvexDeviceVersion version{};
      std::optional<std::string> model;
      out << TVX_Common::deviceFamily(family, nullptr) << TVX_Common::deviceEndianness(endianness, nullptr)
          << TVX_Common::deviceVersion(version, nullptr) << TVX_Common::deviceModel(model, nullptr)
          << TVX_Common::userPreferredLanguages().value_or("-");
      TarvexRAMStatistics stats{};
      out << getRAMStatistics(stats, nullptr);
      std::string brand;
      out << sysctlSTDStringForKey("machdep.cpu.brand_string", brand, nullptr) << brand;
      break;
    }
    case 1: {
      auto platform = TarvexPlatformReport::initWithMasterPort(0, &error);
      auto battery = TarvexBatteryReport::initWithMasterPort(0, &error);
      if (platform) platform->updateData();
      if (battery) battery->update();
      out << (platform != nullptr) << (battery != nullptr);
      break;
    }
    case 2: {
      // pciDevice::readIDs looks the database up among the resources of the machine answered for.
      for (const auto& device : pciDevice::readIDs()) out << device->lspciString() << '\n';
      break;
    }
    case 3: {
      tvx::Array adapters;
      out << Tarvex::graphicsCreateReportOnDefaultPort(adapters, &error) << adapters.size();
      out << tvx::macAddress().value_or("-");
      std::vector<std::shared_ptr<efiObject>> objects;
      for (const auto& device : pciDevice::readIDs())
        objects.push_back(efiObject::create(device, {{"model", std::string("x")}}));
      out << efiObject::stringWithArray(objects).value_or("-");
      if (auto device = efiObject::pciDeviceAt(0, 2, 0)) out << device->lspciString();
      break;
    }
    case 4: {
      for (auto plane : {tvx::RegistryPlane::Service, tvx::RegistryPlane::DeviceTree})
        if (auto view = tvx::RegistryView::current(plane)) tvx::writeRegistryText(out, *view);
      break;
    }
    default: {
      if (auto facade = Tarvex::investigate()) {
        out << (facade->cpuReport() != nullptr) << (facade->ramReport() != nullptr)
            << (facade->platformReport() != nullptr) << (facade->batteryReport() != nullptr);
        tvx::Array adapters;
        out << facade->graphicsCreateReport(adapters, nullptr);
      }
      break;
    }
  }
  return out.str().size();
}

TEST(SourceSwitchHammer, EveryWayInSurvivesTheMachineChangingUnderIt) {
  const auto previous = tvx::os::activeSource();
  // The facade holds reports, and their entry handles, for the machine it last answered for: have
  // it hold the laptop's before and after, so that every other handle must have been given back.
  auto facade = Tarvex::investigate();
  ASSERT_NE(facade, nullptr);
  auto holdLaptopReports = [&] {
    ASSERT_TRUE(tvx::useSnapshot(kLaptop));
    ASSERT_NE(facade->platformReport(), nullptr);
    ASSERT_NE(facade->batteryReport(), nullptr);
  };
  holdLaptopReports();
  const auto before = tvx::os::handleAccounts();
  std::atomic<size_t> answered{0};
  std::atomic<int> refusedSwitches{0};
  tvx::testing::hammer(
      [&](int thread, int round) {
        if (thread == 0) {
          // Each switch makes a new source, so the one before it ends as soon as no reader holds it.
          if (round % 3 == 2)
            tvx::useThisMachine();
          else if (!tvx::useSnapshot(round % 3 ? kDesktop : kLaptop))
            ++refusedSwitches;
          return;
        }
        answered += askEverything(thread + round);
      },
      24);
  EXPECT_EQ(refusedSwitches.load(), 0);
  EXPECT_GT(answered.load(), 0u);
  holdLaptopReports();
  const auto after = tvx::os::handleAccounts();
  tvx::os::setActiveSource(previous);
  EXPECT_EQ(after.outstanding, before.outstanding);
  EXPECT_EQ(after.deadReleases, before.deadReleases);
}

}  // namespace
