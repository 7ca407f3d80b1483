// SPDX-License-Identifier: MIT
// The built-in class table against the registry explorer files of ../shared/real-macs, whose
// entries carry their whole class inheritance: the table knows every class any of them shows, so
// that a text dump of the same Macs, which prints only each entry's own class, matches alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "os/registry_tree.h"
#include "os/snapshot/ioreg_archive.h"
#include "support/real_capture.h"

namespace tvx::os::snapshot {
namespace {

namespace fs = std::filesystem;

TEST(ClassTableRealMacs, KnowsEveryClassTheRegistryExplorerFilesShow) {
  TARVEX_SKIP_WITHOUT_REAL_MACS();
  size_t archives = 0;
  for (const auto& file : fs::recursive_directory_iterator(tvx::testing::kRealMacsDir)) {
    if (file.path().extension() != ".ioreg") continue;
    std::ifstream in(file.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto registry = parseIoregArchive(bytes);
    if (!registry.ok()) continue;  // a text dump saved under that name
    ++archives;
    SCOPED_TRACE(file.path().string());
    std::set<std::string> unknown;
    for (const Plane plane : {Plane::Service, Plane::DeviceTree})
      for (const auto ref : (*registry)->order(plane))
        for (const std::string& c : (*registry)->classChain((*registry)->entry(ref).className))
          if (c != kTopClass && !builtinSuperclass(c)) unknown.insert(c);
    EXPECT_TRUE(unknown.empty()) << unknown.size() << " classes the table lacks, the first " << *unknown.begin();
  }
  if (archives == 0) GTEST_SKIP() << "no registry explorer file in " << tvx::testing::kRealMacsDir;
}

}  // namespace
}  // namespace tvx::os::snapshot
