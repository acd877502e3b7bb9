/*
 * Passes the window's chat layout values, items and functions through to the chat view's QML.
 * Reads and writes go straight to the window, which holds the values, and the window's change
 * signals are raised again here so that bindings on this part update. Only the jump's focus id is
 * stored in the part itself.
 */
#include "main_window/chat_view_part.h"

#include "main_window/app_window_base.h"

namespace zz::ui {

ChatViewPart::ChatViewPart(AppWindowBase* window) : QObject(window), window_(window) {
  // Signal joined to signal: without its relay a property would still read correctly, but bindings
  // to it would keep their old value.
  connect(window, &AppWindowBase::message_list_visible_widthChanged, this,
          &ChatViewPart::message_list_visible_widthChanged);
  connect(window, &AppWindowBase::message_list_visible_heightChanged, this,
          &ChatViewPart::message_list_visible_heightChanged);
  connect(window, &AppWindowBase::message_list_offsetChanged, this, &ChatViewPart::message_list_offsetChanged);
  connect(window, &AppWindowBase::message_list_content_heightChanged, this,
          &ChatViewPart::message_list_content_heightChanged);
  connect(window, &AppWindowBase::chat_column_widthChanged, this, &ChatViewPart::chat_column_widthChanged);
  connect(window, &AppWindowBase::message_list_follows_endChanged, this,
          &ChatViewPart::message_list_follows_endChanged);
  // The chat view's own writes come back this way too: the setters below raise nothing themselves
  // and leave the notification to the window.
  connect(window, &AppWindowBase::message_list_viewChanged, this, &ChatViewPart::message_list_viewChanged);
  connect(window, &AppWindowBase::composer_input_itemChanged, this, &ChatViewPart::composer_input_itemChanged);
  connect(window, &AppWindowBase::composer_row_heightChanged, this, &ChatViewPart::composer_row_heightChanged);
}

qreal ChatViewPart::message_list_visible_width() const { return window_->message_list_visible_width(); }
qreal ChatViewPart::message_list_visible_height() const { return window_->message_list_visible_height(); }
qreal ChatViewPart::message_list_offset() const { return window_->message_list_offset(); }
qreal ChatViewPart::message_list_content_height() const { return window_->message_list_content_height(); }
qreal ChatViewPart::chat_column_width() const { return window_->chat_column_width(); }
// The window takes this from the list's place keeper, and it is false while there is no keeper.
bool ChatViewPart::message_list_follows_end() const { return window_->message_list_follows_end(); }
QQuickItem* ChatViewPart::message_list_view() const { return window_->message_list_view(); }
// The window looks up the list's keeper when this changes, so following and scrolling to the end
// work only once the list is handed over.
void ChatViewPart::set_message_list_view(QQuickItem* value) { window_->set_message_list_view(value); }
QQuickItem* ChatViewPart::composer_input_item() const { return window_->composer_input_item(); }
void ChatViewPart::set_composer_input_item(QQuickItem* value) { window_->set_composer_input_item(value); }
qreal ChatViewPart::composer_row_height() const { return window_->composer_row_height(); }
void ChatViewPart::set_composer_row_height(qreal value) { window_->set_composer_row_height(value); }

// Does nothing until the composer input has been set.
void ChatViewPart::focus_composer_input() { window_->focus_composer_input(); }
void ChatViewPart::scroll_message_list_to_end() { window_->scroll_message_list_to_end(); }

}  // namespace zz::ui
