#include "chats/chat_rows.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>

namespace zz::chats {

// A field added to the row is added to its mark as well (or compared beside it, as the picture).
static_assert(sizeof(window::ChatRow) == 7 * sizeof(std::string) + 2 * sizeof(int),
              "a row's fields changed: chat_row_mark hashes all but its picture");

std::uint64_t chat_row_mark(const window::ChatRow& row) {
  // Each field hashed alone and mixed in by splitmix64's finaliser, so that texts moved from
  // one field to the next make another mark.
  std::uint64_t h = 0x9E3779B97F4A7C15ull;
  const auto mix = [&h](std::uint64_t v) {
    std::uint64_t z = h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    h = z ^ (z >> 31);
  };
  const std::hash<std::string_view> text;
  for (const std::string* field : {&row.id, &row.kind, &row.letter, &row.preview, &row.time, &row.title})
    mix(text(*field));
  mix(static_cast<std::uint64_t>(static_cast<std::uint32_t>(row.unread)) << 1 | (row.muted ? 1u : 0u));
  return h == 0 ? 1 : h;
}

window::ChatRow& ChatRowList::operator[](std::size_t k) {
  const std::size_t at = ordered_ ? k : order_.at(k);
  if (!marks_.empty()) marks_[at] = 0;
  return rows_[at];
}

void ChatRowList::keep_order_apart() {
  if (!ordered_) return;
  order_.assign_first(rows_.size());
  ordered_ = false;
}

void ChatRowList::move_up(std::size_t from, std::size_t to) {
  if (from <= to || from >= rows_.size()) return;
  keep_order_apart();
  order_.move(from, to);
}

void ChatRowList::insert(std::size_t at, window::ChatRow row) {
  if (!marks_.empty()) marks_.push_back(0);
  if (ordered_ && at == rows_.size()) {
    rows_.push_back(std::move(row));
    return;
  }
  keep_order_apart();
  order_.insert(at, static_cast<std::uint32_t>(rows_.size()));
  rows_.push_back(std::move(row));
}

void ChatRowList::erase(std::size_t at) {
  // Rare (a chat leaves the filter shown): the rows are put in order and one goes.
  in_order();
  if (at >= rows_.size()) return;
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(at));
  if (!marks_.empty()) marks_.erase(marks_.begin() + static_cast<std::ptrdiff_t>(at));
}

void ChatRowList::clear() {
  rows_.clear();
  marks_.clear();
  order_.clear();
  ordered_ = true;
}

const std::vector<window::ChatRow>& ChatRowList::in_order() {
  if (!ordered_) {
    std::vector<window::ChatRow> rows;
    rows.reserve(rows_.size());
    std::vector<std::uint64_t> marks;
    marks.reserve(marks_.size());
    for (const std::uint32_t at : order_) {
      rows.push_back(std::move(rows_[at]));
      if (!marks_.empty()) marks.push_back(marks_[at]);
    }
    rows_ = std::move(rows);
    marks_ = std::move(marks);
    order_.clear();
    ordered_ = true;
  }
  return rows_;
}

std::vector<window::ChatRow>& ChatRowList::in_order_to_fill() {
  in_order();
  marks_.clear();
  return rows_;
}

ChatRowList ChatRowList::replace(std::vector<window::ChatRow> rows, std::vector<std::uint64_t> marks) {
  ChatRowList former = std::move(*this);
  if (marks.size() != rows.size()) marks.clear();
  rows_ = std::move(rows);
  marks_ = std::move(marks);
  order_.clear();
  ordered_ = true;
  return former;
}

ChatRowList ChatRowList::replace(std::vector<window::ChatRow> rows, const std::vector<std::uint32_t>& order,
                                 std::vector<std::uint64_t> marks) {
  ChatRowList former = replace(std::move(rows), std::move(marks));
  order_.assign(order);
  ordered_ = false;
  return former;
}

void ShownChats::assign(std::vector<std::size_t> places, std::size_t listed) {
  listed_ = listed;
  all_ = places.size() == listed && (places.empty() || places.back() + 1 == listed);
  if (all_)
    places_.clear();
  else
    places_ = std::move(places);
}

void ShownChats::clear() {
  places_.clear();
  all_ = false;
  listed_ = 0;
}

std::size_t ShownChats::lower_bound(std::size_t place) const {
  if (all_) return std::min(place, listed_);
  return static_cast<std::size_t>(std::lower_bound(places_.begin(), places_.end(), place) - places_.begin());
}

void ShownChats::list_places() {
  if (!all_) return;
  places_.resize(listed_);
  std::iota(places_.begin(), places_.end(), std::size_t{0});
  all_ = false;
}

void ShownChats::shift_down(std::size_t to_k, std::size_t k) {
  list_places();
  for (std::size_t p = to_k; p < k && p < places_.size(); ++p) ++places_[p];
}

void ShownChats::moved_up(std::size_t k, std::size_t to_k, std::size_t to) {
  // Every chat shown: each is at its own place still.
  if (all_) return;
  shift_down(to_k, k);
  // It comes first of those it passed, each of them one further on.
  if (to_k < k)
    std::move_backward(places_.begin() + static_cast<std::ptrdiff_t>(to_k),
                       places_.begin() + static_cast<std::ptrdiff_t>(k),
                       places_.begin() + static_cast<std::ptrdiff_t>(k) + 1);
  places_[to_k] = to;
}

void ShownChats::moved_out(std::size_t k, std::size_t to_k) {
  shift_down(to_k, k);
  places_.erase(places_.begin() + static_cast<std::ptrdiff_t>(k));
}

void ShownChats::moved_in(std::size_t k, std::size_t to_k, std::size_t to) {
  shift_down(to_k, k);
  places_.insert(places_.begin() + static_cast<std::ptrdiff_t>(to_k), to);
}

void ShownChats::moved_past(std::size_t k, std::size_t to_k) { shift_down(to_k, k); }

std::vector<std::size_t> ShownChats::places() const {
  if (!all_) return places_;
  std::vector<std::size_t> out(listed_);
  std::iota(out.begin(), out.end(), std::size_t{0});
  return out;
}

}  // namespace zz::chats
