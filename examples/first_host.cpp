// SPDX-License-Identifier: MIT
// A first host of Tarvex: the processor's brand, the machine's model identifier with the name Apple
// gives it, every PCI device and the MAC address of the machine the program runs on (a Linux
// machine shows what its firmware calls itself, and most have no Mac model name).
#include <tarvex/tarvex.h>

#include <iostream>
#include <string>

int main() {
  tvx::ErrorRef error;
  auto cpu = TarvexCPUReport::initWithError(&error);
  std::cout << "processor  " << (cpu ? cpu->brand().value_or("-") : "-") << '\n';

  auto platform = TarvexPlatformReport::initWithMasterPort(0, &error);
  // The identifier keeps the registry's terminating zero byte; c_str() ends the text before it.
  const std::string model = platform && platform->model() ? platform->model()->c_str() : "-";
  const auto name = macModelFromIdentifier(model);
  std::cout << "model      " << model << " (" << (name ? name->name : "no Mac model name") << ")\n";
  // Making a report empties the error object first: it now tells of the platform report alone.
  if (error) std::cout << "           " << error->localizedDescription().value_or("?") << '\n';

  for (const auto& device : pciDevice::readIDs()) std::cout << "pci        " << device->lspciString() << '\n';
  std::cout << "mac        " << tvx::macAddress().value_or("-") << '\n';
  return 0;
}
