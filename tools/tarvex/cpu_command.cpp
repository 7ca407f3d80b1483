// `tarvex cpu`: the processor of this machine, or of the snapshot's Mac.
#include <tarvex/cpu_report.h>

#include <iostream>

#include "commands.h"
#include "cpu_view.h"

namespace tarvex_cli {

Command addCpuCommand(CLI::App& app, const GlobalOptions& options) {
  CLI::App* cpu = app.add_subcommand("cpu", "Processor: packages, cores, threads, frequency, caches, brand");
  return Command{cpu, [&options] {
                   // Figures that cannot be read show as their fallbacks; the report itself is always made.
                   const auto report = TarvexCPUReport::initWithError(nullptr);
                   if (options.json)
                     printJson(std::cout, {{"cpu", cpuJson(*report)}});
                   else
                     cpuText(*report).print(std::cout);
                   return 0;
                 }};
}

}  // namespace tarvex_cli
