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

// A figure the report could not read is null, with the error the report kept for it.
void addFigure(Figures& figures, const tvx::FigureErrors& failures, const char* key, nlohmann::json value) {
  figures.add(key, !failures.contains(key), std::move(value), failures);
}

// The architecture by its display name; "Unknown" for a processor type the table lacks, null
// when the type could not be read.
nlohmann::json cpuJson(const TarvexCPUReport& report) {
  Figures figures;
  figures.add("performanceLevels", levelsJson(performanceLevels()));
  const auto& failures = report.failures();
  addFigure(figures, failures, "architecture", architectureName(report.architecture()));
  addFigure(figures, failures, "brand", textJson(report.brand()));
  addFigure(figures, failures, "vendor", textJson(report.vendor()));
  addFigure(figures, failures, "count", numberJson(report.count()));
  addFigure(figures, failures, "coreCount", numberJson(report.coreCount()));
  addFigure(figures, failures, "threadCount", numberJson(report.threadCount()));
  addFigure(figures, failures, "frequency", numberJson(report.frequency()));
  addFigure(figures, failures, "L2Cache", numberJson(report.L2Cache()));
  addFigure(figures, failures, "L3Cache", numberJson(report.L3Cache()));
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

// "stats" is the record as an object. A failed statistics query leaves the four amounts 0: they
// are then null, with the query's reason.
nlohmann::json ramJson(const TarvexRAMReport& report) {
  Figures figures;
  const TarvexRAMStatistics stats = report.stats();
  const auto& failures = report.failures();
  addFigure(figures, failures, "wired", numberJson(report.wired()));
  addFigure(figures, failures, "active", numberJson(report.active()));
  addFigure(figures, failures, "inactive", numberJson(report.inactive()));
  addFigure(figures, failures, "free", numberJson(report.free()));
  addFigure(figures, failures, "stats",
            {{"wired", stats.wired}, {"active", stats.active}, {"inactive", stats.inactive}, {"free", stats.free}});
  addFigure(figures, failures, "total", numberJson(report.total()));
  return std::move(figures).json();
}

std::string mebibytes(const std::optional<tvx::Number>& number, bool read) {
  return number && read ? std::to_string(number->int64Value()) + " MiB" : "-";
}

TextBlock ramText(const TarvexRAMReport& report) {
  TextBlock block("Memory");
  block.add("Installed", figureText(report.total(), "GiB"));
  const bool read = !report.failures().contains("stats");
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
