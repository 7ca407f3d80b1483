// SPDX-License-Identifier: MIT
// The registry explorer's file of a real iMac (../shared/real-macs/iMac16,1), beside the text dumps
// of the same machine: the reports made from the file match what the text dump says, read from it
// here line by line, and the reports made from the text dumps.
#include <gtest/gtest.h>
#include <tarvex/cpu_report.h>
#include <tarvex/facade.h>
#include <tarvex/mac_address.h>
#include <tarvex/pci.h>
#include <tarvex/platform_report.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "os/snapshot/snapshot_source.h"
#include "support/real_capture.h"
#include "support/scoped_source.h"
#include "support/temp_tree.h"

namespace {

namespace fs = std::filesystem;

const fs::path kIMac = tvx::testing::kRealMacsDir / "iMac16,1";

// What a person compares of two reports on one machine.
struct Reports {
  std::optional<std::string> model, serial, cpuBrand, mac;
  std::vector<std::string> pciIDs;  // "vvvv:dddd" of each PCI device, sorted
  std::vector<std::string> gpus;    // "vvvv:dddd model, N ports" of each adapter

  bool operator==(const Reports&) const = default;
};

std::string hex4(uint64_t v) {
  char s[8];
  std::snprintf(s, sizeof s, "%04llx", static_cast<unsigned long long>(v & 0xFFFF));
  return s;
}

std::string idOf(const pciDevice& d) {
  return hex4(static_cast<uint64_t>(tvx::int64Of(d.vendor()))) + ":" +
         hex4(static_cast<uint64_t>(tvx::int64Of(d.device())));
}

Reports reportsOf(const fs::path& snapshot) {
  auto source = tvx::os::snapshot::loadSnapshot(snapshot);
  EXPECT_TRUE(source.ok()) << source.refusal().describe();
  if (!source.ok()) return {};
  tvx::testing::ScopedSource guard(*source);
  Reports r;
  tvx::ErrorRef error;
  if (auto platform = TarvexPlatformReport::initWithMasterPort(0, &error)) {
    r.model = platform->model();
    r.serial = platform->serial();
  }
  if (auto cpu = TarvexCPUReport::initWithError(&error)) r.cpuBrand = cpu->brand();
  r.mac = tvx::macAddress();
  for (const auto& d : pciDevice::readIDs()) r.pciIDs.push_back(idOf(*d));
  std::sort(r.pciIDs.begin(), r.pciIDs.end());
  tvx::Array adapters;
  (void)Tarvex::graphicsCreateReportOnDefaultPort(adapters, &error);
  for (const auto& a : adapters) {
    const tvx::Dictionary* d = a.asDictionary();
    const tvx::Value* device = tvx::lookup(d, "device");
    const tvx::Value* model = tvx::lookup(d, "model");
    const tvx::Value* ports = tvx::lookup(d, "ports");
    auto pci = device ? device->objectAs<pciDevice>() : nullptr;
    r.gpus.push_back((pci ? idOf(*pci) : "-") + " " + (model && model->asString() ? *model->asString() : "-") + ", " +
                     std::to_string(ports && ports->asNumber() ? ports->asNumber()->int64Value() : -1) + " ports");
  }
  return r;
}

std::string fileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A little-endian 32-bit value as ioreg prints it (<86800000>), as four hex digits of its low half.
std::string lowHalf(const std::string& bytes) { return bytes.substr(2, 2) + bytes.substr(0, 2); }

// The same figures, read from the text dumps with nothing but patterns: each `+-o` line opens an
// entry, whose property lines follow it; the platform expert's is the first "model".
Reports reportsFromText() {
  const std::string ioreg = fileText(kIMac / "ioreg.txt");
  const std::string sysctl = fileText(kIMac / "sysctl.txt");
  Reports r;
  std::smatch m;
  if (std::regex_search(ioreg, m, std::regex(R"re("IOPlatformSerialNumber" = "([^"]*)")re"))) r.serial = m[1];
  // ioreg prints data that is a text ending in a zero byte as <"text">.
  if (std::regex_search(ioreg, m, std::regex(R"re("model" = <"([^"]*)">)re"))) r.model = m[1].str() + '\0';
  if (std::regex_search(sysctl, m, std::regex(R"(machdep\.cpu\.brand_string: ([^\n]*))"))) r.cpuBrand = m[1];

  std::istringstream lines(ioreg);
  std::string line, entryClass, vendor, device, classCode, model;
  size_t framebuffers = 0;
  std::string gpu;
  auto closeEntry = [&] {
    if (entryClass != "IOPCIDevice" || vendor.size() < 4 || device.size() < 4) return;
    const std::string id = lowHalf(vendor) + ":" + lowHalf(device);
    r.pciIDs.push_back(id);
    // Class 03, a display controller: bytes 00 00 03 00.
    if (classCode.size() == 8 && classCode.substr(4, 2) == "03") gpu = id + " " + model;
  };
  const std::regex entryLine(R"(\+-o .*<class ([A-Za-z0-9_]+))");
  const std::regex data(R"re("([A-Za-z-]+)" = <"?([0-9a-zA-Z ]*)"?>)re");
  while (std::getline(lines, line)) {
    if (std::regex_search(line, m, entryLine)) {
      closeEntry();
      entryClass = m[1];
      vendor.clear(), device.clear(), classCode.clear(), model.clear();
      if (entryClass == "AppleIntelFramebuffer") ++framebuffers;
      continue;
    }
    if (!std::regex_search(line, m, data)) continue;
    const std::string key = m[1], value = m[2];
    if (key == "vendor-id") vendor = value;
    if (key == "device-id") device = value;
    if (key == "class-code") classCode = value;
    if (key == "model") model = value + '\0';
  }
  closeEntry();
  std::sort(r.pciIDs.begin(), r.pciIDs.end());
  r.gpus.push_back(gpu + ", " + std::to_string(framebuffers) + " ports");
  // en0's address: that of its controller, printed just above the interface that names it.
  const size_t en0 = ioreg.find(R"("BSD Name" = "en0")");
  const size_t address = ioreg.rfind(R"("IOMACAddress" = <)", en0);
  if (en0 != std::string::npos && address != std::string::npos)
    r.mac = ioreg.substr(address + 18, ioreg.find('>', address) - address - 18);
  return r;
}

void PrintTo(const Reports& r, std::ostream* os) {
  auto text = [](const std::optional<std::string>& s) { return s.value_or("(none)"); };
  *os << "model " << text(r.model) << ", serial " << text(r.serial) << ", CPU " << text(r.cpuBrand) << ", MAC "
      << text(r.mac) << ", PCI";
  for (const auto& id : r.pciIDs) *os << ' ' << id;
  for (const auto& g : r.gpus) *os << ", GPU " << g;
}

TEST(RegistryExplorerRealMac, TheIMacFileGivesTheReportsOfItsTextDump) {
  if (!fs::exists(kIMac / "iMac16,1.ioreg"))
    GTEST_SKIP() << "no real registry explorer file at " << kIMac << " (the shared real-macs folder is missing)";
  // The file and the machine's sysctl.txt, as a snapshot folder; the text dumps, as another.
  tvx::testing::TempTree fromFile, fromText;
  fromFile.copy(kIMac / "iMac16,1.ioreg", "iMac16,1.ioreg");
  fromFile.copy(kIMac / "sysctl.txt", "sysctl.txt");
  for (const char* f : {"ioreg.txt", "devicetree.txt", "sysctl.txt"}) fromText.copy(kIMac / f, f);

  const Reports file = reportsOf(fromFile.root());
  const Reports expected = reportsFromText();
  ASSERT_TRUE(expected.model && expected.serial && expected.mac) << "the text dump no longer reads as it did";
  EXPECT_EQ(file, expected);

  // The file alone: the same registry, the processor's brand from its SMBIOS table rather than
  // from sysctl.txt.
  EXPECT_EQ(reportsOf(fromFile.root() / "iMac16,1.ioreg"), file);

  EXPECT_EQ(file, reportsOf(fromText.root())) << "the reports of the text dumps";
}

}  // namespace
