// SPDX-License-Identifier: MIT
// The values a pciDevice record derives from its fields, and hexFormatter.
#include <gtest/gtest.h>
#include <tarvex/pci.h>

#include <atomic>
#include <thread>

namespace {

using tvx::Number;

std::optional<std::vector<Number>> busOf(std::initializer_list<int64_t> numbers) {
  std::vector<Number> bus;
  for (int64_t n : numbers) bus.push_back(Number::sint64(n));
  return bus;
}

// The record of the documented example line.
std::shared_ptr<pciDevice> exampleGPU() {
  auto d = pciDevice::make();
  d->setBus(busOf({0, 2, 0}));
  d->setPciClassCode(Number::sint64(0x030000));
  d->setSubClassString("VGA compatible controller");
  d->setClassString("Display controller");
  d->setVendorString("Acme");
  d->setDeviceString("Model 7");
  d->setVendor(Number::sint64(0x1234));
  d->setDevice(Number::sint64(0x5678));
  d->setShadowVendor(Number::sint64(0x8086));
  d->setShadowDevice(Number::sint64(0x166));
  d->setRevision(Number::sint64(9));
  d->setSubVendor(Number::sint64(0x1043));
  d->setSubDevice(Number::sint64(0x1507));
  return d;
}

// The line shows the subclass name, class code >> 8, the claimed IDs; the revision and subsystem
// parts only when revision and subsystem ID are not 0; absent names as (null), absent numbers as 0.
TEST(PciDeviceText, LspciStringLine) {
  auto full = exampleGPU();
  EXPECT_EQ(full->lspciString(),
            "00:02.0 VGA compatible controller [0300]: Acme Model 7 [8086:0166] (rev 09) (subsys 1043:1507)");

  auto bare = exampleGPU();
  bare->setRevision(Number::sint64(0));
  bare->setSubDevice(Number::sint64(0));
  EXPECT_EQ(bare->lspciString(), "00:02.0 VGA compatible controller [0300]: Acme Model 7 [8086:0166]")
      << "a subsystem vendor alone is no subsystem";

  auto wide = exampleGPU();
  wide->setBus(busOf({0x1ab, 31, 7}));
  wide->setPciClassCode(Number::sint64(0x0C0330));
  wide->setRevision(Number::sint64(0x1ff));
  EXPECT_EQ(wide->lspciString().substr(0, 8), "1ab:1f.7") << "widths are minimums";
  EXPECT_NE(wide->lspciString().find("[0c03]"), std::string::npos);
  EXPECT_NE(wide->lspciString().find("(rev 1ff)"), std::string::npos);

  EXPECT_EQ(pciDevice::make()->lspciString(), "00:00.0 (null) [0000]: (null) (null) [0000:0000]");
}

// A bus list shorter than three entries prints its missing numbers as 0, never reading past it.
TEST(PciDeviceText, LspciStringWithShortBusList) {
  auto d = exampleGPU();
  d->setBus(busOf({5}));
  EXPECT_EQ(d->lspciString().substr(0, 7), "05:00.0");
  d->setBus(busOf({5, 3}));
  EXPECT_EQ(d->lspciString().substr(0, 7), "05:03.0");
  d->setBus(busOf({}));
  EXPECT_EQ(d->lspciString().substr(0, 7), "00:00.0");
}

TEST(PciDeviceText, FullClassString) {
  EXPECT_EQ(exampleGPU()->fullClassString(), "Display controller, VGA compatible controller");
  EXPECT_EQ(pciDevice::make()->fullClassString(), "(null), (null)");
}

// The packed IDs use the real identifiers, not the claimed ones.
TEST(PciDeviceText, PackedIdentifiers) {
  auto d = exampleGPU();
  EXPECT_EQ(d->fullID(), 0x56781234);
  EXPECT_EQ(d->fullSubID(), 0x15071043);
  EXPECT_EQ(pciDevice::make()->fullID(), 0);
}

// bdf packs the low bytes of bus, device and function without cutting device and function to
// their field widths; fewer than three numbers give -1.
TEST(PciDeviceText, BdfPacksBusDeviceFunction) {
  struct Row {
    const char* name;
    std::optional<std::vector<Number>> bus;
    int16_t expected;
  };
  const Row rows[] = {
      {"0:31.7", busOf({0, 31, 7}), 255},
      {"3:0.0", busOf({3, 0, 0}), 768},
      {"high bus bit makes it negative", busOf({128, 0, 0}), -32768},
      {"low bytes only", busOf({0x103, 0x100, 0x101}), 769},
      {"device spills into the bus bits", busOf({0, 64, 0}), 512},
      {"extra numbers are ignored", busOf({2, 0, 0, 2, 2}), 512},
      {"one number", busOf({5}), -1},
      {"absent", std::nullopt, -1},
  };
  for (const auto& r : rows) {
    auto d = pciDevice::make();
    d->setBus(r.bus);
    EXPECT_EQ(d->bdf(), r.expected) << r.name;
  }
}

// At least four upper-case digits; negative values as their 64-bit pattern; absent as 0000.
TEST(HexFormatter, ShowsIntegerValueAsHex) {
  struct Row {
    const char* name;
    std::optional<tvx::Value> value;
    const char* expected;
  };
  const Row rows[] = {
      {"four digits", tvx::Value(Number::sint64(0x8086)), "8086"},
      {"zero-filled", tvx::Value(Number::uint8(0x10)), "0010"},
      {"more digits when needed", tvx::Value(Number::sint64(0x12345)), "12345"},
      {"lower-case never", tvx::Value(Number::sint64(0xabcd)), "ABCD"},
      {"negative", tvx::Value(Number::sint32(-1)), "FFFFFFFFFFFFFFFF"},
      {"floating cut toward zero", tvx::Value(Number::float64(255.9)), "00FF"},
      {"boolean", tvx::Value(true), "0001"},
      {"text by its leading decimal number", tvx::Value(std::string(" 4660 units")), "1234"},
      {"text without a number", tvx::Value(std::string("none")), "0000"},
      {"absent", std::nullopt, "0000"},
  };
  hexFormatter formatter;
  for (const auto& r : rows) {
    auto text = formatter.transformedValue(r.value);
    ASSERT_TRUE(text && text->asString()) << r.name << ": found " << ::testing::PrintToString(text);
    EXPECT_EQ(*text->asString(), r.expected) << r.name;
  }
  EXPECT_FALSE(hexFormatter::allowsReverseTransformation());
  EXPECT_EQ(hexFormatter::transformedValueClass(), std::type_index(typeid(std::string)));
}

// A reader racing a writer sees the old or the new value whole (run under ThreadSanitizer in CI).
TEST(PciDeviceFields, ReadersSeeWholeValues) {
  auto d = pciDevice::make();
  const std::string a(64, 'a'), b(200, 'b');
  d->setVendorString(a);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) d->setVendorString(i % 2 ? a : b);
    done = true;
  });
  size_t torn = 0;
  while (!done) {
    auto s = d->vendorString();
    if (!s || (*s != a && *s != b)) ++torn;
  }
  writer.join();
  EXPECT_EQ(torn, 0u);
}

}  // namespace
