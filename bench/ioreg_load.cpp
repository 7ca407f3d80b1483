// Loads one registry dump file the way a snapshot folder's ioreg.plist or ioreg.txt is loaded,
// for whole-process timing against plistutil.   tarvex_ioreg_load FILE
#include <iostream>

#include "os/snapshot/registry_files.h"
#include "os/snapshot/registry_install.h"
#include "os/snapshot/snapshot_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: tarvex_ioreg_load FILE\n";
    return 2;
  }
  std::string error;
  auto bytes = tvx::os::readSnapshotFile(argv[1], error);
  if (!bytes) {
    std::cerr << error << '\n';
    return 1;
  }
  auto parsed = tvx::os::parseIoregDump(*bytes);
  if (auto* failure = std::get_if<tvx::os::ParseError>(&parsed)) {
    std::cerr << argv[1] << ": " << failure->message << '\n';
    return 1;
  }
  tvx::os::RegistryBuilder builder;
  if (auto failure = tvx::os::installPlane(builder, std::move(std::get<tvx::os::ParsedTree>(parsed)), tvx::os::Plane::Service)) {
    std::cerr << argv[1] << ": " << failure->message << '\n';
    return 1;
  }
  auto registry = std::move(builder).build();
  return registry->size() > 1 ? 0 : 1;
}
