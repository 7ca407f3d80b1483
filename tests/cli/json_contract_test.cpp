// SPDX-License-Identifier: MIT
// docs/json.md is the contract of `tarvex --json`: every key the tool prints, in every document
// (the reports of Mac snapshots with every part and with parts missing, the error objects, `efi
// build`, `efi decode`, `ioreg`, this machine's overview), is named there, and no text keeps the
// zero bytes a Mac's registry stores after it; every null figure of a report says why.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/command_output.h"

namespace {

using tvx::testing::outputOf;

const std::string kSnapshots = std::string(TARVEX_FIXTURES_DIR) + "/snapshots/";
const std::string kEfi = std::string(TARVEX_FIXTURES_DIR) + "/efi/";

// Every word inside `backticks` of the document: `{device, model}` names both keys.
std::set<std::string> documentedWords() {
  std::ifstream in(TARVEX_JSON_DOC);
  std::stringstream text;
  text << in.rdbuf();
  const std::string doc = text.str();
  std::set<std::string> words;
  static const std::regex quoted("`([^`]*)`");
  static const std::regex word("[A-Za-z_][A-Za-z0-9_]*");
  for (auto q = std::sregex_iterator(doc.begin(), doc.end(), quoted); q != std::sregex_iterator(); ++q) {
    const std::string inner = (*q)[1];
    for (auto w = std::sregex_iterator(inner.begin(), inner.end(), word); w != std::sregex_iterator(); ++w)
      words.insert(w->str());
  }
  return words;
}

struct Findings {
  std::set<std::string> keys;              // "cpu.failures.L3Cache.Key" style paths of the keys
  std::vector<std::string> nulTerminated;  // paths of texts that end with a zero byte
};

// Walks a document. The properties of a registry entry are keyed by the registry's own names, which
// the contract does not list, so their keys are not collected (their values are the registry's too).
void walk(const nlohmann::json& value, const std::string& path, Findings& found) {
  if (value.is_string() && value.get_ref<const std::string&>().ends_with('\0')) found.nulTerminated.push_back(path);
  if (value.is_array())
    for (const auto& element : value) walk(element, path + "[]", found);
  if (!value.is_object()) return;
  for (const auto& [key, inner] : value.items()) {
    found.keys.insert(path + "." + key);
    if (key == "properties" && inner.is_object()) continue;
    walk(inner, path + "." + key, found);
  }
}

struct Run {
  const char* name;
  std::string arguments;
};

class JsonContract : public ::testing::TestWithParam<Run> {};

TEST_P(JsonContract, EveryKeyIsDocumentedAndNoTextKeepsItsNul) {
  // The exit status is the reports' (a desktop has no battery); only the document is looked at.
  const auto out = outputOf(std::string(TARVEX_TOOL) + " --json " + GetParam().arguments + " 2>/dev/null || true");
  ASSERT_TRUE(out.has_value());
  const auto doc = nlohmann::json::parse(*out, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << *out;
  ASSERT_FALSE(doc.empty()) << "no document";

  Findings found;
  walk(doc, "", found);
  const auto words = documentedWords();
  for (const auto& path : found.keys) {
    const std::string key = path.substr(path.rfind('.') + 1);
    EXPECT_TRUE(words.contains(key)) << "\"" << key << "\" (at " << path << ") is not in docs/json.md";
  }
  EXPECT_TRUE(found.nulTerminated.empty()) << "a text ends with a zero byte at " << found.nulTerminated.front();
}

// A report's figures: each `null` one has its reason under "failures", and each entry there is an
// error object, never null.
TEST_P(JsonContract, EveryNullFigureHasItsFailureAndEveryFailureIsAnError) {
  const auto out = outputOf(std::string(TARVEX_TOOL) + " --json " + GetParam().arguments + " 2>/dev/null || true");
  ASSERT_TRUE(out.has_value());
  const auto doc = nlohmann::json::parse(*out, nullptr, false);
  ASSERT_TRUE(doc.is_object()) << *out;
  for (const auto& [name, report] : doc.items()) {
    if (!report.is_object() || !report.contains("failures")) continue;
    const auto& failures = report["failures"];
    ASSERT_TRUE(failures.is_object()) << name;
    for (const auto& [key, failure] : failures.items())
      EXPECT_TRUE(failure.is_object() && failure.contains("code")) << name << ".failures." << key << " is no error";
    for (const auto& [key, value] : report.items())
      EXPECT_TRUE(!value.is_null() || failures.contains(key)) << name << "." << key << " is null without a failure";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Documents, JsonContract,
    ::testing::Values(
        Run{"LaptopOverview", "--snapshot " + kSnapshots + "laptop-battery-intel-gpu"},
        Run{"DesktopOverviewWithoutBattery", "--snapshot " + kSnapshots + "desktop-two-gpus-behind-bridge"},
        Run{"EveryFigureFailing", "--snapshot " + kSnapshots + "languages-only"},
        Run{"PlatformWithoutSmc", "--snapshot " + kSnapshots + "no-smc platform"},
        Run{"MacWithoutRegistry", "--snapshot " + kSnapshots + "languages-only mac"},
        Run{"EfiBuild",
            "--snapshot " + kSnapshots + "laptop-battery-intel-gpu efi build " + kEfi + "laptop-ethernet.json"},
        Run{"EfiDecode", "efi decode " + kEfi + "one-device-worked-example.hex"},
        Run{"EfiDecodeTexts", "efi decode " + kEfi + "texts-wrapped.hex"},
        Run{"EfiBuildPlist", "efi build --plist " + kEfi + "converter-form.plist"},
        Run{"EfiPath", "efi path 'PciRoot(0x0)/Pci(0x2,0x0)'"},
        Run{"Ioreg", "--snapshot " + kSnapshots + "laptop-battery-intel-gpu ioreg"},
        Run{"IoregDeviceTree", "--snapshot " + kSnapshots +
                                   "laptop-battery-intel-gpu ioreg --plane "
                                   "IODeviceTree"},
        Run{"IoregSelected", "--snapshot " + kSnapshots + "laptop-battery-intel-gpu ioreg -r -c IOPCIDevice"},
        Run{"PciWithPaths", "--snapshot " + kSnapshots + "desktop-two-gpus-behind-bridge pci -v"},
        Run{"SystemProfilerAlone",
            "--snapshot " + std::string(TARVEX_FIXTURES_DIR) + "/profiler/macbookair-apple-silicon-bom.json"},
        Run{"ThisMachine", ""}),
    [](const ::testing::TestParamInfo<Run>& row) { return std::string(row.param.name); });

}  // namespace
