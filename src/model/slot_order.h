#pragma once

// An order of distinct small numbers (slots: where a list keeps each of its entries), changed
// one entry at a time. The order is cut into blocks of a few hundred slots, and each slot knows
// its block and its index there: an entry moved, put in or taken out shifts the slots of at
// most two blocks (four bytes each), never the entries after it in the list; the place of a
// slot and the slot at a place add up the sizes of the blocks before it (a few hundred at
// 100 000 entries). A walk in order and the order made whole read memory one after the other,
// as a plain list would: the chat list reads its order whole on every new list.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace zz::model {

class SlotOrder {
 public:
  using Slot = std::uint32_t;
  static constexpr Slot kNone = 0xFFFFFFFFu;
  // A block splits in two past this many slots and is joined to a neighbour when it falls
  // to a quarter of it.
  static constexpr std::size_t kMostInBlock = 512;

  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Slot;
    using difference_type = std::ptrdiff_t;
    using pointer = const Slot*;
    using reference = Slot;
    iterator() = default;
    iterator(const SlotOrder* order, Slot at) : order_(order), at_(at) {}
    Slot operator*() const { return at_; }
    iterator& operator++() {
      at_ = order_->next(at_);
      return *this;
    }
    iterator operator++(int) {
      iterator was = *this;
      ++*this;
      return was;
    }
    bool operator==(const iterator& other) const { return at_ == other.at_; }

   private:
    const SlotOrder* order_ = nullptr;
    Slot at_ = kNone;
  };

  SlotOrder() = default;
  // Blocks of at most `most_in_block` slots (at least 2): small ones show a test many splits.
  explicit SlotOrder(std::size_t most_in_block) : most_(most_in_block < 2 ? 2 : most_in_block) {}

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool contains(Slot slot) const { return slot < where_.size() && where_[slot].block != kNone; }
  // The slot at `place` (kNone at size() or past it). A place in the block read last or the
  // next one is found in one step (a loop over the places), another by the blocks' sizes.
  Slot at(std::size_t place) const;
  // The place of `slot`, which is in the order.
  std::size_t place_of(Slot slot) const;
  // The first slot in order, and the one after `slot` (kNone after the last).
  Slot first() const { return blocks_in_order_.empty() ? kNone : blocks_[blocks_in_order_.front()].entries.front(); }
  Slot next(Slot slot) const;
  iterator begin() const { return {this, first()}; }
  iterator end() const { return {this, kNone}; }

  // The order becomes `order` (each named once), in one pass.
  void assign(const std::vector<Slot>& order);
  // The order becomes 0, 1, ... n-1.
  void assign_first(std::size_t n);
  void clear();
  // `slot` (not in the order) comes in at `place` (<= size()).
  void insert(std::size_t place, Slot slot);
  // The slot at `place` (< size()) goes; it is handed back.
  Slot erase(std::size_t place);
  // The slot at `from` goes to `to`, the ones between one place over; out of range, nothing.
  void move(std::size_t from, std::size_t to);
  // The slots in order.
  std::vector<Slot> in_order() const;

 private:
  struct Block {
    std::vector<Slot> entries;
    std::uint32_t place = 0;  // in blocks_in_order_
  };
  struct Where {
    std::uint32_t block = kNone;
    std::uint32_t index = 0;
  };
  // The block holding `place` and the place's index in it; a place at the end names the last
  // block and its size.
  std::pair<std::uint32_t, std::size_t> find(std::size_t place) const;
  std::uint32_t new_block();
  void drop_block(std::uint32_t block);
  // The slots of `block` from `from` on learn their index (and block).
  void renumber(std::uint32_t block, std::size_t from);
  void split(std::uint32_t block);
  void join_if_small(std::uint32_t block);

  std::size_t most_ = kMostInBlock;
  std::vector<Block> blocks_;
  std::vector<std::uint32_t> free_blocks_;
  std::vector<std::uint32_t> blocks_in_order_;
  std::vector<Where> where_;
  std::size_t size_ = 0;
  // The block at() read last: its place among the blocks and the entries before it.
  mutable std::size_t read_block_ = kNoBlock;
  mutable std::size_t read_before_ = 0;
  static constexpr std::size_t kNoBlock = static_cast<std::size_t>(-1);
};

}  // namespace zz::model
