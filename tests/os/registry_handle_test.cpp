// SPDX-License-Identifier: MIT
// RegistryHandle against a two-entry registry: each handle it owns is released exactly once,
// whichever of destruction, reset, move or put ends the ownership, and never when it was handed on
// or when it owned none. The handle table's accounts are the witness.
#include <gtest/gtest.h>

#include <memory>
#include <type_traits>
#include <utility>

#include "os/registry.h"
#include "os/registry_tree.h"
#include "support/scoped_source.h"

namespace tvx::os {
namespace {

// Root
// +-o Mac (IOPlatformExpertDevice)
//   +-o SMC (AppleSMC)
std::shared_ptr<Source> twoEntries() {
  RegistryBuilder b;
  auto expert = b.add(b.root(), "IOPlatformExpertDevice", "Mac");
  b.add(expert, "AppleSMC", "SMC");
  auto source = std::make_shared<Source>();
  source->setRegistry(std::move(b).build());
  return source;
}

io_service_t lookUp(const char* className) {
  return IOServiceGetMatchingService(kIOMasterPortDefault, IOServiceMatching(className));
}

class RegistryHandleTest : public ::testing::Test {
 protected:
  testing::ScopedSource guard{twoEntries()};
  const HandleAccounts before = handleAccounts();

  // Handles obtained and not yet released since the test began.
  size_t outstanding() const { return handleAccounts().outstanding - before.outstanding; }

  void TearDown() override {
    EXPECT_EQ(outstanding(), 0u) << "a handle leaked";
    EXPECT_EQ(handleAccounts().deadReleases, before.deadReleases) << "a handle was released that was not live";
  }
};

static_assert(!std::is_copy_constructible_v<RegistryHandle> && !std::is_copy_assignable_v<RegistryHandle>);
static_assert(std::is_nothrow_move_constructible_v<RegistryHandle> &&
              std::is_nothrow_move_assignable_v<RegistryHandle>);
static_assert(!std::is_convertible_v<RegistryHandle, bool> && !std::is_convertible_v<io_object_t, RegistryHandle>);

TEST_F(RegistryHandleTest, DestructionReleasesTheHandleOnce) {
  {
    RegistryHandle expert(lookUp("IOPlatformExpertDevice"));
    ASSERT_TRUE(expert);
    EXPECT_NE(expert.get(), 0u);
    EXPECT_EQ(outstanding(), 1u);
  }
  EXPECT_EQ(outstanding(), 0u);
}

// A lookup that found nothing answers 0: owning it must not count as a release of a dead handle.
TEST_F(RegistryHandleTest, OwningNoneReleasesNothing) {
  RegistryHandle none;
  RegistryHandle notFound(lookUp("IOPMPowerSource"));
  EXPECT_FALSE(none);
  EXPECT_FALSE(notFound);
  EXPECT_EQ(notFound.get(), 0u);
  none.reset();
  notFound.reset();
  EXPECT_EQ(handleAccounts().deadReleases, before.deadReleases);
}

TEST_F(RegistryHandleTest, ResetReleasesTheOldHandleAndOwnsTheNew) {
  RegistryHandle handle(lookUp("IOPlatformExpertDevice"));
  const io_service_t smc = lookUp("AppleSMC");
  EXPECT_EQ(outstanding(), 2u);
  handle.reset(smc);
  EXPECT_EQ(outstanding(), 1u);
  EXPECT_EQ(handle.get(), smc);
  handle.reset();
  EXPECT_FALSE(handle);
  EXPECT_EQ(outstanding(), 0u);
}

TEST_F(RegistryHandleTest, MoveConstructionHandsOwnershipOn) {
  RegistryHandle first(lookUp("AppleSMC"));
  const io_object_t held = first.get();
  RegistryHandle second(std::move(first));
  EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move): a moved-from handle owns none
  EXPECT_EQ(second.get(), held);
  EXPECT_EQ(outstanding(), 1u);
  first.reset();
  EXPECT_EQ(outstanding(), 1u);
}

TEST_F(RegistryHandleTest, MoveAssignmentReleasesWhatTheTargetOwned) {
  RegistryHandle target(lookUp("IOPlatformExpertDevice"));
  RegistryHandle source(lookUp("AppleSMC"));
  const io_object_t smc = source.get();
  target = std::move(source);
  EXPECT_EQ(outstanding(), 1u);
  EXPECT_EQ(target.get(), smc);
  EXPECT_FALSE(source);  // NOLINT(bugprone-use-after-move): a moved-from handle owns none
  auto& self = target;
  target = std::move(self);
  EXPECT_EQ(target.get(), smc);
  EXPECT_EQ(outstanding(), 1u);
}

TEST_F(RegistryHandleTest, TakeHandsTheHandleOnUnreleased) {
  io_object_t taken = 0;
  {
    RegistryHandle handle(lookUp("AppleSMC"));
    taken = handle.take();
    EXPECT_FALSE(handle);
  }
  EXPECT_EQ(outstanding(), 1u);
  EXPECT_EQ(IOObjectRelease(taken), KERN_SUCCESS);
}

TEST_F(RegistryHandleTest, AdoptOwnsWhatStorageHeldAndEmptiesIt) {
  io_object_t stored = lookUp("AppleSMC");
  const io_object_t smc = stored;
  {
    RegistryHandle handle = RegistryHandle::adopt(stored);
    EXPECT_EQ(stored, 0u);
    EXPECT_EQ(handle.get(), smc);
    RegistryHandle none = RegistryHandle::adopt(stored);
    EXPECT_FALSE(none);
  }
  EXPECT_EQ(outstanding(), 0u);
}

TEST_F(RegistryHandleTest, PutReleasesFirstAndReceivesTheCallsHandle) {
  RegistryHandle smc(lookUp("AppleSMC"));
  RegistryHandle parent(lookUp("AppleSMC"));
  ASSERT_EQ(IORegistryEntryGetParentEntry(smc.get(), kIOServicePlane, parent.put()), KERN_SUCCESS);
  EXPECT_EQ(IOObjectCopyClass(parent.get()), "IOPlatformExpertDevice");
  EXPECT_EQ(outstanding(), 2u);
  // A call that fails writes nothing: the root has no parent.
  RegistryHandle root;
  ASSERT_EQ(IORegistryEntryGetParentEntry(parent.get(), kIOServicePlane, root.put()), KERN_SUCCESS);
  RegistryHandle aboveRoot;
  EXPECT_NE(IORegistryEntryGetParentEntry(root.get(), kIOServicePlane, aboveRoot.put()), KERN_SUCCESS);
  EXPECT_FALSE(aboveRoot);
  EXPECT_EQ(outstanding(), 3u);
  root.reset();
  EXPECT_EQ(outstanding(), 2u);
}

}  // namespace
}  // namespace tvx::os
