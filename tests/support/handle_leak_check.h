// SPDX-License-Identifier: MIT
// Checks, when it goes out of scope, that every registry handle obtained while it lived was
// released, and none twice. A test fixture holds one as a member.
#pragma once

#include <gtest/gtest.h>

#include "os/registry.h"

namespace tvx::testing {

class HandleLeakCheck {
 public:
  HandleLeakCheck() = default;
  ~HandleLeakCheck() {
    const auto after = os::handleAccounts();
    EXPECT_EQ(after.outstanding, before_.outstanding) << "a registry handle leaked";
    EXPECT_EQ(after.deadReleases, before_.deadReleases) << "a registry handle was released twice";
  }
  HandleLeakCheck(const HandleLeakCheck&) = delete;
  HandleLeakCheck& operator=(const HandleLeakCheck&) = delete;

 private:
  os::HandleAccounts before_ = os::handleAccounts();
};

}  // namespace tvx::testing
