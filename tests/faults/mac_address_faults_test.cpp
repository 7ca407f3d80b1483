// SPDX-License-Identifier: MIT
// The MAC address query with each registry call failing at each of its uses in turn, on a machine
// with two primary Ethernet interfaces (the first with an address, the second whose controller has
// none) and a secondary one in between. Whatever fails, the query answers what the rules of the
// query give for that failure, prints at least one line when it answers nothing, and leaves the
// handle table as it found it.
#include <gtest/gtest.h>
#include <tarvex/mac_address.h>
#include <tarvex/standard_output.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "faults/fault_sweep.h"
#include "os/registry.h"
#include "os/registry_tree.h"
#include "support/scoped_source.h"

namespace tvx {
namespace {

using os::faults::Call;

const std::string kPrimary = "021a2b3c4d5e";
const std::string kSecondary = "0a0b0c0d0e0f";
const std::string kZeros = "000000000000";

std::shared_ptr<os::Source> threeInterfaces() {
  os::RegistryBuilder b;
  auto en0 = b.add(b.root(), "IOEthernetController", "ethernet",
                   {{"IOMACAddress", Data({0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E})}}, "0");
  b.add(en0, "IOEthernetInterface", "en0", {{"IOPrimaryInterface", true}});
  auto en1 = b.add(b.root(), "IOEthernetController", "ethernet",
                   {{"IOMACAddress", Data({0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F})}}, "1");
  b.add(en1, "IOEthernetInterface", "en1", {{"IOPrimaryInterface", false}});
  auto en2 = b.add(b.root(), "IOEthernetController", "ethernet", {}, "2");
  b.add(en2, "IOEthernetInterface", "en2", {{"IOPrimaryInterface", true}});
  auto source = std::make_shared<os::Source>();
  source->setRegistry(std::move(b).build());
  return source;
}

// The answer for each failing use; a use not listed answers as if nothing failed.
using Answer = std::optional<std::string>;
const std::map<std::pair<Call, int>, Answer> kAnswers = {
    {{Call::IOServiceMatching, 0}, std::nullopt},  // the lookup is refused without a dictionary
    {{Call::DictionaryCreate, 0}, kSecondary},     // every Ethernet interface counts; en1 has the last address
    {{Call::IOServiceGetMatchingServices, 0}, std::nullopt},   // no interfaces at all
    {{Call::IOIteratorNext, 0}, std::nullopt},                 // no interface: last status 5
    {{Call::IORegistryEntryGetParentEntry, 0}, kZeros},        // en0 skipped; en2's controller has no address
    {{Call::IORegistryEntryGetParentEntry, 1}, std::nullopt},  // the last parent lookup decides
    {{Call::IORegistryEntryCreateCFProperty, 0}, kZeros},      // en0's address unread; nothing else fills the buffer
};

class MacAddressFaults : public ::testing::Test {
 protected:
  testing::ScopedSource guard{threeInterfaces()};
  std::ostringstream lines;
  void SetUp() override { setStandardOutput(&lines); }
  void TearDown() override { setStandardOutput(nullptr); }
};

TEST_F(MacAddressFaults, EveryFailingRegistryCallGivesTheAnswerItsRulesSay) {
  ASSERT_EQ(macAddress(), kPrimary);
  int reachedCalls = 0;
  for (Call call : testing::registryCalls()) {
    for (int32_t status : testing::failureStatuses()) {
      const int uses = testing::sweepFaults(call, status, [&](const testing::FaultStep& step) {
        lines.str("");
        const Answer answer = macAddress();
        auto expected = kAnswers.find({step.call, step.use});
        EXPECT_EQ(answer, expected == kAnswers.end() ? Answer(kPrimary) : expected->second) << testing::describe(step);
        if (!answer) {
          EXPECT_FALSE(lines.str().empty()) << testing::describe(step) << ": failed without a line";
        }
      });
      if (uses > 0) ++reachedCalls;
    }
  }
  // Matching, inner dictionary, lookup, iterator, parent and property: each reached, at both statuses.
  EXPECT_EQ(reachedCalls, 6 * 2);
}

}  // namespace
}  // namespace tvx
