/*
 * Keeps a list of slots in a balanced binary tree (a treap) where a slot's place is found by
 * counting, not stored. Nodes lie in one vector indexed by slot and link by slot number; each has
 * the size of its subtree and its parent. Insertion and removal cut the tree with split and join
 * it with merge, which keep counts and parents right through recount, while assign builds a whole
 * tree in one pass.
 */
#include "model/order_tree.h"

#include <numeric>
#include <utility>

namespace zz::model {

// Computed from the slot on demand, so a node need not store it and a slot keeps its priority when
// moved.
std::uint32_t OrderTree::priority(Slot slot) {
  // A mix of the slot's bits (splitmix64's finaliser): neighbouring slots get unrelated
  // priorities, so a list made in order is as balanced as one made at random.
  std::uint64_t z = static_cast<std::uint64_t>(slot) + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

// Must follow a change of children, and the children's own counts must be right already.
void OrderTree::recount(Slot slot) {
  Node& n = nodes_[slot];
  n.count = 1 + count(n.left) + count(n.right);
  if (n.left != kNone) nodes_[n.left].parent = slot;
  if (n.right != kNone) nodes_[n.right].parent = slot;
}

// Growing can move the nodes, so no reference to one may be held across this call.
void OrderTree::make_room(Slot slot) {
  if (slot >= nodes_.size()) nodes_.resize(static_cast<std::size_t>(slot) + 1);
}

OrderTree::Slot OrderTree::at(std::size_t place) const {
  Slot t = root_;
  while (t != kNone) {
    const std::size_t before = count(nodes_[t].left);
    if (place < before) {
      t = nodes_[t].left;
    } else if (place == before) {
      return t;
    } else {
      // With 3 nodes on the left, place 5 becomes place 1 of the right subtree.
      place -= before + 1;
      t = nodes_[t].right;
    }
  }
  return kNone;
}

// The slot must be in the tree. Climbing from a right child adds the parent and its left side: 2
// before the slot and 4 left of its parent give 2 + 4 + 1 = 7.
std::size_t OrderTree::place_of(Slot slot) const {
  std::size_t place = count(nodes_[slot].left);
  for (Slot t = slot, up = nodes_[t].parent; up != kNone; t = up, up = nodes_[up].parent)
    if (nodes_[up].right == t) place += count(nodes_[up].left) + 1;
  return place;
}

OrderTree::Slot OrderTree::first() const {
  Slot t = root_;
  if (t == kNone) return kNone;
  while (nodes_[t].left != kNone) t = nodes_[t].left;
  return t;
}

OrderTree::Slot OrderTree::next(Slot slot) const {
  if (slot == kNone) return kNone;
  Slot t = nodes_[slot].right;
  if (t != kNone) {
    while (nodes_[t].left != kNone) t = nodes_[t].left;
    return t;
  }
  // With no right subtree, the next slot is the first ancestor reached from its left side.
  for (Slot up = nodes_[slot].parent; up != kNone; slot = up, up = nodes_[up].parent)
    if (nodes_[up].left == slot) return up;
  return kNone;
}

// Puts the first k slots in `left` and the rest in `right`. With 3 nodes on the left and k = 5,
// the root goes left and its right subtree is split at 1.
void OrderTree::split(Slot t, std::size_t k, Slot& left, Slot& right) {
  if (t == kNone) {
    left = right = kNone;
    return;
  }
  Node& n = nodes_[t];
  if (count(n.left) < k) {
    Slot rest_left = kNone;
    split(n.right, k - count(n.left) - 1, rest_left, right);
    nodes_[t].right = rest_left;
    left = t;
  } else {
    Slot rest_right = kNone;
    split(n.left, k, left, rest_right);
    nodes_[t].left = rest_right;
    right = t;
  }
  recount(t);
  // Clears the old link; if this half hangs below another node, the caller's recount sets it
  // again.
  nodes_[t].parent = kNone;
}

// Everything in `left` must come before `right` in the list. The root of higher priority stays on
// top.
OrderTree::Slot OrderTree::merge(Slot left, Slot right) {
  if (left == kNone) return right;
  if (right == kNone) return left;
  if (priority(left) > priority(right)) {
    nodes_[left].right = merge(nodes_[left].right, right);
    recount(left);
    nodes_[left].parent = kNone;
    return left;
  }
  nodes_[right].left = merge(left, nodes_[right].left);
  recount(right);
  nodes_[right].parent = kNone;
  return right;
}

// Slots must be distinct, since a node is reset when its slot is reached.
void OrderTree::build(const Slot* slots, std::size_t n) {
  // The tree of these priorities in one pass (a Cartesian tree: the right spine on a stack).
  std::vector<Slot> spine;
  for (std::size_t i = 0; i < n; ++i) {
    const Slot s = slots[i];
    make_room(s);
    nodes_[s] = Node{kNone, kNone, kNone, 1};
    Slot last = kNone;
    // For priorities 5, 3, 8 the last pops 3 and then 5, and 5 with its subtree becomes its left
    // child.
    while (!spine.empty() && priority(spine.back()) < priority(s)) {
      last = spine.back();
      spine.pop_back();
    }
    nodes_[s].left = last;
    if (last != kNone) nodes_[last].parent = s;
    if (!spine.empty()) {
      nodes_[spine.back()].right = s;
      nodes_[s].parent = spine.back();
    }
    spine.push_back(s);
  }
  root_ = spine.empty() ? kNone : spine.front();
  // Counts from the leaves up: each node after its children (a walk in post-order).
  std::vector<std::pair<Slot, bool>> stack;
  if (root_ != kNone) stack.emplace_back(root_, false);
  while (!stack.empty()) {
    // A copy, not a reference: pop_back would leave a reference dangling.
    auto [t, children_done] = stack.back();
    stack.pop_back();
    if (children_done) {
      nodes_[t].count = 1 + count(nodes_[t].left) + count(nodes_[t].right);
      continue;
    }
    stack.emplace_back(t, true);
    if (nodes_[t].left != kNone) stack.emplace_back(nodes_[t].left, false);
    if (nodes_[t].right != kNone) stack.emplace_back(nodes_[t].right, false);
  }
}

void OrderTree::assign(const std::vector<Slot>& slots) {
  clear();
  build(slots.data(), slots.size());
}

void OrderTree::assign_first(std::size_t n) {
  std::vector<Slot> slots(n);
  std::iota(slots.begin(), slots.end(), Slot{0});
  assign(slots);
}

void OrderTree::clear() {
  nodes_.clear();
  root_ = kNone;
}

// The slot must not be in the tree yet. A place past the end appends.
void OrderTree::insert(std::size_t place, Slot slot) {
  make_room(slot);
  nodes_[slot] = Node{kNone, kNone, kNone, 1};
  Slot left = kNone;
  Slot right = kNone;
  split(root_, place, left, right);
  root_ = merge(merge(left, slot), right);
  nodes_[root_].parent = kNone;
}

// For a place past the end `one` stays kNone, and the tree keeps its slots.
OrderTree::Slot OrderTree::erase(std::size_t place) {
  Slot left = kNone;
  Slot rest = kNone;
  split(root_, place, left, rest);
  Slot one = kNone;
  Slot right = kNone;
  split(rest, 1, one, right);
  root_ = merge(left, right);
  if (root_ != kNone) nodes_[root_].parent = kNone;
  if (one != kNone) nodes_[one] = Node{};
  return one;
}

// `to` is the place after removal: moving 1 to 3 in a b c d e gives a c d b e.
void OrderTree::move(std::size_t from, std::size_t to) {
  if (from == to || from >= size() || to >= size()) return;
  insert(to, erase(from));
}

std::vector<OrderTree::Slot> OrderTree::in_order() const {
  std::vector<Slot> out;
  out.reserve(size());
  for (const Slot s : *this) out.push_back(s);
  return out;
}

}  // namespace zz::model
