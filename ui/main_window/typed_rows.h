#pragma once

// Whole-list writes of typed rows (structs with a string `id`) into a RowListModel, for the
// window's typed view. The view keeps the rows it wrote last; while nobody else wrote to the
// model they stand for what it holds, so a write compares typed rows and converts to model
// rows only what changed; a reset converts nothing until a row is read.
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
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "main_window/row_diff.h"
#include "main_window/row_list_model.h"

namespace zz::ui {

// A write needing more single-row operations than this, and more than the rows it keeps,
// resets the model.
inline constexpr std::size_t kRowOperationsBeforeReset = 256;

// The typed rows of one whole write as the model's source: each row is made into a map when a
// list view first reads it, so a write of thousands of rows converts only the few shown. With
// a field reader (field(row, role) gives one role's value) no row is made into a map at all.
template <typename Row, typename ToMap, typename Field = std::nullptr_t>
class TypedRowSource final : public RowSource {
 public:
  TypedRowSource(std::shared_ptr<const std::vector<Row>> rows, ToMap to_map, Field field = nullptr)
      : rows_(std::move(rows)), to_map_(std::move(to_map)), field_(std::move(field)) {}
  std::size_t size() const override { return rows_->size(); }
  QVariantMap row(std::size_t i) const override { return to_map_((*rows_)[i]); }
  bool reads_fields() const override { return !std::is_same_v<Field, std::nullptr_t>; }
  QVariant value(std::size_t i, const QString& role) const override {
    if constexpr (std::is_same_v<Field, std::nullptr_t>) {
      return RowSource::value(i, role);
    } else {
      return field_((*rows_)[i], role);
    }
  }

 private:
  std::shared_ptr<const std::vector<Row>> rows_;
  mutable ToMap to_map_;
  Field field_;
};

// `rows` as a model's source read field by field (see RowSource::reads_fields).
template <typename Row, typename ToMap, typename Field>
std::shared_ptr<const RowSource> rows_read_by_field(const std::vector<Row>& rows, ToMap to_map, Field field) {
  return std::make_shared<TypedRowSource<Row, ToMap, Field>>(std::make_shared<const std::vector<Row>>(rows),
                                                             std::move(to_map), std::move(field));
}

// What a list's whole writes keep between them: the typed rows handed to the model to be
// converted on reading, and the storage of rows no longer needed, so that a list switched back
// and forth (a folder, a search) copies its rows into strings that already have room.
template <typename Row>
class RowCopies {
 public:
  // A copy of `wanted` that stays as it is while the model holds it. The copy of a write before
  // last is written over once the model has let it go.
  std::shared_ptr<const std::vector<Row>> rows_for_model(const std::vector<Row>& wanted) {
    auto free = std::find_if(for_model_.begin(), for_model_.end(), [](const auto& b) { return b.use_count() == 1; });
    if (free == for_model_.end()) {
      if (for_model_.size() >= kForModel) for_model_.erase(for_model_.begin());
      free = for_model_.insert(for_model_.end(), std::make_shared<std::vector<Row>>());
    }
    **free = wanted;
    return *free;
  }

  // Forgets every copy kept (the model keeps the one it holds).
  void clear() {
    for_model_.clear();
    spare_.clear();
  }

  // `rows` (a vector or deque) becomes a copy of `wanted`, written over the rows already
  // there; rows it no longer needs wait here with their texts' storage until it grows again.
  template <typename Rows>
  void copy_rows(Rows& rows, const std::vector<Row>& wanted) {
    for (; rows.size() > wanted.size(); rows.pop_back()) spare_.push_back(std::move(rows.back()));
    if constexpr (requires { rows.reserve(wanted.size()); }) rows.reserve(wanted.size());
    for (; rows.size() < wanted.size() && !spare_.empty(); spare_.pop_back()) rows.push_back(std::move(spare_.back()));
    // Rows beyond those are made as copies: made empty and then assigned, tens of thousands of
    // them cost twice the time.
    const auto kept = static_cast<std::ptrdiff_t>(rows.size());
    std::copy(wanted.begin(), wanted.begin() + kept, rows.begin());
    rows.insert(rows.end(), wanted.begin() + kept, wanted.end());
  }

 private:
  // The one the model holds and the one before it, free again for the next write.
  static constexpr std::size_t kForModel = 2;
  std::vector<std::shared_ptr<std::vector<Row>>> for_model_;
  std::vector<Row> spare_;
};

namespace typed_rows_detail {

// Whether turning `held` into `wanted` takes so many single-row operations (removals,
// insertions, moves) that a reset is cheaper. Rows equal by key at both ends stay; a single
// row moved up (a new message) is one move; otherwise the rows kept are counted by key, and
// every held row not kept is removed and every wanted row not kept inserted.
template <typename Held, typename Row>
bool reset_is_cheaper(const Held& held, const std::vector<Row>& wanted) {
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

// Writes `wanted` over a model that holds exactly `held` (the rows last written, a vector or
// deque); `held` then becomes `wanted`. `to_map` converts a typed row to a model row.
template <typename Held, typename Row, typename ToMap>
void write_typed_rows(RowListModel& model, Held& held, const std::vector<Row>& wanted, RowCopies<Row>& copies,
                      ToMap to_map) {
  if (wanted.empty()) copies.clear();
  if (typed_rows_detail::reset_is_cheaper(held, wanted)) {
    model.reset_rows(std::make_shared<TypedRowSource<Row, ToMap>>(copies.rows_for_model(wanted), to_map));
    copies.copy_rows(held, wanted);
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
    copies.copy_rows(held, wanted);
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
