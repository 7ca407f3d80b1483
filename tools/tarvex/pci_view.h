// PCI devices as the tool shows them, for `tarvex pci` and the plain `tarvex` overview.
#pragma once

#include <tarvex/pci.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

#include "cli_context.h"
#include "report_sections.h"

namespace tarvex_cli {

using PciDevices = std::vector<std::shared_ptr<pciDevice>>;

// One object per device with every field and derived value; absent values are null.
nlohmann::json pciDeviceJson(const pciDevice& device);
nlohmann::json pciJson(const PciDevices& devices);
// One row per device: its bus position, then the rest of its lspci-style line.
TextBlock pciText(const PciDevices& devices);
// The overview's section.
Section pciSection();

}  // namespace tarvex_cli
