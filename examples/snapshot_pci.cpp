// SPDX-License-Identifier: MIT
// Opens a Mac's snapshot folder (made on the Mac with tools/capture-mac) and lists its PCI devices
// the way lspci does, with names from the pci.ids database.
//   snapshot_pci FOLDER
#include <tarvex/tarvex.h>

#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: snapshot_pci FOLDER\n";
    return 2;
  }
  std::string problem;
  if (!tvx::useSnapshot(argv[1], &problem)) {
    std::cerr << "snapshot_pci: " << problem << '\n';
    return 1;
  }
  for (const auto& device : pciDevice::readIDs()) std::cout << device->lspciString() << '\n';
  return 0;
}
