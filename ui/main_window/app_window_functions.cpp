// The window's functions for the program and its start-up work, written by hand beside the
// generated properties.

#include <QMetaObject>
#include <QQuickItem>
#include <algorithm>
#include <cmath>

#include "main_window/app_window_base.h"
#include "foundation/fonts.h"
#include "main_window/list_end_follower.h"

namespace zz::ui {

namespace {

// The message list's scroll state in the window's terms: the offset is 0 at the top and
// negative when scrolled down (the list's contentY grows downwards from originY).
struct ListScroll {
  qreal visible = 0;
  qreal content = 0;
  qreal offset = 0;
};

ListScroll scroll_of(QQuickItem* list) {
  ListScroll s;
  s.visible = list->height();
  s.content = list->property("contentHeight").toReal();
  s.offset = -(list->property("contentY").toReal() - list->property("originY").toReal());
  return s;
}

void set_offset(QQuickItem* list, qreal offset) {
  list->setProperty("contentY", list->property("originY").toReal() - offset);
}

// Lets the view make and place the items its model changes call for before it is asked
// where a row lies.
void lay_out(QQuickItem* list) { QMetaObject::invokeMethod(list, "forceLayout"); }

QQuickItem* item_at(QQuickItem* list, int row) {
  QQuickItem* item = nullptr;
  QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
  return item;
}

int row_count(QQuickItem* list) { return list->property("count").toInt(); }

}  // namespace

void AppWindowBase::classBegin() {
  // The fonts and the icon are the program's own; both calls do their work once.
  register_fonts();
  set_window_icon();
  // The message list follows its newest message from the start (a chat opens at its end).
  connect(this, &AppWindowBase::message_list_viewChanged, this, [this] { ListEndFollower::of(message_list_view()); });
}

void AppWindowBase::componentComplete() {}

void AppWindowBase::focus_composer_input() {
  if (QQuickItem* input = composer_input_item()) input->forceActiveFocus();
}

void AppWindowBase::scroll_message_list_to_end() {
  // Placing the view from contentHeight would land short of the end: rows the view has not
  // made yet count at an estimated height. The follower shows the last row and keeps it in
  // view while rows grow, until the reader scrolls away. The end is the newest row's bottom
  // edge again: no space is held below it any longer.
  QQuickItem* list = message_list_view();
  if (list) list->setProperty("bottomMargin", 0);
  if (ListEndFollower* follower = ListEndFollower::of(list)) follower->show_end();
}

void AppWindowBase::scroll_message_list_by(qreal distance) {
  QQuickItem* list = message_list_view();
  if (!list) return;
  const ListScroll s = scroll_of(list);
  // The offset stays between the end of the content and the top; content shorter than the
  // view keeps it at 0 instead of pushing the rows down.
  const qreal end = std::min<qreal>(0, s.visible - s.content);
  set_offset(list, std::clamp<qreal>(s.offset - distance, end, 0));
}

int AppWindowBase::message_list_first_visible_row() const {
  QQuickItem* list = message_list_view();
  if (!list) return -1;
  lay_out(list);
  const qreal top = list->property("contentY").toReal();
  // The row under the view's top edge; below the last row (content shorter than the view
  // scrolled oddly) nothing is shown there, so the search goes down the view.
  for (qreal y = top; y < top + list->height(); y += 4) {
    int row = -1;
    QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, row), Q_ARG(qreal, 1), Q_ARG(qreal, y));
    if (row >= 0) return row;
  }
  return -1;
}

qreal AppWindowBase::message_list_row_top(int row) const {
  QQuickItem* list = message_list_view();
  if (!list) return 0;
  lay_out(list);
  QQuickItem* item = item_at(list, row);
  return item ? item->y() - list->property("contentY").toReal() : 0;
}

void AppWindowBase::position_message_list_at(int row, qreal top) {
  QQuickItem* list = message_list_view();
  if (!list || row < 0 || row >= row_count(list)) return;
  // Rows above an uncreated row count at an estimated height, so a place worked out from
  // contentHeight misses; the view itself puts the row at its top, which creates the row's
  // item at its real place, and the offset is then taken from that item.
  lay_out(list);
  QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 0 /* ListView.Beginning */));
  lay_out(list);
  QQuickItem* item = item_at(list, row);
  if (!item) return;
  const qreal origin = list->property("originY").toReal();
  const qreal wanted = std::max<qreal>(origin, item->y() - top);
  // A row among the last few cannot reach the view's top edge with only the rows after it
  // below: the view then shows empty space under the newest row, just as much as it takes,
  // so that a jump's target is the first row on screen wherever it lies, and stays there
  // while the older part goes in above it (its distance to the end does not change). The
  // space goes when the list is sent to its end. The newest row is measured as made (the
  // content height counts rows not made at an estimate); a row not made is further below
  // than a view's height, and nothing needs holding.
  QQuickItem* last = item_at(list, row_count(list) - 1);
  const qreal hold = last ? std::max<qreal>(0, wanted + list->height() - (last->y() + last->height())) : 0;
  list->setProperty("bottomMargin", hold);
  list->setProperty("contentY", wanted);
  lay_out(list);
}

}  // namespace zz::ui
