// SPDX-License-Identifier: MIT
// The primary Ethernet interface's address and the diagnostic lines the query prints.
#include <gtest/gtest.h>
#include <tarvex/mac_address.h>
#include <tarvex/standard_output.h>

#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "os/fault_injection.h"
#include "os/registry.h"
#include "os/registry_tree.h"
#include "support/scoped_source.h"

namespace tvx {
namespace {

using os::faults::Call;

// One Ethernet interface below its controller, which holds the address (or nothing, or a value
// of another shape).
struct Interface {
  bool primary = true;
  std::optional<Value> address;
};

Value addressData(std::vector<uint8_t> bytes) { return Data(std::move(bytes)); }

std::shared_ptr<os::Source> machineWith(const std::vector<Interface>& interfaces) {
  os::RegistryBuilder b;
  int n = 0;
  for (const auto& i : interfaces) {
    Dictionary controller;
    if (i.address) controller.insert_or_assign("IOMACAddress", *i.address);
    auto parent = b.add(b.root(), "IOEthernetController", "ethernet", std::move(controller), std::to_string(n));
    b.add(parent, "IOEthernetInterface", "en" + std::to_string(n++), {{"IOPrimaryInterface", i.primary}});
  }
  auto source = std::make_shared<os::Source>();
  source->setRegistry(std::move(b).build());
  return source;
}

class MacAddressTest : public ::testing::Test {
 protected:
  std::ostringstream lines;
  os::faults::ScopedFaults faultGuard;
  os::HandleAccounts before = os::handleAccounts();

  void SetUp() override { setStandardOutput(&lines); }
  void TearDown() override {
    setStandardOutput(nullptr);
    const os::HandleAccounts after = os::handleAccounts();
    EXPECT_EQ(after.outstanding, before.outstanding) << "a handle leaked";
    EXPECT_EQ(after.deadReleases, before.deadReleases) << "a handle was released twice";
  }
};

const Value kAddress = addressData({0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
const Value kOtherAddress = addressData({0x02, 0x00, 0x00, 0x00, 0x00, 0x07});

// What the registry holds decides the address and the lines printed; interfaces share one
// buffer, the last one with an address wins, and only primary interfaces count.
TEST_F(MacAddressTest, AnswersFromThePrimaryInterfaces) {
  struct Row {
    const char* name;
    std::vector<Interface> interfaces;
    std::optional<std::string> address;
    std::string printed;
  };
  const std::vector<Row> rows = {
      {"one primary interface", {{true, kAddress}}, "021a2b3c4d5e", ""},
      {"parent without an address gives zeros", {{true, std::nullopt}}, "000000000000", ""},
      {"no primary interface", {{false, kAddress}}, std::nullopt, "GetMACAddress returned 0x00000005\n"},
      {"no interface at all", {}, std::nullopt, "GetMACAddress returned 0x00000005\n"},
      {"the last interface with an address wins", {{true, kAddress}, {true, kOtherAddress}}, "020000000007", ""},
      {"a later parent without an address keeps the buffer",
       {{true, kAddress}, {true, std::nullopt}},
       "021a2b3c4d5e",
       ""},
      {"a non-primary interface is not read", {{true, kAddress}, {false, kOtherAddress}}, "021a2b3c4d5e", ""},
      {"a short address fills what it has", {{true, addressData({0x0A, 0x0B, 0x0C})}}, "0a0b0c000000", ""},
      {"a short address after a long one leaves zeros behind it",
       {{true, kAddress}, {true, addressData({0x0A})}},
       "0a0000000000",
       ""},
      {"a longer address gives its first six bytes",
       {{true, addressData({1, 2, 3, 4, 5, 6, 7, 8})}},
       "010203040506",
       ""},
      {"an address that is no data is no address", {{true, kAddress}, {true, Value("02:1a:2b")}}, "021a2b3c4d5e", ""},
  };
  for (const auto& r : rows) {
    testing::ScopedSource guard(machineWith(r.interfaces));
    lines.str("");
    EXPECT_EQ(macAddress(), r.address) << r.name;
    EXPECT_EQ(lines.str(), r.printed) << r.name;
  }
}

// Registry failures are printed with their status; only the last interface's parent lookup
// decides whether the buffer is answered.
TEST_F(MacAddressTest, ReportsRegistryFailures) {
  struct Row {
    const char* name;
    Call call;
    int skip;
    std::optional<std::string> address;
    std::string printed;
  };
  const std::vector<Row> rows = {
      {"the last parent lookup fails", Call::IORegistryEntryGetParentEntry, 1, std::nullopt,
       "IORegistryEntryGetParentEntry returned 0xe00002c0\nGetMACAddress returned 0xe00002c0\n"},
      {"an earlier parent lookup fails", Call::IORegistryEntryGetParentEntry, 0, "020000000007",
       "IORegistryEntryGetParentEntry returned 0xe00002c0\n"},
      {"the lookup of the interfaces fails", Call::IOServiceGetMatchingServices, 0, std::nullopt,
       "IOServiceGetMatchingServices returned 0xe00002c0\nFindEthernetInterfaces returned 0xe00002c0\n"},
      {"no matching dictionary: the lookup is refused", Call::IOServiceMatching, 0, std::nullopt,
       "IOServiceMatching returned a NULL dictionary.\n"
       "IOServiceGetMatchingServices returned 0xe00002c2\nFindEthernetInterfaces returned 0xe00002c2\n"},
      // Without the primary condition the non-primary third interface is read last.
      {"no inner dictionary: every Ethernet interface counts", Call::DictionaryCreate, 0, "0a0b0c0d0e0f",
       "CFDictionaryCreateMutable returned a NULL dictionary.\n"},
  };
  testing::ScopedSource guard(
      machineWith({{true, kAddress}, {true, kOtherAddress}, {false, addressData({10, 11, 12, 13, 14, 15})}}));
  for (const auto& r : rows) {
    os::faults::clearAll();
    os::faults::inject(r.call, os::kIOReturnNoDevice, r.skip, 1);
    lines.str("");
    EXPECT_EQ(macAddress(), r.address) << r.name;
    EXPECT_EQ(lines.str(), r.printed) << r.name;
  }
}

// A library writes nothing on its host's output: without a hook the lines are dropped.
TEST_F(MacAddressTest, LinesGoNowhereWithoutAHook) {
  testing::ScopedSource guard(machineWith({}));
  setStandardOutput(nullptr);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(macAddress(), std::nullopt);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(lines.str().empty());
}

// A hook of the host's gets each line whole, without its line feed.
TEST_F(MacAddressTest, AHookGetsEachLineWhole) {
  testing::ScopedSource guard(machineWith({}));
  std::vector<std::string> got;
  setLogHook([&got](std::string_view line) { got.emplace_back(line); });
  EXPECT_EQ(macAddress(), std::nullopt);
  setLogHook(nullptr);
  EXPECT_EQ(got, std::vector<std::string>{"GetMACAddress returned 0x00000005"});
}

}  // namespace
}  // namespace tvx
