#pragma once

// Whole-list writes of typed rows (structs with a string `id`) into a RowListModel, for the
// window's typed view. The view keeps the rows it wrote last, once and packed, and the model
// shows those rows (TypedRowStore); a write compares rows and changes only what changed.
//
// A write that keeps most of the list (a new message moves one chat to the top, a reload
// changes a preview) goes out as the keyed diff's single-row operations, so list views keep
// their delegates and scroll position. A write that changes most of a long list (a folder
// switch, a search over thousands of chats, another chat's messages) is one reset instead:
// thousands of row notices cost a list view far more than making its few visible delegates
// again, and there is no scroll position worth keeping in a list that was replaced.

#include <QPointer>
#include <QVariantMap>
#include <QVector>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "main_window/packed_rows.h"
#include "main_window/row_diff.h"
#include "main_window/row_list_model.h"
#include "model/slot_order.h"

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

namespace typed_rows_detail {

// Whether turning `held` into `wanted` takes so many single-row operations (removals,
// insertions, moves) that a reset is cheaper. Rows equal by key at both ends stay; a single
// row moved up (a new message) is one move; otherwise the rows kept are counted by key, and
// every held row not kept is removed and every wanted row not kept inserted.
template <typename HeldKey, typename WantedKey>
bool reset_is_cheaper(std::size_t h, std::size_t w, HeldKey held_key, WantedKey wanted_key) {
  const std::size_t common = std::min(h, w);
  // The sizes alone may settle it: at least |h - w| operations, at most min(h, w) rows kept.
  const std::size_t size_change = h > w ? h - w : w - h;
  if (size_change > kRowOperationsBeforeReset && size_change > common) return true;
  std::size_t prefix = 0;
  while (prefix < common && held_key(prefix) == wanted_key(prefix)) ++prefix;
  std::size_t suffix = 0;
  while (suffix < common - prefix && held_key(h - 1 - suffix) == wanted_key(w - 1 - suffix)) ++suffix;
  const std::size_t mid_h = h - prefix - suffix, mid_w = w - prefix - suffix;
  if (mid_h + mid_w <= kRowOperationsBeforeReset) return false;
  if (mid_h == mid_w && wanted_key(prefix) == held_key(prefix + mid_h - 1)) {
    bool one_move_up = true;
    for (std::size_t i = prefix + 1; one_move_up && i < prefix + mid_w; ++i)
      one_move_up = wanted_key(i) == held_key(i - 1);
    if (one_move_up) return false;
  }
  std::unordered_map<std::string_view, std::size_t> wanted_keys;
  wanted_keys.reserve(mid_w);
  for (std::size_t i = prefix; i < prefix + mid_w; ++i) ++wanted_keys[wanted_key(i)];
  std::size_t kept = 0;
  for (std::size_t j = prefix; j < prefix + mid_h; ++j) {
    auto it = wanted_keys.find(held_key(j));
    if (it != wanted_keys.end() && it->second > 0) {
      --it->second;
      ++kept;
    }
  }
  const std::size_t operations = (mid_h - kept) + (mid_w - kept);
  return operations > kRowOperationsBeforeReset && operations > kept + prefix + suffix;
}

}  // namespace typed_rows_detail

// The rows of one list as the window's typed view keeps them: the one copy of each row, which
// the window's model shows where it is (RowListModel::show_store) and reads field by field for
// the rows a view shows; no map and no second copy is made of a row. A row is kept packed
// (packed_rows.h), and unpacked when read: a view reads the roles of one row after another,
// so the row read last is kept unpacked. A change of one row changes one row here, with the
// model's notice of it, and a whole-list write compares rows and changes only what changed.
// UI thread only.
//
// Rows lie in `slab_` in no particular order and `order_` keeps their places (model::SlotOrder),
// so that a row put in, taken out or moved shifts no row and no place after it beyond its own
// block of places; a whole-list write that resets the model lays them out in order again.
// Reading the rows one after the other (a diff, a copy) goes from one place to the next in one
// step.
template <typename Row>
class TypedRowStore final : public RowSource, public std::enable_shared_from_this<TypedRowStore<Row>> {
 public:
  // What the store needs of its row type: the model's map and one field of a row, and the
  // row packed (its key, the id, first) and unpacked.
  struct RowType {
    QVariantMap (*to_map)(const Row&);
    QVariant (*field)(const Row&, const QString&);
    void (*pack)(const Row&, std::string&);
    void (*unpack)(std::string_view, Row&);
  };
  explicit TypedRowStore(RowType type) : type_(type) {}

  std::size_t size() const override { return order_.size(); }
  QVariantMap row(std::size_t i) const override { return type_.to_map(at(i)); }
  bool reads_fields() const override { return true; }
  QVariant value(std::size_t i, const QString& role) const override { return type_.field(at(i), role); }
  std::shared_ptr<const RowSource> frozen() const override {
    return std::make_shared<TypedRowSource<Row, decltype(type_.to_map), decltype(type_.field)>>(
        std::make_shared<const std::vector<Row>>(rows()), type_.to_map, type_.field);
  }

  // Row i, valid until another row is read or the rows change.
  const Row& at(std::size_t i) const {
    if (unpacked_at_ != i) {
      type_.unpack(slab_[order_.at(i)], unpacked_);
      unpacked_at_ = i;
    }
    return unpacked_;
  }
  std::string_view key(std::size_t i) const { return packed_rows::first_text(slab_[order_.at(i)]); }
  std::vector<Row> rows() const {
    std::vector<Row> out(order_.size());
    std::size_t i = 0;
    for (const std::uint32_t at : order_) type_.unpack(slab_[at], out[i++]);
    return out;
  }

  // The writes. `model` is the model the rows are for (none without a window): it shows them
  // and is told of each change. A model that holds rows written by someone else since (or
  // holds other rows than these) gets the whole list as maps, by its own keyed diff, and
  // shows these rows from then on.
  void write_all(RowListModel* model, const std::vector<Row>& wanted) {
    leave_others(model);
    const bool agree = model && (model->shows(this) || (model->count() == 0 && order_.empty()));
    if (!agree) {
      if (model) {
        QVector<QVariantMap> maps;
        maps.reserve(static_cast<qsizetype>(wanted.size()));
        for (const Row& r : wanted) maps.push_back(type_.to_map(r));
        model->set_rows(maps, QStringLiteral("id"));
      }
      assign(wanted);
      show_in(model);
      return;
    }
    if (!model->shows(this)) model->adopt_store(this->shared_from_this());  // both empty
    shown_in_ = model;
    const auto held_key = [&](std::size_t j) { return key(j); };
    const auto wanted_key = [&](std::size_t i) { return std::string_view(wanted[i].id); };
    if (typed_rows_detail::reset_is_cheaper(size(), wanted.size(), held_key, wanted_key)) {
      model->show_store(this->shared_from_this(), static_cast<int>(wanted.size()), [&] { assign(wanted); });
      return;
    }
    // The diff names held rows by their places before it started: it runs over the rows as they
    // are, and its steps are made after, each with its notice.
    struct Step {
      enum Kind { kRemove, kMoveUp, kInsert, kChange } kind;
      std::size_t pos, other;
    };
    struct Sink {
      std::vector<Step>& steps;
      void remove(std::size_t pos) { steps.push_back({Step::kRemove, pos, 0}); }
      void move_up(std::size_t from, std::size_t to) { steps.push_back({Step::kMoveUp, from, to}); }
      void insert(std::size_t pos, std::size_t i) { steps.push_back({Step::kInsert, pos, i}); }
      void change(std::size_t pos, std::size_t i) { steps.push_back({Step::kChange, pos, i}); }
    };
    std::vector<Step> steps;
    Sink sink{steps};
    row_diff::apply_keyed<std::string_view>(
        size(), wanted.size(), held_key, wanted_key,
        [&](std::size_t j, std::size_t i) {
          type_.pack(wanted[i], scratch_);
          return slab_[order_.at(j)] == scratch_;
        },
        sink);
    for (const Step& s : steps) {
      const int at = static_cast<int>(s.pos);
      switch (s.kind) {
        case Step::kRemove:
          model->store_remove(at, [&] { erase(s.pos); });
          break;
        case Step::kInsert:
          model->store_insert(at, 1, [&] { put(s.pos, &wanted[s.other], 1); });
          break;
        case Step::kChange:
          model->store_change(at, [&] { change(s.pos, wanted[s.other]); });
          break;
        case Step::kMoveUp:
          model->store_move_up(at, static_cast<int>(s.other), [&] { move_up(s.pos, s.other); });
          break;
      }
    }
  }

  // `n` rows from `first` before row `at` (clamped to the list).
  void insert(RowListModel* model, std::size_t at, const Row* first, std::size_t n) {
    if (n == 0) return;
    leave_others(model);
    at = std::min(at, size());
    if (model && model->shows(this)) {
      model->store_insert(static_cast<int>(at), static_cast<int>(n), [&] { put(at, first, n); });
      return;
    }
    put(at, first, n);
    if (!model) return;
    if (n == 1) {
      model->insert_row(static_cast<int>(at), type_.to_map(*first));
    } else {
      model->insert_rows(static_cast<int>(at),
                         rows_read_by_field(std::vector<Row>(first, first + n), type_.to_map, type_.field));
    }
  }
  // Row `at` becomes `row`; nothing when out of range.
  void replace(RowListModel* model, std::size_t at, const Row& row) {
    if (at >= size()) return;
    leave_others(model);
    if (model && model->shows(this)) {
      model->store_change(static_cast<int>(at), [&] { change(at, row); });
      return;
    }
    change(at, row);
    if (model) model->replace_row(static_cast<int>(at), type_.to_map(row));
  }
  // Removes row `at`; nothing when out of range.
  void remove(RowListModel* model, std::size_t at) {
    if (at >= size()) return;
    leave_others(model);
    if (model && model->shows(this)) {
      model->store_remove(static_cast<int>(at), [&] { erase(at); });
      return;
    }
    erase(at);
    if (model) model->remove_row(static_cast<int>(at));
  }

  // The row at `from` goes to the place `to`, the rows between shifting by one; nothing when
  // either is out of range. A list view keeps the row's delegate (and its focus) as it moves.
  void move(RowListModel* model, std::size_t from, std::size_t to) {
    if (from >= size() || to >= size() || from == to) return;
    leave_others(model);
    if (model && model->shows(this)) {
      model->store_move(static_cast<int>(from), static_cast<int>(to), [&] { move_to(from, to); });
      return;
    }
    move_to(from, to);
    if (model) model->move_row(static_cast<int>(from), static_cast<int>(to));
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // The model shows these rows from now on when it holds the same rows (no notice: it does).
  void show_in(RowListModel* model) {
    if (!model || model->count() != static_cast<int>(size())) return;
    model->adopt_store(this->shared_from_this());
    shown_in_ = model;
  }
  // A model the rows were shown in that is not `model` (the window was given another) keeps
  // a copy of its own: the rows are about to change without its notice.
  void leave_others(RowListModel* model) {
    if (shown_in_ && shown_in_ != model && shown_in_->shows(this)) shown_in_->stop_showing_store();
    if (model && model->shows(this)) shown_in_ = model;
  }

  // `row` packed into `place` (a block of its size: the scratch packing grows by doubling).
  void pack_into(std::string& place, const Row& row) {
    type_.pack(row, scratch_);
    place.assign(scratch_);
  }
  // The rows become `wanted`, in order.
  void assign(const std::vector<Row>& wanted) {
    unpacked_at_ = kNone;
    free_.clear();
    slab_.resize(wanted.size());
    for (std::size_t i = 0; i < wanted.size(); ++i) pack_into(slab_[i], wanted[i]);
    order_.assign_first(wanted.size());
  }
  void put(std::size_t at, const Row* first, std::size_t n) {
    unpacked_at_ = kNone;
    for (std::size_t k = 0; k < n; ++k) {
      std::uint32_t taken = 0;
      if (!free_.empty()) {
        taken = free_.back();
        free_.pop_back();
      } else {
        taken = static_cast<std::uint32_t>(slab_.size());
        slab_.emplace_back();
      }
      pack_into(slab_[taken], first[k]);
      order_.insert(at + k, taken);
    }
  }
  void change(std::size_t at, const Row& row) {
    unpacked_at_ = kNone;
    pack_into(slab_[order_.at(at)], row);
  }
  void erase(std::size_t at) {
    unpacked_at_ = kNone;
    const std::uint32_t gone = order_.erase(at);
    if (gone + 1 == slab_.size()) {
      slab_.pop_back();
    } else {
      std::string().swap(slab_[gone]);  // freed; the place is taken by the next row put in
      free_.push_back(gone);
    }
  }
  void move_up(std::size_t from, std::size_t to) { move_to(from, to); }
  void move_to(std::size_t from, std::size_t to) {
    unpacked_at_ = kNone;
    order_.move(from, to);
  }

  RowType type_;
  // A deque: a long list grows without moving its rows or keeping room for twice as many.
  std::deque<std::string> slab_;
  model::SlotOrder order_;
  std::vector<std::uint32_t> free_;  // places in slab_ of rows taken out
  QPointer<RowListModel> shown_in_;  // the model last made to show the rows
  std::string scratch_;              // a row being packed
  mutable Row unpacked_{};
  mutable std::size_t unpacked_at_ = kNone;
};

}  // namespace zz::ui
