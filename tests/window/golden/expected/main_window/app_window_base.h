// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#pragma once

#include <QImage>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <vector>

#include "main_window/row_list_model.h"
#include "main_window/chat_view_part.h"

namespace zz::ui {

// Each part has its own header (main_window/<feature>_part.h): a file that uses a part
// includes that one, and is not rebuilt when another feature's part changes.
class AccountPart;
class ShellPart;
class UpdaterPart;
class ChatsPart;
class MessagesPart;
class CallPart;

// One entry of the window's registry, as listed in the table.
struct RootEntry {
  const char* kind;  // "prop", "layout", "cb" or "internal"
  const char* name;
  const char* type;  // table type, or the callback signature
};

// The program's window. It owns one part per feature (ChatsPart, MessagesPart, …): each
// keeps the values its feature writes and raises the callbacks its feature serves; the
// window's own QML, the program (QtRootView) and the tests reach a value through its
// part, and a QML file gets only the parts it shows. The window itself keeps its layout
// values (only its own bindings write them, as no other file gets the window) and the
// items its functions work on. The program connects each callback to its owner once at
// start-up (connect_root_callbacks). UI thread only.
class AppWindowBase : public QQuickWindow, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_MOC_INCLUDE("main_window/account_part.h")
  Q_MOC_INCLUDE("main_window/shell_part.h")
  Q_MOC_INCLUDE("main_window/updater_part.h")
  Q_MOC_INCLUDE("main_window/chats_part.h")
  Q_MOC_INCLUDE("main_window/messages_part.h")
  Q_MOC_INCLUDE("main_window/call_part.h")
  Q_PROPERTY(zz::ui::AccountPart* account READ account CONSTANT)
  Q_PROPERTY(zz::ui::ShellPart* shell READ shell CONSTANT)
  Q_PROPERTY(zz::ui::UpdaterPart* updater READ updater CONSTANT)
  Q_PROPERTY(zz::ui::ChatsPart* chats READ chats CONSTANT)
  Q_PROPERTY(zz::ui::MessagesPart* messages READ messages CONSTANT)
  Q_PROPERTY(zz::ui::CallPart* call READ call CONSTANT)
  Q_PROPERTY(zz::ui::ChatViewPart* chat_view_part READ chat_view_part CONSTANT)
  Q_PROPERTY(QQuickItem* list_view READ list_view WRITE set_list_view NOTIFY list_viewChanged)
  Q_PROPERTY(QString photo READ photo_key NOTIFY photoChanged)
  Q_PROPERTY(zz::ui::RowListModel* untyped READ untyped WRITE set_untyped NOTIFY untypedChanged)
  Q_PROPERTY(qreal side_width READ side_width WRITE set_side_width NOTIFY side_widthChanged)
  Q_PROPERTY(qreal list_height READ list_height WRITE set_list_height NOTIFY list_heightChanged)
  Q_PROPERTY(bool list_at_end READ list_at_end WRITE set_list_at_end NOTIFY list_at_endChanged)

 public:
  explicit AppWindowBase(QWindow* parent = nullptr);
  ~AppWindowBase() override;

  // The registry in table order (tests walk it).
  static const std::vector<RootEntry>& registry();

  // The features' parts (the window owns them).
  AccountPart* account() const { return account_; }
  ShellPart* shell() const { return shell_; }
  UpdaterPart* updater() const { return updater_; }
  ChatsPart* chats() const { return chats_; }
  MessagesPart* messages() const { return messages_; }
  CallPart* call() const { return call_; }
  // The chat view's share: the message list's layout values, items and functions.
  ChatViewPart* chat_view_part() const { return chat_view_part_; }

  QImage photo() const { return photo_; }
  QString photo_key() const;  // the picture's ImageStore key; empty without one
  void set_photo(const QImage& value);
  RowListModel* untyped() const { return untyped_.data(); }
  void set_untyped(RowListModel* value);
  qreal side_width() const { return side_width_; }
  void set_side_width(qreal value);
  qreal list_height() const { return list_height_; }
  void set_list_height(qreal value);
  bool list_at_end() const { return list_at_end_; }
  void set_list_at_end(bool value);

  // Items of the window's own QML that its functions work on (AppWindow.qml sets them).
  QQuickItem* list_view() const { return list_view_.data(); }
  void set_list_view(QQuickItem* value);

  // The window's functions for the program (written by hand in app_window_functions.cpp).
  Q_INVOKABLE void focus_composer_input();
  Q_INVOKABLE void scroll_message_list_to_end();
  Q_INVOKABLE void scroll_message_list_by(qreal distance);
  Q_INVOKABLE int message_list_first_visible_row() const;
  Q_INVOKABLE qreal message_list_row_top(int row) const;
  Q_INVOKABLE void position_message_list_at(int row, qreal top);
  Q_INVOKABLE void message_list_row_leaving(int row);
  Q_INVOKABLE void open_chat_leaving();

  void classBegin() override;
  void componentComplete() override;

 signals:
  void list_viewChanged();
  void photoChanged();
  void untypedChanged();
  void side_widthChanged();
  void list_heightChanged();
  void list_at_endChanged();

 private:
  friend class RootCallbackConnector;
  QString image_key(const char* property) const;
  quint64 serial_ = 0;
  AccountPart* account_ = nullptr;
  ShellPart* shell_ = nullptr;
  UpdaterPart* updater_ = nullptr;
  ChatsPart* chats_ = nullptr;
  MessagesPart* messages_ = nullptr;
  CallPart* call_ = nullptr;
  ChatViewPart* chat_view_part_ = nullptr;
  QPointer<QQuickItem> list_view_;
  QImage photo_;
  QPointer<RowListModel> untyped_;
  qreal side_width_ = 240.0;
  qreal list_height_ = 0.0;
  bool list_at_end_ = false;
};

}  // namespace zz::ui
