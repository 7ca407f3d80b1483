// SPDX-License-Identifier: MIT
// The facade: the shared instance, its master port, and how it keeps reports and retries the
// ones it could not make.
#include <gtest/gtest.h>
#include <tarvex/errors.h>
#include <tarvex/facade.h>
#include <tarvex/snapshot.h>

#include "os/fault_injection.h"
#include "os/registry.h"
#include "os/source.h"
#include "support/mac_fixture.h"
#include "support/scoped_source.h"

namespace {

using tvx::testing::MacShape;
namespace faults = tvx::os::faults;

class FacadeTest : public ::testing::Test {
 protected:
  std::shared_ptr<Tarvex> facadeFor(const MacShape& shape) {
    guard_.emplace(tvx::testing::macSource(shape));
    return Tarvex::init();
  }
  void replaceMachine(const MacShape& shape) { guard_->source().setRegistry(tvx::testing::buildRegistry(shape)); }

  faults::ScopedFaults faults_;
  std::optional<tvx::testing::ScopedSource> guard_;
};

TEST_F(FacadeTest, InvestigateAnswersOneSharedFacade) {
  auto first = Tarvex::investigate();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Tarvex::investigate(), first);
  EXPECT_NE(first->masterPort(), 0u);
}

TEST_F(FacadeTest, InitOpensAMasterPortOfItsOwn) {
  auto facade = facadeFor(MacShape::laptop());
  ASSERT_NE(facade, nullptr);
  tvx::os::mach_port_t port = 0;
  ASSERT_EQ(tvx::os::IOMasterPort(tvx::os::bootstrap_port, &port), tvx::os::KERN_SUCCESS);
  EXPECT_EQ(facade->masterPort(), port);
  EXPECT_NE(facadeFor(MacShape::laptop()), facade);
  faults::inject(faults::Call::IOMasterPort, tvx::os::KERN_FAILURE);
  EXPECT_EQ(Tarvex::init(), nullptr);
}

// A held report is answered as it is: the initialiser does not run again and the error
// out-parameter is left alone.
TEST_F(FacadeTest, AHeldReportIsKept) {
  auto facade = facadeFor(MacShape::laptop());
  ASSERT_NE(facade, nullptr);
  tvx::ErrorRef error;
  ASSERT_TRUE(facade->cpuReport(&error));
  auto cpu = facade->cpuReport();
  ASSERT_NE(cpu, nullptr);
  const tvx::ErrorRef sentinel = synthesizeError(TarvexErrorGeneral);
  error = sentinel;
  EXPECT_TRUE(facade->cpuReport(&error));
  EXPECT_EQ(error, sentinel);
  EXPECT_EQ(facade->cpuReport(), cpu);

  ASSERT_TRUE(facade->platformReport(&error));
  auto platform = facade->platformReport();
  ASSERT_TRUE(facade->ramReport(nullptr));
  auto ram = facade->ramReport();
  replaceMachine(MacShape::desktop());
  EXPECT_EQ(facade->platformReport(), platform) << "a report once made is never replaced";
  EXPECT_EQ(facade->ramReport(), ram);
  EXPECT_FALSE(facade->batteryReport(nullptr)) << "not asked before, so made from the machine as it is now";
}

// Choosing another machine (tarvex/snapshot.h) makes every report again on its next request, so
// that the shared facade never answers one machine's platform with another's battery. Reports
// handed out before stay as they were.
TEST_F(FacadeTest, ChoosingAnotherMachineMakesEachReportAgain) {
  const std::string snapshots = TARVEX_FIXTURES_DIR "/snapshots/";
  auto facade = Tarvex::investigate();
  ASSERT_NE(facade, nullptr);
  guard_.emplace(tvx::os::activeSource());  // puts back the machine the tests answered for
  ASSERT_TRUE(tvx::useSnapshot(snapshots + "laptop-battery-intel-gpu"));
  auto laptop = facade->platformReport();
  ASSERT_NE(laptop, nullptr);
  ASSERT_NE(facade->batteryReport(), nullptr);
  auto laptopCPU = facade->cpuReport();
  ASSERT_NE(laptopCPU, nullptr);

  ASSERT_TRUE(tvx::useSnapshot(snapshots + "desktop-two-gpus-behind-bridge"));
  auto desktop = facade->platformReport();
  ASSERT_NE(desktop, nullptr);
  // The registry stores the model with its terminating zero byte.
  EXPECT_EQ(desktop->model(), std::string("iMac14,2") + '\0');
  EXPECT_EQ(desktop->serial(), "D25TEST0FAKE");
  EXPECT_EQ(facade->batteryReport(), nullptr) << "the desktop has no battery";
  EXPECT_NE(facade->cpuReport(), laptopCPU);
  EXPECT_EQ(laptop->model(), std::string("MacBookPro11,1") + '\0') << "a report handed out is not changed";
  EXPECT_EQ(facade->platformReport(), desktop) << "kept while the machine stays the same";
}

// A report that could not be made is not kept: both forms try again on the next request.
TEST_F(FacadeTest, AFailedReportIsTriedAgain) {
  auto facade = facadeFor(MacShape::desktop());
  ASSERT_NE(facade, nullptr);
  tvx::ErrorRef error;
  EXPECT_FALSE(facade->batteryReport(&error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), TarvexErrorComponentNotAvailable);
  EXPECT_EQ(facade->batteryReport(), nullptr);

  MacShape noExpert = MacShape::laptop();
  noExpert.platformExpert.reset();
  replaceMachine(noExpert);
  EXPECT_EQ(facade->platformReport(), nullptr);

  replaceMachine(MacShape::laptop());
  EXPECT_NE(facade->batteryReport(), nullptr);
  error = nullptr;
  EXPECT_TRUE(facade->platformReport(&error));
  EXPECT_NE(facade->platformReport(), nullptr);
}

// The registry-backed reports read through the facade's port, not one of their own.
TEST_F(FacadeTest, ReportsUseTheFacadesMasterPort) {
  auto facade = facadeFor(MacShape::laptop());
  ASSERT_NE(facade, nullptr);
  faults::inject(faults::Call::IOMasterPort, tvx::os::KERN_FAILURE);
  EXPECT_TRUE(facade->platformReport(nullptr));
  EXPECT_TRUE(facade->batteryReport(nullptr));
}

TEST_F(FacadeTest, GraphicsPropertiesAreAlwaysAbsent) {
  auto facade = facadeFor(MacShape::laptop());
  ASSERT_NE(facade, nullptr);
  EXPECT_EQ(facade->graphicReport(), nullptr);
  EXPECT_EQ(facade->displayReport(), nullptr);
}

}  // namespace
