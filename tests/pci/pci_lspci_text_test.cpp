// SPDX-License-Identifier: MIT
// The lspci forms of pciDevice (the lines of `tarvex pci`) are the lines `lspci -nn` prints for the
// same devices with the same pci.ids, on captured Linux machines: no "(null)", lspci's "Device"
// and class names where the database lacks a name. lspci reads a
// device's revision from its configuration space or "revision" file, which a capture keeps for
// some devices only: the devices with either are compared. And the selectors of -s and -d take what lspci's take.
#include <gtest/gtest.h>
#include <tarvex/pci.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "os/process_environment.h"
#include "os/source.h"
#include "support/command_output.h"
#include "support/scoped_source.h"

namespace {

namespace fs = std::filesystem;
using tvx::testing::outputOf;

// Lines by their bus position, the first word.
std::map<std::string, std::string> bySlot(const std::string& text) {
  std::map<std::string, std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out[line.substr(0, line.find(' '))] = line;
  return out;
}

std::optional<fs::path> systemDatabase() {
  for (const char* path : {"/usr/share/misc/pci.ids", "/usr/share/hwdata/pci.ids"})
    if (fs::is_regular_file(path)) return fs::path(path);
  return std::nullopt;
}

// One capture unpacked in a folder of its own, with lspci and the system's pci.ids at hand.
class CapturedMachine : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    const fs::path capture = fs::path(TARVEX_LINUX_CAPTURES_DIR) / GetParam();
    if (!fs::exists(capture)) GTEST_SKIP() << capture << " is absent (the shared Linux captures)";
    if (!outputOf("command -v lspci >/dev/null")) GTEST_SKIP() << "lspci is not installed (package pciutils)";
    if (const auto found = systemDatabase()) database_ = *found;
    if (database_.empty()) GTEST_SKIP() << "no pci.ids database on this machine (package pci.ids)";
    root_ = fs::temp_directory_path() / ("tarvex-lspci-" + std::to_string(::getpid()));
    fs::create_directories(root_);
    ASSERT_TRUE(outputOf("tar xzf " + capture.string() + " -C " + root_.string() + " 2>/dev/null; true"));
  }
  void TearDown() override {
    if (!root_.empty()) fs::remove_all(root_);
  }

  // What lspci prints in that form for the capture's devices.
  [[nodiscard]] std::optional<std::string> lspci(const std::string& form) const {
    return outputOf("lspci -A linux-sysfs -O sysfs.path=" + (root_ / "sys/bus/pci").string() + " " + form + " -i " +
                    database_.string() + " 2>/dev/null");
  }
  // The capture's devices as the library reads them.
  [[nodiscard]] std::vector<std::shared_ptr<pciDevice>> devices() const {
    auto source = tvx::os::makeLiveSource(root_);
    source->resourceDirs = {database_.parent_path()};
    tvx::testing::ScopedSource guard(source);
    return pciDevice::readIDs(database_);
  }

  fs::path root_;
  fs::path database_;
};

TEST_P(CapturedMachine, LinesAreThoseOfLspciNn) {
  const auto lspci = this->lspci("-nn");

  // lspci lists a device without configuration space and without "revision" too, with the
  // revision a failed read gives (ff); the capture lacks that device's revision.
  auto expected = lspci ? bySlot(*lspci) : std::map<std::string, std::string>{};
  std::erase_if(expected, [&](const auto& row) {
    const fs::path device = root_ / "sys/bus/pci/devices" / ("0000:" + row.first);
    return !fs::exists(device / "config") && !fs::exists(device / "revision");
  });
  std::string tarvex;
  for (const auto& d : devices()) tarvex += d->lspciLine(pciNames::Both) + '\n';
  ASSERT_TRUE(lspci.has_value()) << "lspci failed";
  ASSERT_FALSE(expected.empty()) << "lspci lists no device of the capture";
  const auto actual = bySlot(tarvex);
  for (const auto& [slot, line] : expected) {
    ASSERT_TRUE(actual.contains(slot)) << slot << " is not listed:\n" << tarvex;
    EXPECT_EQ(actual.at(slot), line);
  }
  EXPECT_EQ(tarvex.find("(null)"), std::string::npos) << tarvex;
}

// lspci -vmm's fields of one record that come from the identifiers and the database, by slot:
// "Class=...|Vendor=...|Device=...|SVendor=...|SDevice=..." (the subsystem's empty without one).
std::map<std::string, std::string> namedFields(const std::string& vmm) {
  std::map<std::string, std::string> out;
  std::istringstream in(vmm);
  std::string slot;
  std::map<std::string, std::string> record;
  auto flush = [&] {
    if (!slot.empty())
      out[slot] = "Class=" + record["Class"] + "|Vendor=" + record["Vendor"] + "|Device=" + record["Device"] +
                  "|SVendor=" + record["SVendor"] + "|SDevice=" + record["SDevice"];
    slot.clear();
    record.clear();
  };
  for (std::string line; std::getline(in, line);) {
    const size_t tab = line.find(":\t");
    if (tab == std::string::npos) {
      flush();
      continue;
    }
    const std::string key = line.substr(0, tab), value = line.substr(tab + 2);
    if (key == "Slot") slot = value;
    record[key] = value;
  }
  flush();
  return out;
}

// The subsystem names and every field of lspci -vmm and -vmmnn are those lspci finds in the same
// database for the captured devices; the subsystem line of -vnn too.
TEST_P(CapturedMachine, SubsystemsAndFieldsAreThoseOfLspciVmm) {
  const auto names = namedFields(lspci("-vmm").value_or("")), both = namedFields(lspci("-vmmnn").value_or(""));
  std::map<std::string, std::string> subsystemLines;  // by slot, from lspci -vnn
  {
    std::istringstream in(lspci("-vnn").value_or(""));
    std::string slot;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line[0] != '\t') slot = line.substr(0, line.find(' '));
      if (line.starts_with("\tSubsystem: ")) subsystemLines[slot] = line.substr(12);
    }
  }
  ASSERT_FALSE(names.empty()) << "lspci -vmm lists no device of the capture";
  size_t subsystems = 0;
  for (const auto& d : devices()) {
    const std::string slot = d->slotText();
    auto fields = [&](pciNames form) {
      const auto f = d->lspciFields(form);
      return "Class=" + f[0] + "|Vendor=" + f[1] + "|Device=" + f[2] + "|SVendor=" + f[3] + "|SDevice=" + f[4];
    };
    ASSERT_TRUE(names.contains(slot)) << slot;
    EXPECT_EQ(fields(pciNames::Names), names.at(slot));
    EXPECT_EQ(fields(pciNames::Both), both.at(slot));
    const auto subsystem = d->lspciSubsystem(pciNames::Both);
    EXPECT_EQ(subsystem.value_or("(none)"), subsystemLines.contains(slot) ? subsystemLines[slot] : "(none)") << slot;
    subsystems += subsystem ? 1 : 0;
  }
  EXPECT_EQ(subsystems, subsystemLines.size());
}

// The fifth amd64 capture keeps no device's revision, so lspci has nothing to compare there.
INSTANTIATE_TEST_SUITE_P(Ghw, CapturedMachine,
                         ::testing::Values("ghw-amd64-accel.tar.gz", "ghw-amd64-accel-nvidia.tar.gz",
                                           "ghw-amd64-415ee03b8c4d1c4f07ae2e9d8b3d3d6d.tar.gz",
                                           "ghw-amd64-8581cf3a529e5d8b97ea876eade2f60d.tar.gz"),
                         [](const ::testing::TestParamInfo<const char*>& row) {
                           std::string name = row.param;
                           name = name.substr(4, 20);
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

struct SelectorCase {
  const char* name;
  const char* slot;  // -s, or nullptr
  const char* ids;   // -d, or nullptr
  std::optional<std::string> problem;
  const char* expected;  // the parts given, as described below
};

// "bus=2 slot=1f": the parts a selector holds.
std::string described(const pciFilter& s) {
  std::string text;
  const std::pair<const char*, std::optional<uint32_t>> parts[] = {
      {"domain", s.domain}, {"bus", s.bus},       {"slot", s.slot},       {"function", s.function},
      {"vendor", s.vendor}, {"device", s.device}, {"class", s.classCode}, {"progif", s.progIf}};
  for (const auto& [name, value] : parts) {
    if (!value) continue;
    std::ostringstream part;
    part << std::hex << *value;
    text += (text.empty() ? "" : " ") + std::string(name) + "=" + part.str();
  }
  return text;
}

class Selectors : public ::testing::TestWithParam<SelectorCase> {};

TEST_P(Selectors, ReadAsLspciReadsThem) {
  const auto& c = GetParam();
  pciFilter s;
  std::string why;
  const bool read = c.slot ? s.addSlot(c.slot, &why) : s.addIDs(c.ids, &why);
  const auto problem = read ? std::nullopt : std::optional(why);
  EXPECT_EQ(problem, c.problem);
  if (problem) return;
  EXPECT_EQ(described(s), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Selectors,
    ::testing::Values(
        SelectorCase{"SlotAlone", "1f", nullptr, std::nullopt, "slot=1f"},
        SelectorCase{"SlotAndFunction", "1f.3", nullptr, std::nullopt, "slot=1f function=3"},
        SelectorCase{"BusOnly", "02:", nullptr, std::nullopt, "bus=2"},
        SelectorCase{"Everything", "0000:02:00.1", nullptr, std::nullopt, "domain=0 bus=2 slot=0 function=1"},
        SelectorCase{"Wildcards", "*:*.1", nullptr, std::nullopt, "function=1"},
        SelectorCase{"FunctionAlone", ".2", nullptr, std::nullopt, "function=2"},
        SelectorCase{"SlotTooLarge", "20", nullptr, "invalid slot \"20\"", ""},
        SelectorCase{"NotHex", "zz", nullptr, "invalid slot \"zz\"", ""},
        SelectorCase{"FunctionTooLarge", "1.8", nullptr, "invalid function \"8\"", ""},
        SelectorCase{"TooManyColons", "0:0:0:0", nullptr, "invalid slot \"0:0:0:0\"", ""},
        SelectorCase{"Vendor", nullptr, "8086:", std::nullopt, "vendor=8086"},
        SelectorCase{"Device", nullptr, ":0166", std::nullopt, "device=166"},
        SelectorCase{"Class", nullptr, "::0300", std::nullopt, "class=300"},
        SelectorCase{"AllThree", nullptr, "10de:0fd5:0300", std::nullopt, "vendor=10de device=fd5 class=300"},
        SelectorCase{"ClassAndProgrammingInterface", nullptr, "::0c03:30", std::nullopt, "class=c03 progif=30"},
        SelectorCase{"ProgrammingInterfaceTooLarge", nullptr, "::0c03:100", "invalid programming interface \"100\"",
                     ""},
        SelectorCase{"TooManyParts", nullptr, "1:2:3:4:5",
                     "invalid ID \"1:2:3:4:5\": [vendor]:[device][:class[:progif]]", ""},
        SelectorCase{"NoColon", nullptr, "8086", "invalid ID \"8086\": [vendor]:[device][:class[:progif]]", ""},
        SelectorCase{"VendorTooLarge", nullptr, "18086:", "invalid vendor ID \"18086\"", ""}),
    [](const ::testing::TestParamInfo<SelectorCase>& row) { return std::string(row.param.name); });

}  // namespace
