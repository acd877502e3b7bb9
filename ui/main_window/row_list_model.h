#pragma once

// The list model behind every list property of the window (chats, messages, contacts, ...):
// rows are QVariantMaps whose keys are the role names QML delegates bind to. Whole-list
// updates through set_rows are applied as row operations (insert, remove, move, dataChanged),
// never as a reset of a non-empty model, so that list views keep their scroll position and
// delegates; a writer that replaces most of a long list at once says so with reset_rows.

#include <QAbstractListModel>
#include <QStringList>
#include <QVariantMap>
#include <QVector>
#include <QtQml/qqmlregistration.h>

namespace zz::ui {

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

  int count() const { return static_cast<int>(rows_.size()); }
  QStringList role_names() const { return roles_; }
  // Declares the role names. Changing them resets the model (done once, before use).
  void set_role_names(const QStringList& roles);

  // A copy of row i; an empty map when i is out of range.
  Q_INVOKABLE QVariantMap row(int i) const;
  // The first row whose `role` equals `value`, or -1.
  Q_INVOKABLE int index_of(const QString& role, const QVariant& value) const;
  const QVector<QVariantMap>& rows() const { return rows_; }

  // Makes the model hold `rows`. With a key role, rows are matched by that key: kept rows
  // are moved and updated in place, others inserted or removed. Without one, rows are
  // matched by position. A model without role names takes the keys of the new rows.
  void set_rows(const QVector<QVariantMap>& rows, const QString& key_role = QString());
  // Makes the model hold `rows` in one step: one insertion into an empty model, one removal
  // that empties it, else a reset (list views make their visible delegates again).
  void reset_rows(QVector<QVariantMap> rows);
  void append_row(const QVariantMap& row);
  // Inserts before i (clamped to 0..count).
  void insert_row(int i, const QVariantMap& row);
  // Replaces row i; false when out of range.
  bool replace_row(int i, const QVariantMap& row);
  // Removes row i; false when out of range.
  bool remove_row(int i);
  // Moves row `from` to position `to` (both in range); false otherwise.
  bool move_row(int from, int to);
  void clear();

  // Changes whenever the rows change, and is never the same for two models: a writer that
  // keeps its own copy of the rows knows by it whether anyone else wrote in between.
  quint64 revision() const { return revision_; }

 signals:
  void countChanged();

 private:
  void adopt_roles_from(const QVector<QVariantMap>& rows);
  void set_row_at(int i, const QVariantMap& row);
  void set_rows_by_key(const QVector<QVariantMap>& rows, const QString& key_role);
  void touch();
  QStringList roles_;
  QVector<QVariantMap> rows_;
  // The key of each row under key_role_ (kept while the rows are written by key), so that a
  // refill looks up only the new rows' keys.
  QString key_role_;
  QVector<QString> keys_;
  quint64 revision_ = 0;
};

}  // namespace zz::ui
