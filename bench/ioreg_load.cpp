// SPDX-License-Identifier: MIT
// Loads one registry dump file the way a snapshot folder's ioreg.plist or ioreg.txt is loaded,
// for whole-process timing against plistutil.   tarvex_ioreg_load FILE
#include <iostream>

#include "os/snapshot/registry_dumps.h"
#include "os/snapshot/snapshot_source.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: tarvex_ioreg_load FILE\n";
    return 2;
  }
  auto bytes = tvx::os::snapshot::readSnapshotFile(argv[1]);
  if (!bytes.ok()) {
    std::cerr << bytes.refusal().describe() << '\n';
    return 1;
  }
  if (!*bytes) {
    std::cerr << argv[1] << ": no such file\n";
    return 1;
  }
  auto parsed = tvx::os::snapshot::parseIoregDump(**bytes);
  if (!parsed.ok()) {
    std::cerr << std::move(parsed).refusal().inFile(argv[1]).describe() << '\n';
    return 1;
  }
  tvx::os::RegistryBuilder builder;
  if (auto installed = tvx::os::snapshot::installPlane(builder, std::move(*parsed), tvx::os::Plane::Service);
      !installed.ok()) {
    std::cerr << std::move(installed).refusal().inFile(argv[1]).describe() << '\n';
    return 1;
  }
  auto registry = std::move(builder).build();
  return registry->size() > 1 ? 0 : 1;
}
