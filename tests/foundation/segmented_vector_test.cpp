// SPDX-License-Identifier: MIT
#include "foundation/segmented_vector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using tvx::SegmentedVector;

// Counts the live instances, so that every element is seen destroyed exactly once.
struct Counted {
  explicit Counted(int v, int& counter) : value(v), live(&counter) { ++counter; }
  Counted(Counted&& other) noexcept : value(other.value), live(other.live) { ++*live; }
  Counted(const Counted&) = delete;
  ~Counted() { --*live; }
  int value;
  int* live;
};

std::vector<int> valuesOf(const SegmentedVector<Counted, 4>& v) {
  std::vector<int> values;
  for (const Counted& c : v) values.push_back(c.value);
  return values;
}

TEST(SegmentedVector, GrowsAcrossChunksWithoutMovingWhatItHolds) {
  int live = 0;
  SegmentedVector<Counted, 4> v;
  std::vector<const Counted*> placed;
  for (int i = 0; i < 10; ++i) placed.push_back(&v.emplace_back(i, live));
  EXPECT_EQ(v.size(), 10u);
  EXPECT_EQ(live, 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(&v[i], placed[i]) << i;
  EXPECT_EQ(valuesOf(v), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_THROW((void)v.at(10), std::out_of_range);
}

TEST(SegmentedVector, DropsFromTheFrontAndGrowsAgainAfterEmptying) {
  int live = 0;
  {
    SegmentedVector<Counted, 4> v;
    for (int i = 0; i < 9; ++i) v.emplace_back(i, live);
    for (int i = 0; i < 5; ++i) v.pop_front();  // the first chunk and one more element
    EXPECT_EQ(live, 4);
    EXPECT_EQ(v.front().value, 5);
    EXPECT_EQ(v.at(3).value, 8);
    EXPECT_EQ(valuesOf(v), (std::vector<int>{5, 6, 7, 8}));
    while (!v.empty()) v.pop_front();  // ends on a chunk boundary: the next element needs a new one
    EXPECT_EQ(live, 0);
    v.emplace_back(42, live);
    v.emplace_back(43, live);
    EXPECT_EQ(valuesOf(v), (std::vector<int>{42, 43}));
  }
  EXPECT_EQ(live, 0) << "the destructor ends what is left";
}

TEST(SegmentedVector, MovingHandsOverTheElements) {
  int live = 0;
  SegmentedVector<Counted, 4> a;
  for (int i = 0; i < 6; ++i) a.emplace_back(i, live);
  a.pop_front();
  SegmentedVector<Counted, 4> b(std::move(a));
  EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): a moved-from table is empty
  EXPECT_EQ(valuesOf(b), (std::vector<int>{1, 2, 3, 4, 5}));
  SegmentedVector<Counted, 4> c;
  c.emplace_back(99, live);
  c = std::move(b);
  EXPECT_EQ(valuesOf(c), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(live, 5);
}

}  // namespace
