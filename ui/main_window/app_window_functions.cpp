// The window's functions for the program and its start-up work, written by hand beside the
// generated properties.

#include <QQuickItem>
#include <algorithm>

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
  // view while rows grow, until the reader scrolls away.
  if (ListEndFollower* follower = ListEndFollower::of(message_list_view())) follower->show_end();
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

}  // namespace zz::ui
