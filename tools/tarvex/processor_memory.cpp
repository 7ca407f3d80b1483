// SPDX-License-Identifier: MIT
// `tarvex cpu` and `tarvex ram`: the processor and the memory of this machine, or of the
// snapshot's Mac, from its named kernel values and memory statistics. The JSON is keyed by the
// reports' property names; a figure that cannot be read is "-" in the text and null in JSON, with
// its reason under "failures". The commands and the overview show the same report.
#include <tarvex/cpu_report.h>
#include <tarvex/names.h>
#include <tarvex/ram_report.h>

#include <cctype>
#include <string>
#include <vector>

#include "cli.h"
#include "value_format.h"

namespace tarvex_cli {

namespace {

// The table's name, Unknown included (the name conversions withhold Unknown's).
std::string architectureName(TarvexCPUArches arch) {
  auto it = TarvexCPUArchesStrings.find(arch);
  return it == TarvexCPUArchesStrings.end() ? "Unknown" : it->second;
}

// The kinds of core, asked beside the report (whose figures stay those of one kind of core);
// empty where the machine does not tell.
std::vector<TarvexCPUPerformanceLevel> performanceLevels() {
  std::vector<TarvexCPUPerformanceLevel> levels;
  (void)TarvexCPUReport::performanceLevels(levels, nullptr);
  return levels;
}

// [{"name": "Performance", "physicalCores": 4, "logicalCores": 4, "L2Cache": 12.0}, ...]: one
// element on a machine whose cores are all alike.
nlohmann::json levelsJson(const std::vector<TarvexCPUPerformanceLevel>& levels) {
  auto list = nlohmann::json::array();
  for (const auto& level : levels)
    list.push_back({{"name", level.name},
                    {"physicalCores", level.physicalCores},
                    {"logicalCores", level.logicalCores},
                    {"L2Cache", numberJson(level.L2Cache)}});
  return list;
}

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// "8 (4 performance, 4 efficiency)" where the cores are of several kinds, else the bare figure.
std::string coresText(const TarvexCPUReport& report, const std::vector<TarvexCPUPerformanceLevel>& levels) {
  std::string text = figureText(report.coreCount());
  if (levels.size() < 2) return text;
  std::string kinds;
  for (const auto& level : levels)
    kinds += (kinds.empty() ? "" : ", ") + std::to_string(level.physicalCores) + " " + lowerCase(level.name);
  return text + " (" + kinds + ")";
}

using NumberQuery = bool (*)(std::optional<tvx::Number>&, tvx::ErrorRef*);
using TextQuery = bool (*)(std::optional<std::string>&, tvx::ErrorRef*);

// Why a figure failed: the report keeps only its last error, so the figure's own query is asked
// again (it reads one kernel value).
template <class Value>
std::function<tvx::ErrorRef()> askAgain(bool (*query)(Value&, tvx::ErrorRef*)) {
  return [query] {
    Value value{};
    tvx::ErrorRef error;
    (void)query(value, &error);
    return error;
  };
}

void addNumber(Figures& figures, const char* key, const std::optional<tvx::Number>& number, NumberQuery query) {
  figures.add(key, isFigure(number), numberJson(number), askAgain(query));
}

// A text the report could not read holds "-".
void addText(Figures& figures, const char* key, const std::optional<std::string>& text, TextQuery query) {
  figures.add(key, text && *text != "-", textJson(text), askAgain(query));
}

// The architecture by its display name; "Unknown" for a processor type the table lacks, null
// when the type could not be read.
nlohmann::json cpuJson(const TarvexCPUReport& report) {
  Figures figures;
  figures.add("performanceLevels", levelsJson(performanceLevels()));
  const TarvexCPUArches arch = report.architecture();
  bool read = true;
  if (arch == TarvexCPUArchesUnknown) {
    TarvexCPUArches again = TarvexCPUArchesUnknown;
    read = TarvexCPUReport::architecture(again, nullptr);
  }
  figures.add("architecture", read, architectureName(arch), askAgain(&getCPUArchitecture));
  addText(figures, "brand", report.brand(), &getCPUBrand);
  addText(figures, "vendor", report.vendor(), &getCPUVendor);
  addNumber(figures, "count", report.count(), &getCPUCount);
  addNumber(figures, "coreCount", report.coreCount(), &getCPUCoreCount);
  addNumber(figures, "threadCount", report.threadCount(), &getCPUThreadCount);
  addNumber(figures, "frequency", report.frequency(), &getCPUFrequency);
  addNumber(figures, "L2Cache", report.L2Cache(), &getCPUL2Cache);
  addNumber(figures, "L3Cache", report.L3Cache(), &getCPUL3Cache);
  return std::move(figures).json();
}

// One row per kind of core where there are several: its cores, threads and L2 cache.
TextBlock cpuText(const TarvexCPUReport& report) {
  const auto levels = performanceLevels();
  TextBlock block("CPU");
  block.add("Brand", report.brand().value_or("-"));
  block.add("Vendor", report.vendor().value_or("-"));
  block.add("Architecture", architectureName(report.architecture()));
  block.add("Packages", figureText(report.count()));
  block.add("Cores", coresText(report, levels));
  block.add("Threads", figureText(report.threadCount()));
  block.add("Frequency", figureText(report.frequency(), "GHz"));
  block.add("L2 cache", figureText(report.L2Cache(), "MiB"));
  block.add("L3 cache", figureText(report.L3Cache(), "MiB"));
  if (levels.size() > 1)
    for (const auto& level : levels)
      block.add(level.name + " cores", std::to_string(level.physicalCores) + " cores, " +
                                           std::to_string(level.logicalCores) + " threads, L2 cache " +
                                           figureText(level.L2Cache, "MiB"));
  return block;
}

// A failed statistics query leaves the four amounts 0, which a machine with memory never has.
bool statisticsRead(const TarvexRAMReport& report) {
  const TarvexRAMStatistics stats = report.stats();
  TarvexRAMStatistics again{};
  return (stats.wired | stats.active | stats.inactive | stats.free) != 0 || TarvexRAMReport::statistics(again, nullptr);
}

// "stats" is the record as an object. A failed statistics query leaves the four amounts 0, which
// a machine with memory never has: they are then null, with the query's reason.
nlohmann::json ramJson(const TarvexRAMReport& report) {
  Figures figures;
  const TarvexRAMStatistics stats = report.stats();
  const bool statsRead = statisticsRead(report);
  const auto whyStats = askAgain(&getRAMStatistics);
  figures.add("wired", statsRead, numberJson(report.wired()), whyStats);
  figures.add("active", statsRead, numberJson(report.active()), whyStats);
  figures.add("inactive", statsRead, numberJson(report.inactive()), whyStats);
  figures.add("free", statsRead, numberJson(report.free()), whyStats);
  figures.add("stats", statsRead,
              {{"wired", stats.wired}, {"active", stats.active}, {"inactive", stats.inactive}, {"free", stats.free}},
              whyStats);
  addNumber(figures, "total", report.total(), &getRAMSize);
  return std::move(figures).json();
}

std::string mebibytes(const std::optional<tvx::Number>& number, bool read) {
  return number && read ? std::to_string(number->int64Value()) + " MiB" : "-";
}

TextBlock ramText(const TarvexRAMReport& report) {
  TextBlock block("Memory");
  block.add("Installed", figureText(report.total(), "GiB"));
  const bool read = statisticsRead(report);
  block.add("Wired", mebibytes(report.wired(), read));
  block.add("Active", mebibytes(report.active(), read));
  block.add("Inactive", mebibytes(report.inactive(), read));
  block.add("Free", mebibytes(report.free(), read));
  return block;
}

}  // namespace

Report cpuSection() {
  return facadeReport<TarvexCPUReport>(
      "cpu", "CPU",
      [](Tarvex& facade, tvx::ErrorRef* error) { return facade.cpuReport(error) ? facade.cpuReport() : nullptr; },
      cpuJson, cpuText);
}

Report ramSection() {
  return facadeReport<TarvexRAMReport>(
      "ram", "RAM",
      [](Tarvex& facade, tvx::ErrorRef* error) { return facade.ramReport(error) ? facade.ramReport() : nullptr; },
      ramJson, ramText);
}

// The commands show the overview's sections: one report, one document.
Command addCpuCommand(CLI::App& app) {
  return {app.add_subcommand("cpu", "Processor: packages, cores of each kind, threads, frequency, caches, brand"),
          {cpuSection()}};
}

Command addRamCommand(CLI::App& app) {
  return {app.add_subcommand("ram", "Memory: installed size, wired, active, inactive and free"), {ramSection()}};
}

}  // namespace tarvex_cli
