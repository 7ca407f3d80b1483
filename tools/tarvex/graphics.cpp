// SPDX-License-Identifier: MIT
// `tarvex gpu`: the graphics adapters found through their framebuffer services, with model,
// framebuffer name and port count, or Apple silicon's GPU with its core count and display
// controllers; exits 1 when none was found.
#include <tarvex/facade.h>
#include <tarvex/pci.h>
#include <tarvex/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli.h"
#include "pci_listing.h"
#include "value_format.h"

namespace tarvex_cli {

namespace {

// --- Graphics adapters --------------------------------------------------------------------------

struct GraphicsAdapters {
  tvx::Array records;   // the report's dictionaries
  tvx::ErrorRef error;  // code 0, or 3 when a framebuffer service was skipped
};

struct Adapter {
  std::shared_ptr<const pciDevice> device;  // absent for a GPU that is no PCI device
  std::string model;
  std::string framebuffer;
  int64_t ports = 0;
  std::optional<int64_t> coreCount;  // "gpu-core-count", which Apple silicon's GPU gives
};

// The record of an entry that is no PCI device has every identifier 0, and no PCI device has
// vendor 0.
std::shared_ptr<const pciDevice> pciDeviceOf(const tvx::Value* device) {
  auto record = device ? device->objectAs<pciDevice>() : nullptr;
  return record && record->fullID() != 0 ? record : nullptr;
}

Adapter adapterOf(const tvx::Value& record) {
  const tvx::Dictionary* d = record.asDictionary();
  auto text = [&](const char* key) {
    const tvx::Value* v = tvx::lookup(d, key);
    return v && v->asString() ? *v->asString() : std::string();
  };
  const tvx::Value* device = tvx::lookup(d, "device");
  const tvx::Value* ports = tvx::lookup(d, "ports");
  const tvx::Value* cores = tvx::lookup(d, "gpu-core-count");
  return {pciDeviceOf(device), text("model"), text("framebuffer"),
          ports && ports->asNumber() ? ports->asNumber()->int64Value() : 0,
          cores && cores->asNumber() ? std::optional(cores->asNumber()->int64Value()) : std::nullopt};
}

// Through the shared facade's registry connection, or the default one when there is no facade.
GraphicsAdapters readGraphicsAdapters() {
  GraphicsAdapters adapters;
  tvx::ErrorRef noFacade;
  if (auto facade = sharedFacade(noFacade))
    (void)facade->graphicsCreateReport(adapters.records, &adapters.error);
  else
    (void)Tarvex::graphicsCreateReportOnDefaultPort(adapters.records, &adapters.error);
  return adapters;
}

// {"adapters": [{"device": {...every pciDevice field...}, "model": ..., "framebuffer": ...,
// "ports": 3, "gpuCoreCount": null}, ...], "failures": {}}; Apple silicon's GPU has no device and
// its core count. A skipped framebuffer service is the failure of "adapters":
// the list is then short of it.
nlohmann::json gpuJson(const GraphicsAdapters& adapters, bool skipped) {
  auto list = nlohmann::json::array();
  for (const auto& record : adapters.records) {
    const Adapter a = adapterOf(record);
    list.push_back({{"device", a.device ? pciDeviceJson(*a.device) : nlohmann::json(nullptr)},
                    {"model", textJson(a.model)},
                    {"framebuffer", textJson(a.framebuffer)},
                    {"ports", a.ports},
                    {"gpuCoreCount", a.coreCount ? nlohmann::json(*a.coreCount) : nlohmann::json(nullptr)}});
  }
  Figures figures;
  figures.add("adapters", std::move(list));
  if (skipped) figures.failInPart("adapters", adapters.error);
  return std::move(figures).json();
}

// One row per adapter: its bus position ("Integrated" for a GPU that is no PCI device), then
// model (without the zero byte a Mac stores it with), GPU cores where known, framebuffer and ports.
TextBlock gpuText(const GraphicsAdapters& adapters) {
  TextBlock block("Graphics");
  for (const auto& record : adapters.records) {
    const Adapter a = adapterOf(record);
    const std::string cores = a.coreCount ? ", " + std::to_string(*a.coreCount) + " GPU cores" : std::string();
    block.add(a.device ? a.device->slotText() : "Integrated", textOf(a.model) + cores + ", framebuffer " +
                                                                  a.framebuffer + ", " + std::to_string(a.ports) +
                                                                  (a.ports == 1 ? " port" : " ports"));
  }
  if (adapters.records.empty()) block.add("Adapters", "none found");
  return block;
}

}  // namespace

// A skipped framebuffer service shows as incomplete.
Report gpuSection() {
  return {"gpu", [] {
            const GraphicsAdapters adapters = readGraphicsAdapters();
            const bool skipped = adapters.error && adapters.error->code() != TarvexErrorSuccess;
            ReportOutput output =
                madeReport(gpuJson(adapters, skipped), gpuText(adapters), skipped ? adapters.error : nullptr);
            output.status = adapters.records.empty() ? 1 : 0;
            return output;
          }};
}

Command addGpuCommand(CLI::App& app) {
  return {app.add_subcommand("gpu", "Graphics adapters with model, framebuffer and ports"), {gpuSection()}};
}

}  // namespace tarvex_cli
