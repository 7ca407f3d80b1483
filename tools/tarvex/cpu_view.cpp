#include "cpu_view.h"

#include <tarvex/names.h>

#include "value_json.h"

namespace tarvex_cli {

namespace {
// The table's name, Unknown included (the name conversions withhold Unknown's).
std::string architectureName(TarvexCPUArches arch) {
  auto it = TarvexCPUArchesStrings.find(arch);
  return it == TarvexCPUArchesStrings.end() ? "Unknown" : it->second;
}
}  // namespace

nlohmann::json cpuJson(const TarvexCPUReport& report) {
  return {
      {"architecture", architectureName(report.architecture())},
      {"brand", textJson(report.brand())},
      {"vendor", textJson(report.vendor())},
      {"count", numberJson(report.count())},
      {"coreCount", numberJson(report.coreCount())},
      {"threadCount", numberJson(report.threadCount())},
      {"frequency", numberJson(report.frequency())},
      {"L2Cache", numberJson(report.L2Cache())},
      {"L3Cache", numberJson(report.L3Cache())},
  };
}

TextBlock cpuText(const TarvexCPUReport& report) {
  TextBlock block("CPU");
  block.add("Brand", report.brand().value_or("-"));
  block.add("Vendor", report.vendor().value_or("-"));
  block.add("Architecture", architectureName(report.architecture()));
  block.add("Packages", figureText(report.count()));
  block.add("Cores", figureText(report.coreCount()));
  block.add("Threads", figureText(report.threadCount()));
  block.add("Frequency", figureText(report.frequency(), "GHz"));
  block.add("L2 cache", figureText(report.L2Cache(), "MiB"));
  block.add("L3 cache", figureText(report.L3Cache(), "MiB"));
  return block;
}

}  // namespace tarvex_cli
