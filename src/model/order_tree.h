#pragma once

// An order of distinct small numbers (slots: where a list keeps each of its entries), changed
// one entry at a time. An entry moved, put in or taken out costs the depth of a balanced tree
// (about 20 steps at 100 000 entries), never a shift of the entries after it; the entry at a
// place and the place of an entry are found in as many steps, and a walk in order costs one
// step an entry. A chat list of 100 000 whose chat far down gets a message moves one entry.
//
// A tree of the slots themselves (a treap: each slot's priority is a hash of it, so the shape
// does not depend on the order of the changes); each node counts the entries under it.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace zz::model {

class OrderTree {
 public:
  using Slot = std::uint32_t;
  static constexpr Slot kNone = 0xFFFFFFFFu;

  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Slot;
    using difference_type = std::ptrdiff_t;
    using pointer = const Slot*;
    using reference = Slot;
    iterator() = default;
    iterator(const OrderTree* tree, Slot at) : tree_(tree), at_(at) {}
    Slot operator*() const { return at_; }
    iterator& operator++() {
      at_ = tree_->next(at_);
      return *this;
    }
    iterator operator++(int) {
      iterator was = *this;
      ++*this;
      return was;
    }
    bool operator==(const iterator& other) const { return at_ == other.at_; }

   private:
    const OrderTree* tree_ = nullptr;
    Slot at_ = kNone;
  };

  std::size_t size() const { return root_ == kNone ? 0 : nodes_[root_].count; }
  bool empty() const { return root_ == kNone; }
  bool contains(Slot slot) const { return slot < nodes_.size() && nodes_[slot].count != 0; }
  // The slot at `place` (< size()).
  Slot at(std::size_t place) const;
  // The place of `slot`, which is in the order.
  std::size_t place_of(Slot slot) const;
  // The first slot in order, and the one after `slot` (kNone after the last).
  Slot first() const;
  Slot next(Slot slot) const;
  iterator begin() const { return {this, first()}; }
  iterator end() const { return {this, kNone}; }

  // The order becomes `slots` (each named once), in one pass.
  void assign(const std::vector<Slot>& slots);
  // The order becomes 0, 1, ... n-1.
  void assign_first(std::size_t n);
  void clear();
  // `slot` (not in the order) comes in at `place` (<= size()).
  void insert(std::size_t place, Slot slot);
  // The slot at `place` goes; it is handed back.
  Slot erase(std::size_t place);
  // The slot at `from` goes to `to`, the ones between one place over.
  void move(std::size_t from, std::size_t to);
  // The slots in order.
  std::vector<Slot> in_order() const;

 private:
  struct Node {
    Slot left = kNone;
    Slot right = kNone;
    Slot parent = kNone;
    std::uint32_t count = 0;  // the slots under it with itself; 0: not in the order
  };
  static std::uint32_t priority(Slot slot);
  std::uint32_t count(Slot slot) const { return slot == kNone ? 0 : nodes_[slot].count; }
  void recount(Slot slot);
  void make_room(Slot slot);
  // The first `k` slots of the tree at `t` and the rest.
  void split(Slot t, std::size_t k, Slot& left, Slot& right);
  Slot merge(Slot left, Slot right);
  void build(const Slot* slots, std::size_t n);

  std::vector<Node> nodes_;
  Slot root_ = kNone;
};

}  // namespace zz::model
