#include "ram_view.h"

#include <string>

#include "value_json.h"

namespace tarvex_cli {

namespace {
std::string mebibytes(const std::optional<tvx::Number>& number) {
  return number ? std::to_string(number->int64Value()) + " MiB" : "-";
}
}  // namespace

nlohmann::json ramJson(const TarvexRAMReport& report) {
  const TarvexRAMStatistics stats = report.stats();
  return {
      {"wired", numberJson(report.wired())},
      {"active", numberJson(report.active())},
      {"inactive", numberJson(report.inactive())},
      {"free", numberJson(report.free())},
      {"total", numberJson(report.total())},
      {"stats", {{"wired", stats.wired}, {"active", stats.active}, {"inactive", stats.inactive}, {"free", stats.free}}},
  };
}

TextBlock ramText(const TarvexRAMReport& report) {
  TextBlock block("Memory");
  block.add("Installed", figureText(report.total(), "GiB"));
  block.add("Wired", mebibytes(report.wired()));
  block.add("Active", mebibytes(report.active()));
  block.add("Inactive", mebibytes(report.inactive()));
  block.add("Free", mebibytes(report.free()));
  return block;
}

}  // namespace tarvex_cli
