// `tarvex mac`: the primary Ethernet interface's hardware address. Exits 1 when there is none.
#include <tarvex/mac_address.h>

#include <iostream>

#include "commands.h"
#include "mac_view.h"

namespace tarvex_cli {

Command addMacCommand(CLI::App& app, const GlobalOptions& options) {
  CLI::App* mac = app.add_subcommand("mac", "MAC address of the primary Ethernet interface");
  return Command{mac, [&options] {
                   const auto address = tvx::macAddress();
                   if (options.json)
                     printJson(std::cout, {{"mac", macJson(address)}});
                   else
                     macText(address).print(std::cout);
                   return address ? 0 : 1;
                 }};
}

}  // namespace tarvex_cli
