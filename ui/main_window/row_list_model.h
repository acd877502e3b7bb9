#pragma once

// The list model behind every list property of the window (chats, messages, contacts, ...):
// rows are QVariantMaps whose keys are the role names QML delegates bind to. Whole-list
// updates through set_rows are applied as row operations (insert, remove, move, dataChanged),
// never as a reset of a non-empty model, so that list views keep their scroll position and
// delegates; a writer that replaces most of a long list at once says so with reset_rows.
//
// A reset or an insertion may hand over rows not yet made into maps (a RowSource): a list view
// reads only the rows it shows, so each such row is converted when first read and kept as a
// map from then on; or, from a source that reads single fields, never made into a map at all.
//
// A model may also show a writer's own rows where the writer keeps them (show_store): the
// model then keeps nothing per row and reads each field from the writer's rows when a view
// asks, and the writer changes its rows only through the model's store edits, each with its
// notice. A write of maps from anyone else first gives the model a copy of its own
// (RowSource::frozen), so the writer's rows are never changed under a model that did not say so.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QStringList>
#include <QVariantMap>
#include <QVector>
#include <cstddef>
#include <functional>
#include <memory>

namespace zz::ui {

// The rows of one whole write, made into the model's maps one at a time. It does not change
// while a model holds it.
class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual std::size_t size() const = 0;
  // Row i (below size()) as a map of role name to value.
  virtual QVariantMap row(std::size_t i) const = 0;
  // Whether value() reads one field without making the row's map. A model then answers its
  // views from the source and keeps no map of the row: a long history costs its typed rows
  // alone, however many of them a view has shown.
  virtual bool reads_fields() const { return false; }
  // One role of row i (below size()).
  virtual QVariant value(std::size_t i, const QString& role) const { return row(i).value(role); }
  // For rows a writer goes on changing (a store, see show_store): a source of the rows as they
  // are now that stays so; nothing for a source that never changes.
  virtual std::shared_ptr<const RowSource> frozen() const { return nullptr; }
};

class RowListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  explicit RowListModel(QObject* parent = nullptr);
  explicit RowListModel(const QStringList& roles, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  int count() const { return store_ ? static_cast<int>(store_->size()) : static_cast<int>(rows_.size()); }
  QStringList role_names() const { return roles_; }
  // Declares the role names. Changing them resets the model (done once, before use).
  void set_role_names(const QStringList& roles);

  // A copy of row i; an empty map when i is out of range.
  Q_INVOKABLE QVariantMap row(int i) const;
  // The first row whose `role` equals `value`, or -1.
  Q_INVOKABLE int index_of(const QString& role, const QVariant& value) const;
  // A copy of every row (each converted, if it was not yet).
  QVector<QVariantMap> rows() const;

  // Makes the model hold `rows`. With a key role, rows are matched by that key: kept rows
  // are moved and updated in place, others inserted or removed. Without one, rows are
  // matched by position. A model without role names takes the keys of the new rows.
  void set_rows(const QVector<QVariantMap>& rows, const QString& key_role = QString());
  // Makes the model hold `rows` in one step: one insertion into an empty model, one removal
  // that empties it, else a reset (list views make their visible delegates again).
  void reset_rows(QVector<QVariantMap> rows);
  // The same with rows converted only when read. The model keeps `source` until its rows are
  // replaced by another reset or it holds no rows. A model without role names learns them
  // from every row, which converts them all.
  void reset_rows(std::shared_ptr<const RowSource> source);
  void append_row(const QVariantMap& row);
  // Inserts before i (clamped to 0..count).
  void insert_row(int i, const QVariantMap& row);
  // Inserts the rows before i (clamped to 0..count) as one change: a page of history above
  // thousands of rows is one notice to the views, not one per row.
  void insert_rows(int i, QVector<QVariantMap> rows);
  // The same with rows converted only when read (or read field by field, see RowSource); the
  // model keeps `rows` while it holds any of them unconverted.
  void insert_rows(int i, std::shared_ptr<const RowSource> rows);
  // Replaces row i; false when out of range.
  bool replace_row(int i, const QVariantMap& row);
  // Removes row i; false when out of range.
  bool remove_row(int i);
  // Moves row `from` to position `to` (both in range); false otherwise.
  bool move_row(int from, int to);
  void clear();

  // --- A writer's rows shown where they are kept (see the top). `store` reads fields and
  // answers frozen(); its writer edits it only inside the calls below, which bracket `edit`
  // (the change of the store) with the notices of the same change made by the map operations.
  // Whether the model shows `store` now (no write of maps came since).
  bool shows(const RowSource* store) const { return store_ && store_.get() == store; }
  // The model shows `store`, holding `rows` rows once `edit` ran: as reset_rows does (one
  // insertion into an empty model, one removal when it ends empty, else a reset).
  void show_store(std::shared_ptr<const RowSource> store, int rows, const std::function<void()>& edit);
  // The model shows `store` without a notice: it holds the same rows already, row for row (a
  // writer's rows just written here as maps).
  void adopt_store(std::shared_ptr<const RowSource> store);
  // The model stops showing its store and keeps a frozen copy of the rows (no notice).
  void stop_showing_store();
  // Edits of the store shown: n rows inserted before i; row i removed; row `from` moved up to
  // `to` (to < from); row i changed.
  void store_insert(int i, int n, const std::function<void()>& edit);
  void store_remove(int i, const std::function<void()>& edit);
  void store_move_up(int from, int to, const std::function<void()>& edit);
  // The same for a move either way (`to` is the row's place after the move).
  void store_move(int from, int to, const std::function<void()>& edit);
  void store_change(int i, const std::function<void()>& edit);

  // Changes whenever the rows change, and is never the same for two models: a writer that
  // keeps its own copy of the rows knows by it whether anyone else wrote in between.
  quint64 revision() const { return revision_; }

 signals:
  void countChanged();

 private:
  // A row: its map, or while not read yet, its place in its source.
  struct Slot {
    QVariantMap map;
    qsizetype in_source = -1;
    std::shared_ptr<const RowSource> source{};
  };
  // Row i as a map, converted now if it was not yet.
  const QVariantMap& at(int i) const;
  void convert_all() const;
  // Whether rows written now name the roles: the model has none and holds no rows yet.
  bool learns_roles(qsizetype new_rows) const { return roles_.isEmpty() && new_rows > 0 && count() == 0; }
  // Role `role` of row i of `source` as data() answers it.
  QVariant source_value(const RowSource& source, std::size_t i, int role) const;
  void adopt_roles_from(const QVector<QVariantMap>& rows);
  void set_row_at(int i, const QVariantMap& row);
  void set_rows_by_key(const QVector<QVariantMap>& rows, const QString& key_role);
  void replace_all(QVector<Slot> fresh);
  void touch();
  // Before a write of maps: a shown store becomes rows of the model's own.
  void own_rows();
  QStringList roles_;
  // The writer's rows shown (rows_ is then empty), or nothing.
  std::shared_ptr<const RowSource> store_;
  // Conversion on read fills in rows: no row changes for a reader, so const methods may.
  mutable QVector<Slot> rows_;
  // The key of each row under key_role_ (kept while the rows are written by key), so that a
  // refill looks up only the new rows' keys.
  QString key_role_;
  QVector<QString> keys_;
  quint64 revision_ = 0;
};

}  // namespace zz::ui
