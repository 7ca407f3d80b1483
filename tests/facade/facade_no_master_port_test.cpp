// SPDX-License-Identifier: MIT
// Its own program: the shared facade is made once per process, and here the first attempt fails.
#include <gtest/gtest.h>
#include <tarvex/facade.h>

#include "os/fault_injection.h"
#include "os/registry.h"

namespace {

namespace faults = tvx::os::faults;

// When the master port cannot be obtained, there is no shared facade, and there never will be:
// the first attempt is the only one.
TEST(FacadeWithoutMasterPort, InvestigateIsAbsentForGood) {
  faults::ScopedFaults scoped;
  faults::inject(faults::Call::IOMasterPort, tvx::os::KERN_FAILURE);
  EXPECT_EQ(Tarvex::investigate(), nullptr);
  faults::clearAll();
  EXPECT_EQ(Tarvex::investigate(), nullptr);
  EXPECT_NE(Tarvex::init(), nullptr) << "a facade of one's own can still be made";
}

}  // namespace
