#include "main_window/row_list_model.h"

#include <QSet>
#include <algorithm>

namespace zz::ui {

namespace {
constexpr int kFirstRole = Qt::UserRole + 1;
}

RowListModel::RowListModel(QObject* parent) : QAbstractListModel(parent) {}

RowListModel::RowListModel(const QStringList& roles, QObject* parent)
    : QAbstractListModel(parent), roles_(roles) {}

int RowListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count();
}

QVariant RowListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
  const QVariantMap& r = rows_[index.row()];
  if (role == Qt::DisplayRole) {
    // Single-text models (emoji, pack names) are shown through "display" or their only role.
    if (r.contains(QStringLiteral("display"))) return r.value(QStringLiteral("display"));
    return roles_.isEmpty() ? QVariant() : r.value(roles_.first());
  }
  const int k = role - kFirstRole;
  if (k < 0 || k >= roles_.size()) return {};
  return r.value(roles_[k]);
}

QHash<int, QByteArray> RowListModel::roleNames() const {
  QHash<int, QByteArray> names;
  names.insert(Qt::DisplayRole, QByteArrayLiteral("display"));
  for (int k = 0; k < roles_.size(); ++k) names.insert(kFirstRole + k, roles_[k].toUtf8());
  return names;
}

void RowListModel::set_role_names(const QStringList& roles) {
  if (roles == roles_) return;
  beginResetModel();
  roles_ = roles;
  endResetModel();
}

QVariantMap RowListModel::row(int i) const {
  if (i < 0 || i >= count()) return {};
  return rows_[i];
}

int RowListModel::index_of(const QString& role, const QVariant& value) const {
  for (int i = 0; i < count(); ++i) {
    auto it = rows_[i].constFind(role);
    if (it != rows_[i].constEnd() && it.value() == value) return i;
  }
  return -1;
}

void RowListModel::adopt_roles_from(const QVector<QVariantMap>& rows) {
  if (!roles_.isEmpty() || rows.isEmpty() || !rows_.isEmpty()) return;
  QStringList keys;
  QSet<QString> seen;
  for (const QVariantMap& r : rows)
    for (auto it = r.constBegin(); it != r.constEnd(); ++it)
      if (!seen.contains(it.key())) {
        seen.insert(it.key());
        keys.append(it.key());
      }
  set_role_names(keys);
}

void RowListModel::set_row_at(int i, const QVariantMap& row) {
  if (rows_[i] == row) return;
  rows_[i] = row;
  const QModelIndex ix = index(i);
  emit dataChanged(ix, ix);
}

void RowListModel::set_rows(const QVector<QVariantMap>& rows, const QString& key_role) {
  adopt_roles_from(rows);
  const int before = count();
  if (key_role.isEmpty()) {
    const int common = std::min(count(), static_cast<int>(rows.size()));
    for (int i = 0; i < common; ++i) set_row_at(i, rows[i]);
    if (count() > rows.size()) {
      beginRemoveRows(QModelIndex(), static_cast<int>(rows.size()), count() - 1);
      rows_.resize(rows.size());
      endRemoveRows();
    } else if (count() < rows.size()) {
      beginInsertRows(QModelIndex(), count(), static_cast<int>(rows.size()) - 1);
      for (int i = count(); i < rows.size(); ++i) rows_.append(rows[i]);
      endInsertRows();
    }
  } else {
    // 1. Drop rows whose key is not wanted any more (and surplus copies of a wanted key).
    QHash<QString, int> wanted;
    for (const QVariantMap& r : rows) wanted[r.value(key_role).toString()] += 1;
    QHash<QString, int> held;
    QVector<int> surplus;
    for (int i = 0; i < count(); ++i) {
      const QString key = rows_[i].value(key_role).toString();
      if (++held[key] > wanted.value(key, 0)) surplus.append(i);
    }
    for (int k = static_cast<int>(surplus.size()) - 1; k >= 0; --k) {
      const int i = surplus[k];
      beginRemoveRows(QModelIndex(), i, i);
      rows_.remove(i);
      endRemoveRows();
    }
    // 2. Walk the wanted order: keep, move up, or insert each row at its place.
    for (int i = 0; i < rows.size(); ++i) {
      const QString key = rows[i].value(key_role).toString();
      int found = -1;
      for (int j = i; j < count(); ++j)
        if (rows_[j].value(key_role).toString() == key) {
          found = j;
          break;
        }
      if (found == i) {
        set_row_at(i, rows[i]);
      } else if (found > i) {
        beginMoveRows(QModelIndex(), found, found, QModelIndex(), i);
        rows_.move(found, i);
        endMoveRows();
        set_row_at(i, rows[i]);
      } else {
        beginInsertRows(QModelIndex(), i, i);
        rows_.insert(i, rows[i]);
        endInsertRows();
      }
    }
    // 3. Whatever is left below the wanted rows goes.
    if (count() > rows.size()) {
      beginRemoveRows(QModelIndex(), static_cast<int>(rows.size()), count() - 1);
      rows_.resize(rows.size());
      endRemoveRows();
    }
  }
  if (count() != before) emit countChanged();
}

void RowListModel::append_row(const QVariantMap& row) { insert_row(count(), row); }

void RowListModel::insert_row(int i, const QVariantMap& row) {
  adopt_roles_from({row});
  i = std::clamp(i, 0, count());
  beginInsertRows(QModelIndex(), i, i);
  rows_.insert(i, row);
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
  beginRemoveRows(QModelIndex(), i, i);
  rows_.remove(i);
  endRemoveRows();
  emit countChanged();
  return true;
}

void RowListModel::clear() {
  if (rows_.isEmpty()) return;
  beginRemoveRows(QModelIndex(), 0, count() - 1);
  rows_.clear();
  endRemoveRows();
  emit countChanged();
}

}  // namespace zz::ui
