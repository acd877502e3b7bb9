#pragma once

// The rows the chat list shows, one per chat shown, in the list's order: what the window's
// model holds, kept to compare a new list with and to write one row again; and which of the
// store's places they show. A row moves by its place in an order of slots (model::SlotOrder),
// never by its texts nor by shifting the rows after it: a new message far down a list of
// 100 000 moved that many rows of seven strings each, and then that many places.
//
// A row may carry its mark: a hash of its texts (all but its picture, which the window thread
// looks up), made where the row was made, on the worker that read the list. A new list is
// compared with the rows shown mark by mark, the texts read only where marks differ or are not
// known (a row written since): comparing 100 000 rows' strings held the window thread for 30 ms.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/slot_order.h"
#include "window/chats_rows.h"

namespace zz::chats {

// The mark of `row`'s texts, never 0 (the mark of a row not known).
std::uint64_t chat_row_mark(const window::ChatRow& row);

class ChatRowList {
 public:
  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  // The k-th row in order (the next after the one read last in one step). A row taken to be
  // written loses its mark.
  window::ChatRow& operator[](std::size_t k);
  const window::ChatRow& operator[](std::size_t k) const { return rows_[ordered_ ? k : order_.at(k)]; }
  // The k-th row's mark, 0 where it is not known.
  std::uint64_t mark(std::size_t k) const { return marks_.empty() ? 0 : marks_[ordered_ ? k : order_.at(k)]; }

  // Row `from` goes up to `to` (to <= from), the ones between one place down.
  void move_up(std::size_t from, std::size_t to);
  void insert(std::size_t at, window::ChatRow row);
  void erase(std::size_t at);
  void clear();
  // The rows as one list in order, for a whole-list write (a move since the last one puts them
  // in place first, each row moved once), and the same to be filled anew (their marks go).
  const std::vector<window::ChatRow>& in_order();
  std::vector<window::ChatRow>& in_order_to_fill();
  // The rows become `rows` (in order) with their `marks` (one a row, or none); the former ones
  // are handed back as they were.
  ChatRowList replace(std::vector<window::ChatRow> rows, std::vector<std::uint64_t> marks = {});
  // The same, the k-th row in order being rows[order[k]] (each row named once), so that a
  // list in nearly the order of its rows takes them without moving them.
  ChatRowList replace(std::vector<window::ChatRow> rows, const std::vector<std::uint32_t>& order,
                      std::vector<std::uint64_t> marks = {});

 private:
  // From a list in order to one by places: the rows stay where they are.
  void keep_order_apart();

  std::vector<window::ChatRow> rows_;
  std::vector<std::uint64_t> marks_;  // by the rows' places in rows_; empty: none known
  // While not ordered_: the order of the rows by their places in rows_.
  model::SlotOrder order_;
  bool ordered_ = true;
};

// The places in the store's order of the chats a list shows, ascending. A list that shows every
// chat (no folder, no search) holds no places at all: a chat moving up in it moves none.
class ShownChats {
 public:
  // The chats at `places` (ascending) of a store of `listed` records.
  void assign(std::vector<std::size_t> places, std::size_t listed);
  void clear();
  std::size_t size() const { return all_ ? listed_ : places_.size(); }
  bool empty() const { return size() == 0; }
  std::size_t operator[](std::size_t k) const { return all_ ? k : places_[k]; }
  std::size_t back() const { return (*this)[size() - 1]; }
  // The first k whose place is `place` or after it.
  std::size_t lower_bound(std::size_t place) const;
  // Whether the k-th chat shown (k from lower_bound(place)) is the one at `place`.
  bool shown_at(std::size_t k, std::size_t place) const { return k < size() && (*this)[k] == place; }
  // A chat moved up in the store from the place at k (lower_bound of it) to `to`, at to_k
  // (lower_bound(to) before the move); the chats between moved down a place. It was shown and
  // is still (moved_up), was and is no longer (moved_out), was not and is now (moved_in), or
  // neither (moved_past).
  void moved_up(std::size_t k, std::size_t to_k, std::size_t to);
  void moved_out(std::size_t k, std::size_t to_k);
  void moved_in(std::size_t k, std::size_t to_k, std::size_t to);
  void moved_past(std::size_t k, std::size_t to_k);
  // The places, for a whole refill.
  std::vector<std::size_t> places() const;

 private:
  void list_places();
  // The chats shown at [to_k, k) moved down a place.
  void shift_down(std::size_t to_k, std::size_t k);

  std::vector<std::size_t> places_;
  bool all_ = false;  // every place of listed_ shown; places_ empty
  std::size_t listed_ = 0;
};

}  // namespace zz::chats
