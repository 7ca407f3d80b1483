// SPDX-License-Identifier: MIT
// Prints the processor and the memory of the machine the program runs on, as Tarvex's CPU and RAM
// reports see them. A figure that cannot be read shows its fallback (-1, "-"), and each report's
// last failure is told at the end (making a report empties the error object it is given first).
#include <tarvex/tarvex.h>

#include <iostream>

int main() {
  tvx::ErrorRef cpuError;
  tvx::ErrorRef ramError;
  auto cpu = TarvexCPUReport::initWithError(&cpuError);
  auto ram = TarvexRAMReport::initWithError(&ramError);

  std::cout << "processor  " << cpu->brand().value_or("-") << " (" << cpu->vendor().value_or("-") << ")\n"
            << "cores      " << tvx::int64Of(cpu->coreCount()) << " cores, " << tvx::int64Of(cpu->threadCount())
            << " threads at " << tvx::doubleOf(cpu->frequency()) << " GHz\n"
            << "L2 / L3    " << tvx::doubleOf(cpu->L2Cache()) << " MiB / " << tvx::doubleOf(cpu->L3Cache()) << " MiB\n"
            << "memory     " << tvx::doubleOf(ram->total()) << " GiB installed, " << tvx::int64Of(ram->free())
            << " MiB free, " << tvx::int64Of(ram->wired()) << " MiB wired\n";
  for (const auto& error : {cpuError, ramError})
    if (error) std::cout << "last failure: " << error->localizedDescription().value_or("?") << '\n';
  return 0;
}
