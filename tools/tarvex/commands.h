// The subcommands of the tarvex tool. Each adds itself to the application and says how it runs.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>

#include "cli_context.h"

namespace tarvex_cli {

struct Command {
  CLI::App* app = nullptr;  // the subcommand, to tell whether it was chosen
  std::function<int()> run;  // prints the report; answers the exit status
};

// Registers one subcommand. The run function is called after the options are parsed and the
// snapshot (if any) is loaded.
using CommandAdder = Command (*)(CLI::App& app, const GlobalOptions& options);

}  // namespace tarvex_cli

namespace tarvex_cli {

Command addCpuCommand(CLI::App& app, const GlobalOptions& options);
Command addRamCommand(CLI::App& app, const GlobalOptions& options);
Command addMacCommand(CLI::App& app, const GlobalOptions& options);
Command addEfiCommand(CLI::App& app, const GlobalOptions& options);
Command addMachineCommand(CLI::App& app, const GlobalOptions& options);
Command addPlatformCommand(CLI::App& app, const GlobalOptions& options);
Command addBatteryCommand(CLI::App& app, const GlobalOptions& options);
Command addPciCommand(CLI::App& app, const GlobalOptions& options);
Command addGpuCommand(CLI::App& app, const GlobalOptions& options);
Command addIoregCommand(CLI::App& app, const GlobalOptions& options);

}  // namespace tarvex_cli
