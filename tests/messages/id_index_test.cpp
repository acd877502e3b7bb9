// The index of listed ids while it grows: at every size, through its tables' growths, an id is
// found at its place once, a second put leaves the first, and an erased id is gone while the
// others stay.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "messages/id_index.h"

namespace zz::messages {
namespace {

std::string id_of(std::int64_t n) { return "6650a00000000000" + std::to_string(1000000 + n); }

// What each step does to the index at that size, past a few growths of the table.
struct Step {
  const char* name;
  std::int64_t size;  // ids indexed before the step (ids 0..size-1 at place -n)
};

void PrintTo(const Step& step, std::ostream* out) { *out << step.name; }

class IdIndexGrowing : public ::testing::TestWithParam<Step> {};

TEST_P(IdIndexGrowing, EveryIdIsFoundOnceAtItsPlace) {
  const Step step = GetParam();
  IdIndex index;
  for (std::int64_t n = 0; n < step.size; ++n) {
    const auto [at, added] = index.try_emplace(id_of(n), -n);
    ASSERT_TRUE(added) << n;
    ASSERT_EQ(*at, -n);
    // The oldest ids stay found while the tables grow around them.
    if (n % 997 == 0) {
      ASSERT_NE(index.find(id_of(0)), nullptr) << "after " << n;
      ASSERT_NE(index.find(id_of(n / 2)), nullptr) << "after " << n;
    }
  }
  // A second put of any id, in either table, leaves its first place.
  for (std::int64_t n = 0; n < step.size; n += 61) {
    const auto [at, added] = index.try_emplace(id_of(n), 7);
    EXPECT_FALSE(added) << n;
    EXPECT_EQ(*at, -n);
  }
  EXPECT_EQ(index.size(), static_cast<std::size_t>(step.size));
  // Every third id erased, then the next puts of new ids go on moving entries across.
  for (std::int64_t n = 0; n < step.size; n += 3) index.erase(id_of(n));
  for (std::int64_t n = step.size; n < step.size + step.size / 2; ++n) index.try_emplace(id_of(n), -n);
  std::size_t expected = 0;
  for (std::int64_t n = 0; n < step.size + step.size / 2; ++n) {
    const std::int64_t* at = index.find(id_of(n));
    if (n < step.size && n % 3 == 0) {
      EXPECT_EQ(at, nullptr) << n << " was erased";
    } else {
      ASSERT_NE(at, nullptr) << n;
      EXPECT_EQ(*at, -n);
      ++expected;
    }
  }
  EXPECT_EQ(index.size(), expected);
  EXPECT_EQ(index.find("not-an-id"), nullptr);
  index.clear();
  EXPECT_EQ(index.size(), 0U);
  EXPECT_EQ(index.find(id_of(1)), nullptr);
}

// Fewer ids than tables, a few in each, and a long history's worth.
INSTANTIATE_TEST_SUITE_P(Sizes, IdIndexGrowing,
                         ::testing::Values(Step{"fewer_than_tables", 40}, Step{"a_few_each", 2500},
                                           Step{"long_history", 90000}),
                         [](const ::testing::TestParamInfo<Step>& info) { return std::string(info.param.name); });

// A place found stays the same entry while the tables grow around it: the list renumbers
// through it.
TEST(IdIndex, APlaceFoundStaysItsIdsWhileTheIndexGrows) {
  IdIndex index;
  index.try_emplace(id_of(0), 0);
  std::int64_t* first = index.find(id_of(0));
  ASSERT_NE(first, nullptr);
  for (std::int64_t n = 1; n < 20000; ++n) index.try_emplace(id_of(n), n);
  *first = 41;
  EXPECT_EQ(*index.find(id_of(0)), 41);
  EXPECT_EQ(index.find(id_of(0)), first);
}

}  // namespace
}  // namespace zz::messages
