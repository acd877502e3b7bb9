#pragma once

// The rows of a RowListModel the other way round: its last row first. The program keeps a
// chat's messages oldest first; the message list lays its rows out from the bottom up
// (ListView.BottomToTop) over this model, so that its first row, the one it makes first and
// places at its bottom edge, is the newest message. A chat then opens by making only the rows
// it shows, from the end, instead of the oldest rows first and the end after a jump. Every
// change of the source arrives here as the same change at the mirrored place (an insertion,
// removal, move, data change or reset), never as a reset of its own.
//
// It also tells a row being made whether it is one of the first screen of rows that just came
// in all at once (a reset, or rows into an empty model: a chat opened) before the window has
// laid out a frame with them. Such a row shows its message only after that frame: the frame
// that shows the chat makes the rows alone, at their estimated heights, and the rows' bubbles
// (blocks, texts, chips) are made after it, a few at a time between the next frames.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QPointer>
#include <QQuickWindow>
#include <deque>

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
  // The window whose frames end the rows' arrival; none: rows never count as arriving.
  Q_PROPERTY(QQuickWindow* window READ window WRITE set_window NOTIFY windowChanged)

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

  QQuickWindow* window() const { return window_.data(); }
  void set_window(QQuickWindow* window);
  // Whether the rows came in all at once and the window has not laid out a frame since. A
  // call, not a property: a row reads it once, when it is made, and keeps its answer.
  Q_INVOKABLE bool rows_arriving() const { return arriving_; }
  // A row made while the rows were arriving: its `content_waits` is set to false after the
  // window's next frame, in turns of a few milliseconds, the newest rows first.
  Q_INVOKABLE void show_content_later(QObject* row);
  // Rows whose content still waits.
  int waiting_rows() const { return static_cast<int>(waiting_.size()); }

 signals:
  void sourceChanged();
  void countChanged();
  void windowChanged();

 private:
  // Row `row` counted from the other end, by the source's row count at the moment (the old
  // count while the source announces a change, the new one once it is done).
  int mirrored(int row) const { return rowCount() - 1 - row; }
  // The rows came in at once: they count as arriving until the window's next frame has been
  // laid out (the signal after its polish, where a view makes its rows).
  void rows_arrived();
  // After the window's next frame has been laid out, in the idle time after it.
  void after_next_frame();
  // One turn: the waiting rows' contents for about a frame's idle time; the rest after the
  // next frame.
  void show_waiting_contents();
  QPointer<RowListModel> source_;
  QPointer<QQuickWindow> window_;
  bool arriving_ = false;
  bool turn_queued_ = false;
  std::deque<QPointer<QObject>> waiting_;
};

}  // namespace zz::ui
