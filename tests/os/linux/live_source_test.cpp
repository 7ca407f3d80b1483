// SPDX-License-Identifier: MIT
// The live source: the preferred languages it reads from the Linux locale environment, and the
// public switch to a saved Linux tree.
#include "os/linux/live_source.h"

#include <gtest/gtest.h>
#include <tarvex/snapshot.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kernel_value_reading.h"
#include "os/kernel_values.h"
#include "os/source.h"
#include "support/row_name.h"
#include "support/scoped_source.h"
#include "support/temp_tree.h"

namespace {

using tvx::os::linux_source::LocaleEnvironment;
using Languages = std::vector<std::string>;

// LANGUAGE first (a list), else the first set of LC_ALL, LC_MESSAGES, LANG; C and POSIX name no
// language; codeset and modifier are dropped; each tag appears once.
struct LocaleRow {
  const char* name;
  LocaleEnvironment environment;
  Languages expected;
};

class PreferredLanguages : public ::testing::TestWithParam<LocaleRow> {};

TEST_P(PreferredLanguages, FollowTheLocaleEnvironment) {
  EXPECT_EQ(tvx::os::linux_source::preferredLanguages(GetParam().environment), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PreferredLanguages,
    ::testing::Values(
        LocaleRow{
            "languageListFirst", {"de_DE:fr:en_GB", "it_IT.UTF-8", std::nullopt, "es_ES"}, {"de-DE", "fr", "en-GB"}},
        LocaleRow{"lcAllBeforeLang", {std::nullopt, "it_IT.UTF-8", "pt_BR", "es_ES"}, {"it-IT"}},
        LocaleRow{"lcMessagesBeforeLang", {std::nullopt, std::nullopt, "pt_BR.UTF-8", "es_ES"}, {"pt-BR"}},
        LocaleRow{"langLast", {std::nullopt, std::nullopt, std::nullopt, "de_DE.UTF-8@euro"}, {"de-DE"}},
        LocaleRow{"cLocaleIsNoPreference", {std::nullopt, "C.UTF-8", std::nullopt, "de_DE"}, {}},
        LocaleRow{"posixIsNoPreference", {std::nullopt, std::nullopt, std::nullopt, "POSIX"}, {}},
        LocaleRow{"nothingSet", {}, {}},
        LocaleRow{"cEntriesAndRepeatsDropped",
                  {"C:de_DE:de_DE.UTF-8::en", std::nullopt, std::nullopt, std::nullopt},
                  {"de-DE", "en"}}),
    tvx::testing::RowName{});

// A saved tree answers every later query as this machine's own would; a folder that holds no
// Linux tree is refused with its reason, and the machine answered for stays.
class UseLinuxRoot : public ::testing::Test {
 protected:
  // Puts whatever source was active back afterwards, whichever the test switched to.
  tvx::testing::ScopedSource guard{[] {
    auto table = std::make_shared<tvx::os::KernelValueTable>();
    table->setText("hw.model", "Before");
    auto source = std::make_shared<tvx::os::Source>();
    source->kernelValues = table;
    return source;
  }()};
};

using tvx::os::testing::Expected;
using tvx::os::testing::readValue;

TEST_F(UseLinuxRoot, ASavedTreeAnswersEveryLaterQuery) {
  std::string error;
  ASSERT_TRUE(tvx::useLinuxRoot(TARVEX_FIXTURES_DIR "/linux/x86-two-packages-one-offline-cpu", &error)) << error;
  EXPECT_EQ(readValue("hw.model", std::string()), Expected(std::string("Invented Box 7")));
  EXPECT_EQ(readValue("hw.packages", int32_t{}), Expected(int32_t{2}));
}

struct RefusedRootRow {
  const char* name;
  std::string folder;  // below the test's own folder
  const char* reason;
};

TEST_F(UseLinuxRoot, AFolderWithoutALinuxTreeIsRefused) {
  tvx::testing::TempTree tree({{"empty/.keep", ""},
                               {"plain-file", "x"},
                               {"etc-only/etc/hostname", "box\n"},
                               {"host/sys/devices/.keep", ""},
                               {"linked/proc/cpuinfo", "processor\t: 0\n"}});
  // sys a link to a folder outside the tree, as a link to the host's own /sys would be.
  std::filesystem::create_directory_symlink(tree.root() / "host/sys", tree.root() / "linked/sys");
  const RefusedRootRow rows[] = {
      {"sysLinkedOutOfTheTree", "linked", "sys leads out of the tree"},
      {"missing", "no-such-folder", "not a readable directory"},
      {"file", "plain-file", "not a readable directory"},
      {"empty", "empty", "neither a proc nor a sys folder"},
      {"otherFolders", "etc-only", "neither a proc nor a sys folder"},
  };
  for (const auto& row : rows) {
    std::string error;
    const std::string folder = (tree.root() / row.folder).string();
    EXPECT_FALSE(tvx::useLinuxRoot(folder, &error)) << row.name;
    EXPECT_NE(error.find(folder), std::string::npos) << row.name << ": " << error;
    EXPECT_NE(error.find(row.reason), std::string::npos) << row.name << ": " << error;
    EXPECT_EQ(readValue("hw.model", std::string()), Expected(std::string("Before"))) << row.name;
  }
  EXPECT_FALSE(tvx::useLinuxRoot(""));
}

}  // namespace
