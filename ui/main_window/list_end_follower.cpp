#include "main_window/list_end_follower.h"

#include <QQuickItem>
#include <QTimer>
#include <cmath>

namespace zz::ui {

namespace {

qreal real_property(const QQuickItem* list, const char* name) { return list->property(name).toReal(); }

}  // namespace

ListEndFollower* ListEndFollower::of(QQuickItem* list) {
  if (!list) return nullptr;
  if (auto* existing = list->findChild<ListEndFollower*>(QString(), Qt::FindDirectChildrenOnly)) return existing;
  return new ListEndFollower(list);
}

ListEndFollower::ListEndFollower(QQuickItem* list) : QObject(list), list_(list) {
  // The view's own properties, reached by name: the ListView type is not public C++ API.
  connect(list, SIGNAL(contentHeightChanged()), this, SLOT(size_changed()));
  connect(list, SIGNAL(originYChanged()), this, SLOT(size_changed()));
  connect(list, SIGNAL(heightChanged()), this, SLOT(size_changed()));
  connect(list, SIGNAL(contentYChanged()), this, SLOT(position_changed()));
  left_at_ = real_property(list, "contentY");
  following_ = at_end();
}

bool ListEndFollower::at_end() const {
  // A view that holds empty space below its newest row keeps a row above it where it was
  // put (a jump's target): it is not at its end, and following would move that row away.
  if (real_property(list_, "bottomMargin") > 0) return false;
  const qreal top = real_property(list_, "contentY") - real_property(list_, "originY");
  const qreal end = real_property(list_, "contentHeight") - list_->height();
  // Half a pixel covers fractional row heights.
  return top >= end - 0.5;
}

void ListEndFollower::show_end() {
  following_ = true;
  keep_end();
}

void ListEndFollower::size_changed() {
  // A move by the reader makes the view add rows (and so change size) before it reports the
  // move itself: a view that is no longer where it was left was moved by someone else.
  if (!positioning_ && std::abs(real_property(list_, "contentY") - left_at_) > 0.5) position_changed();
  if (following_) keep_end();
}

void ListEndFollower::position_changed() {
  // Moves made here keep the follower on; any other move follows the reader: away from the
  // end stops following, back at the end resumes it.
  if (positioning_) return;
  left_at_ = real_property(list_, "contentY");
  following_ = at_end();
}

void ListEndFollower::keep_end(bool recheck) {
  if (positioning_ || !following_) return;
  // A row dragged by the reader stays under the pointer.
  if (list_->property("dragging").toBool()) return;
  positioning_ = true;
  QMetaObject::invokeMethod(list_, "positionViewAtEnd");
  left_at_ = real_property(list_, "contentY");
  positioning_ = false;
  // Placing the view makes the rows around the end, whose real heights can differ from the
  // estimate it placed them by; one more look once they are laid out settles it.
  if (!recheck || check_queued_) return;
  check_queued_ = true;
  QTimer::singleShot(0, this, [this] {
    check_queued_ = false;
    if (following_ && !at_end()) keep_end(false);
  });
}

}  // namespace zz::ui
