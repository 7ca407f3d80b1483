// Views of the platform report.
#include "platform_view.h"

#include <tarvex/common.h>

#include "value_format.h"

namespace tarvex_cli {

nlohmann::json platformJson(const TarvexPlatformReport& report) {
  const TarvexDeviceVersion version = report.version();
  return {{"model", textJson(withoutTrailingNul(report.model()))},
          {"family", textJson(TVX_Common::familyToString(report.family()))},
          {"version", versionJson(version)},
          {"serial", textJson(report.serial())},
          {"uuid", textJson(report.uuid())},
          {"boardID", textJson(withoutTrailingNul(report.boardID()))},
          {"romVersion", textJson(withoutTrailingNul(report.romVersion()))},
          {"romReleaseDate", dateJson(report.romReleaseDate())},
          {"smcVersion", textJson(report.smcVersion())},
          {"sleepCause", numberJson(report.sleepCause())},
          {"shutdownCause", numberJson(report.shutdownCause())},
          {"endianness", textJson(TVX_Common::endiannessToString(report.endianness()))},
          {"memorySize", numberJson(report.memorySize())},
          {"platform", textJson(TVX_Common::platformToString(report.platform()))}};
}

TextBlock platformText(const TarvexPlatformReport& report) {
  const TarvexDeviceVersion version = report.version();
  TextBlock block("Platform");
  block.add("Model", textOf(report.model()));
  block.add("Family", textOf(TVX_Common::familyToString(report.family())));
  block.add("Version", versionText(version));
  block.add("Serial number", textOf(report.serial()));
  block.add("Hardware UUID", textOf(report.uuid()));
  block.add("Board ID", textOf(report.boardID()));
  block.add("Boot ROM version", textOf(report.romVersion()));
  block.add("Boot ROM date", dayText(report.romReleaseDate()));
  block.add("SMC version", textOf(report.smcVersion()));
  block.add("Last sleep cause", numberText(report.sleepCause()));
  block.add("Last shutdown cause", numberText(report.shutdownCause()));
  block.add("Byte order", textOf(TVX_Common::endiannessToString(report.endianness())));
  block.add("Memory", gibText(report.memorySize()));
  block.add("Platform", textOf(TVX_Common::platformToString(report.platform())));
  return block;
}

Section platformSection() {
  return facadeSection<TarvexPlatformReport>(
      "platform", "Platform",
      [](Tarvex& facade, tvx::ErrorRef* error) { return facade.platformReport(error) ? facade.platformReport() : nullptr; },
      platformJson, platformText);
}

}  // namespace tarvex_cli
