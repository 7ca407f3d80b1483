// The facade's graphics report forms: the same report through the facade's registry connection
// or through the default one.
#include <tarvex/facade.h>

#include "os/registry.h"
#include "pci/graphics_report.h"

bool Tarvex::graphicsCreateReport(tvx::Array& report, tvx::ErrorRef* error) const {
  return tvx::pci::createGraphicsReport(masterPort(), report, error);
}

bool Tarvex::graphicsCreateReportOnDefaultPort(tvx::Array& report, tvx::ErrorRef* error) {
  return tvx::pci::createGraphicsReport(tvx::os::kIOMasterPortDefault, report, error);
}
