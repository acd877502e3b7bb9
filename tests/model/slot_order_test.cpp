#include "model/slot_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace zz::model {
namespace {

using Slot = SlotOrder::Slot;

// Every way of reading the order agrees with the plain list it should hold.
void expect_same(const SlotOrder& tree, const std::vector<Slot>& want, const std::string& step) {
  ASSERT_EQ(tree.size(), want.size()) << step;
  EXPECT_EQ(tree.in_order(), want) << step;
  EXPECT_EQ(std::vector<Slot>(tree.begin(), tree.end()), want) << step << ", walked";
  for (std::size_t k = 0; k < want.size(); ++k) {
    ASSERT_EQ(tree.at(k), want[k]) << step << ", place " << k;
    ASSERT_EQ(tree.place_of(want[k]), k) << step << ", slot " << want[k];
    ASSERT_TRUE(tree.contains(want[k])) << step;
  }
  EXPECT_EQ(tree.at(want.size()), SlotOrder::kNone) << step;
  // Read backwards and by leaps as well: the block read last is no help there.
  for (std::size_t k = want.size(); k-- > 0;) ASSERT_EQ(tree.at(k), want[k]) << step << ", back at " << k;
  for (std::size_t k = 0; k < want.size(); k += 1 + k % 37) ASSERT_EQ(tree.at(k), want[k]) << step << ", leap to " << k;
}

TEST(SlotOrder, ChangesOneEntryAtATimeAsAListWould) {
  // A list kept beside the order takes the same changes, the list's own way: moves up to the
  // top and down, entries put in anywhere (a slot given back and taken again among them) and
  // taken out anywhere, from empty and from a list made whole. Small blocks split and join
  // at nearly every step; the blocks as built hold the longest list in several.
  struct Case {
    std::size_t block;
    std::size_t start;
  };
  for (const auto [block, start] :
       {Case{2, 0}, Case{2, 7}, Case{3, 300}, Case{4, 1}, Case{8, 300}, Case{SlotOrder::kMostInBlock, 0},
        Case{SlotOrder::kMostInBlock, 1}, Case{SlotOrder::kMostInBlock, 7}, Case{SlotOrder::kMostInBlock, 3000}}) {
    SCOPED_TRACE("blocks of " + std::to_string(block));
    SlotOrder tree(block);
    std::vector<Slot> list(start);
    for (std::size_t i = 0; i < start; ++i) list[i] = static_cast<Slot>((i * 7919) % (start + 4001));
    tree.assign(list);
    expect_same(tree, list, "made of " + std::to_string(start));
    std::vector<Slot> free_slots;
    Slot next_new = 9000;
    std::mt19937 random(static_cast<std::uint32_t>(start + block) + 1);
    for (int step = 0; step < 600; ++step) {
      const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
      const int what = static_cast<int>(pick(4));
      std::string told;
      if (what <= 1 && list.size() >= 2) {
        const std::size_t from = pick(list.size());
        const std::size_t to = what == 0 ? pick(from + 1) : pick(list.size());
        tree.move(from, to);
        const Slot s = list[from];
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(from));
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(to), s);
        told = "move " + std::to_string(from) + " to " + std::to_string(to);
      } else if (what == 2 || list.empty()) {
        const std::size_t at = pick(list.size() + 1);
        Slot s = next_new++;
        if (!free_slots.empty()) {
          s = free_slots.back();
          free_slots.pop_back();
        }
        tree.insert(at, s);
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), s);
        told = "insert " + std::to_string(s) + " at " + std::to_string(at);
      } else {
        const std::size_t at = pick(list.size());
        const Slot gone = tree.erase(at);
        EXPECT_EQ(gone, list[at]);
        EXPECT_FALSE(tree.contains(gone));
        free_slots.push_back(gone);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
        told = "erase at " + std::to_string(at);
      }
      expect_same(tree, list, "from " + std::to_string(start) + ", step " + std::to_string(step) + ": " + told);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(SlotOrder, MovesOutOfRangeChangeNothing) {
  SlotOrder tree;
  tree.assign_first(4);
  tree.move(4, 0);
  tree.move(0, 4);
  tree.move(2, 2);
  EXPECT_EQ(tree.erase(4), SlotOrder::kNone);
  expect_same(tree, {0, 1, 2, 3}, "after moves out of range");
  tree.clear();
  EXPECT_TRUE(tree.empty());
  EXPECT_EQ(tree.first(), SlotOrder::kNone);
  EXPECT_FALSE(tree.contains(0));
}

}  // namespace
}  // namespace zz::model
