/*
 * Keeps an order of slots in blocks, with where_ as the reverse index from a slot to its block and
 * position; the two must change together. insert and erase find the place, edit one block,
 * renumber its tail, then let split or join_if_small bring the block sizes back in bounds. No
 * emptied block stays in blocks_in_order_, so first and next can take front() unchecked. at()
 * remembers the block it read last in mutable members, so a const read still writes, and each
 * change of the order resets that memory.
 */
#include "model/slot_order.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace zz::model {

std::pair<std::uint32_t, std::size_t> SlotOrder::find(std::size_t place) const {
  for (const std::uint32_t b : blocks_in_order_) {
    const std::size_t n = blocks_[b].entries.size();
    // A place on the border of two blocks belongs to the later one: with blocks of 3 and 2, place
    // 3 gives index 0 of the second, place 5 the end of the second, and place 6 kNone.
    if (place < n) return {b, place};
    place -= n;
  }
  if (blocks_in_order_.empty() || place > 0) return {kNone, 0};
  const std::uint32_t last = blocks_in_order_.back();
  return {last, blocks_[last].entries.size()};
}

SlotOrder::Slot SlotOrder::at(std::size_t place) const {
  if (place >= size_) return kNone;
  // After a reset read_block_ is the largest size_t, so this bound fails first and a stale
  // read_before_ is never used.
  if (read_block_ < blocks_in_order_.size() && place >= read_before_) {
    const std::vector<Slot>& read = blocks_[blocks_in_order_[read_block_]].entries;
    if (place < read_before_ + read.size()) return read[place - read_before_];
    if (read_block_ + 1 < blocks_in_order_.size() &&
        place - read_before_ - read.size() < blocks_[blocks_in_order_[read_block_ + 1]].entries.size()) {
      // One step forward: with blocks of 3 and 4 and the first one remembered, place 3 sets
      // read_before_ to 3 and reads index 0 of the second.
      read_before_ += read.size();
      ++read_block_;
      return blocks_[blocks_in_order_[read_block_]].entries[place - read_before_];
    }
  }
  // A jump backwards or further ahead adds up sizes from the front and remembers the block it
  // lands in.
  std::size_t before = 0;
  for (std::size_t p = 0; p < blocks_in_order_.size(); ++p) {
    const std::vector<Slot>& entries = blocks_[blocks_in_order_[p]].entries;
    if (place < before + entries.size()) {
      read_block_ = p;
      read_before_ = before;
      return entries[place - before];
    }
    before += entries.size();
  }
  return kNone;
}

std::size_t SlotOrder::place_of(Slot slot) const {
  // Not checked: the slot must be in the order, since an absent one has no block to look up. Index
  // 2 in the second block, after a block of 3, gives place 5.
  const Where w = where_[slot];
  std::size_t place = w.index;
  const std::uint32_t upto = blocks_[w.block].place;
  for (std::uint32_t p = 0; p < upto; ++p) place += blocks_[blocks_in_order_[p]].entries.size();
  return place;
}

SlotOrder::Slot SlotOrder::next(Slot slot) const {
  if (slot == kNone) return kNone;
  const Where w = where_[slot];
  const Block& b = blocks_[w.block];
  if (w.index + 1 < b.entries.size()) return b.entries[w.index + 1];
  // The block's own place leads straight to the following block, so a walk in order never adds up
  // sizes.
  const std::size_t after = static_cast<std::size_t>(b.place) + 1;
  return after < blocks_in_order_.size() ? blocks_[blocks_in_order_[after]].entries.front() : kNone;
}

std::uint32_t SlotOrder::new_block() {
  if (!free_blocks_.empty()) {
    // A reused block comes back with no entries but with its old `place`; the caller has to list
    // it and set the place anew.
    const std::uint32_t b = free_blocks_.back();
    free_blocks_.pop_back();
    return b;
  }
  blocks_.emplace_back();
  return static_cast<std::uint32_t>(blocks_.size() - 1);
}

void SlotOrder::drop_block(std::uint32_t block) {
  const std::uint32_t place = blocks_[block].place;
  blocks_in_order_.erase(blocks_in_order_.begin() + place);
  // The blocks behind the gap moved one to the left, and next and place_of rely on their stored
  // places.
  for (std::size_t p = place; p < blocks_in_order_.size(); ++p)
    blocks_[blocks_in_order_[p]].place = static_cast<std::uint32_t>(p);
  blocks_[block].entries = {};
  free_blocks_.push_back(block);
}

void SlotOrder::renumber(std::uint32_t block, std::size_t from) {
  const std::vector<Slot>& entries = blocks_[block].entries;
  for (std::size_t i = from; i < entries.size(); ++i) where_[entries[i]] = {block, static_cast<std::uint32_t>(i)};
}

void SlotOrder::split(std::uint32_t block) {
  const std::uint32_t half = new_block();  // may move blocks_: no reference is held over it
  const std::uint32_t place = blocks_[block].place + 1;
  std::vector<Slot>& entries = blocks_[block].entries;
  // With a limit of 512 a block splits at 513: 256 entries stay and 257 go to the new block. The
  // ones that stay keep their index, so only the new half is renumbered.
  const auto middle = entries.begin() + static_cast<std::ptrdiff_t>(entries.size() / 2);
  blocks_[half].entries.assign(middle, entries.end());
  entries.erase(middle, entries.end());
  blocks_in_order_.insert(blocks_in_order_.begin() + place, half);
  for (std::size_t p = place; p < blocks_in_order_.size(); ++p)
    blocks_[blocks_in_order_[p]].place = static_cast<std::uint32_t>(p);
  renumber(half, 0);
}

void SlotOrder::join_if_small(std::uint32_t block) {
  const std::size_t n = blocks_[block].entries.size();
  if (n == 0) {
    drop_block(block);
    return;
  }
  // At the default limit, 128 entries or fewer look for a neighbour; with limits of 2 or 3 the
  // quarter is 0 and blocks go only when empty.
  if (n > most_ / 4 || blocks_in_order_.size() < 2) return;
  // Into the smaller neighbour: the joined block stays within bounds, and lists that only
  // shrink keep their blocks few.
  const std::uint32_t place = blocks_[block].place;
  const std::uint32_t before = place > 0 ? blocks_in_order_[place - 1] : kNone;
  const std::uint32_t after = place + 1 < blocks_in_order_.size() ? blocks_in_order_[place + 1] : kNone;
  std::uint32_t into = before;
  if (into == kNone || (after != kNone && blocks_[after].entries.size() < blocks_[before].entries.size())) into = after;
  // 128 entries join a neighbour of 384, making 512, but not one of 385, which would be over the
  // limit at once.
  if (blocks_[into].entries.size() + n > most_) return;
  std::vector<Slot>& to = blocks_[into].entries;
  const std::vector<Slot>& from = blocks_[block].entries;
  if (into == before) {
    const std::size_t at = to.size();
    to.insert(to.end(), from.begin(), from.end());
    renumber(into, at);
  } else {
    // Entries put in front shift all those already there, so the whole block is renumbered;
    // appended ones need it only from the old end.
    to.insert(to.begin(), from.begin(), from.end());
    renumber(into, 0);
  }
  drop_block(block);
}

void SlotOrder::assign(const std::vector<Slot>& order) {
  clear();
  // Blocks half full: moves into them split none for a while.
  const std::size_t per_block = std::max<std::size_t>(1, most_ / 2);
  Slot highest = 0;
  for (const Slot s : order) highest = std::max(highest, s);
  // where_ is indexed by slot value, so its size follows the highest slot, not the number of
  // slots. clear() emptied it, so values not listed read as absent.
  if (!order.empty()) where_.resize(static_cast<std::size_t>(highest) + 1);
  for (std::size_t from = 0; from < order.size(); from += per_block) {
    const std::uint32_t b = new_block();
    const std::size_t to = std::min(order.size(), from + per_block);
    blocks_[b].entries.assign(order.begin() + static_cast<std::ptrdiff_t>(from),
                              order.begin() + static_cast<std::ptrdiff_t>(to));
    blocks_[b].place = static_cast<std::uint32_t>(blocks_in_order_.size());
    blocks_in_order_.push_back(b);
    renumber(b, 0);
  }
  size_ = order.size();
}

void SlotOrder::assign_first(std::size_t n) {
  std::vector<Slot> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<Slot>(i);
  assign(order);
}

void SlotOrder::clear() {
  read_block_ = kNoBlock;
  blocks_.clear();
  free_blocks_.clear();
  blocks_in_order_.clear();
  where_.clear();
  size_ = 0;
}

void SlotOrder::insert(std::size_t place, Slot slot) {
  if (place > size_ || contains(slot)) return;
  // The remembered block may shift or split, so at() must start over.
  read_block_ = kNoBlock;
  if (slot >= where_.size()) where_.resize(static_cast<std::size_t>(slot) + 1);
  if (blocks_in_order_.empty()) {
    const std::uint32_t b = new_block();
    blocks_[b].place = 0;
    blocks_in_order_.push_back(b);
  }
  const auto [block, index] = find(place);
  std::vector<Slot>& entries = blocks_[block].entries;
  entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(index), slot);
  // From `index` on, this records the new slot as well as the ones it pushed back.
  renumber(block, index);
  ++size_;
  if (blocks_[block].entries.size() > most_) split(block);
}

SlotOrder::Slot SlotOrder::erase(std::size_t place) {
  if (place >= size_) return kNone;
  read_block_ = kNoBlock;
  const auto [block, index] = find(place);
  std::vector<Slot>& entries = blocks_[block].entries;
  const Slot gone = entries[index];
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
  renumber(block, index);
  // Marks the slot as absent, which contains() reads; without it move() could not put the same
  // slot back through insert().
  where_[gone] = {};
  --size_;
  // Comes last, as it may drop the block that the entries were just read from.
  join_if_small(block);
  return gone;
}

void SlotOrder::move(std::size_t from, std::size_t to) {
  if (from == to || from >= size_ || to >= size_) return;
  // `to` counts places after the removal: moving 0 to 2 in 5 6 7 8 leaves 6 7 8, then gives 6 7 5
  // 8.
  insert(to, erase(from));
}

std::vector<SlotOrder::Slot> SlotOrder::in_order() const {
  std::vector<Slot> out;
  out.reserve(size_);
  for (const std::uint32_t b : blocks_in_order_)
    out.insert(out.end(), blocks_[b].entries.begin(), blocks_[b].entries.end());
  return out;
}

}  // namespace zz::model
