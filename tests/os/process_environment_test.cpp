// SPDX-License-Identifier: MIT
// The process-environment stand-ins, here the main bundle's resources: the active source's
// folders in order, and the folders a host application on this system has.
#include "os/process_environment.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/scoped_source.h"
#include "support/temp_tree.h"

namespace {

namespace fs = std::filesystem;

// The first folder that holds a regular file of that name wins; folders and missing files don't count.
TEST(MainBundle, PathForResourceSearchesTheFoldersInOrder) {
  tvx::testing::TempTree tree;
  auto second = tree.write("second/pci.ids", "x\n");
  tree.write("third/pci.ids", "x\n");
  fs::create_directories(tree.root() / "first/pci.ids");  // a folder of that name is no resource
  auto source = std::make_shared<tvx::os::Source>();
  source->resourceDirs = {tree.root() / "missing", tree.root() / "first", tree.root() / "second",
                          tree.root() / "third"};
  tvx::testing::ScopedSource guard(source);
  EXPECT_EQ(tvx::os::pathForResource("pci", "ids"), second);
  EXPECT_EQ(tvx::os::pathForResource("pci", "json"), std::nullopt);
  source->resourceDirs.clear();
  EXPECT_EQ(tvx::os::pathForResource("pci", "ids"), std::nullopt);
}

// Beside the executable and in its ../share/tarvex first, then the system database folders below the root.
TEST(MainBundle, HostResourceDirsPutTheApplicationFirst) {
  const fs::path root = "/fixture-root";
  auto dirs = tvx::os::hostResourceDirs(root, fs::path("/opt/app/bin/tarvex"));
  EXPECT_EQ(dirs, (std::vector<fs::path>{"/opt/app/bin", "/opt/app/share/tarvex", "/fixture-root/usr/share/misc",
                                         "/fixture-root/usr/share/hwdata"}));
  EXPECT_EQ(tvx::os::hostResourceDirs(root, std::nullopt),
            (std::vector<fs::path>{"/fixture-root/usr/share/misc", "/fixture-root/usr/share/hwdata"}));
}

TEST(MainBundle, ExecutablePathIsThisProgram) {
  // This test program, named by the system.
  auto path = tvx::os::executablePath();
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(path->filename(), "tarvex_os_tests");
}

}  // namespace
