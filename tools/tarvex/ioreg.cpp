// SPDX-License-Identifier: MIT
// `tarvex ioreg [-p|--plane IOService|IODeviceTree]`: the registry tree in the text of `ioreg -l`,
// which `--snapshot` reads back, or as JSON. Exits 1 when the machine has no registry to show.
// The JSON lists the entries flat with their parent's ID, so that no depth of tree makes a deep
// document; values are written as the tree text shows them. Both forms go to the output an entry
// at a time, so that a tree of many entries never stands in memory a second time as its text.
#include <tarvex/registry_view.h>

#include <memory>
#include <ostream>
#include <string>

#include "cli.h"
#include "ioreg_select.h"
#include "value_format.h"

namespace tarvex_cli {

namespace {

ReportOutput ioregOutput(const std::string& planeName, IoregSelection selection) {
  // Bold is a terminal's: in a file or a pipe its escape codes would only be noise (--color).
  selection.bold = selection.bold && colorWanted();
  const auto view = tvx::RegistryView::current(*tvx::registryPlaneNamed(planeName));
  if (!view) return refusedReport("this machine has no device registry to show", 1);
  if (selection.active()) return selectedIoregOutput(*view, planeName, selection);
  return viewedReport(
      [view, planeName](JsonStream& json) {
        writeIoregJson(json, planeName, [&view](JsonStream& entries) {
          for (const auto& entry : view->entries()) {
            if (!entries.good()) return;
            entries.value(ioregEntryJson(entry));
          }
        });
      },
      [view](std::ostream& text) { tvx::writeRegistryText(text, *view); });
}

}  // namespace

Command addIoregCommand(CLI::App& app) {
  CLI::App* ioreg = app.add_subcommand("ioreg", "The device registry tree, in the text of ioreg -l");
  auto plane = std::make_shared<std::string>("IOService");
  ioreg->add_option("-p,--plane", *plane, "The plane to show")->check(CLI::IsMember({"IOService", "IODeviceTree"}));
  auto selection = std::make_shared<IoregSelection>();
  addIoregSelectors(*ioreg, *selection);
  return {ioreg, {{"ioreg", [plane, selection] { return ioregOutput(*plane, *selection); }}}};
}

}  // namespace tarvex_cli
