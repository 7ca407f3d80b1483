// SPDX-License-Identifier: MIT
// What every command of the tarvex tool shares: the global options, the report a command makes,
// and the one way from a command to its output. A command (or the plain overview) names reports;
// each report is made once and shown as text or, with --json, as a value under its key in one
// JSON object. A report that cannot be made shows its error instead: in JSON as {"error": {...}},
// in text as one readable line under the report's title.
#pragma once

#include <tarvex/facade.h>
#include <tarvex/values.h>

#include <CLI/CLI.hpp>
#include <functional>
#include <iosfwd>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json_stream.h"

namespace tarvex_cli {

struct GlobalOptions {
  bool json = false;                    // --json: one JSON object on standard output
  std::optional<std::string> snapshot;  // --snapshot DIR: read a Mac's saved dumps instead of this machine
  bool strict = false;                  // --strict: refuse a snapshot whose dumps hold unreadable values
  std::optional<std::string> root;      // --root DIR: read a saved Linux proc and sys tree instead of /
  bool mask = false;                    // --mask: serial numbers, UUIDs and MAC addresses hidden
  std::string color = "auto";           // --color=auto|always|never: terminal attributes (ioreg -b's bold)
};

// Whether output may carry a terminal's attributes (bold, colour), as --color chose: "always",
// "never", or "auto" (the default), which is standard output being a terminal and NO_COLOR unset
// or empty (no-color.org). Set once by the option parser, read by the views.
void setColorChoice(const std::string& choice);
bool colorWanted();

// Lines of "label  value" printed with the labels aligned, under an optional heading.
class TextBlock {
 public:
  explicit TextBlock(std::string heading = {}) : heading_(std::move(heading)) {}
  void add(std::string label, std::string value) { rows_.emplace_back(std::move(label), std::move(value)); }
  // The heading's line, then the rows indented below it (not indented without a heading).
  std::string text() const;
  // The labels of the rows whose value is absent ("-"), in order.
  std::vector<std::string> missingLabels() const;

 private:
  std::string heading_;
  std::vector<std::pair<std::string, std::string>> rows_;
};

// A report as the tool shows it. Its two views are written on demand, only the one asked for,
// straight to the output: a view as large as a registry tree is never held whole.
struct ReportOutput {
  std::function<void(JsonStream&)> json;    // writes the value under the report's key
  std::function<void(std::ostream&)> text;  // writes whole lines; nothing when the text form has nothing to say
  int status = 0;                           // the exit status of a command that shows this report
  std::string problem;                      // said on standard error first, after "tarvex: "; empty when none
  bool shown = true;                        // false when the input was refused: nothing goes to standard output
  bool made = true;                         // false for a report that could not be made at all
  bool absent = false;                      // not made because the machine has no such part ("Component not available")
  // Makes the JSON value whole, where the report has one (madeReport, deferredReport), for the
  // tool to add to; null for one written as it is made.
  std::function<nlohmann::json()> document;
  bool escaped = false;  // the text escapes its control bytes itself (it writes a terminal's bold)
};

// A made report whose views cost their own work (a whole registry tree), written as they are made.
ReportOutput viewedReport(std::function<void(JsonStream&)> json, std::function<void(std::ostream&)> text,
                          int status = 0);
// A made report whose views are at hand, the text as whole lines that are no aligned block (lspci
// lines, a device-properties string).
ReportOutput madeReport(nlohmann::json json, std::string text, int status = 0);
// A made report. A report can be made with parts missing (a Mac without SMC still has a platform
// report); a last text line "Incomplete" then names every figure shown as absent ("-"), with the
// error its creation left. The JSON says it figure by figure, under "failures" (value_format.h).
ReportOutput madeReport(nlohmann::json json, const TextBlock& text, const tvx::ErrorRef& incomplete = nullptr);
// The same with views made only when shown: a command prints one of them, and the other may cost
// as much (the JSON of every PCI device) or read the machine again.
ReportOutput deferredReport(std::function<nlohmann::json()> json, std::function<TextBlock()> text,
                            const tvx::ErrorRef& incomplete = nullptr);
// A report that could not be made, with status 1.
ReportOutput failedReport(const std::string& title, const tvx::ErrorRef& error);
// A request the command cannot serve: only the problem is said.
ReportOutput refusedReport(std::string problem, int status);

struct Report {
  std::string key;  // the report's name in JSON ("battery")
  std::function<ReportOutput()> make;
};

// The shared facade the reports come from. Without one (the device registry's master port could
// not be opened) `error` is given the matching error object.
std::shared_ptr<Tarvex> sharedFacade(tvx::ErrorRef& error);

// A report the facade keeps: `ask` answers it (or absent with the error), the two views turn it
// into JSON and text; only the view shown is made.
template <class T>
Report facadeReport(std::string key, std::string title, std::function<std::shared_ptr<T>(Tarvex&, tvx::ErrorRef*)> ask,
                    std::function<nlohmann::json(T&)> json, std::function<TextBlock(const T&)> text) {
  return {std::move(key), [title = std::move(title), ask, json, text] {
            tvx::ErrorRef error;
            auto facade = sharedFacade(error);
            auto report = facade ? ask(*facade, &error) : nullptr;
            if (!report) return failedReport(title, error);
            return deferredReport([report, json] { return json(*report); }, [report, text] { return text(*report); },
                                  error);
          }};
}

struct Command {
  CLI::App* app = nullptr;      // the subcommand, to tell whether it was chosen
  std::vector<Report> reports;  // the exit status is the highest of theirs
  // The overview counts only the reports that could not be made: a laptop without Ethernet, whose
  // MAC address report is made with the address absent, has a whole overview.
  bool overview = false;
  // -o FILE of a command that writes a file: the output goes there instead (empty: standard output).
  std::shared_ptr<const std::string> outputFile = nullptr;
};

// Makes the command's reports in order and shows each: its problem on `err`, then its text on
// `standardOutput`, or the command's output file (a blank line between two reports), or with --json one object keyed by
// report name once all are made, indented by two with one trailing line feed, as jsonText(doc, 2) gives the whole
// document. Answers the exit status.
int showReports(const Command& command, const GlobalOptions& options, std::ostream& standardOutput, std::ostream& err);

// The commands, each added to the tool as a subcommand, in the order `tarvex --help` lists them.
Command addCpuCommand(CLI::App& app);
Command addRamCommand(CLI::App& app);
Command addMacCommand(CLI::App& app);
Command addEfiCommand(CLI::App& app);
Command addMachineCommand(CLI::App& app);
Command addPlatformCommand(CLI::App& app);
Command addBatteryCommand(CLI::App& app);
Command addPciCommand(CLI::App& app);
Command addGpuCommand(CLI::App& app);
Command addIoregCommand(CLI::App& app);
Command addHtmlCommand(CLI::App& app);

// The reports of the plain `tarvex` overview, through the shared facade where it keeps them.
Report cpuSection();
Report ramSection();
Report machineSection();
Report platformSection();
Report batterySection();
Report pciSection();
Report gpuSection();
Report macSection();

// The whole tool: parses `argv`, shows the chosen command and answers the exit status. Whatever
// goes wrong inside ends as a message on standard error, never as an escaping exception; output
// that could not be written is a failure ("write error").
int runTool(int argc, char** argv);

}  // namespace tarvex_cli
