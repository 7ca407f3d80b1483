// `tarvex gpu`: the graphics adapters found through their framebuffer services, with model,
// framebuffer name and port count. Exits 1 when none was found.
#include <iostream>

#include "commands.h"
#include "gpu_view.h"

namespace tarvex_cli {

Command addGpuCommand(CLI::App& app, const GlobalOptions& options) {
  CLI::App* gpu = app.add_subcommand("gpu", "Graphics adapters with model, framebuffer and ports");
  return Command{gpu, [&options] {
                   const GraphicsAdapters adapters = readGraphicsAdapters();
                   SectionOutput output = gpuOutput(adapters);
                   if (options.json)
                     printJson(std::cout, {{"gpu", output.json}});
                   else
                     output.text->print(std::cout);
                   return adapters.records.empty() ? 1 : 0;
                 }};
}

}  // namespace tarvex_cli
