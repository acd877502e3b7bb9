#pragma once

// Whole-list writes of typed rows (structs with a string `id`) into a RowListModel, for the
// window's typed view. The view keeps the rows it wrote last; while nobody else wrote to the
// model they stand for what it holds, so a write compares typed rows and converts to model
// rows only what changed.
//
// A write that keeps most of the list (a new message moves one chat to the top, a reload
// changes a preview) goes out as the keyed diff's single-row operations, so list views keep
// their delegates and scroll position. A write that changes most of a long list (a folder
// switch, a search over thousands of chats, another chat's messages) is one reset instead:
// thousands of row notices cost a list view far more than making its few visible delegates
// again, and there is no scroll position worth keeping in a list that was replaced.

#include <QVariantMap>
#include <QVector>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "main_window/row_diff.h"
#include "main_window/row_list_model.h"

namespace zz::ui {

// A write needing more single-row operations than this, and more than the rows it keeps,
// resets the model.
inline constexpr std::size_t kRowOperationsBeforeReset = 256;

struct TextKeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view v) const { return std::hash<std::string_view>{}(v); }
};

// The model rows made from typed rows, by key, with the typed row each was made from. A list
// that shows a part of its rows and then all of them again (a folder, a search) converts each
// row once, not on every switch. Rows unused for several whole writes go once the store has
// outgrown the list; an emptied list forgets them all.
template <typename Row>
class ConvertedRows {
 public:
  // The model row of `row`: the one made before while the typed row is unchanged.
  template <typename ToMap>
  const QVariantMap& map_of(const Row& row, ToMap& to_map) {
    auto it = by_key_.find(std::string_view(row.id));
    if (it == by_key_.end()) {
      it = by_key_.emplace(row.id, Entry{row, to_map(row), write_}).first;
    } else if (!(it->second.row == row)) {
      it->second.row = row;
      it->second.map = to_map(row);
    }
    it->second.used = write_;
    return it->second.map;
  }

  // Ends a whole write that now shows `shown` rows.
  void end_write(std::size_t shown) {
    ++write_;
    if (by_key_.size() <= 2 * shown + kSpare) return;
    std::erase_if(by_key_, [this](const auto& e) { return e.second.used + kKeptWrites < write_; });
  }

  void clear() {
    by_key_.clear();
    spare_.clear();
  }
  std::size_t size() const { return by_key_.size(); }

  // `rows` becomes a copy of `wanted`, written over the rows already there; rows it no longer
  // needs wait here with their texts' storage until it grows again.
  void copy_rows(std::vector<Row>& rows, const std::vector<Row>& wanted) {
    for (; rows.size() > wanted.size(); rows.pop_back()) spare_.push_back(std::move(rows.back()));
    rows.reserve(wanted.size());
    for (; rows.size() < wanted.size() && !spare_.empty(); spare_.pop_back()) rows.push_back(std::move(spare_.back()));
    rows.resize(wanted.size());
    std::copy(wanted.begin(), wanted.end(), rows.begin());
  }

 private:
  static constexpr std::size_t kSpare = 1024;
  static constexpr std::uint64_t kKeptWrites = 8;
  struct Entry {
    Row row;
    QVariantMap map;
    std::uint64_t used = 0;
  };
  std::unordered_map<std::string, Entry, TextKeyHash, std::equal_to<>> by_key_;
  std::vector<Row> spare_;
  std::uint64_t write_ = 0;
};

namespace typed_rows_detail {

// Whether turning `held` into `wanted` takes so many single-row operations (removals,
// insertions, moves) that a reset is cheaper. Rows equal by key at both ends stay; a single
// row moved up (a new message) is one move; otherwise the rows kept are counted by key, and
// every held row not kept is removed and every wanted row not kept inserted.
template <typename Row>
bool reset_is_cheaper(const std::vector<Row>& held, const std::vector<Row>& wanted) {
  const std::size_t h = held.size(), w = wanted.size();
  const std::size_t common = std::min(h, w);
  // The sizes alone may settle it: at least |h - w| operations, at most min(h, w) rows kept.
  const std::size_t size_change = h > w ? h - w : w - h;
  if (size_change > kRowOperationsBeforeReset && size_change > common) return true;
  std::size_t prefix = 0;
  while (prefix < common && held[prefix].id == wanted[prefix].id) ++prefix;
  std::size_t suffix = 0;
  while (suffix < common - prefix && held[h - 1 - suffix].id == wanted[w - 1 - suffix].id) ++suffix;
  const std::size_t mid_h = h - prefix - suffix, mid_w = w - prefix - suffix;
  if (mid_h + mid_w <= kRowOperationsBeforeReset) return false;
  if (mid_h == mid_w && wanted[prefix].id == held[prefix + mid_h - 1].id) {
    bool one_move_up = true;
    for (std::size_t i = prefix + 1; one_move_up && i < prefix + mid_w; ++i)
      one_move_up = wanted[i].id == held[i - 1].id;
    if (one_move_up) return false;
  }
  std::unordered_map<std::string_view, std::size_t> wanted_keys;
  wanted_keys.reserve(mid_w);
  for (std::size_t i = prefix; i < prefix + mid_w; ++i) ++wanted_keys[wanted[i].id];
  std::size_t kept = 0;
  for (std::size_t j = prefix; j < prefix + mid_h; ++j) {
    auto it = wanted_keys.find(held[j].id);
    if (it != wanted_keys.end() && it->second > 0) {
      --it->second;
      ++kept;
    }
  }
  const std::size_t operations = (mid_h - kept) + (mid_w - kept);
  return operations > kRowOperationsBeforeReset && operations > kept + prefix + suffix;
}

}  // namespace typed_rows_detail

// Writes `wanted` over a model that holds exactly `held` (the rows last written); `held` then
// becomes `wanted`. `to_map` converts a typed row to a model row.
template <typename Row, typename ToMap>
void write_typed_rows(RowListModel& model, std::vector<Row>& held, const std::vector<Row>& wanted,
                      ConvertedRows<Row>& converted, ToMap to_map) {
  if (wanted.empty()) converted.clear();
  if (typed_rows_detail::reset_is_cheaper(held, wanted)) {
    QVector<QVariantMap> maps;
    maps.reserve(static_cast<qsizetype>(wanted.size()));
    for (const Row& r : wanted) maps.push_back(converted.map_of(r, to_map));
    model.reset_rows(std::move(maps));
    converted.end_write(wanted.size());
    converted.copy_rows(held, wanted);
    return;
  }

  struct Step {
    enum Kind { kRemove, kMoveUp, kInsert, kChange } kind;
    std::size_t pos, other;
  };
  struct Sink {
    RowListModel& m;
    const std::vector<Row>& rows;
    ToMap& to_map;
    std::vector<Step>& steps;
    void remove(std::size_t pos) {
      m.remove_row(static_cast<int>(pos));
      steps.push_back({Step::kRemove, pos, 0});
    }
    void move_up(std::size_t from, std::size_t to) {
      m.move_row(static_cast<int>(from), static_cast<int>(to));
      steps.push_back({Step::kMoveUp, from, to});
    }
    void insert(std::size_t pos, std::size_t i) {
      m.insert_row(static_cast<int>(pos), to_map(rows[i]));
      steps.push_back({Step::kInsert, pos, i});
    }
    void change(std::size_t pos, std::size_t i) {
      m.replace_row(static_cast<int>(pos), to_map(rows[i]));
      steps.push_back({Step::kChange, pos, i});
    }
  };
  std::vector<Step> steps;
  Sink sink{model, wanted, to_map, steps};
  row_diff::apply_keyed<std::string_view>(
      held.size(), wanted.size(), [&](std::size_t j) { return std::string_view(held[j].id); },
      [&](std::size_t i) { return std::string_view(wanted[i].id); },
      [&](std::size_t j, std::size_t i) { return held[j] == wanted[i]; }, sink);
  // The model now shows `wanted`; rows the diff left alone equal their wanted rows.
  if (steps.size() > 16) {
    converted.copy_rows(held, wanted);
    return;
  }
  for (const Step& s : steps) {
    const auto at = static_cast<std::ptrdiff_t>(s.pos);
    switch (s.kind) {
      case Step::kRemove: held.erase(held.begin() + at); break;
      case Step::kInsert: held.insert(held.begin() + at, wanted[s.other]); break;
      case Step::kChange: held[s.pos] = wanted[s.other]; break;
      case Step::kMoveUp: {
        // Each row between moves once (std::rotate would swap them).
        Row moving = std::move(held[s.pos]);
        std::move_backward(held.begin() + static_cast<std::ptrdiff_t>(s.other), held.begin() + at,
                           held.begin() + at + 1);
        held[s.other] = std::move(moving);
        break;
      }
    }
  }
}

}  // namespace zz::ui
