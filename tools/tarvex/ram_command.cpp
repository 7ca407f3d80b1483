// `tarvex ram`: installed memory and its current use.
#include <tarvex/ram_report.h>

#include <iostream>

#include "commands.h"
#include "ram_view.h"

namespace tarvex_cli {

Command addRamCommand(CLI::App& app, const GlobalOptions& options) {
  CLI::App* ram = app.add_subcommand("ram", "Memory: installed size, wired, active, inactive and free");
  return Command{ram, [&options] {
                   // Figures that cannot be read show as their fallbacks; the report itself is always made.
                   const auto report = TarvexRAMReport::initWithError(nullptr);
                   if (options.json)
                     printJson(std::cout, {{"ram", ramJson(*report)}});
                   else
                     ramText(*report).print(std::cout);
                   return 0;
                 }};
}

}  // namespace tarvex_cli
