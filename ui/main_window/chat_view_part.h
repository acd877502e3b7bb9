#pragma once

// The chat view's share of the window as its QML files see it. The window keeps the message
// list's layout values (its own bindings write them) and the items its functions for the
// program work on; the chat view hands it those items through this part, reads the layout
// values here, and asks the window's own QML for what only the window does (its menus, the
// composer's keys, the send button) by raising this part's requests.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQuickItem>
#include <QVariant>

namespace zz::ui {

class AppWindowBase;

// Owned by the window; UI thread only.
class ChatViewPart : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The window makes its chat view part.")
  // The message list's size, scroll offset (0 at the top, negative further down) and content
  // height, and the chat column's width.
  Q_PROPERTY(qreal message_list_visible_width READ message_list_visible_width NOTIFY message_list_visible_widthChanged)
  Q_PROPERTY(
      qreal message_list_visible_height READ message_list_visible_height NOTIFY message_list_visible_heightChanged)
  Q_PROPERTY(qreal message_list_offset READ message_list_offset NOTIFY message_list_offsetChanged)
  Q_PROPERTY(
      qreal message_list_content_height READ message_list_content_height NOTIFY message_list_content_heightChanged)
  Q_PROPERTY(qreal chat_column_width READ chat_column_width NOTIFY chat_column_widthChanged)
  // The message list follows its end (nobody moved it away): however far a moment's layout
  // puts it, the reader is at the newest message.
  Q_PROPERTY(bool message_list_follows_end READ message_list_follows_end NOTIFY message_list_follows_endChanged)
  // What the chat view (their one writer) hands the window: its message list, its composer
  // input and the composer row's height.
  Q_PROPERTY(
      QQuickItem* message_list_view READ message_list_view WRITE set_message_list_view NOTIFY message_list_viewChanged)
  Q_PROPERTY(QQuickItem* composer_input_item READ composer_input_item WRITE set_composer_input_item NOTIFY
                 composer_input_itemChanged)
  Q_PROPERTY(qreal composer_row_height READ composer_row_height WRITE set_composer_row_height NOTIFY
                 composer_row_heightChanged)
  // The message a jump asked for by keys goes to (a quote pressed in the focused message, a
  // message found by the chat's search): its row takes the focus once the jump shows it.
  // Empty for none. The chat view's own (its rows and the search's choice write it, the rows
  // and the list read it); no window property.
  Q_PROPERTY(QString jump_focus_id READ jump_focus_id WRITE set_jump_focus_id NOTIFY jump_focus_idChanged)

 public:
  explicit ChatViewPart(AppWindowBase* window);

  qreal message_list_visible_width() const;
  qreal message_list_visible_height() const;
  qreal message_list_offset() const;
  qreal message_list_content_height() const;
  qreal chat_column_width() const;
  bool message_list_follows_end() const;
  QQuickItem* message_list_view() const;
  void set_message_list_view(QQuickItem* value);
  QQuickItem* composer_input_item() const;
  void set_composer_input_item(QQuickItem* value);
  qreal composer_row_height() const;
  void set_composer_row_height(qreal value);
  QString jump_focus_id() const { return jump_focus_id_; }
  void set_jump_focus_id(const QString& value) {
    if (value == jump_focus_id_) return;
    jump_focus_id_ = value;
    emit jump_focus_idChanged();
  }

  // The window's functions for the program that the chat view's files call.
  Q_INVOKABLE void focus_composer_input();
  Q_INVOKABLE void scroll_message_list_to_end();

 signals:
  void message_list_visible_widthChanged();
  void message_list_visible_heightChanged();
  void message_list_offsetChanged();
  void message_list_content_heightChanged();
  void chat_column_widthChanged();
  void message_list_follows_endChanged();
  void message_list_viewChanged();
  void composer_input_itemChanged();
  void composer_row_heightChanged();
  void jump_focus_idChanged();

  // Requests the window's own QML serves, raised by calling them.
  // The chat's title block was pressed.
  void chat_info_requested();
  // The header's actions button was pressed.
  void header_menu_requested();
  // The message list took the focus, or lost it.
  void message_list_entered();
  void message_list_left();
  // A scroll bar of the message list was let go.
  void scroll_bar_released();
  // The emoji button was pressed.
  void emoji_panel_toggle_requested();
  // A key pressed in the composer input; the window sets the event's `accepted`.
  void composer_key_pressed(const QVariant& event);
  // The send button pressed, or its assistive press action (send or record).
  void send_requested();
  void send_or_record_requested();
  // A row asks for its message's menu at (x, y) in window coordinates; opened by keys, its
  // first entry takes the focus.
  void message_menu_requested(int row, qreal x, qreal y, bool by_keys);

 private:
  AppWindowBase* window_;
  QString jump_focus_id_;
};

}  // namespace zz::ui
