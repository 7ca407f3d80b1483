// `tarvex battery`: the battery's state, capacities, identity and health.
#include <iostream>

#include "battery_view.h"
#include "commands.h"

namespace tarvex_cli {

Command addBatteryCommand(CLI::App& app, const GlobalOptions& options) {
  CLI::App* sub = app.add_subcommand("battery", "The battery's charge, capacities, health, temperature and age");
  return {sub, [&options] { return printSections({batterySection()}, options, std::cout); }};
}

}  // namespace tarvex_cli
