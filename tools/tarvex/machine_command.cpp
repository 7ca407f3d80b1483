// `tarvex machine`: model identifier, family, version numbers and byte order. Exits 1 when the
// model identifier cannot be read.
#include <iostream>

#include "commands.h"
#include "machine_view.h"

namespace tarvex_cli {

Command addMachineCommand(CLI::App& app, const GlobalOptions& options) {
  CLI::App* machine = app.add_subcommand("machine", "Model identifier, family, version numbers and byte order");
  return Command{machine, [&options] {
                   const MachineIdentity identity = readMachineIdentity();
                   if (options.json)
                     printJson(std::cout, {{"machine", machineJson(identity)}});
                   else
                     machineText(identity).print(std::cout);
                   return identity.model ? 0 : 1;
                 }};
}

}  // namespace tarvex_cli
