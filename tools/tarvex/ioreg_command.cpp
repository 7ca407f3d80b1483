// `tarvex ioreg [--plane IOService|IODeviceTree]`: the registry tree in the text of `ioreg -l`,
// which `--snapshot` reads back. Exits 1 when the machine has no registry to show.
#include <iostream>

#include "commands.h"
#include "ioreg_view.h"
#include "os/source.h"

namespace tarvex_cli {

Command addIoregCommand(CLI::App& app, const GlobalOptions& options) {
  CLI::App* ioreg = app.add_subcommand("ioreg", "The device registry tree, in the text of ioreg -l");
  auto plane = std::make_shared<std::string>("IOService");
  ioreg->add_option("--plane", *plane, "The plane to show")->check(CLI::IsMember({"IOService", "IODeviceTree"}));
  return Command{ioreg, [&options, plane] {
                   auto registry = tvx::os::activeSource()->registry();
                   if (!registry) {
                     std::cerr << "tarvex: this machine has no device registry to show\n";
                     return 1;
                   }
                   tvx::os::Plane which = *tvx::os::planeNamed(*plane);
                   if (options.json)
                     printJson(std::cout, {{"ioreg", ioregJson(*registry, which)}});
                   else
                     ioregText(std::cout, *registry, which);
                   return 0;
                 }};
}

}  // namespace tarvex_cli
