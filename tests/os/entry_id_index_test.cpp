// SPDX-License-Identifier: MIT
#include "os/entry_id_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using tvx::os::EntryIdIndex;

// Entries as the registry holds them: the index keeps references, the IDs stay with the entries.
struct Entries {
  std::vector<uint64_t> ids;
  uint64_t operator()(EntryIdIndex::Ref ref) const { return ids[ref]; }
};

struct EraseCase {
  const char* name;
  uint64_t firstID;
  uint64_t step;  // IDs in a run, or spread far apart
  size_t count;
  size_t eraseEvery;
};

void PrintTo(const EraseCase& c, std::ostream* out) { *out << c.name; }

class EntryIdIndexErase : public testing::TestWithParam<EraseCase> {};

// Erasing moves later entries of a run back into the gap; whatever stays must still be found,
// whatever went must not, across growths of the table.
TEST_P(EntryIdIndexErase, KeepsEveryOtherEntryFindable) {
  const EraseCase& c = GetParam();
  Entries entries;
  EntryIdIndex index;
  for (size_t i = 0; i < c.count; ++i) {
    entries.ids.push_back(c.firstID + i * c.step);
    index.insert(static_cast<EntryIdIndex::Ref>(i), entries);
  }
  for (size_t i = 0; i < c.count; i += c.eraseEvery) index.erase(entries.ids[i], entries);
  index.erase(1, entries);  // an ID nobody holds changes nothing

  size_t kept = 0;
  for (size_t i = 0; i < c.count; ++i) {
    const auto found = index.find(entries.ids[i], entries);
    if (i % c.eraseEvery == 0) {
      EXPECT_FALSE(found) << "erased id " << entries.ids[i];
    } else {
      ASSERT_TRUE(found) << "kept id " << entries.ids[i];
      EXPECT_EQ(*found, i);
      ++kept;
    }
  }
  EXPECT_EQ(index.size(), kept);
  EXPECT_FALSE(index.find(c.firstID + c.count * c.step, entries));
}

INSTANTIATE_TEST_SUITE_P(Runs, EntryIdIndexErase,
                         testing::Values(EraseCase{"registryRun", 0x100000100, 1, 5000, 3},
                                         EraseCase{"spreadFarApart", 0x100000000, 0x100000000, 700, 2},
                                         EraseCase{"allErased", 0x100000100, 1, 64, 1},
                                         EraseCase{"oneErased", 0x100000100, 1, 40, 40}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(EntryIdIndex, AnEmptyIndexFindsNothing) {
  Entries entries;
  EntryIdIndex index;
  EXPECT_FALSE(index.find(0x100000100, entries));
  index.erase(0x100000100, entries);
  EXPECT_EQ(index.size(), 0u);
}

}  // namespace
