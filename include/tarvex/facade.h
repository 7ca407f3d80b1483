// SPDX-License-Identifier: MIT
// Tarvex: the library's entry object. investigate() answers the one shared facade, which opens
// the device registry's master port once and makes each report on its first request, keeping it
// for as long as the library answers for the same machine: after tvx::useSnapshot or
// tvx::useThisMachine (tarvex/snapshot.h) the next request makes the report again, from the
// machine chosen then, so that a facade never mixes two machines. Reports handed out before the
// switch stay as they were. A report that could not be made is tried again on the next request.
//
// Every member may be called from any thread. Concurrent first requests of one report wait for a
// single creation, so a report is never made twice.
#pragma once

#include <tarvex/battery_report.h>
#include <tarvex/common.h>
#include <tarvex/cpu_report.h>
#include <tarvex/export.h>
#include <tarvex/platform_report.h>
#include <tarvex/ram_report.h>
#include <tarvex/values.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <type_traits>

class TARVEX_API Tarvex : public TVX_Common {
 public:
  // The shared facade, made by the first call of the process, of the class that call names: a
  // host's subclass that asks first (`HostFacade::investigate<HostFacade>()`) gets an instance of
  // its own class shared by everyone, `Tarvex::investigate()` included. Absent for the life of the
  // process when the registry master port could not be obtained then, and, for a call naming a
  // subclass, when the shared facade is not of that class (someone else asked first).
  template <class Facade = Tarvex>
  static std::shared_ptr<Facade> investigate() {
    return std::dynamic_pointer_cast<Facade>(sharedFacade([] { return std::shared_ptr<Tarvex>(init<Facade>()); }));
  }
  // A facade of the caller's own, of the class named (Tarvex or a subclass with a default
  // constructor Tarvex can reach), with its own master port and reports; absent when the master
  // port cannot be obtained.
  template <class Facade = Tarvex>
  static std::shared_ptr<Facade> init() {
    static_assert(std::is_base_of_v<Tarvex, Facade>, "a facade is a Tarvex or derives from it");
    std::shared_ptr<Facade> facade(new Facade());
    if (!facade->openMasterPort()) return nullptr;
    return facade;
  }

  uint32_t masterPort() const { return masterPort_; }

  // The plain forms answer the report, or absent when it cannot be made. The forms with an error
  // out-parameter answer whether a report is held; a failed creation leaves its error there.
  std::shared_ptr<TarvexCPUReport> cpuReport();
  bool cpuReport(tvx::ErrorRef* error);
  std::shared_ptr<TarvexRAMReport> ramReport();
  bool ramReport(tvx::ErrorRef* error);
  std::shared_ptr<TarvexPlatformReport> platformReport();
  bool platformReport(tvx::ErrorRef* error);
  std::shared_ptr<TarvexBatteryReport> batteryReport();
  bool batteryReport(tvx::ErrorRef* error);

  // Always absent: the graphics adapters are listed by graphicsCreateReport.
  std::shared_ptr<const tvx::Array> graphicReport() const { return nullptr; }
  std::shared_ptr<const tvx::Array> displayReport() const { return nullptr; }

  // The graphics adapters, found through their framebuffer services: one dictionary per adapter
  // with "device" (its pciDevice), "model", "framebuffer" and "ports". `report` always receives
  // the array; the answer is whether it holds a record. A given error out-parameter always
  // receives an error object: code 0, or 3 when a framebuffer service had to be skipped.
  // Defined with the PCI code. This form reads through this facade's master port; the class-level
  // one through the default registry connection.
  bool graphicsCreateReport(tvx::Array& report, tvx::ErrorRef* error) const;
  static bool graphicsCreateReportOnDefaultPort(tvx::Array& report, tvx::ErrorRef* error);

 protected:
  // Subclasses are made by init<Subclass>(), which opens their master port after constructing them.
  Tarvex() = default;

 private:
  // init's work after construction: the error state and the master port; false when no port.
  bool openMasterPort();
  // The shared facade, made by `make` on the first call of the process and never destroyed.
  static std::shared_ptr<Tarvex> sharedFacade(std::shared_ptr<Tarvex> (*make)());

  // One kept report and the lock that makes its creation happen once.
  template <class Report>
  struct Kept {
    std::mutex mutex;
    std::shared_ptr<Report> report;
    uint64_t machine = 0;  // which choice of machine the report was made under
  };
  template <class Report, class Make>
  TARVEX_LOCAL static std::shared_ptr<Report> keep(Kept<Report>& kept, Make make, tvx::ErrorRef* error);
  std::shared_ptr<TarvexCPUReport> keptCPU(tvx::ErrorRef* error);
  std::shared_ptr<TarvexRAMReport> keptRAM(tvx::ErrorRef* error);
  std::shared_ptr<TarvexPlatformReport> keptPlatform(tvx::ErrorRef* error);
  std::shared_ptr<TarvexBatteryReport> keptBattery(tvx::ErrorRef* error);

  uint32_t masterPort_ = 0;
  Kept<TarvexCPUReport> cpu_;
  Kept<TarvexRAMReport> ram_;
  Kept<TarvexPlatformReport> platform_;
  Kept<TarvexBatteryReport> battery_;
};
