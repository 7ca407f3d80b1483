// SPDX-License-Identifier: MIT
// Builds the EFI device-properties string that injects a platform ID into the machine's first
// graphics adapter, then reads the string back to show the device path it encodes.
//   efi_for_gpu [SNAPSHOT-FOLDER]     without a folder: this machine
#include <tarvex/tarvex.h>

#include <iostream>
#include <string>

int main(int argc, char** argv) {
  std::string problem;
  if (argc == 2 && !tvx::useSnapshot(argv[1], &problem)) {
    std::cerr << "efi_for_gpu: " << problem << '\n';
    return 1;
  }
  tvx::Array adapters;
  if (!Tarvex::graphicsCreateReportOnDefaultPort(adapters, nullptr)) {
    std::cout << "no graphics adapter found\n";
    return 0;
  }
  auto gpu = tvx::lookup(adapters.front().asDictionary(), "device")->objectAs<pciDevice>();
  // The property's number kind sets its width in the string: 32 bits here.
  auto object = efiObject::create(std::const_pointer_cast<pciDevice>(gpu),
                                  {{"AAPL,ig-platform-id", tvx::Number::uint32(0x0D220003)}});
  const auto hex = efiObject::stringWithArray({object});
  if (!hex) {
    std::cout << "the adapter's device path could not be built\n";
    return 1;
  }
  std::cout << *hex << '\n';
  for (const auto& device : efiObject::decodeString(*hex).devices) std::cout << tvx::efi::pathText(device.path) << '\n';
  return 0;
}
