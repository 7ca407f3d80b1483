// SPDX-License-Identifier: MIT
// Every way into the library at once from many threads, on one invented Mac: the free functions,
// the class-level queries, report instances, machine identification, the name conversions, the
// registry helpers, the PCI listing, the EFI string and the MAC address. Each thread must get the
// answers a single thread gets, and together they must leave the registry's handle table as they
// found it. Run under ThreadSanitizer in CI, where any unordered access to shared state shows.
#include <gtest/gtest.h>
#include <tarvex/tarvex.h>

#include <atomic>
#include <sstream>
#include <string>

#include "concurrency/hammer.h"
#include "os/registry.h"
#include "support/mac_machine.h"
#include "support/scoped_source.h"

namespace {

std::string show(const std::optional<tvx::Number>& n) { return n ? std::to_string(n->doubleValue()) : "absent"; }

// One line per answer, so a difference names what differed.
std::string reportsAndQueries() {
  std::ostringstream out;
  tvx::ErrorRef error;
  auto cpu = TarvexCPUReport::initWithError(&error);
  out << "cpu " << cpu->brand().value_or("-") << ' ' << show(cpu->coreCount()) << ' ' << show(cpu->frequency()) << ' '
      << show(cpu->L3Cache()) << ' ' << cpu->architecture() << '\n';
  std::optional<tvx::Number> threads;
  out << "threads " << getCPUThreadCount(threads, nullptr) << ' ' << show(threads) << '\n';
  std::optional<std::string> vendor;
  out << "vendor " << TarvexCPUReport::vendor(vendor, nullptr) << ' ' << vendor.value_or("-") << '\n';
  auto ram = TarvexRAMReport::initWithError(&error);
  out << "ram " << show(ram->total()) << ' ' << tvx::int64Of(ram->wired()) << ' ' << ram->stats().free << '\n';
  TarvexRAMStatistics stats{};
  out << "statistics " << TarvexRAMReport::statistics(stats, nullptr) << ' ' << stats.active << '\n';

  TarvexDeviceFamily family = TarvexDeviceFamilyUnknown;
  TarvexDeviceVersion version{};
  TarvexEndianness order = TarvexEndiannessUnknown;
  out << "machine " << TVX_Common::deviceFamily(family, nullptr) << family
      << TVX_Common::deviceVersion(version, nullptr) << version.major << ',' << version.minor
      << TVX_Common::deviceEndianness(order, nullptr) << order << '\n';
  out << "names " << TVX_Common::familyToString(TarvexDeviceFamilyMacBookPro).value_or("-") << ' '
      << TVX_Common::stringToFamily(std::string("MacBookAir7,2")) << ' '
      << TVX_Common::osVersionFromString(std::string("10.11.6")).minor << ' '
      << TVX_Common::errorToExplanation(TarvexErrorIOKit).value_or("-") << '\n';
  auto date = TVXHelper::parseDate("2015-03-11", "yyyy-MM-dd");
  out << "date " << (date ? date->secondsSince1970 : -1) << '\n';
  out << "contains " << tvx::containsString("MacBookAir5,2", "AIR") << '\n';
  return out.str();
}

std::string registryAnswers() {
  std::ostringstream out;
  const auto devices = pciDevice::readIDs();
  for (const auto& device : devices) out << "pci " << device->lspciString() << '\n';
  std::vector<std::shared_ptr<efiObject>> objects;
  for (const auto& device : devices)
    if (tvx::int64Of(device->pciClass()) == 3)
      objects.push_back(efiObject::create(device, {{"AAPL,ig-platform-id", tvx::Number::uint32(0x01660003)}}));
  out << "efi " << efiObject::stringWithArray(objects).value_or("absent") << '\n';
  out << "mac " << tvx::macAddress().value_or("absent") << '\n';
  return out.str();
}

class LibraryHammer : public ::testing::Test {
 protected:
  tvx::testing::ScopedSource guard{tvx::testing::macMachine()};
};

TEST_F(LibraryHammer, ReportsAndQueriesAnswerAsOnOneThread) {
  const std::string expected = reportsAndQueries();
  std::atomic<int> mismatches{0};
  tvx::testing::hammer(
      [&](int, int) {
        if (reportsAndQueries() != expected) ++mismatches;
      },
      20);
  EXPECT_EQ(mismatches.load(), 0) << expected;
}

TEST_F(LibraryHammer, RegistryReadersAnswerAsOnOneThreadAndLeakNoHandle) {
  const auto before = tvx::os::handleAccounts();
  const std::string expected = registryAnswers();
  ASSERT_NE(expected.find("pci 00:02.0"), std::string::npos) << expected;
  ASSERT_EQ(expected.find("efi absent"), std::string::npos) << expected;
  ASSERT_NE(expected.find("mac 021a2b3c4d5e"), std::string::npos) << expected;
  std::atomic<int> mismatches{0};
  tvx::testing::hammer(
      [&](int, int) {
        if (registryAnswers() != expected) ++mismatches;
      },
      5);
  EXPECT_EQ(mismatches.load(), 0) << expected;
  const auto after = tvx::os::handleAccounts();
  EXPECT_EQ(after.outstanding, before.outstanding);
  EXPECT_EQ(after.deadReleases, before.deadReleases);
}

// A record shared between threads: each field is replaced whole while others read it, so a
// reader sees one of the values written, never a mixture.
TEST(PciRecordHammer, FieldsAreReadAndWrittenWhole) {
  auto record = pciDevice::make();
  record->setVendorString(std::string("first vendor"));
  std::atomic<int> torn{0};
  tvx::testing::hammer([&](int thread, int round) {
    if (thread % 2 == 0) {
      record->setVendorString(round % 2 ? std::string("first vendor") : std::string("second, longer vendor name"));
      record->setBus(std::vector<tvx::Number>(static_cast<size_t>(round % 4), tvx::Number::sint64(round)));
    } else {
      const auto name = record->vendorString();
      if (name != "first vendor" && name != "second, longer vendor name") ++torn;
      (void)record->bdf();
    }
  });
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace
