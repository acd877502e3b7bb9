#pragma once

// The rows the chat list shows, one per chat shown, in the list's order: what the window's
// model holds, kept to compare a new list with and to write one row again. A row moves by its
// place in the order (four bytes a row between its two places), never by its texts: a new
// message far down a list of 100 000 moved that many rows of seven strings each.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "window/chats_rows.h"

namespace zz::chats {

class ChatRowList {
 public:
  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  window::ChatRow& operator[](std::size_t k) { return rows_[ordered_ ? k : order_[k]]; }
  const window::ChatRow& operator[](std::size_t k) const { return rows_[ordered_ ? k : order_[k]]; }

  // Row `from` goes up to `to` (to <= from), the ones between one place down.
  void move_up(std::size_t from, std::size_t to);
  void insert(std::size_t at, window::ChatRow row);
  void erase(std::size_t at);
  void clear();
  // The rows as one list in order, for a whole-list write or a refill (a move since the last
  // one puts them in place first, each row moved once).
  std::vector<window::ChatRow>& in_order();
  // The rows become `rows` (in order); the former ones are handed back as they were.
  ChatRowList replace(std::vector<window::ChatRow> rows);
  // The same, the k-th row in order being rows[order[k]] (each row named once), so that a
  // list in nearly the order of its rows takes them without moving them.
  ChatRowList replace(std::vector<window::ChatRow> rows, std::vector<std::uint32_t> order);

 private:
  std::vector<window::ChatRow> rows_;
  // While not ordered_: the place in rows_ of each row, in the list's order.
  std::vector<std::uint32_t> order_;
  bool ordered_ = true;
};

}  // namespace zz::chats
