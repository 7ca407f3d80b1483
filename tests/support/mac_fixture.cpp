// SPDX-License-Identifier: MIT
#include "support/mac_fixture.h"

namespace tvx::testing {

using os::textData;

Dictionary laptopExpertProperties() {
  return {{"model", textData("MacBookPro11,1")},
          {"board-id", textData("Mac-189A3D4F975D5FFC")},
          {"IOPlatformSerialNumber", "C02TEST0FAKE"},
          {"IOPlatformUUID", "12345678-9ABC-DEF0-1234-56789ABCDEF0"}};
}

Dictionary laptopSMCProperties() {
  return {{"smc-version", "2.16f68"}, {"ShutdownCause", Number::sint32(5)}, {"SleepCause", Number::sint32(3)}};
}

Dictionary laptopROMProperties() {
  return {{"release-date", textData("10/31/13")}, {"version", textData("MBP111.88Z.0138.B00.1310311702")}};
}

Dictionary laptopBatteryProperties() {
  return {{"BatteryInstalled", true},
          {"FullyCharged", false},
          {"IsCharging", true},
          {"ExternalConnected", true},
          {"DesignCycleCount9C", Number::sint32(1000)},
          {"BatterySerialNumber", "D86TEST0FAKE"},
          {"DeviceName", "bq20z451"},
          {"Manufacturer", "SMP"},
          {"ManufactureDate", Number::sint32(18027)},
          {"Amperage", Number::sint64(-1500)},
          {"CurrentCapacity", Number::sint32(3000)},
          {"MaxCapacity", Number::sint32(5000)},
          {"DesignCapacity", Number::sint32(5500)},
          {"Voltage", Number::sint32(12000)},
          {"CycleCount", Number::sint32(321)},
          {"Temperature", Number::sint32(3042)}};
}

MacShape MacShape::laptop() {
  MacShape shape;
  shape.platformExpert = laptopExpertProperties();
  shape.smc = laptopSMCProperties();
  shape.rom = laptopROMProperties();
  shape.battery = laptopBatteryProperties();
  return shape;
}

MacShape MacShape::desktop() {
  MacShape shape = laptop();
  shape.battery.reset();
  return shape;
}

std::shared_ptr<const os::Registry> buildRegistry(const MacShape& shape) {
  os::RegistryBuilder b;
  // The platform expert is the root's child in the service plane, and the parent of the rest.
  auto parent = b.root();
  if (shape.platformExpert) parent = b.add(b.root(), "IOPlatformExpertDevice", "MacBookPro11,1", *shape.platformExpert);
  if (shape.smc) b.add(parent, "AppleSMC", "SMC", *shape.smc, "0");
  if (shape.battery) b.add(parent, "AppleSmartBattery", "AppleSmartBattery", *shape.battery);
  if (shape.rom) b.add(b.root(), "IOService", "rom", *shape.rom, shape.romAddress, os::Plane::DeviceTree);
  return std::move(b).build();
}

std::shared_ptr<os::Source> macSource(const MacShape& shape) {
  auto values = std::make_shared<os::KernelValueTable>();
  values->setInt32("hw.byteorder", 1234);
  values->setInt64("hw.memsize", int64_t{16} << 30);
  if (!shape.byteOrderReadable) values->failProbe("hw.byteorder");
  if (!shape.memorySizeReadable) values->failProbe("hw.memsize");
  auto source = std::make_shared<os::Source>();
  source->kernelValues = values;
  source->setRegistry(buildRegistry(shape));
  return source;
}

}  // namespace tvx::testing
