// SPDX-License-Identifier: MIT
// The tarvex tool's run: the options are parsed here, the snapshot (if any) is chosen, and the
// chosen command, or the overview of every report, goes the one way of cli.h to its output.
#include <tarvex/snapshot.h>
#include <tarvex/standard_output.h>
#include <tarvex/version.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli.h"
#include "value_format.h"

namespace {

using tarvex_cli::Command;

// Every subcommand by the name it adds, in the order that `tarvex --help` lists them.
using CommandAdder = Command (*)(CLI::App& app);
struct CommandEntry {
  std::string_view name;
  CommandAdder add;
};
constexpr CommandEntry kCommands[] = {
    {"cpu", tarvex_cli::addCpuCommand},         {"ram", tarvex_cli::addRamCommand},
    {"mac", tarvex_cli::addMacCommand},         {"efi", tarvex_cli::addEfiCommand},
    {"machine", tarvex_cli::addMachineCommand}, {"platform", tarvex_cli::addPlatformCommand},
    {"battery", tarvex_cli::addBatteryCommand}, {"pci", tarvex_cli::addPciCommand},
    {"gpu", tarvex_cli::addGpuCommand},         {"ioreg", tarvex_cli::addIoregCommand},
    {"html", tarvex_cli::addHtmlCommand},
};

// The commands the option parser is set up with: those the command line names, or every one
// where it asks for help, which lists them all. Setting up a command's options costs more than
// most commands' reports, and a command line that names no command cannot run one (a word that
// names none is refused as unexpected either way).
std::vector<CommandEntry> commandsToSetUp(int argc, char** argv) {
  std::vector<std::string_view> words(argv + 1, argv + argc);
  const bool help =
      std::any_of(words.begin(), words.end(), [](std::string_view w) { return w == "-h" || w == "--help"; });
  std::vector<CommandEntry> chosen;
  for (const CommandEntry& entry : kCommands)
    if (help || std::find(words.begin(), words.end(), entry.name) != words.end()) chosen.push_back(entry);
  return chosen;
}

// Plain `tarvex`: every report the library can make about the machine, one after another, in the
// order printed; one that cannot be made shows why. One that failed makes the exit status 1, so
// that a script can tell a whole overview from one with gaps; a part the library says the machine
// does not have ("Component not available": a desktop's battery) is no failure, or every desktop
// would end in 1.
Command overview(CLI::App& app) {
  return {&app,
          {
              tarvex_cli::cpuSection(),
              tarvex_cli::ramSection(),
              tarvex_cli::machineSection(),
              tarvex_cli::platformSection(),
              tarvex_cli::batterySection(),
              tarvex_cli::pciSection(),
              tarvex_cli::gpuSection(),
              tarvex_cli::macSection(),
          },
          true};
}

// What the command was given of its own ("pci -s", "efi decode"), or nothing: such a command asks
// for one view of one thing, and stands alone.
std::string ownPart(const CLI::App& command) {
  for (const auto* option : command.get_options())
    if (option->count() > 0) return command.get_name() + ' ' + option->get_name();
  const auto subcommands = command.get_subcommands();
  return subcommands.empty() ? "" : command.get_name() + ' ' + subcommands.front()->get_name();
}

// The commands given, in the order given, as one: their reports one after another, each once.
// Plain `tarvex` is the overview. A command given options of its own is refused beside another.
std::variant<Command, std::string> chosenCommand(const CLI::App& app, const std::vector<Command>& commands,
                                                 const Command& everything) {
  std::vector<const Command*> given;
  for (const auto* sub : app.get_subcommands())
    for (const auto& command : commands)
      if (command.app == sub && std::find(given.begin(), given.end(), &command) == given.end())
        given.push_back(&command);
  if (given.empty()) return everything;
  if (given.size() == 1) return *given.front();
  Command combined{given.front()->app, {}, false};
  for (const auto* command : given) {
    if (const std::string part = ownPart(*command->app); !part.empty())
      return part + " cannot be combined with another command; run it alone";
    combined.reports.insert(combined.reports.end(), command->reports.begin(), command->reports.end());
  }
  return combined;
}

// The package's version; the library's identification text carries its own line feed.
void printVersion() { std::cout << "tarvex " << TARVEX_PACKAGE_VERSION << '\n' << TarvexVersionString; }

int run(int argc, char** argv) {
  // Asked alone, the version needs none of the option parser's set-up of every command, which is
  // most of what the tool does before it can answer.
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    printVersion();
    return 0;
  }

  // The library's diagnostic lines (the MAC address query's) would mix with the report, and with
  // --json break the document, so they go to standard error.
  tvx::setStandardOutput(&std::cerr);

  CLI::App app{"tarvex - system information of this machine, or of a Mac from its saved dumps"};
  app.fallthrough();
  tarvex_cli::GlobalOptions options;
  app.add_flag("--json", options.json, "Print JSON instead of text");
  app.add_option("--snapshot", options.snapshot,
                 "Read a Mac snapshot folder, a registry explorer file NAME.ioreg or a System Information "
                 "report (.spx, system_profiler -json or its text), instead of this machine")
      ->type_name("DIR");
  app.add_flag("--strict", options.strict,
               "Refuse a snapshot with a value its dumps cannot show, instead of leaving that property out");
  auto* root = app.add_option("--root", options.root,
                              "Read a saved Linux machine (its proc and sys folders below DIR) instead of this one")
                   ->type_name("DIR");
  root->excludes(app.get_option("--snapshot"));
  app.add_flag("--mask", options.mask, "Hide serial numbers, UUIDs and MAC addresses, for pasting into bug reports");
  app.add_option("--color", options.color,
                 "Terminal attributes such as ioreg -b's bold: auto (on a terminal, unless NO_COLOR is set), always "
                 "or never")
      ->check(CLI::IsMember({"auto", "always", "never"}))
      ->type_name("WHEN");
  bool debug = false;
  app.add_flag("--debug", debug,
               "Say on standard error, for each figure left out, what was looked for and what was found instead "
               "(also TARVEX_DEBUG=1)");
  app.add_flag_callback(
      "--version",
      [] {
        printVersion();
        throw CLI::Success();
      },
      "Print the package's version and the library's version string, then exit");

  app.footer(
      "Without a command, tarvex prints every report it can make; a report that cannot be made shows\n"
      "as one line saying why. `tarvex COMMAND --help` describes one command; --json, --snapshot,\n"
      "--strict, --root and --mask may also follow the command. The JSON keys, units and absent values\n"
      "are described in docs/json.md. A snapshot value that is no value of its dump's format (a\n"
      "redaction such as <--->) leaves its property out with a warning on standard error; --strict\n"
      "refuses the snapshot instead.\n"
      "Exit status: 0 when the report was made (without a command: every report of a part the machine\n"
      "has), 1 when it (any of them) could not be, 2 for a usage error or a snapshot folder or Linux tree that cannot "
      "be read.");

  std::vector<Command> commands;
  for (const CommandEntry& entry : commandsToSetUp(argc, argv)) commands.push_back(entry.add(app));
  for (auto& command : commands)
    command.app->footer(
        "Global options, before or after the command: --json prints JSON instead of text,\n"
        "--snapshot DIR reads a Mac snapshot folder (made by tools/capture-mac), a registry\n"
        "explorer file NAME.ioreg or a System Information report (.spx, system_profiler -json or\n"
        "its text), instead of this machine; --strict refuses one whose dumps hold a\n"
        "value they cannot show; --root DIR reads a saved Linux proc and sys tree (made by\n"
        "tools/capture-linux); --mask hides serial numbers, UUIDs and MAC addresses.");
  const Command everything = overview(app);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version end here too, with status 0; every other parse error is a usage error.
    return app.exit(e) == 0 ? 0 : 2;
  }

  // Before any source is read, so that a snapshot's or a tree's missing parts are said too.
  const char* debugVariable = std::getenv("TARVEX_DEBUG");
  if (debug || (debugVariable && std::string_view(debugVariable) == "1"))
    tvx::setDiagnosticHook(
        [](std::string_view line) { std::cerr << "tarvex: debug: " << tarvex_cli::visibleText(line) << '\n'; });

  if (options.snapshot) {
    std::string error;
    std::vector<std::string> warnings;
    const auto values =
        options.strict ? tvx::SnapshotValues::RefuseUnreadable : tvx::SnapshotValues::LeaveOutUnreadable;
    if (!tvx::useSnapshot(*options.snapshot, &error, &warnings, values)) {
      std::cerr << "tarvex: " << tarvex_cli::visibleText(error) << '\n';
      return 2;
    }
    // Said once, before any report, however many reports read the snapshot.
    for (const auto& warning : warnings)
      std::cerr << "tarvex: warning: " << tarvex_cli::visibleText(warning) << "; left out\n";
  }

  tarvex_cli::setColorChoice(options.color);

  if (options.root) {
    std::string error;
    if (!tvx::useLinuxRoot(*options.root, &error)) {
      std::cerr << "tarvex: " << error << '\n';
      return 2;
    }
  }

  const auto chosen = chosenCommand(app, commands, everything);
  if (const auto* refusal = std::get_if<std::string>(&chosen)) {
    std::cerr << "tarvex: " << *refusal << '\n';
    return 2;
  }
  return tarvex_cli::showReports(std::get<Command>(chosen), options, std::cout, std::cerr);
}

}  // namespace

int tarvex_cli::runTool(int argc, char** argv) {
  int status = 1;
  try {
    status = run(argc, argv);
  } catch (const std::exception& e) {
    // No fault of one report may end the process without a word: say what went wrong instead.
    std::cerr << "tarvex: internal error: " << tarvex_cli::visibleText(e.what()) << '\n';
  } catch (...) {
    std::cerr << "tarvex: internal error\n";
  }
  // A report that never reached its reader (standard output closed, a full disk) is no success,
  // whatever the reports said.
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "tarvex: write error\n";
    return 1;
  }
  return status;
}
