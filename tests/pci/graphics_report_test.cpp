// SPDX-License-Identifier: MIT
// The graphics report: one record per run of framebuffer services under one adapter, classes in
// a fixed order, the framebuffer name by class, an error object of code 0 or 3 on every call,
// and every registry handle released exactly once.
#include "pci/graphics_report.h"

#include <gtest/gtest.h>
#include <tarvex/errors.h>
#include <tarvex/facade.h>
#include <tarvex/pci.h>

#include <functional>

#include "os/fault_injection.h"
#include "os/registry.h"
#include "os/registry_tree.h"
#include "support/scoped_source.h"

namespace {

using tvx::os::le32Data;
using tvx::os::Plane;
using tvx::os::RegistryBuilder;
using tvx::os::textData;
using Ref = RegistryBuilder::EntryRef;

tvx::Dictionary adapter(uint32_t vendor, uint32_t device, const char* model) {
  return {{"vendor-id", le32Data(vendor)},
          {"device-id", le32Data(device)},
          {"class-code", le32Data(0x030000)},
          {"pcidebug", "1:0:0"},
          {"model", textData(model)}};
}

// A registry being built for one test, installed when the test runs the report.
class GraphicsReport : public ::testing::Test {
 protected:
  RegistryBuilder b;
  Ref bridge = b.add(b.root(), "IOPCIBridge", "PCI0");

  Ref gpu(const char* name, tvx::Dictionary properties) {
    return b.add(bridge, "IOPCIDevice", name, std::move(properties));
  }
  Ref fb(Ref parent, const char* className, const char* name) { return b.add(parent, className, name); }

  struct Result {
    bool found = false;
    tvx::Array records;
    tvx::ErrorRef error;
  };
  // Runs one form of the report on the registry built so far.
  using Form = std::function<bool(tvx::Array&, tvx::ErrorRef*)>;
  Result run(const Form& form = [](tvx::Array& records, tvx::ErrorRef* error) {
    return tvx::pci::createGraphicsReport(tvx::os::kIOMasterPortDefault, records, error);
  }) {
    if (!built_) {
      built_ = std::make_shared<tvx::os::Source>();
      built_->setRegistry(std::move(b).build());
    }
    tvx::testing::ScopedSource guard(built_);
    const auto before = tvx::os::handleAccounts();
    Result r;
    r.found = form(r.records, &r.error);
    const auto after = tvx::os::handleAccounts();
    EXPECT_EQ(after.outstanding, before.outstanding) << "a registry handle leaked";
    EXPECT_EQ(after.deadReleases, before.deadReleases) << "a registry handle was released twice";
    return r;
  }

  std::shared_ptr<tvx::os::Source> built_;

  // "framebuffer ports model vendor:device" of each record, for short comparisons.
  static std::vector<std::string> summary(const tvx::Array& records) {
    std::vector<std::string> out;
    for (const auto& v : records) {
      const auto* d = v.asDictionary();
      EXPECT_EQ(d->size(), 4u);
      auto device = tvx::lookup(d, "device")->objectAs<pciDevice>();
      char ids[32];
      std::snprintf(ids, sizeof ids, "%04llx:%04llx", static_cast<unsigned long long>(tvx::int64Of(device->vendor())),
                    static_cast<unsigned long long>(tvx::int64Of(device->device())));
      EXPECT_EQ(tvx::lookup(d, "ports")->asNumber()->kind(), tvx::Number::Kind::SInt32);
      std::string model;
      for (char ch : *tvx::lookup(d, "model")->asString()) model += ch ? std::string(1, ch) : std::string("\\0");
      out.push_back(*tvx::lookup(d, "framebuffer")->asString() + " " +
                    std::to_string(tvx::lookup(d, "ports")->asNumber()->int64Value()) + " " + model + " " + ids);
    }
    return out;
  }
};

using Summary = std::vector<std::string>;

TEST_F(GraphicsReport, NoFramebuffersGiveAnEmptyArrayAndCodeZero) {
  gpu("GFX0", adapter(0x8086, 0x0166, "Intel HD Graphics 4000"));
  auto r = run();
  EXPECT_FALSE(r.found);
  EXPECT_TRUE(r.records.empty());
  ASSERT_NE(r.error, nullptr);
  EXPECT_EQ(r.error->code(), TarvexErrorSuccess);
}

// A desktop's AMD card with three ports: one record named after the first service.
TEST_F(GraphicsReport, ConsecutiveServicesOfOneAdapterAreItsPorts) {
  auto amd = gpu("GFX0", adapter(0x1002, 0x6798, "AMD Radeon HD 7970"));
  fb(amd, "AtiFbStub", "ATY,Futomaki@0");
  fb(amd, "AtiFbStub", "ATY,Futomaki@1");
  fb(amd, "AtiFbStub", "ATY,Futomaki@2");
  auto r = run();
  EXPECT_TRUE(r.found);
  EXPECT_EQ(summary(r.records), (Summary{"ATY,Futomaki@0 3 AMD Radeon HD 7970\\0 1002:6798"}));
  EXPECT_EQ(r.error->code(), TarvexErrorSuccess) << "success also writes an error object";
}

// Runs are only consecutive services: P1, P2, P1 in registry order is three records of one port.
TEST_F(GraphicsReport, AParentThatComesAgainStartsANewRecord) {
  auto p1 = gpu("GFX0", adapter(0x1002, 0x6798, "First"));
  fb(p1, "AtiFbStub", "A");
  // An entry below P1 with a framebuffer of its own comes between P1's first and last service.
  auto p2 = b.add(p1, "IOPCIDevice", "GFX1", adapter(0x1002, 0x679a, "Second"));
  fb(p2, "AtiFbStub", "B");
  fb(p1, "AtiFbStub", "C");
  auto r = run();
  EXPECT_EQ(summary(r.records),
            (Summary{"A 1 First\\0 1002:6798", "B 1 Second\\0 1002:679a", "C 1 First\\0 1002:6798"}));
}

// Every record of one class comes before those of the next: AtiFbStub, IONDRVDevice,
// AppleIntelFramebuffer, whatever the registry order.
TEST_F(GraphicsReport, ClassesComeInAFixedOrder) {
  auto intel = gpu("IGPU", adapter(0x8086, 0x0166, "Intel HD Graphics 4000"));
  fb(intel, "AppleIntelFramebuffer", "AppleIntelFramebuffer@0");
  auto nvidia = gpu("GFX1", adapter(0x10de, 0x0fd5, "NVIDIA GeForce GT 650M"));
  auto ndrv = fb(nvidia, "IONDRVDevice", "NVDA,Display-A");
  b.add(ndrv, "IODisplayConnect", "IODisplayConnect");
  auto amd = gpu("GFX0", adapter(0x1002, 0x6798, "AMD Radeon HD 7970"));
  fb(amd, "AtiFbStub", "ATY,Futomaki@0");
  auto r = run();
  EXPECT_EQ(summary(r.records), (Summary{"ATY,Futomaki@0 1 AMD Radeon HD 7970\\0 1002:6798",
                                         "IODisplayConnect 1 NVIDIA GeForce GT 650M\\0 10de:0fd5",
                                         "AppleIntelFramebuffer@0 1 Intel HD Graphics 4000\\0 8086:0166"}));
}

// An Intel framebuffer is named by its adapter's platform identifier ("0x%08lX"), or without
// one by the adapter's first child.
TEST_F(GraphicsReport, IntelFramebuffersAreNamedByPlatformID) {
  struct Row {
    const char* name;
    std::optional<tvx::Value> platformID;
    const char* framebuffer;
  };
  const Row rows[] = {
      {"4-byte data", tvx::Value(le32Data(0x1660003)), "0x01660003"},
      {"number", tvx::Value(tvx::Number::uint32(0x0a260006)), "0x0A260006"},
      {"more than eight digits", tvx::Value(tvx::Number::sint64(0x123456789)), "0x123456789"},
      {"zero counts as none", tvx::Value(le32Data(0)), "AppleIntelFramebuffer@0"},
      {"missing", std::nullopt, "AppleIntelFramebuffer@0"},
  };
  for (const auto& row : rows) {
    b = RegistryBuilder();
    built_ = nullptr;
    bridge = b.add(b.root(), "IOPCIBridge", "PCI0");
    auto props = adapter(0x8086, 0x0166, "Intel HD Graphics 4000");
    if (row.platformID) props.insert_or_assign("AAPL,ig-platform-id", *row.platformID);
    auto intel = gpu("IGPU", props);
    fb(intel, "AppleIntelFramebuffer", "AppleIntelFramebuffer@0");
    fb(intel, "AppleIntelFramebuffer", "AppleIntelFramebuffer@1");
    auto r = run();
    ASSERT_EQ(r.records.size(), 1u) << row.name;
    EXPECT_EQ(*tvx::lookup(r.records[0].asDictionary(), "framebuffer")->asString(), row.framebuffer) << row.name;
    EXPECT_EQ(tvx::lookup(r.records[0].asDictionary(), "ports")->asNumber()->int64Value(), 2) << row.name;
  }
}

// A service whose framebuffer name cannot be read as text is skipped with code 3; the other
// records stand and the report still succeeds. A model that is no text counts the same.
TEST_F(GraphicsReport, UnreadableNamesAreSkippedWithCodeThree) {
  auto first = gpu("GFX0", adapter(0x1002, 0x6798, "AMD Radeon HD 7970"));
  fb(first, "AtiFbStub",
     "Bad\xFF"
     "Name");
  fb(first, "AtiFbStub", "ATY,Good@1");
  auto ndrv = fb(gpu("GFX1", adapter(0x10de, 0x0fd5, "NVIDIA")), "IONDRVDevice", "NVDA,NoChild");
  (void)ndrv;
  auto latin = adapter(0x8086, 0x0166, "x");
  latin.insert_or_assign("model", tvx::Data({'C', 'a', 'f', 0xE9}));
  fb(gpu("IGPU", latin), "AppleIntelFramebuffer", "AppleIntelFramebuffer@0");
  auto r = run();
  EXPECT_TRUE(r.found);
  EXPECT_EQ(summary(r.records), (Summary{"ATY,Good@1 1 AMD Radeon HD 7970\\0 1002:6798"}))
      << "the skipped first service is not counted; the next one starts the record";
  ASSERT_NE(r.error, nullptr);
  EXPECT_EQ(r.error->code(), TarvexErrorIOKit);
}

// A registry call that fails midway skips that service and still releases every handle.
TEST_F(GraphicsReport, FailingNameReadsReleaseEverything) {
  auto amd = gpu("GFX0", adapter(0x1002, 0x6798, "AMD"));
  fb(amd, "AtiFbStub", "A");
  auto other = gpu("GFX1", adapter(0x1002, 0x679a, "AMD 2"));
  fb(other, "AtiFbStub", "B");
  tvx::os::faults::ScopedFaults faults;
  tvx::os::faults::inject(tvx::os::faults::Call::IORegistryEntryGetName, tvx::os::kIOReturnError, 0, 1);
  auto r = run();
  EXPECT_EQ(summary(r.records), (Summary{"B 1 AMD 2\\0 1002:679a"}));
  EXPECT_EQ(r.error->code(), TarvexErrorIOKit);
}

// A class whose lookup fails is left out silently; the error object keeps code 0.
TEST_F(GraphicsReport, FailingLookupLeavesTheClassOut) {
  fb(gpu("GFX0", adapter(0x1002, 0x6798, "AMD")), "AtiFbStub", "A");
  fb(gpu("IGPU", adapter(0x8086, 0x0166, "Intel")), "AppleIntelFramebuffer", "AppleIntelFramebuffer@0");
  tvx::os::faults::ScopedFaults faults;
  tvx::os::faults::inject(tvx::os::faults::Call::IOServiceGetMatchingServices, tvx::os::kIOReturnNoResources, 0, 1);
  auto r = run();
  ASSERT_EQ(r.records.size(), 1u);
  EXPECT_EQ(*tvx::lookup(r.records[0].asDictionary(), "framebuffer")->asString(), "AppleIntelFramebuffer@0");
  EXPECT_EQ(r.error->code(), TarvexErrorSuccess);
}

// The facade's instance form (its master port) and the class form (the default connection) see
// the same registry and give the same report.
TEST_F(GraphicsReport, FacadeFormsAgree) {
  auto amd = gpu("GFX0", adapter(0x1002, 0x6798, "AMD Radeon HD 7970"));
  for (const char* port : {"ATY,Futomaki@0", "ATY,Futomaki@1", "ATY,Futomaki@2"}) fb(amd, "AtiFbStub", port);
  auto props = adapter(0x8086, 0x0166, "Intel HD Graphics 4000");
  props.insert_or_assign("AAPL,ig-platform-id", le32Data(0x1660003));
  fb(gpu("IGPU", props), "AppleIntelFramebuffer", "AppleIntelFramebuffer@0");
  auto byClass = run([](tvx::Array& records, tvx::ErrorRef* error) {
    return Tarvex::graphicsCreateReportOnDefaultPort(records, error);
  });
  auto byInstance = run([](tvx::Array& records, tvx::ErrorRef* error) {
    auto facade = Tarvex::init();
    EXPECT_NE(facade, nullptr);
    return facade && facade->graphicsCreateReport(records, error);
  });
  EXPECT_EQ(summary(byInstance.records), (Summary{"ATY,Futomaki@0 3 AMD Radeon HD 7970\\0 1002:6798",
                                                  "0x01660003 1 Intel HD Graphics 4000\\0 8086:0166"}));
  EXPECT_EQ(summary(byClass.records), summary(byInstance.records));
  EXPECT_TRUE(byClass.found && byInstance.found);
  EXPECT_EQ(byClass.error->code(), byInstance.error->code());
}

// Apple silicon: no framebuffer service of the three classes. The GPU is the AGXAccelerator
// service, known by its class's name or by its chain; its display controllers (AppleCLCD2 and
// other IOMobileFramebuffer classes, not their user clients) are its ports.
class IntegratedGpu : public GraphicsReport {
 protected:
  Ref armIO = b.add(b.root(), "AppleT8103IO", "AppleT8103IO");

  Ref display(const char* className, const char* name) {
    auto nub = b.add(armIO, "AppleARMIODevice", name);
    auto controller = b.add(nub, className, className);
    b.add(controller, "IOMobileFramebufferUserClient", "IOMobileFramebufferUserClient");
    return controller;
  }
  Ref accelerator(const char* className, tvx::Dictionary properties) {
    auto nub = b.add(armIO, "AppleARMIODevice", "gpu", {{"vendor-id", le32Data(0x106b)}});
    return b.add(nub, className, className, std::move(properties));
  }

  // "framebuffer ports model cores" of the one record, with its device a zeroed record.
  static std::string record(const Result& r) {
    if (r.records.size() != 1) return std::to_string(r.records.size()) + " records";
    const auto* d = r.records[0].asDictionary();
    auto device = tvx::lookup(d, "device")->objectAs<pciDevice>();
    EXPECT_TRUE(device && tvx::int64Of(device->vendor()) == 0) << "no PCI device";
    const tvx::Value* cores = tvx::lookup(d, "gpu-core-count");
    return *tvx::lookup(d, "framebuffer")->asString() + " " +
           std::to_string(tvx::lookup(d, "ports")->asNumber()->int64Value()) + " " +
           *tvx::lookup(d, "model")->asString() + " " +
           (cores ? std::to_string(cores->asNumber()->int64Value()) : std::string("-"));
  }
};

TEST_F(IntegratedGpu, AcceleratorNamedByItsClass) {
  display("AppleCLCD2", "disp0");
  display("AppleCLCD2", "dispext0");
  accelerator("AGXAcceleratorG13G_B0", {{"model", "Apple M1"}, {"gpu-core-count", tvx::Number::uint32(8)}});
  auto r = run();
  EXPECT_TRUE(r.found);
  EXPECT_EQ(record(r), "AppleCLCD2 2 Apple M1 8");
  EXPECT_EQ(r.error->code(), TarvexErrorSuccess);
}

TEST_F(IntegratedGpu, AcceleratorAndDisplaysKnownByTheirChains) {
  EXPECT_TRUE(b.addClass("AGXAccelerator", "IOService"));
  EXPECT_TRUE(b.addClass("AppleGPUService", "AGXAccelerator"));
  EXPECT_TRUE(b.addClass("IOMobileFramebuffer", "IOService"));
  EXPECT_TRUE(b.addClass("AppleDisplayPipe", "IOMobileFramebuffer"));
  display("AppleDisplayPipe", "disp0");
  accelerator("AppleGPUService", {{"model", "Apple M2"}});
  EXPECT_EQ(record(run()), "AppleDisplayPipe 1 Apple M2 -");
}

TEST_F(IntegratedGpu, WithoutDisplaysTheAcceleratorNamesItself) {
  accelerator("AGXAcceleratorG14G", {{"model", "Apple M2"}, {"gpu-core-count", tvx::Number::uint32(10)}});
  EXPECT_EQ(record(run()), "AGXAcceleratorG14G 0 Apple M2 10");
}

// As for an adapter's, a missing model is the empty text; a model that is no text gives no record.
TEST_F(IntegratedGpu, ModelAsTheAdaptersRulesRead) {
  display("AppleCLCD2", "disp0");
  accelerator("AGXAcceleratorG13G_B0", {{"gpu-core-count", tvx::Number::uint32(8)}});
  EXPECT_EQ(record(run()), "AppleCLCD2 1  8");
  b = RegistryBuilder();
  built_ = nullptr;
  armIO = b.add(b.root(), "AppleT8103IO", "AppleT8103IO");
  accelerator("AGXAcceleratorG13G_B0", {{"model", tvx::Data({'M', 0xE9})}});
  auto r = run();
  EXPECT_FALSE(r.found);
  EXPECT_TRUE(r.records.empty());
}

// Where the framebuffer rules find an adapter, an accelerator beside it adds nothing.
TEST_F(IntegratedGpu, FramebufferAdaptersComeFirst) {
  accelerator("AGXAcceleratorG13G_B0", {{"model", "Apple M1"}});
  fb(gpu("IGPU", adapter(0x8086, 0x0166, "Intel HD Graphics 4000")), "AppleIntelFramebuffer",
     "AppleIntelFramebuffer@0");
  auto r = run();
  EXPECT_EQ(summary(r.records), (Summary{"AppleIntelFramebuffer@0 1 Intel HD Graphics 4000\\0 8086:0166"}));
}

}  // namespace
