// SPDX-License-Identifier: MIT
// A host's own facade class: when it asks for the shared facade first, the shared facade is of
// its class, for every caller. A program of its own, because the shared facade is made once per
// process. The platform and battery reports are library objects like the others, so a host can
// keep them in arrays.
#include <gtest/gtest.h>
#include <tarvex/facade.h>

#include "support/mac_fixture.h"
#include "support/scoped_source.h"

namespace {

using tvx::testing::MacShape;

class HostFacade : public Tarvex {
 public:
  HostFacade() = default;
  int visits = 0;
};

TEST(FacadeSubclass, TheFirstCallersClassMakesTheSharedFacade) {
  tvx::testing::ScopedSource guard(tvx::testing::macSource(MacShape::laptop()));
  std::shared_ptr<HostFacade> shared = HostFacade::investigate<HostFacade>();
  ASSERT_NE(shared, nullptr);
  EXPECT_NE(shared->masterPort(), 0u) << "the subclass's master port was opened";
  ++shared->visits;
  EXPECT_EQ(Tarvex::investigate(), shared) << "every caller shares the one facade";
  EXPECT_EQ(HostFacade::investigate<HostFacade>()->visits, 1);

  std::shared_ptr<HostFacade> own = Tarvex::init<HostFacade>();
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, shared);

  // Both registry-backed reports go where any library object goes.
  ASSERT_NE(shared->platformReport(), nullptr);
  ASSERT_NE(shared->batteryReport(), nullptr);
  tvx::Array kept{tvx::Value(tvx::ObjectRef(shared->platformReport())),
                  tvx::Value(tvx::ObjectRef(shared->batteryReport()))};
  ASSERT_NE(kept[0].asObject(), nullptr);
  EXPECT_EQ(kept[0].asObject()->get(), shared->platformReport().get());
  EXPECT_NE(std::dynamic_pointer_cast<const TarvexBatteryReport>(*kept[1].asObject()), nullptr);
}

}  // namespace
