#pragma once

// The rows of a RowListModel the other way round: its last row first. The program keeps a
// chat's messages oldest first; the message list lays its rows out from the bottom up
// (ListView.BottomToTop) over this model, so that its first row, the one it makes first and
// places at its bottom edge, is the newest message. A chat then opens by making only the rows
// it shows, from the end, instead of the oldest rows first and the end after a jump. Every
// change of the source arrives here as the same change at the mirrored place (an insertion,
// removal, move, data change or reset), never as a reset of its own.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QPointer>

#include "main_window/row_list_model.h"

namespace zz::ui {

// The base of every item model, named to the QML tools: Qt 6.4 declares it in no module's type
// information, and a lint of a file that makes a NewestFirstRows would not resolve the type.
struct ItemModelForeign {
  Q_GADGET
  QML_FOREIGN(QAbstractItemModel)
  QML_ANONYMOUS
};

class NewestFirstRows : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(zz::ui::RowListModel* source READ source WRITE set_source NOTIFY sourceChanged)
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  explicit NewestFirstRows(QObject* parent = nullptr);

  RowListModel* source() const { return source_.data(); }
  void set_source(RowListModel* source);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return rowCount(); }

  // The source's row shown as row `row` here; -1 out of range. The mirror is its own
  // inverse: the same function gives the row here of a source row.
  Q_INVOKABLE int source_row(int row) const;

 signals:
  void sourceChanged();
  void countChanged();

 private:
  // Row `row` counted from the other end, by the source's row count at the moment (the old
  // count while the source announces a change, the new one once it is done).
  int mirrored(int row) const { return rowCount() - 1 - row; }
  QPointer<RowListModel> source_;
};

}  // namespace zz::ui
