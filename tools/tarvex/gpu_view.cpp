#include "gpu_view.h"

#include <tarvex/facade.h>
#include <tarvex/pci.h>
#include <tarvex/types.h>

#include "pci_view.h"

namespace tarvex_cli {

namespace {

struct Adapter {
  std::shared_ptr<const pciDevice> device;
  std::string model;
  std::string framebuffer;
  int64_t ports = 0;
};

Adapter adapterOf(const tvx::Value& record) {
  const tvx::Dictionary* d = record.asDictionary();
  auto text = [&](const char* key) {
    const tvx::Value* v = tvx::lookup(d, key);
    return v && v->asString() ? *v->asString() : std::string();
  };
  const tvx::Value* device = tvx::lookup(d, "device");
  const tvx::Value* ports = tvx::lookup(d, "ports");
  return {device ? device->objectAs<pciDevice>() : nullptr, text("model"), text("framebuffer"),
          ports && ports->asNumber() ? ports->asNumber()->int64Value() : 0};
}

// A Mac stores the model as data with a terminating zero byte; text output leaves it out.
std::string withoutTrailingNuls(std::string s) {
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

}  // namespace

GraphicsAdapters readGraphicsAdapters() {
  GraphicsAdapters adapters;
  tvx::ErrorRef noFacade;
  if (auto facade = sharedFacade(noFacade))
    (void)facade->graphicsCreateReport(adapters.records, &adapters.error);
  else
    (void)Tarvex::graphicsCreateReportOnDefaultPort(adapters.records, &adapters.error);
  return adapters;
}

nlohmann::json gpuJson(const GraphicsAdapters& adapters) {
  auto list = nlohmann::json::array();
  for (const auto& record : adapters.records) {
    const Adapter a = adapterOf(record);
    list.push_back({{"device", a.device ? pciDeviceJson(*a.device) : nlohmann::json(nullptr)},
                    {"model", a.model},
                    {"framebuffer", a.framebuffer},
                    {"ports", a.ports}});
  }
  return {{"adapters", list}};
}

TextBlock gpuText(const GraphicsAdapters& adapters) {
  TextBlock block("Graphics");
  for (const auto& record : adapters.records) {
    const Adapter a = adapterOf(record);
    const std::string line = a.device ? a.device->lspciString() : std::string();
    block.add(line.substr(0, line.find(' ')), withoutTrailingNuls(a.model) + ", framebuffer " + a.framebuffer + ", " +
                                                  std::to_string(a.ports) + (a.ports == 1 ? " port" : " ports"));
  }
  if (adapters.records.empty()) block.add("Adapters", "none found");
  return block;
}

SectionOutput gpuOutput(const GraphicsAdapters& adapters) {
  const bool skipped = adapters.error && adapters.error->code() != TarvexErrorSuccess;
  return madeSection(gpuJson(adapters), gpuText(adapters), skipped ? adapters.error : nullptr);
}

Section gpuSection() {
  return {"gpu", "Graphics", [] { return gpuOutput(readGraphicsAdapters()); }};
}

}  // namespace tarvex_cli
