// The graphics adapters as the tool shows them, for `tarvex gpu` and the plain `tarvex` overview.
#pragma once

#include <tarvex/values.h>

#include <nlohmann/json.hpp>

#include "cli_context.h"
#include "report_sections.h"

namespace tarvex_cli {

struct GraphicsAdapters {
  tvx::Array records;    // the report's dictionaries
  tvx::ErrorRef error;   // code 0, or 3 when a framebuffer service was skipped
};

// Through the shared facade's registry connection, or the default one when there is no facade.
[[nodiscard]] GraphicsAdapters readGraphicsAdapters();

// {"adapters": [{"device": {...every pciDevice field...}, "model": ..., "framebuffer": ...,
// "ports": 3}, ...]}.
nlohmann::json gpuJson(const GraphicsAdapters& adapters);
// One row per adapter: its bus position, then model, framebuffer and ports.
TextBlock gpuText(const GraphicsAdapters& adapters);
// Both views of the adapters; a skipped framebuffer service shows as incomplete.
SectionOutput gpuOutput(const GraphicsAdapters& adapters);
// The overview's section.
Section gpuSection();

}  // namespace tarvex_cli
