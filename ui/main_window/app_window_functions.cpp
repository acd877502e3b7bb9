// The window's functions for the program and its start-up work, written by hand beside the
// generated properties.

#include <QMetaObject>
#include <QQuickItem>
#include <algorithm>
#include <cmath>

#include "foundation/fonts.h"
#include "foundation/keyboard.h"
#include "main_window/app_window_base.h"
#include "main_window/chats_part.h"
#include "main_window/list_place_keeper.h"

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

}  // namespace

void AppWindowBase::classBegin() {
  // The fonts and the icon are the program's own; both calls do their work once.
  register_fonts();
  set_window_icon();
  // The message list follows its newest message from the start (a chat opens at its end).
  // Whether it still does is the keeper's to say: rows arriving at estimated heights put the
  // view far from its end for a moment while it follows, which is no move of the reader's.
  connect(this, &AppWindowBase::message_list_viewChanged, this, [this] {
    ListPlaceKeeper* keeper = ListPlaceKeeper::of(message_list_view());
    if (!keeper) {
      set_message_list_follows_end(false);
      return;
    }
    disconnect(keeper, &ListPlaceKeeper::following_changed, this, nullptr);
    connect(keeper, &ListPlaceKeeper::following_changed, this, [this, keeper] {
      if (keeper->parent() == message_list_view()) set_message_list_follows_end(keeper->following());
    });
    set_message_list_follows_end(keeper->following());
  });
}

void AppWindowBase::componentComplete() {}

void AppWindowBase::focus_composer_input() {
  if (QQuickItem* input = composer_input_item()) input->forceActiveFocus();
}

void AppWindowBase::scroll_message_list_to_end() {
  // Placing the view from contentHeight would land short of the end: rows the view has not
  // made yet count at an estimated height. The keeper shows the last row and keeps it in
  // view while rows grow, until the reader scrolls away.
  if (ListPlaceKeeper* keeper = ListPlaceKeeper::of(message_list_view())) keeper->show_end();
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
  lay_out_list(list);
  const qreal top = list->property("contentY").toReal();
  // The row under the view's top edge: the rows lie edge to edge, so one look finds it.
  int row = -1;
  QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, row), Q_ARG(qreal, 1), Q_ARG(qreal, top));
  if (row >= 0) return model_row(list, row);
  // Nothing there: the rows are shorter than the view and lie lower down (or there are none).
  // The first row on screen is then the row laid out highest, the last of a view laid out
  // from the bottom up, when it is made and within the view.
  const int count = list->property("count").toInt();
  if (count == 0) return -1;
  // ListView.BottomToTop has the value 3 (the ListView type is not public C++ API).
  const int highest = list->property("verticalLayoutDirection").toInt() == 3 ? count - 1 : 0;
  QQuickItem* item = list_item_at(list, highest);
  if (!item || item->y() < top || item->y() >= top + list->height()) return -1;
  return model_row(list, highest);
}

qreal AppWindowBase::message_list_row_top(int row) const {
  QQuickItem* list = message_list_view();
  if (!list) return 0;
  lay_out_list(list);
  QQuickItem* item = list_item_at(list, view_row(list, row));
  return item ? item->y() - list->property("contentY").toReal() : 0;
}

void AppWindowBase::position_message_list_at(int row, qreal top) {
  // The row stays there while the rows around it are made and grow (a jump's target stays
  // the first row on screen wherever it lies, and while the older part goes in above it),
  // until the reader or the program moves the list.
  QQuickItem* list = message_list_view();
  if (ListPlaceKeeper* keeper = ListPlaceKeeper::of(list)) keeper->hold_row(view_row(list, row), top);
}

void AppWindowBase::message_list_row_leaving(int row) {
  QQuickItem* list = message_list_view();
  QQuickItem* going = list ? list_item_at(list, view_row(list, row)) : nullptr;
  hand_focus_on(going, [this, list, row]() -> QQuickItem* {
    // Where the list puts its focus once its current row has gone: on the row after it in
    // the view (the older message), else the one before; the composer once none is left.
    const int at = view_row(list, row);
    const int count = list->property("count").toInt();
    const int next = at + 1 < count ? at + 1 : at - 1;
    if (next < 0) return composer_input_item();
    list->setProperty("currentIndex", next);
    return list->property("currentItem").value<QQuickItem*>();
  });
}

void AppWindowBase::open_chat_leaving() {
  QQuickItem* root = contentItem();
  hand_focus_on(find_item(root, QStringLiteral("chat_column")), [this, root]() -> QQuickItem* {
    // Where the focus rests once no chat is open: the chosen side tab. A reader is told of it
    // alone, not first of the header button the question gives the focus back to, which the
    // answer hides a moment later. Refused, the chat stays and the focus with the tab.
    const QString tab = QStringLiteral("tab_button_%1").arg(chats() ? chats()->current_tab() : 0);
    return find_item(root, tab);
  });
}

}  // namespace zz::ui
