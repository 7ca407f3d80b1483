// SPDX-License-Identifier: MIT
// A snapshot folder as the source: the reader of its AppleLanguages.txt and the loader that uses
// it, and the public switch to a folder: a readable folder answers every later query; a malformed
// one is refused with the file named and leaves the machine answered for in place.
#include "os/snapshot/snapshot_source.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tarvex/common.h>
#include <tarvex/snapshot.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/kernel_values.h"
#include "os/process_environment.h"
#include "support/row_name.h"
#include "support/scoped_source.h"
#include "support/temp_tree.h"

namespace {

using Languages = std::vector<std::string>;
using tvx::testing::PrintTo;

// The list as `defaults read` prints it: quoted or bare items, escapes, a trailing comma.
struct ListRow {
  const char* name;
  std::string text;
  Languages expected;
};

class ParseLanguageList : public ::testing::TestWithParam<ListRow> {};

TEST_P(ParseLanguageList, ReadsTheItems) {
  auto parsed = tvx::os::snapshot::parseLanguageList(GetParam().text);
  ASSERT_TRUE(parsed.ok()) << parsed.refusal().describe();
  EXPECT_EQ(*parsed, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, ParseLanguageList,
                         ::testing::Values(ListRow{"quotedAndBare", "(\n    \"en-US\",\n    de\n)\n", {"en-US", "de"}},
                                           ListRow{"trailingComma", "(en, fr,)", {"en", "fr"}},
                                           ListRow{"empty", "(\n)\n", {}},
                                           ListRow{"escapes",
                                                   R"(("a\"b", "\U00e9t\U00e9", "x\\y"))",
                                                   {"a\"b", "\xC3\xA9t\xC3\xA9", "x\\y"}}),
                         tvx::testing::RowName{});

// Anything else is refused with the line where reading stopped.
struct BadListRow {
  const char* name;
  std::string text;
  std::string error;
};

class RefuseLanguageList : public ::testing::TestWithParam<BadListRow> {};

TEST_P(RefuseLanguageList, SaysWhereAndWhy) {
  EXPECT_EQ(tvx::os::snapshot::parseLanguageList(GetParam().text).refusal().describe(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RefuseLanguageList,
    ::testing::Values(
        BadListRow{"missingKeyMessage",
                   "The domain/default pair of (kCFPreferencesAnyApplication, AppleLanguages) does not exist\n",
                   "line 1: expected '(' to open the list"},
        BadListRow{"missingComma", "(\n  en\n  de\n)", "line 3: expected ',' or ')' after an item"},
        BadListRow{"unclosed", "(\n  en,\n", "line 3: the list is not closed with ')'"},
        BadListRow{"unterminatedQuote", "(\n \"en", "line 2: unterminated quoted string"},
        BadListRow{"loneSurrogateEscape", R"(("\UD800"))", "line 1: malformed \\U escape"},
        BadListRow{"truncatedEscape", R"(("\U00e"))", "line 1: malformed \\U escape"},
        BadListRow{"textAfterList", "(en)\nmore", "line 2: text after the closing ')'"},
        BadListRow{"notUtf8", "(\"\xFF\")", "line 1: a language that is not UTF-8 text"}),
    tvx::testing::RowName{});

// A snapshot folder with the file answers its languages; a malformed file refuses the folder.
TEST(SnapshotLanguages, ComeFromTheFolder) {
  auto source = tvx::os::snapshot::loadSnapshot(TARVEX_FIXTURES_DIR "/snapshots/languages-only");
  ASSERT_TRUE(source.ok()) << source.refusal().describe();
  ASSERT_TRUE((*source)->userDefaults);
  auto languages = (*source)->userDefaults->objectForKey(tvx::os::kAppleLanguagesKey);
  ASSERT_TRUE(languages && languages->asArray());
  EXPECT_EQ(*languages->asArray(), (tvx::Array{"en-US", "de", "fr-CA"}));
}

TEST(SnapshotLanguages, MalformedFileNamesFileAndLine) {
  auto source = tvx::os::snapshot::loadSnapshot(TARVEX_FIXTURES_DIR "/snapshots/languages-malformed");
  ASSERT_FALSE(source.ok());
  const std::string error = source.refusal().describe();
  EXPECT_NE(error.find("AppleLanguages.txt: line 2:"), std::string::npos) << error;
}

// A snapshot folder is whatever a user points at, so only its regular files are read, each up to
// a size and only from the folder itself: a FIFO (planted, or put in place of a file between a
// look and the open) would block the loader for ever, a link to /dev/zero never ends, a huge
// sparse file would be read whole, and a link out of the folder would show another file's lines
// in the messages. Each is refused with the file named; a link within the folder is followed.
struct PlantedFileRow {
  const char* name;
  const char* file;  // in a folder that holds the laptop's dumps
  std::function<void(const std::filesystem::path& file, const std::filesystem::path& outside)> plant;
  const char* refusal;  // empty: the folder loads
};

void replaceWith(const std::filesystem::path& file, const std::function<void()>& make) {
  std::filesystem::remove(file);
  make();
}

const PlantedFileRow kPlantedFiles[] = {
    {"sysctlFifo", "sysctl.txt",
     [](const auto& f, const auto&) { replaceWith(f, [&] { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }); },
     "is not a regular file"},
    {"vmStatFifo", "vm_stat.txt",
     [](const auto& f, const auto&) { replaceWith(f, [&] { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }); },
     "is not a regular file"},
    {"languagesFifo", "AppleLanguages.txt", [](const auto& f, const auto&) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
     "is not a regular file"},
    {"registryFifo", "ioreg.txt",
     [](const auto& f, const auto&) { replaceWith(f, [&] { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }); },
     "is not a regular file"},
    {"linkToDevZero", "sysctl.txt",
     [](const auto& f, const auto&) { replaceWith(f, [&] { std::filesystem::create_symlink("/dev/zero", f); }); },
     "is not a regular file"},
    {"hugeSparseSysctl", "sysctl.txt",
     [](const auto& f, const auto&) { std::filesystem::resize_file(f, tvx::os::snapshot::kMaxTextDumpBytes + 1); },
     "larger than 64 MB, refused"},
    {"hugeSparseRegistry", "ioreg.txt",
     [](const auto& f, const auto&) { std::filesystem::resize_file(f, tvx::os::snapshot::kMaxSnapshotFileBytes + 1); },
     "larger than 512 MB, refused"},
    {"linkOutOfTheFolder", "ioreg.txt",
     [](const auto& f, const auto& outside) {
       replaceWith(f, [&] { std::filesystem::create_symlink(outside / "passwd", f); });
     },
     "is a link that leads out of the folder"},
    {"linkWithinTheFolder", "sysctl.txt",
     [](const auto& f, const auto&) {
       std::filesystem::create_directory(f.parent_path() / "saved");
       std::filesystem::rename(f, f.parent_path() / "saved" / "sysctl-2020.txt");
       std::filesystem::create_symlink("saved/sysctl-2020.txt", f);
     },
     ""},
};

class PlantedFile : public ::testing::TestWithParam<PlantedFileRow> {};

TEST_P(PlantedFile, IsRefusedWithoutBlockingOrReadingPastTheFolder) {
  const PlantedFileRow& row = GetParam();
  tvx::testing::TempTree outside(tvx::testing::TempTree::Files{{"passwd", "root:x:0:0:root:/root:/bin/bash\n"}});
  tvx::testing::TempTree tree;
  const auto folder = tree.copy(TARVEX_FIXTURES_DIR "/snapshots/laptop-battery-intel-gpu", "mac");
  const auto file = folder / row.file;
  row.plant(file, outside.root());

  auto loading = std::async(std::launch::async, [&] { return tvx::os::snapshot::loadSnapshot(folder); });
  if (loading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    // Give the blocked reader a writer and an end, so that the test ends with its failure.
    const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    FAIL() << "the loader blocked on " << row.file;
  }
  auto source = loading.get();
  if (std::string(row.refusal).empty()) {
    EXPECT_TRUE(source.ok()) << source.refusal().describe();
    return;
  }
  ASSERT_FALSE(source.ok());
  const std::string error = source.refusal().describe();
  EXPECT_NE(error.find(file.string() + ": " + row.refusal), std::string::npos) << error;
  EXPECT_EQ(error.find("root:x"), std::string::npos) << "the outside file was read: " << error;
}

INSTANTIATE_TEST_SUITE_P(Rows, PlantedFile, ::testing::ValuesIn(kPlantedFiles), tvx::testing::RowName{});

// A folder that cannot be listed is refused rather than read as one without any file. Root reads
// every folder whatever its mode, so this needs another user.
TEST(SnapshotFolder, ThatCannotBeListedIsRefused) {
  if (::geteuid() == 0) GTEST_SKIP() << "root lists every folder; tests/cli checks this as another user";
  tvx::testing::TempTree tree;
  const auto folder = tree.copy(TARVEX_FIXTURES_DIR "/snapshots/machine-macbook-pro", "mac");
  std::filesystem::permissions(folder, std::filesystem::perms::none);
  auto source = tvx::os::snapshot::loadSnapshot(folder);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  ASSERT_FALSE(source.ok());
  EXPECT_NE(source.refusal().describe().find("cannot read snapshot folder " + folder.string()), std::string::npos)
      << source.refusal().describe();
}

// A folder holding nothing a snapshot is read from is refused rather than read as a Mac without a
// single answer; one file of any kind a snapshot reads is enough.
TEST(SnapshotFolder, WithNothingASnapshotReadsIsRefused) {
  struct Row {
    const char* name;
    tvx::testing::TempTree::Files files;
    bool loads;
  } rows[] = {
      {"empty", {}, false},
      {"other files only", {{"notes.txt", "to fill\n"}, {"pci.ids", "8086  Intel Corporation\n"}}, false},
      {"a listing", {{"sysctl.txt", "hw.ncpu: 4\n"}}, true},
      {"languages", {{"AppleLanguages.txt", "(\n    en\n)\n"}}, true},
      {"a registry dump", {{"ioreg.txt", "+-o Root  <class IORegistryEntry, id 0x100000100>\n"}}, true},
  };
  for (const Row& row : rows) {
    tvx::testing::TempTree tree(row.files);
    auto source = tvx::os::snapshot::loadSnapshot(tree.root());
    EXPECT_EQ(source.ok(), row.loads) << row.name;
    if (source.ok()) continue;
    EXPECT_NE(source.refusal().describe().find("holds no file a snapshot is read from"), std::string::npos)
        << row.name << ": " << source.refusal().describe();
  }
}

// A text dump a publisher saved under the registry explorer's name is read by what it holds, in a
// folder and alone.
TEST(SnapshotFolder, ReadsATextDumpNamedAsARegistryExplorerFileByItsContent) {
  tvx::testing::TempTree tree;
  tree.copy(TARVEX_FIXTURES_DIR "/snapshots/intel-registry-only/ioreg.txt", "Mac Pro.ioreg");
  for (const auto& snapshot : {tree.root(), tree.root() / "Mac Pro.ioreg"}) {
    auto source = tvx::os::snapshot::loadSnapshot(snapshot);
    ASSERT_TRUE(source.ok()) << snapshot << ": " << source.refusal().describe();
    tvx::testing::ScopedSource guard(*source);
    std::optional<std::string> model;
    EXPECT_TRUE(TVX_Common::deviceModel(model, nullptr)) << snapshot;
    EXPECT_EQ(model, "iMac99,1") << snapshot;
  }
}

// The public switch to a folder.
const std::string kSnapshots = std::string(TARVEX_FIXTURES_DIR) + "/snapshots/";

std::optional<std::string> model() {
  std::optional<std::string> m;
  TVX_Common::deviceModel(m, nullptr);
  return m;
}

class UseSnapshot : public ::testing::Test {
 protected:
  // Puts whatever source was active back afterwards, whichever the test switched to.
  tvx::testing::ScopedSource guard{[] {
    auto table = std::make_shared<tvx::os::KernelValueTable>();
    table->setText("hw.model", "Macmini6,2");
    auto s = std::make_shared<tvx::os::Source>();
    s->kernelValues = table;
    return s;
  }()};
};

TEST_F(UseSnapshot, AReadableFolderAnswersEveryLaterQuery) {
  std::string error;
  ASSERT_TRUE(tvx::useSnapshot(kSnapshots + "machine-macbook-pro", &error)) << error;
  EXPECT_EQ(model(), "MacBookPro11,1");
}

TEST_F(UseSnapshot, AMalformedFolderIsRefusedAndTheMachineStays) {
  std::string error;
  EXPECT_FALSE(tvx::useSnapshot(kSnapshots + "languages-malformed", &error));
  EXPECT_NE(error.find("AppleLanguages.txt"), std::string::npos) << error;
  EXPECT_FALSE(tvx::useSnapshot(kSnapshots + "no-such-folder"));
  EXPECT_EQ(model(), "Macmini6,2");
}

}  // namespace
