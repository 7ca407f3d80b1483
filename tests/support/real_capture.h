// SPDX-License-Identifier: MIT
// The real `ioreg -l` capture of the shared samples folder, put into a snapshot folder of its
// own for the length of a test. Tests skip when the samples folder is not there.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/temp_tree.h"

namespace tvx::testing {

inline const std::filesystem::path kRealCaptureFile =
    std::filesystem::path(TARVEX_SAMPLES_DIR) / "ioreg-l-IOService-x86-laptop-macos13.txt";

// Whole planes of real Macs as their owners published them, one folder per machine, each a
// snapshot folder of its own (ioreg.txt, devicetree.txt, sysctl.txt where the owner gave them).
inline const std::filesystem::path kRealMacsDir = TARVEX_REAL_MACS_DIR;
inline constexpr const char* kRealMacs[] = {"MacPro5,1", "iMac16,1", "MacBookAir10,1"};
// Every folder the shared real-macs folder holds, whatever it holds, sorted; none when it is
// missing.
inline std::vector<std::string> realMacFolders() {
  std::vector<std::string> folders;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(kRealMacsDir, ec))
    if (entry.is_directory(ec)) folders.push_back(entry.path().filename().string());
  std::sort(folders.begin(), folders.end());
  return folders;
}

// A snapshot folder whose ioreg.txt is the capture; removed with the object.
class RealCaptureFolder : public TempTree {
 public:
  RealCaptureFolder() { copy(kRealCaptureFile, "ioreg.txt"); }
};

}  // namespace tvx::testing

// Skips the test, saying why, when the shared samples folder is missing.
#define TARVEX_SKIP_WITHOUT_CAPTURE()                             \
  if (!std::filesystem::exists(::tvx::testing::kRealCaptureFile)) \
  GTEST_SKIP() << "no real capture at " << ::tvx::testing::kRealCaptureFile << " (the shared samples folder is missing)"

// Skips the test, saying why, when the shared folder of real Macs is missing.
#define TARVEX_SKIP_WITHOUT_REAL_MACS()                             \
  if (!std::filesystem::is_directory(::tvx::testing::kRealMacsDir)) \
  GTEST_SKIP() << "no real Macs at " << ::tvx::testing::kRealMacsDir << " (the shared real-macs folder is missing)"
