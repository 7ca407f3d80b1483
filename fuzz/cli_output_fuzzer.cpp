// SPDX-License-Identifier: MIT
// The tool's output stage on arbitrary registry values: a registry whose entries (among them a
// platform expert, a battery and a PCI device, so that those reports read them) hold values made
// from the fuzzer's bytes — texts that are no UTF-8, control bytes, NaN and infinite numbers, deep
// arrays and dictionaries — shown by the tool's own commands as JSON and as text. Nothing may
// throw; the JSON must parse back, and the registry tree's, written a value at a time, must be the
// text of the whole document; text and messages must hold no control byte but line feeds and tabs,
// so that nothing a machine publishes can drive the terminal.
#include <fuzzer/FuzzedDataProvider.h>

#include <CLI/CLI.hpp>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"
#include "fuzz_check.h"
#include "ioreg_select.h"
#include "os/registry_tree.h"
#include "os/source.h"
#include "value_format.h"

namespace {

using tvx::fuzzing::require;

constexpr int kMaxDepth = 6;
constexpr size_t kMaxItems = 8;

tvx::Number number(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 6)) {
    case 0:
      return tvx::Number::sint8(in.ConsumeIntegral<int8_t>());
    case 1:
      return tvx::Number::uint16(in.ConsumeIntegral<uint16_t>());
    case 2:
      return tvx::Number::sint32(in.ConsumeIntegral<int32_t>());
    case 3:
      return tvx::Number::uint64(in.ConsumeIntegral<uint64_t>());
    case 4:
      return tvx::Number::sint64(in.ConsumeIntegral<int64_t>());
    case 5:
      return tvx::Number::float32(in.ConsumeFloatingPoint<float>());
    default: {
      const double special[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(), in.ConsumeFloatingPoint<double>()};
      return tvx::Number::float64(in.PickValueInArray(special));
    }
  }
}

tvx::Value value(FuzzedDataProvider& in, int depth) {
  const int kind = in.ConsumeIntegralInRange<int>(0, depth < kMaxDepth ? 6 : 4);
  switch (kind) {
    case 0:
      return in.ConsumeBool();
    case 1:
      return number(in);
    case 2:
      return in.ConsumeRandomLengthString(64);
    case 3:
      return tvx::Data(in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 32)));
    case 4:
      return tvx::Date{in.ConsumeFloatingPoint<double>()};
    case 5: {
      tvx::Array items;
      for (size_t n = in.ConsumeIntegralInRange<size_t>(0, kMaxItems); n > 0; --n)
        items.push_back(value(in, depth + 1));
      return items;
    }
    default: {
      tvx::Dictionary items;
      for (size_t n = in.ConsumeIntegralInRange<size_t>(0, kMaxItems); n > 0; --n)
        items.insert_or_assign(in.ConsumeRandomLengthString(16), value(in, depth + 1));
      return items;
    }
  }
}

// Keys the reports read, so that their values are the fuzzer's as often as not.
const char* const kKeys[] = {"model",           "IOPlatformSerialNumber",
                             "IOPlatformUUID",  "manufacturer",
                             "board-id",        "vendor-id",
                             "device-id",       "class-code",
                             "pcidebug",        "name",
                             "Amperage",        "Voltage",
                             "DesignCapacity",  "MaxCapacity",
                             "CurrentCapacity", "ManufactureDate",
                             "DeviceName",      "Serial",
                             "version",         "release-date"};
const char* const kClasses[] = {
    "IOPlatformExpertDevice", "AppleSmartBattery", "IOPCIDevice", "AppleACPIPCI", "AtiFbStub", "AppleSMC", "IOService"};

tvx::Dictionary properties(FuzzedDataProvider& in) {
  tvx::Dictionary props;
  for (size_t n = in.ConsumeIntegralInRange<size_t>(0, kMaxItems); n > 0; --n) {
    std::string key = in.ConsumeBool() ? in.PickValueInArray(kKeys) : in.ConsumeRandomLengthString(16);
    props.insert_or_assign(std::move(key), value(in, 0));
  }
  return props;
}

std::shared_ptr<tvx::os::Source> machine(FuzzedDataProvider& in) {
  tvx::os::RegistryBuilder b;
  std::vector<tvx::os::RegistryBuilder::EntryRef> entries{b.root()};
  for (size_t n = in.ConsumeIntegralInRange<size_t>(1, 6); n > 0; --n) {
    const auto parent = entries[in.ConsumeIntegralInRange<size_t>(0, entries.size() - 1)];
    std::string className = in.PickValueInArray(kClasses);
    std::string name = in.ConsumeRandomLengthString(16);
    std::optional<std::string> location;
    if (in.ConsumeBool()) location = in.ConsumeRandomLengthString(8);
    entries.push_back(b.add(parent, std::move(className), std::move(name), properties(in), std::move(location)));
  }
  auto source = std::make_shared<tvx::os::Source>();
  source->setRegistry(std::move(b).build());
  return source;
}

// Line feeds and tabs only: every other control byte, and each C1 one in UTF-8, is escaped.
void requireNoControlBytes(const std::string& text, const char* what) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    require(c == '\n' || c == '\t' || (c >= 0x20 && c != 0x7f), what);
    if (c == 0xc2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      require(next < 0x80 || next > 0x9f, what);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  tvx::os::setActiveSource(machine(in));

  CLI::App app;
  tarvex_cli::Command command{&app,
                              {tarvex_cli::platformSection(), tarvex_cli::batterySection(), tarvex_cli::pciSection(),
                               tarvex_cli::gpuSection(), tarvex_cli::addIoregCommand(app).reports.front()},
                              false};
  for (const bool json : {true, false}) {
    std::ostringstream out, err;
    tarvex_cli::GlobalOptions options;
    options.json = json;
    tarvex_cli::showReports(command, options, out, err);
    if (json) {
      require(nlohmann::json::accept(out.str()), "the JSON document parses back");
    } else {
      requireNoControlBytes(out.str(), "the text holds no control byte but line feeds and tabs");
    }
    requireNoControlBytes(err.str(), "the messages hold no control byte but line feeds and tabs");
  }
  // The registry tree is written a value at a time: it must be the text that nlohmann::json gives
  // for the whole document.
  nlohmann::json entries = nlohmann::json::array();
  for (const auto& entry : tvx::RegistryView::current(tvx::RegistryPlane::Service)->entries())
    entries.push_back(tarvex_cli::ioregEntryJson(entry));
  const nlohmann::json whole = {{"ioreg", {{"plane", "IOService"}, {"entries", std::move(entries)}}}};
  std::ostringstream out, err;
  tarvex_cli::GlobalOptions options;
  options.json = true;
  tarvex_cli::showReports({&app, {command.reports.back()}, false}, options, out, err);
  require(out.str() == tarvex_cli::jsonText(whole, 2) + '\n', "the streamed tree is the whole document's text");
  return 0;
}
