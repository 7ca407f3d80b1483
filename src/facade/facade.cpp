// SPDX-License-Identifier: MIT
// The shared facade: its master port, the reports it keeps, and the graphics report through the
// facade's registry connection or through the default one.
#include <tarvex/facade.h>

#include "os/registry.h"
#include "os/source.h"
#include "pci/graphics_report.h"

std::shared_ptr<Tarvex> Tarvex::sharedFacade(std::shared_ptr<Tarvex> (*make)()) {
  // Made once, also when many threads ask first at the same time; a failed first attempt stays.
  // Never destroyed, not even at exit: its reports release registry handles when they end, and
  // by then the registry's handle table may be gone.
  static const auto* const shared = new std::shared_ptr<Tarvex>(make());
  return *shared;
}

bool Tarvex::openMasterPort() {
  writeLockState = 0;
  errorCode = TarvexErrorUnknownState;
  extErrorCode = 0;
  const tvx::os::kern_return_t status = tvx::os::IOMasterPort(tvx::os::bootstrap_port, &masterPort_);
  if (status != tvx::os::KERN_SUCCESS) {
    errorCode = TarvexErrorNoMasterPort;
    extErrorCode = status;
    return false;
  }
  return true;
}

template <class Report, class Make>
std::shared_ptr<Report> Tarvex::keep(Kept<Report>& kept, Make make, tvx::ErrorRef* error) {
  std::lock_guard lock(kept.mutex);
  // Taken before the report is made: a switch while it is made leaves it marked as older than
  // the machine answered for, so the next request makes it again rather than keep a mixture.
  const uint64_t machine = tvx::os::activeSourceGeneration();
  if (!kept.report || kept.machine != machine) {
    kept.report = make(error);
    kept.machine = machine;
  }
  return kept.report;
}

std::shared_ptr<TarvexCPUReport> Tarvex::keptCPU(tvx::ErrorRef* error) {
  return keep(cpu_, TarvexCPUReport::initWithError, error);
}

std::shared_ptr<TarvexRAMReport> Tarvex::keptRAM(tvx::ErrorRef* error) {
  return keep(ram_, TarvexRAMReport::initWithError, error);
}

// The registry-backed reports read through the facade's own master port.
std::shared_ptr<TarvexPlatformReport> Tarvex::keptPlatform(tvx::ErrorRef* error) {
  return keep(
      platform_, [this](tvx::ErrorRef* e) { return TarvexPlatformReport::initWithMasterPort(masterPort_, e); }, error);
}

std::shared_ptr<TarvexBatteryReport> Tarvex::keptBattery(tvx::ErrorRef* error) {
  return keep(
      battery_, [this](tvx::ErrorRef* e) { return TarvexBatteryReport::initWithMasterPort(masterPort_, e); }, error);
}

std::shared_ptr<TarvexCPUReport> Tarvex::cpuReport() { return keptCPU(nullptr); }
bool Tarvex::cpuReport(tvx::ErrorRef* error) { return keptCPU(error) != nullptr; }
std::shared_ptr<TarvexRAMReport> Tarvex::ramReport() { return keptRAM(nullptr); }
bool Tarvex::ramReport(tvx::ErrorRef* error) { return keptRAM(error) != nullptr; }
std::shared_ptr<TarvexPlatformReport> Tarvex::platformReport() { return keptPlatform(nullptr); }
bool Tarvex::platformReport(tvx::ErrorRef* error) { return keptPlatform(error) != nullptr; }
std::shared_ptr<TarvexBatteryReport> Tarvex::batteryReport() { return keptBattery(nullptr); }
bool Tarvex::batteryReport(tvx::ErrorRef* error) { return keptBattery(error) != nullptr; }

bool Tarvex::graphicsCreateReport(tvx::Array& report, tvx::ErrorRef* error) const {
  return tvx::pci::createGraphicsReport(masterPort(), report, error);
}

bool Tarvex::graphicsCreateReportOnDefaultPort(tvx::Array& report, tvx::ErrorRef* error) {
  return tvx::pci::createGraphicsReport(tvx::os::kIOMasterPortDefault, report, error);
}
