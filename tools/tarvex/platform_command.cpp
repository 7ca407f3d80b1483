// `tarvex platform`: model, serial number, boot ROM and SMC of the machine.
#include <iostream>

#include "commands.h"
#include "platform_view.h"

namespace tarvex_cli {

Command addPlatformCommand(CLI::App& app, const GlobalOptions& options) {
  CLI::App* sub = app.add_subcommand("platform", "Model, serial number, boot ROM and SMC of the machine");
  return {sub, [&options] { return printSections({platformSection()}, options, std::cout); }};
}

}  // namespace tarvex_cli
