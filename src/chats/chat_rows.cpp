#include "chats/chat_rows.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace zz::chats {

void ChatRowList::move_up(std::size_t from, std::size_t to) {
  if (from <= to || from >= rows_.size()) return;
  if (ordered_) {
    order_.resize(rows_.size());
    std::iota(order_.begin(), order_.end(), std::uint32_t{0});
    ordered_ = false;
  }
  const auto first = order_.begin() + static_cast<std::ptrdiff_t>(to);
  std::rotate(first, order_.begin() + static_cast<std::ptrdiff_t>(from),
              order_.begin() + static_cast<std::ptrdiff_t>(from) + 1);
}

void ChatRowList::insert(std::size_t at, window::ChatRow row) {
  if (ordered_) {
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), std::move(row));
    return;
  }
  order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint32_t>(rows_.size()));
  rows_.push_back(std::move(row));
}

void ChatRowList::erase(std::size_t at) {
  // Rare (a chat leaves the filter shown): the rows are put in order and one goes.
  std::vector<window::ChatRow>& rows = in_order();
  rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(at));
}

void ChatRowList::clear() {
  rows_.clear();
  order_.clear();
  ordered_ = true;
}

std::vector<window::ChatRow>& ChatRowList::in_order() {
  if (!ordered_) {
    std::vector<window::ChatRow> rows;
    rows.reserve(rows_.size());
    for (const std::uint32_t at : order_) rows.push_back(std::move(rows_[at]));
    rows_ = std::move(rows);
    order_.clear();
    ordered_ = true;
  }
  return rows_;
}

ChatRowList ChatRowList::replace(std::vector<window::ChatRow> rows) {
  ChatRowList former = std::move(*this);
  rows_ = std::move(rows);
  order_.clear();
  ordered_ = true;
  return former;
}

ChatRowList ChatRowList::replace(std::vector<window::ChatRow> rows, std::vector<std::uint32_t> order) {
  ChatRowList former = replace(std::move(rows));
  order_ = std::move(order);
  ordered_ = false;
  return former;
}

}  // namespace zz::chats
