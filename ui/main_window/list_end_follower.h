#pragma once

// Keeps a vertical ListView at its end while the reader is there. A ListView with rows of
// varied height only estimates the height of rows it has not made yet, and rows keep growing
// after they are placed (text laid out at the final width, pictures arriving), so placing the
// view once from contentHeight lands it somewhere in the middle. The follower instead asks the
// view to show its last row, and again whenever the content or the view changes size, for as
// long as the view stays at its end; once the view is moved away from the end (dragging,
// wheel, scroll bar, a program's scroll) it leaves the view alone until it is back at the end
// or `show_end` is called.

#include <QObject>
#include <QtGlobal>

class QQuickItem;

namespace zz::ui {

class ListEndFollower : public QObject {
  Q_OBJECT

 public:
  // The follower of `list`, made on first use as the list's child (so it goes with it).
  static ListEndFollower* of(QQuickItem* list);

  // Shows the last row and follows the end from now on.
  void show_end();
  bool following() const { return following_; }

 private slots:
  void size_changed();
  void position_changed();

 private:
  explicit ListEndFollower(QQuickItem* list);
  bool at_end() const;
  void keep_end(bool recheck = true);

  QQuickItem* list_;
  bool following_ = true;
  qreal left_at_ = 0;  // contentY where the view was last placed or seen
  bool positioning_ = false;
  bool check_queued_ = false;
};

}  // namespace zz::ui
