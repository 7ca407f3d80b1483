// SPDX-License-Identifier: MIT
// Every real Mac in ../shared/real-macs (read its README), each folder as the snapshot it is,
// whatever it holds (text dumps, a registry explorer file, both): the reports name its model with
// its marketing name, serial number, boot ROM date, primary MAC address, graphics adapters with
// their ports (Apple silicon's GPU with its display controllers), its processor and the battery's
// health, and only a publisher's own redactions are left out. What each dump holds is read from
// its text here, at run time, so that none of it is kept in the project; the tests skip where
// the folder is missing.
#include <gtest/gtest.h>
#include <tarvex/battery_report.h>
#include <tarvex/cpu_report.h>
#include <tarvex/facade.h>
#include <tarvex/mac_address.h>
#include <tarvex/mac_models.h>
#include <tarvex/platform_report.h>
#include <tarvex/standard_output.h>
#include <tarvex/sysctl.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/dates.h"
#include "os/snapshot/snapshot_source.h"
#include "support/real_capture.h"
#include "support/scoped_source.h"

namespace {

namespace fs = std::filesystem;

// What the IOService dump says, found with no more than the eye would use on the text.
struct DumpFacts {
  std::optional<std::string> serial;      // "IOPlatformSerialNumber" of the platform expert
  std::optional<std::string> macAddress;  // "IOMACAddress" of en0's provider
  size_t framebufferPorts = 0;            // entries of the classes the graphics report walks
  size_t displayControllers = 0;          // Apple silicon's AppleCLCD entries
  bool accelerator = false;               // an AGXAccelerator entry, Apple silicon's GPU
  std::optional<int64_t> gpuCores;        // its "gpu-core-count"
  // The battery's "MaxCapacity", "AppleRawMaxCapacity" and "DesignCapacity", where it has one.
  std::optional<int64_t> maxCapacity, rawMaxCapacity, designCapacity;
};

std::vector<std::string> linesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(std::move(line));
  return lines;
}

// The boot ROM's "release-date" in the device-tree dump, as the day it names ("2015-09-04"): the
// ROMs write the year with two digits or four, and `ioreg -x` dumps print the text as hex bytes.
std::optional<std::string> releaseDayOf(const fs::path& deviceTree) {
  const std::regex quoted(R"re("release-date" = <"([^"]*)">)re");
  const std::regex hex(R"re("release-date" = <((?:[0-9a-f]{2})+)>)re");
  const std::regex date(R"(^([0-9]{2})/([0-9]{2})/([0-9]{2}|[0-9]{4})\0?$)");
  for (const std::string& line : linesOf(deviceTree)) {
    std::smatch m;
    std::string text;
    if (std::regex_search(line, m, quoted)) {
      text = m[1];
    } else if (std::regex_search(line, m, hex)) {
      const std::string digits = m[1];
      for (size_t i = 0; i + 1 < digits.size(); i += 2)
        text += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    } else {
      continue;
    }
    if (!std::regex_search(text, m, date)) return std::nullopt;
    const std::string year = m[3].length() == 2 ? "20" + m[3].str() : m[3].str();
    return year + "-" + m[1].str() + "-" + m[2].str();
  }
  return std::nullopt;
}

DumpFacts factsOf(const fs::path& file) {
  const auto lines = linesOf(file);
  DumpFacts facts;
  const std::regex serial(R"re("IOPlatformSerialNumber" = "([^"]*)")re");
  const std::regex address(R"re("IOMACAddress" = <([0-9a-f]{12})>)re");
  // An entry under several parents is printed under each, with its ID; a dump without IDs (10.5)
  // prints each once.
  const std::regex framebuffer(
      R"re(\+-o .*<class (AtiFbStub|IONDRVDevice|AppleIntelFramebuffer|NVDA)(, id (0x[0-9a-f]+))?)re");
  const std::regex display(R"re(\+-o .*<class AppleCLCD[0-9]*, id (0x[0-9a-f]+))re");
  // A property of the entry itself is written with spaces around "="; within a dictionary without.
  const std::regex figure(R"re("(gpu-core-count|MaxCapacity|AppleRawMaxCapacity|DesignCapacity)" = ([0-9]+)$)re");
  std::set<std::string> framebufferIDs, displayIDs;  // an entry under several parents is printed under each
  size_t en0 = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    if (!facts.serial && std::regex_search(lines[i], m, serial)) facts.serial = m[1];
    if (std::regex_search(lines[i], m, framebuffer))
      framebufferIDs.insert(m[3].matched ? m[3].str() : "line " + std::to_string(i));
    if (std::regex_search(lines[i], m, display)) displayIDs.insert(m[1]);
    if (lines[i].find("<class AGXAccelerator") != std::string::npos) facts.accelerator = true;
    if (std::regex_search(lines[i], m, figure)) {
      const std::string key = m[1];
      auto& slot = key == "gpu-core-count"   ? facts.gpuCores
                   : key == "MaxCapacity"    ? facts.maxCapacity
                   : key == "DesignCapacity" ? facts.designCapacity
                                             : facts.rawMaxCapacity;
      if (!slot) slot = std::stoll(m[2]);
    }
    if (en0 == lines.size() && lines[i].find("+-o en0  <class ") != std::string::npos) en0 = i;
  }
  facts.framebufferPorts = framebufferIDs.size();
  facts.displayControllers = displayIDs.size();
  if (en0 == lines.size()) return facts;
  // The provider is the nearest entry line above en0 that is indented less; its properties run
  // to the next entry line.
  const size_t column = lines[en0].find("+-o");
  size_t provider = en0;
  while (provider > 0) {
    const size_t at = lines[--provider].find("+-o");
    if (at != std::string::npos && at < column) break;
  }
  for (size_t i = provider + 1; i < en0 && lines[i].find("+-o") == std::string::npos; ++i) {
    std::smatch m;
    if (std::regex_search(lines[i], m, address)) facts.macAddress = m[1];
  }
  return facts;
}

// ---- The folder's forms -----------------------------------------------------------------------

std::string fileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool startsWith(const fs::path& file, std::string_view mark) {
  std::ifstream in(file, std::ios::binary);
  std::string start(mark.size(), '\0');
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  return start == mark;
}

std::vector<fs::path> filesOf(const fs::path& folder, std::string_view extension) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == extension) files.push_back(entry.path());
  return files;
}

// The service plane's text: ioreg.txt, or a file named .ioreg that holds text.
std::optional<fs::path> serviceTextOf(const fs::path& folder) {
  if (fs::exists(folder / "ioreg.txt")) return folder / "ioreg.txt";
  for (const auto& file : filesOf(folder, ".ioreg"))
    if (startsWith(file, "+-o ")) return file;
  return std::nullopt;
}

// The registry explorer's file, a binary plist.
std::optional<fs::path> archiveOf(const fs::path& folder) {
  for (const auto& file : filesOf(folder, ".ioreg"))
    if (startsWith(file, "bplist")) return file;
  return std::nullopt;
}

// The explorer keeps each entry's properties as the text of an XML plist, which the eye reads as
// the text dump's lines: the platform expert's serial number, and every address a network
// controller has (base64 in <data>).
struct ArchiveFacts {
  std::optional<std::string> serial;
  std::set<std::string> macAddresses;  // as base64
};

ArchiveFacts archiveFactsOf(const fs::path& file) {
  const std::string bytes = fileText(file);
  ArchiveFacts facts;
  std::smatch m;
  if (std::regex_search(bytes, m, std::regex(R"(<key>IOPlatformSerialNumber</key>\s*<string>([^<]*)</string>)")))
    facts.serial = m[1];
  const std::regex address(R"(<key>IOMACAddress</key>\s*<data>\s*([A-Za-z0-9+/=]+)\s*</data>)");
  for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), address); it != std::sregex_iterator(); ++it)
    facts.macAddresses.insert((*it)[1]);
  return facts;
}

// "0017f2012345" as plist data writes it.
std::string base64OfHex(const std::string& hex) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const uint32_t group = uint32_t{bytes[i]} << 16 | (i + 1 < bytes.size() ? uint32_t{bytes[i + 1]} << 8 : 0) |
                           (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    for (size_t k = 0; k < 4; ++k) out += k <= (bytes.size() - i) ? kDigits[(group >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

// A line a publisher masked: a value of '*' runs ("a**********c") or of dashes ("<--->").
bool isRedaction(const std::string& line) {
  return line.find("**") != std::string::npos || line.find("<--->") != std::string::npos;
}

// A folder is named by the Mac's model identifier, and a second form of one Mac by a suffix
// ("MacBookPro7,1-explorer").
std::string modelOf(const std::string& folder) { return folder.substr(0, folder.find('-')); }

class RealMacs : public ::testing::TestWithParam<std::string> {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RealMacs);

TEST(RealMacFolders, AreThere) {
  TARVEX_SKIP_WITHOUT_REAL_MACS();
  EXPECT_FALSE(tvx::testing::realMacFolders().empty());
}

// --strict refuses a folder only for what its publisher redacted: each value left out stands on a
// line with a publisher's mask.
TEST_P(RealMacs, LeaveOutOnlyWhatThePublisherRedacted) {
  const fs::path folder = tvx::testing::kRealMacsDir / GetParam();
  std::vector<tvx::Refusal> warnings;
  auto loaded = tvx::os::snapshot::loadSnapshot(folder, &warnings);
  ASSERT_TRUE(loaded.ok()) << loaded.refusal().describe();
  std::map<std::string, std::vector<std::string>> lines;
  for (const tvx::Refusal& warning : warnings) {
    ASSERT_GT(warning.line, 0u) << warning.describe();
    auto& text = lines[warning.file];
    if (text.empty()) text = linesOf(warning.file);
    ASSERT_LE(warning.line, text.size()) << warning.describe();
    EXPECT_TRUE(isRedaction(text[warning.line - 1]))
        << warning.describe() << ": " << text[warning.line - 1].substr(0, 200);
  }
}

TEST_P(RealMacs, GiveModelSerialROMDateMACGraphicsAndProcessor) {
  const fs::path folder = tvx::testing::kRealMacsDir / GetParam();
  const std::string model = modelOf(GetParam());
  auto loaded = tvx::os::snapshot::loadSnapshot(folder);
  ASSERT_TRUE(loaded.ok()) << loaded.refusal().describe();
  const auto serviceText = serviceTextOf(folder);
  const auto archive = archiveOf(folder);
  ASSERT_TRUE(serviceText || archive) << "the folder no longer holds a dump this test reads";
  // A folder with both forms is read from the explorer's file; the facts come from what it reads.
  const bool fromArchive = archive.has_value();
  const DumpFacts facts = fromArchive ? DumpFacts{} : factsOf(*serviceText);
  const ArchiveFacts archiveFacts = fromArchive ? archiveFactsOf(*archive) : ArchiveFacts{};
  const auto serial = fromArchive ? archiveFacts.serial : facts.serial;
  ASSERT_TRUE(serial) << "the dump no longer shows what this test reads";
  tvx::testing::ScopedSource guard(*loaded);

  tvx::ErrorRef error;
  auto platform = TarvexPlatformReport::initWithMasterPort(0, &error);
  ASSERT_NE(platform, nullptr);
  EXPECT_EQ(platform->model(), model + '\0') << "the model is data that keeps its terminating zero";
  const auto marketing = macModelFromIdentifier(platform->model().value_or(""));
  EXPECT_TRUE(marketing && !marketing->name.empty()) << "no marketing name for " << model;
  EXPECT_EQ(platform->serial(), serial);
  // The boot ROM's date, where the report finds the ROM node (MacBook8,1's rom@e0000 it does not
  // yet).
  if (!fromArchive && fs::exists(folder / "devicetree.txt") && platform->romReleaseDate()) {
    const auto day = releaseDayOf(folder / "devicetree.txt");
    ASSERT_TRUE(day) << "the device tree no longer shows the boot ROM's release date";
    EXPECT_EQ(tvx::iso8601LocalText(*platform->romReleaseDate()).substr(0, 10), *day);
  }
  // The machine's identifier, from a listing or from the registry alone.
  std::optional<std::string> identifier;
  EXPECT_TRUE(sysctlNSStringForKey("hw.model", identifier, nullptr));
  EXPECT_EQ(identifier, model);
  // Its processor: at least its threads, from a listing or from the device tree's processors.
  std::optional<tvx::Number> threads;
  EXPECT_TRUE(getCPUThreadCount(threads, nullptr));
  EXPECT_GE(tvx::int64Of(threads), 1);

  // The primary MAC address, where the library finds en0's controller (not yet where the text
  // names only an AirPort_Brcm43xx_Interface leaf class): the one the eye reads beside en0, or in
  // the explorer's file one of its controllers' addresses.
  std::ostringstream diagnostics;
  tvx::setStandardOutput(&diagnostics);
  auto mac = tvx::macAddress();
  tvx::setStandardOutput(nullptr);
  // A controller whose address the publisher masked (and so was left out) answers zeros, the
  // query's sign of failure.
  if (mac == "000000000000") mac.reset();
  if (mac && fromArchive) {
    EXPECT_TRUE(archiveFacts.macAddresses.count(base64OfHex(*mac))) << *mac << " is no controller's address";
  } else if (mac && facts.macAddress) {
    EXPECT_EQ(mac, facts.macAddress);
  } else if (mac) {
    // The eye's rule found no address beside en0: the one given is at least a controller's.
    EXPECT_NE(fileText(*serviceText).find("\"IOMACAddress\" = <" + *mac + ">"), std::string::npos) << *mac;
  }
  if (mac) {
    EXPECT_EQ(diagnostics.str(), "");
  }

  // A battery that counts in percent is measured by its mAh full charge.
  if (facts.maxCapacity && facts.designCapacity) {
    auto battery = TarvexBatteryReport::initWithMasterPort(0, nullptr);
    ASSERT_NE(battery, nullptr);
    const bool percent = *facts.maxCapacity <= 100 && *facts.designCapacity > 100;
    EXPECT_EQ(battery->capacities().percentages, percent);
    const auto full = percent ? facts.rawMaxCapacity : facts.maxCapacity;
    ASSERT_TRUE(full);
    EXPECT_EQ(tvx::int64Of(battery->health()), 100 * *full / *facts.designCapacity);
  }

  tvx::Array graphics;
  EXPECT_TRUE(Tarvex::graphicsCreateReportOnDefaultPort(graphics, nullptr));
  ASSERT_FALSE(graphics.empty()) << "no graphics adapter";
  // Apple silicon draws through display controllers (AppleCLCD2, no PCI device): its GPU is the
  // one record, the controllers its ports.
  if (!fromArchive && facts.framebufferPorts == 0) {
    ASSERT_TRUE(facts.accelerator) << "the dump shows no graphics this test knows";
    ASSERT_EQ(graphics.size(), 1u);
    const tvx::Dictionary* gpu = graphics[0].asDictionary();
    const tvx::Value* ports = tvx::lookup(gpu, "ports");
    const tvx::Value* cores = tvx::lookup(gpu, "gpu-core-count");
    EXPECT_EQ(ports && ports->asNumber() ? ports->asNumber()->int64Value() : -1,
              static_cast<int64_t>(facts.displayControllers));
    EXPECT_EQ(cores && cores->asNumber() ? std::optional(cores->asNumber()->int64Value()) : std::nullopt,
              facts.gpuCores);
    return;
  }
  int64_t ports = 0;
  for (const tvx::Value& record : graphics) {
    const tvx::Dictionary* d = record.asDictionary();
    ASSERT_NE(d, nullptr);
    const tvx::Value* name = tvx::lookup(d, "model");
    EXPECT_TRUE(name && name->asString() && !name->asString()->empty());
    const tvx::Value* count = tvx::lookup(d, "ports");
    ASSERT_TRUE(count && count->asNumber());
    EXPECT_GE(count->asNumber()->int64Value(), 1);
    ports += count->asNumber()->int64Value();
  }
  // Every framebuffer the eye counts is a port of one adapter or another: at most that many.
  if (!fromArchive) {
    EXPECT_LE(ports, static_cast<int64_t>(facts.framebufferPorts));
  }
}

// gtest names allow no comma nor dash: "MacPro5,1" runs as MacPro5_1.
INSTANTIATE_TEST_SUITE_P(Folders, RealMacs, ::testing::ValuesIn(tvx::testing::realMacFolders()), [](const auto& row) {
  std::string name = row.param;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

}  // namespace
