/*
 * Serves a list of rows to Qt views from one of two places: a shared store read directly, or the
 * model's own slots, each holding a map or a row number in a source that is turned into a map once
 * needed whole. Methods that edit the list in place first call own_rows, which turns a shown store
 * into slots; the store_ methods instead run the caller's edit of the store and tell the views
 * about it. While a key role is set, keys_ runs parallel to rows_, so both must change together.
 * Role changes reset the model and must come before any other begin call.
 */
#include "main_window/row_list_model.h"

#include <QSet>
#include <algorithm>
#include <atomic>
#include <utility>

#include "main_window/row_diff.h"

namespace zz::ui {

namespace {
// Role kFirstRole + k stands for roles_[k], so the order of roles_ fixes the numbers that views
// use.
constexpr int kFirstRole = Qt::UserRole + 1;

// One sequence for all models, so that no two models ever show the same revision.
std::atomic<quint64> last_revision{0};

// Lets the diff's hash map take views as keys, so no key text is copied. Equal texts hash alike
// wherever they are stored.
struct StringViewHash {
  std::size_t operator()(QStringView v) const { return qHash(v); }
};

// Every key of the rows, in the order first met.
template <typename RowAt>
QStringList keys_in(qsizetype n, RowAt row_at) {
  QStringList keys;
  // The set only answers whether a key was met; the list keeps the order. A map iterates its keys
  // sorted, so rows with keys (b, d) and then (a, b) give b, d, a.
  QSet<QString> seen;
  for (qsizetype i = 0; i < n; ++i) {
    const QVariantMap& r = row_at(i);
    for (auto it = r.constBegin(); it != r.constEnd(); ++it)
      if (!seen.contains(it.key())) {
        seen.insert(it.key());
        keys.append(it.key());
      }
  }
  return keys;
}
}  // namespace

// Even an empty new model takes a revision, so it cannot be mistaken for another one.
RowListModel::RowListModel(QObject* parent) : QAbstractListModel(parent) { touch(); }

RowListModel::RowListModel(const QStringList& roles, QObject* parent)
    : QAbstractListModel(parent), roles_(roles) {
  touch();
}

// The atomic increment returns the very number it made, so two models changing at the same time
// still get different revisions.
void RowListModel::touch() { revision_ = ++last_revision; }

// Gives slot i as a map, converting it in place on first use. This is a const method that writes
// to the slot, and the reference it returns holds only until rows_ next changes. Not for use while
// a store is shown, when rows_ is empty.
const QVariantMap& RowListModel::at(int i) const {
  // Read through a const view first: plain indexing would detach a shared list and copy every slot
  // just to look at one.
  const Slot& held = std::as_const(rows_)[i];
  if (held.in_source < 0) return held.map;
  Slot& s = rows_[i];
  // The map is fetched before the slot lets go of its source; the last slot to do so may free the
  // source.
  s.map = s.source->row(static_cast<std::size_t>(s.in_source));
  s.in_source = -1;
  s.source.reset();
  return s.map;
}

void RowListModel::convert_all() const {
  for (int i = 0; i < count(); ++i) at(i);
}

int RowListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count();
}

// Three ways to a value, cheapest first: a field of the store, a field of the slot's source, or
// the slot's map. Only the last converts the row, and the converted map is then kept for later
// reads.
QVariant RowListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
  if (store_) return source_value(*store_, static_cast<std::size_t>(index.row()), role);
  const Slot& s = std::as_const(rows_)[index.row()];
  if (s.in_source >= 0 && s.source->reads_fields())
    return source_value(*s.source, static_cast<std::size_t>(s.in_source), role);
  const QVariantMap& r = at(index.row());
  if (role == Qt::DisplayRole) {
    // Single-text models (emoji, pack names) are shown through "display" or their only role.
    if (r.contains(QStringLiteral("display"))) return r.value(QStringLiteral("display"));
    return roles_.isEmpty() ? QVariant() : r.value(roles_.first());
  }
  // With three roles, kFirstRole to kFirstRole + 2 give k from 0 to 2; Qt::UserRole gives -1 and
  // falls out as an invalid value.
  const int k = role - kFirstRole;
  if (k < 0 || k >= roles_.size()) return {};
  return r.value(roles_[k]);
}

QVariant RowListModel::source_value(const RowSource& source, std::size_t i, int role) const {
  if (role == Qt::DisplayRole) {
    // As for maps: "display", else the first role (a typed row has no field that is no value).
    QVariant shown = source.value(i, QStringLiteral("display"));
    return shown.isValid() || roles_.isEmpty() ? shown : source.value(i, roles_.first());
  }
  const int k = role - kFirstRole;
  return k < 0 || k >= roles_.size() ? QVariant() : source.value(i, roles_[k]);
}

QHash<int, QByteArray> RowListModel::roleNames() const {
  QHash<int, QByteArray> names;
  names.insert(Qt::DisplayRole, QByteArrayLiteral("display"));
  for (int k = 0; k < roles_.size(); ++k) names.insert(kFirstRole + k, roles_[k].toUtf8());
  return names;
}

// Views take up new role names only on a reset, so a change of names has to be one. The early
// return spares them that reset, and the loss of scroll position, when the names are the same.
void RowListModel::set_role_names(const QStringList& roles) {
  if (roles == roles_) return;
  beginResetModel();
  roles_ = roles;
  endResetModel();
  touch();
}

// A row of the store is built anew on each call, while a slot's row is converted once and kept.
QVariantMap RowListModel::row(int i) const {
  if (i < 0 || i >= count()) return {};
  if (store_) return store_->row(static_cast<std::size_t>(i));
  return at(i);
}

// A linear search that returns the first match, or -1. A row without the field never matches, even
// when the value looked for is itself invalid.
int RowListModel::index_of(const QString& role, const QVariant& value) const {
  if (store_) {
    // One field of each row, none made into a map.
    for (int i = 0; i < count(); ++i)
      if (const QVariant v = store_->value(static_cast<std::size_t>(i), role); v.isValid() && v == value) return i;
    return -1;
  }
  // Without a store, each slot passed on the way to the match is converted to a map and stays one.
  for (int i = 0; i < count(); ++i) {
    const QVariantMap& r = at(i);
    auto it = r.constFind(role);
    if (it != r.constEnd() && it.value() == value) return i;
  }
  return -1;
}

QVector<QVariantMap> RowListModel::rows() const {
  QVector<QVariantMap> out;
  out.reserve(count());
  for (int i = 0; i < count(); ++i) out.append(row(i));
  return out;
}

void RowListModel::adopt_roles_from(const QVector<QVariantMap>& rows) {
  if (!learns_roles(rows.size())) return;
  set_role_names(keys_in(rows.size(), [&](qsizetype i) -> const QVariantMap& { return rows[i]; }));
}

// Expects i in range; callers check it.
void RowListModel::set_row_at(int i, const QVariantMap& row) {
  own_rows();
  // An equal row costs neither a revision nor a signal. The call to at also leaves the slot in map
  // form, which is why assigning only its map below is enough.
  if (at(i) == row) return;
  rows_[i].map = row;
  if (!key_role_.isEmpty()) keys_[i] = row.value(key_role_).toString();
  touch();
  const QModelIndex ix = index(i);
  emit dataChanged(ix, ix);
}

void RowListModel::set_rows(const QVector<QVariantMap>& rows, const QString& key_role) {
  own_rows();
  // This may reset the model to change its roles, so it has to finish before any insertion or
  // removal is announced.
  adopt_roles_from(rows);
  const int before = count();
  // The steps of a keyed write all share this revision; the sink takes none of its own.
  touch();
  // Without a key, rows are matched by position: the common part is compared row by row and the
  // difference is added or cut at the end. Going from 5 rows to 3 removes rows 3 to 4; from 3 to 5
  // inserts rows 3 to 4.
  if (key_role.isEmpty()) {
    key_role_.clear();
    keys_.clear();
    const int common = std::min(count(), static_cast<int>(rows.size()));
    for (int i = 0; i < common; ++i) set_row_at(i, rows[i]);
    if (count() > rows.size()) {
      beginRemoveRows(QModelIndex(), static_cast<int>(rows.size()), count() - 1);
      rows_.resize(rows.size());
      endRemoveRows();
    } else if (count() < rows.size()) {
      beginInsertRows(QModelIndex(), count(), static_cast<int>(rows.size()) - 1);
      for (int i = count(); i < rows.size(); ++i) rows_.append(Slot{rows[i]});
      endInsertRows();
    }
  } else {
    set_rows_by_key(rows, key_role);
  }
  if (count() != before) emit countChanged();
}

void RowListModel::set_rows_by_key(const QVector<QVariantMap>& rows, const QString& key_role) {
  // Every held row is compared by its key and, if kept, by its values.
  convert_all();
  // Keys kept from the last keyed write are reused if they are for the same role and as many as
  // the rows; otherwise they are read from the maps again.
  if (key_role_ != key_role || keys_.size() != rows_.size()) {
    key_role_ = key_role;
    keys_.clear();
    keys_.reserve(rows_.size());
    for (const Slot& r : std::as_const(rows_)) keys_.append(r.map.value(key_role).toString());
  }
  QVector<QString> wanted_keys;
  wanted_keys.reserve(rows.size());
  for (const QVariantMap& r : rows) wanted_keys.append(r.value(key_role).toString());
  // The rows as they were: the diff names held rows by their place before it started.
  const QVector<Slot> held = rows_;
  // The diff holds views into these key texts and into wanted_keys, so both lists must outlive the
  // call and stay unchanged while the sink edits keys_.
  const QVector<QString> held_keys = keys_;

  // Carries out the diff's steps on the model. Each step changes rows_ and keys_ together between
  // Qt's begin and end calls, so views see a consistent list after every one. The count signal is
  // left to set_rows, which sends it at most once.
  struct Sink {
    RowListModel& m;
    const QVector<QVariantMap>& rows;
    const QVector<QString>& keys;
    void remove(std::size_t pos) {
      const int i = static_cast<int>(pos);
      m.beginRemoveRows(QModelIndex(), i, i);
      m.rows_.remove(i);
      m.keys_.remove(i);
      m.endRemoveRows();
    }
    // Since to is less than from, Qt's destination and the row's final place are the same number.
    // For A B C becoming C A B, from is 2 and to is 0.
    void move_up(std::size_t from, std::size_t to) {
      const int f = static_cast<int>(from), t = static_cast<int>(to);
      m.beginMoveRows(QModelIndex(), f, f, QModelIndex(), t);
      m.rows_.move(f, t);
      m.keys_.move(f, t);
      m.endMoveRows();
    }
    void insert(std::size_t pos, std::size_t i) {
      const int at = static_cast<int>(pos);
      m.beginInsertRows(QModelIndex(), at, at);
      m.rows_.insert(at, Slot{rows[static_cast<qsizetype>(i)]});
      m.keys_.insert(at, keys[static_cast<qsizetype>(i)]);
      m.endInsertRows();
    }
    void change(std::size_t pos, std::size_t i) {
      const int at = static_cast<int>(pos);
      m.rows_[at] = Slot{rows[static_cast<qsizetype>(i)]};
      m.keys_[at] = keys[static_cast<qsizetype>(i)];
      const QModelIndex ix = m.index(at);
      emit m.dataChanged(ix, ix);
    }
  } sink{*this, rows, wanted_keys};
  row_diff::apply_keyed<QStringView, StringViewHash>(
      static_cast<std::size_t>(held.size()), static_cast<std::size_t>(rows.size()),
      [&](std::size_t j) { return QStringView(held_keys[static_cast<qsizetype>(j)]); },
      [&](std::size_t i) { return QStringView(wanted_keys[static_cast<qsizetype>(i)]); },
      [&](std::size_t j, std::size_t i) {
        const QVariantMap& a = held[static_cast<qsizetype>(j)].map;
        const QVariantMap& b = rows[static_cast<qsizetype>(i)];
        return a == b;
      },
      sink);
}

// Announces the smallest kind of change that fits: 0 to 50 rows is an insertion of rows 0 to 49,
// 50 to 0 a removal, 50 to 30 a reset. The store is dropped inside the announced change, so that
// reads switch to the new slots at that moment.
void RowListModel::replace_all(QVector<Slot> fresh) {
  const int before = count();
  if (fresh.isEmpty() && before == 0) {
    store_.reset();
    return;
  }
  if (before == 0) {
    beginInsertRows(QModelIndex(), 0, static_cast<int>(fresh.size()) - 1);
    rows_ = std::move(fresh);
    store_.reset();
    touch();
    endInsertRows();
  } else if (fresh.isEmpty()) {
    beginRemoveRows(QModelIndex(), 0, before - 1);
    rows_.clear();
    store_.reset();
    touch();
    endRemoveRows();
  } else {
    beginResetModel();
    rows_ = std::move(fresh);
    store_.reset();
    touch();
    endResetModel();
  }
  // The keys are read again by the next keyed write, if one comes.
  key_role_.clear();
  keys_.clear();
  if (count() != before) emit countChanged();
}

void RowListModel::reset_rows(QVector<QVariantMap> rows) {
  // Done first because new role names bring a reset of their own, which must not fall inside the
  // one replace_all announces.
  adopt_roles_from(rows);
  QVector<Slot> fresh;
  fresh.reserve(rows.size());
  for (QVariantMap& r : rows) fresh.append(Slot{std::move(r)});
  replace_all(std::move(fresh));
}

// Rows are taken by number only: each slot shares the source and is converted when needed. A null
// source counts as no rows.
void RowListModel::reset_rows(std::shared_ptr<const RowSource> source) {
  const auto n = static_cast<qsizetype>(source ? source->size() : 0);
  QVector<Slot> fresh(n);
  for (qsizetype i = 0; i < n; ++i) fresh[i] = Slot{QVariantMap(), i, source};
  // Learning the roles needs the keys of all rows, so here every row is converted at once.
  if (learns_roles(n)) {
    for (Slot& s : fresh) {
      s.map = source->row(static_cast<std::size_t>(s.in_source));
      s.in_source = -1;
      s.source.reset();
    }
    set_role_names(keys_in(n, [&](qsizetype i) -> const QVariantMap& { return fresh[i].map; }));
  }
  replace_all(std::move(fresh));
}

void RowListModel::append_row(const QVariantMap& row) { insert_row(count(), row); }

void RowListModel::insert_row(int i, const QVariantMap& row) {
  own_rows();
  adopt_roles_from({row});
  i = std::clamp(i, 0, count());
  beginInsertRows(QModelIndex(), i, i);
  rows_.insert(i, Slot{row});
  if (!key_role_.isEmpty()) keys_.insert(i, row.value(key_role_).toString());
  touch();
  endInsertRows();
  emit countChanged();
}

// Puts the rows before row i as one announced insertion; i is clamped, so a too large one appends.
void RowListModel::insert_rows(int i, QVector<QVariantMap> rows) {
  if (rows.isEmpty()) return;
  own_rows();
  adopt_roles_from(rows);
  i = std::clamp(i, 0, count());
  const auto n = static_cast<int>(rows.size());
  beginInsertRows(QModelIndex(), i, i + n - 1);
  // Room made at once, then filled: a list keeps free space before its first row, so a page
  // put first moves none of the rows already held.
  rows_.insert(i, n, Slot{});
  for (int k = 0; k < n; ++k) rows_[i + k].map = std::move(rows[k]);
  if (!key_role_.isEmpty()) {
    keys_.insert(i, n, QString());
    for (int k = 0; k < n; ++k) keys_[i + k] = rows_[i + k].map.value(key_role_).toString();
  }
  touch();
  endInsertRows();
  emit countChanged();
}

void RowListModel::insert_rows(int i, std::shared_ptr<const RowSource> rows) {
  const auto n = static_cast<int>(rows ? rows->size() : 0);
  if (n == 0) return;
  own_rows();
  if (learns_roles(n)) {
    // The roles have to come from whole maps, so the overload for maps does the work, role names
    // included.
    QVector<QVariantMap> maps;
    maps.reserve(n);
    for (int k = 0; k < n; ++k) maps.append(rows->row(static_cast<std::size_t>(k)));
    insert_rows(i, std::move(maps));
    return;
  }
  i = std::clamp(i, 0, count());
  beginInsertRows(QModelIndex(), i, i + n - 1);
  rows_.insert(i, n, Slot{});
  for (int k = 0; k < n; ++k) rows_[i + k] = Slot{QVariantMap(), k, rows};
  if (!key_role_.isEmpty()) {
    keys_.insert(i, n, QString());
    // Only the key field is read, which leaves the new rows unconverted.
    for (int k = 0; k < n; ++k) keys_[i + k] = rows->value(static_cast<std::size_t>(k), key_role_).toString();
  }
  touch();
  endInsertRows();
  emit countChanged();
}

bool RowListModel::replace_row(int i, const QVariantMap& row) {
  if (i < 0 || i >= count()) return false;
  set_row_at(i, row);
  return true;
}

bool RowListModel::remove_row(int i) {
  if (i < 0 || i >= count()) return false;
  own_rows();
  beginRemoveRows(QModelIndex(), i, i);
  rows_.remove(i);
  if (!key_role_.isEmpty()) keys_.remove(i);
  touch();
  endRemoveRows();
  emit countChanged();
  return true;
}

// Here to is the row's place after the move, as in QList::move. Moving 1 to 3 in A B C D gives A C
// D B, and Qt is told 4.
bool RowListModel::move_row(int from, int to) {
  if (from < 0 || from >= count() || to < 0 || to >= count()) return false;
  if (from == to) return true;
  own_rows();
  // Qt names the destination as the row the moved one lands before, in the list before the move.
  if (!beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to)) return false;
  rows_.move(from, to);
  if (!key_role_.isEmpty()) keys_.move(from, to);
  touch();
  endMoveRows();
  return true;
}

// An already empty model stays as it is, with no signal and no new revision.
void RowListModel::clear() {
  if (count() == 0) return;
  beginRemoveRows(QModelIndex(), 0, count() - 1);
  rows_.clear();
  store_.reset();
  keys_.clear();
  touch();
  endRemoveRows();
  emit countChanged();
}

// Turns the shown store into slots with the same rows in the same order, so views are told
// nothing. Keys are dropped because none were kept for the store; the next keyed write reads them.
void RowListModel::own_rows() {
  if (!store_) return;
  const auto n = static_cast<qsizetype>(store_->size());
  // With a frozen source the slots just point into it by number; without one, every row is copied
  // out as a map now, since the store may go on changing.
  const std::shared_ptr<const RowSource> frozen = store_->frozen();
  QVector<Slot> own(n);
  for (qsizetype i = 0; i < n; ++i) {
    if (frozen)
      own[i] = Slot{QVariantMap(), i, frozen};
    else
      own[i].map = store_->row(static_cast<std::size_t>(i));
  }
  store_.reset();
  rows_ = std::move(own);
  key_role_.clear();
  keys_.clear();
}

// Switches the model to a store that will hold the given number of rows once edit has run. That
// number must be right beforehand, because an insertion announces its range before the edit.
void RowListModel::show_store(std::shared_ptr<const RowSource> store, int rows, const std::function<void()>& edit) {
  const int before = count();
  // Runs exactly once on every path, always after the begin call where there is one. It moves the
  // store out, so a second run would leave the model without it.
  auto take = [&] {
    edit();
    rows_.clear();
    store_ = std::move(store);
    key_role_.clear();
    keys_.clear();
  };
  if (before == 0 && rows == 0) {
    take();
    return;
  }
  if (before == 0) {
    beginInsertRows(QModelIndex(), 0, rows - 1);
    take();
    touch();
    endInsertRows();
  } else if (rows == 0) {
    beginRemoveRows(QModelIndex(), 0, before - 1);
    take();
    touch();
    endRemoveRows();
  } else {
    beginResetModel();
    take();
    touch();
    endResetModel();
  }
  if (count() != before) emit countChanged();
}

// Swaps the slots for a store without any signal, so the store must hold the same rows in the same
// order. Only the number of rows is checked; a null store or another size changes nothing.
void RowListModel::adopt_store(std::shared_ptr<const RowSource> store) {
  if (!store || static_cast<int>(store->size()) != count()) return;
  rows_.clear();
  store_ = std::move(store);
  key_role_.clear();
  keys_.clear();
}

void RowListModel::stop_showing_store() { own_rows(); }

// The edit runs after the announcement because listeners, such as a model that mirrors row
// numbers, still count the old rows at that point. n must be at least 1, or the announced range
// would end before it starts.
void RowListModel::store_insert(int i, int n, const std::function<void()>& edit) {
  beginInsertRows(QModelIndex(), i, i + n - 1);
  edit();
  touch();
  endInsertRows();
  emit countChanged();
}

void RowListModel::store_remove(int i, const std::function<void()>& edit) {
  beginRemoveRows(QModelIndex(), i, i);
  edit();
  touch();
  endRemoveRows();
  emit countChanged();
}

void RowListModel::store_move_up(int from, int to, const std::function<void()>& edit) {
  // A move up is always one Qt accepts; the store follows in any case.
  const bool told = beginMoveRows(QModelIndex(), from, from, QModelIndex(), to);
  edit();
  touch();
  if (told) endMoveRows();
}

// When from equals to, Qt would refuse the move, so none is announced; the edit still runs and the
// revision still changes. endMoveRows may only follow an accepted begin call.
void RowListModel::store_move(int from, int to, const std::function<void()>& edit) {
  // Qt names the destination as the row the moved one lands before, in the list before the move.
  const bool told = from != to && beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
  edit();
  touch();
  if (told) endMoveRows();
}

// The edit comes before the signal, as views read the new values while handling it.
void RowListModel::store_change(int i, const std::function<void()>& edit) {
  edit();
  touch();
  const QModelIndex ix = index(i);
  emit dataChanged(ix, ix);
}

}  // namespace zz::ui
