// SPDX-License-Identifier: MIT
#include "support/mac_machine.h"

#include <utility>

#include "support/mac_fixture.h"

namespace tvx::testing {

using os::le32Data;
using os::Plane;
using os::textData;

std::shared_ptr<os::KernelValueTable> macKernelValues() {
  auto t = std::make_shared<os::KernelValueTable>();
  t->setInt32("hw.packages", 1);
  t->setInt32("machdep.cpu.core_count", 4);
  t->setInt32("machdep.cpu.thread_count", 8);
  t->setInt64("hw.l2cachesize", 262144);
  t->setInt64("hw.l3cachesize", 6291456);
  t->setInt64("hw.cpufrequency", 2600000000);
  t->setText("machdep.cpu.vendor", "GenuineIntel");
  t->setText("machdep.cpu.brand_string", "Intel(R) Core(TM) i7-4980HQ CPU @ 2.80GHz");
  t->setInt32("hw.cputype", 7);
  t->setInt64("hw.memsize", 17179869184);
  t->setInt64("hw.pagesize", 4096);
  t->setInt32("hw.byteorder", 4321);
  t->setText("hw.model", "MacBookPro11,1");
  return t;
}

os::vm_statistics_data_t macVMCounters() { return {1000, 2000, 3000, 4000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; }

std::shared_ptr<const os::Registry> macRegistry() {
  os::RegistryBuilder b;
  auto expert = b.add(b.root(), "IOPlatformExpertDevice", "MacBookPro11,1", laptopExpertProperties());
  b.add(expert, "AppleSMC", "SMC", laptopSMCProperties(), "0");
  b.add(expert, "AppleSmartBattery", "AppleSmartBattery", laptopBatteryProperties());
  auto bridge = b.add(expert, "AppleACPIPCI", "PCI0", {{"name", textData("PNP0A08")}, {"_UID", "0"}}, "0");
  auto gpu = b.add(bridge, "IOPCIDevice", "GFX0",
                   {{"vendor-id", le32Data(0x8086)},
                    {"device-id", le32Data(0x0166)},
                    {"class-code", le32Data(0x030000)},
                    {"revision-id", le32Data(9)},
                    {"subsystem-vendor-id", le32Data(0x106b)},
                    {"subsystem-id", le32Data(0x0157)},
                    {"pcidebug", textData("0:2:0")},
                    {"name", textData("display")},
                    {"IOName", "display"},
                    {"model", textData("Intel HD Graphics 4000")},
                    {"AAPL,ig-platform-id", le32Data(0x01660003)}},
                   "2");
  b.add(gpu, "AppleIntelFramebuffer", "AppleIntelFramebuffer", {}, "0");
  b.add(gpu, "AppleIntelFramebuffer", "AppleIntelFramebuffer", {}, "1");
  auto ethernet = b.add(bridge, "IOPCIDevice", "ETH0",
                        {{"vendor-id", le32Data(0x8086)},
                         {"device-id", le32Data(0x153a)},
                         {"class-code", le32Data(0x020000)},
                         {"pcidebug", textData("0:25:0")},
                         {"name", textData("ethernet")},
                         {"IOMACAddress", Data({0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E})}},
                        "19");
  b.add(ethernet, "IOEthernetInterface", "en0", {{"IOPrimaryInterface", true}});
  b.add(b.root(), "IOService", "rom", laptopROMProperties(), "0", Plane::DeviceTree);
  return std::move(b).build();
}

std::shared_ptr<os::Source> macMachine() {
  auto source = std::make_shared<os::Source>();
  source->kernelValues = macKernelValues();
  source->vmStatistics = std::make_shared<os::VMStatisticsTable>(macVMCounters());
  source->setRegistry(macRegistry());
  return source;
}

}  // namespace tvx::testing
