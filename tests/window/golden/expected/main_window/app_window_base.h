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

namespace zz::ui {

// One entry of the window's registry, as listed in the table.
struct RootEntry {
  const char* kind;  // "prop", "layout", "cb" or "internal"
  const char* name;
  const char* type;  // table type, or the callback signature
};

// The program's window: every public property with a typed getter and setter. QML raises
// a callback by calling it (a signal, or for one with a result a method); the program
// connects each to its owner once at start-up (connect_root_callbacks).
// UI thread only.
class AppWindowBase : public QQuickWindow, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* list_view READ list_view WRITE set_list_view NOTIFY list_viewChanged)
  Q_PROPERTY(QString title READ title WRITE set_title NOTIFY titleChanged)
  Q_PROPERTY(bool online READ online WRITE set_online NOTIFY onlineChanged)
  Q_PROPERTY(int unread READ unread WRITE set_unread NOTIFY unreadChanged)
  Q_PROPERTY(float volume READ volume WRITE set_volume NOTIFY volumeChanged)
  Q_PROPERTY(QStringList choices READ choices WRITE set_choices NOTIFY choicesChanged)
  Q_PROPERTY(QString photo READ photo_key NOTIFY photoChanged)
  Q_PROPERTY(zz::ui::RowListModel* items READ items WRITE set_items NOTIFY itemsChanged)
  Q_PROPERTY(zz::ui::RowListModel* tabs READ tabs WRITE set_tabs NOTIFY tabsChanged)
  Q_PROPERTY(zz::ui::RowListModel* untyped READ untyped WRITE set_untyped NOTIFY untypedChanged)
  Q_PROPERTY(qreal side_width READ side_width WRITE set_side_width NOTIFY side_widthChanged)
  Q_PROPERTY(qreal list_height READ list_height WRITE set_list_height NOTIFY list_heightChanged)

 public:
  explicit AppWindowBase(QWindow* parent = nullptr);
  ~AppWindowBase() override;

  // The registry in table order (tests walk it).
  static const std::vector<RootEntry>& registry();

  QString title() const { return title_; }
  void set_title(const QString& value);
  bool online() const { return online_; }
  void set_online(bool value);
  int unread() const { return unread_; }
  void set_unread(int value);
  float volume() const { return volume_; }
  void set_volume(float value);
  QStringList choices() const { return choices_; }
  void set_choices(const QStringList& value);
  QImage photo() const { return photo_; }
  QString photo_key() const;  // the picture's ImageStore key; empty without one
  void set_photo(const QImage& value);
  RowListModel* items() const { return items_.data(); }
  void set_items(RowListModel* value);
  RowListModel* tabs() const { return tabs_.data(); }
  void set_tabs(RowListModel* value);
  RowListModel* untyped() const { return untyped_.data(); }
  void set_untyped(RowListModel* value);
  qreal side_width() const { return side_width_; }
  void set_side_width(qreal value);
  qreal list_height() const { return list_height_; }
  void set_list_height(qreal value);

  // Callbacks with a result are methods: QML calls one and gets its owner's answer (false
  // while nothing is connected).
  Q_INVOKABLE bool on_sign_in(const QString& login, const QString& password);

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

  void classBegin() override;
  void componentComplete() override;

 signals:
  void list_viewChanged();
  void titleChanged();
  void onlineChanged();
  void unreadChanged();
  void volumeChanged();
  void choicesChanged();
  void photoChanged();
  void itemsChanged();
  void tabsChanged();
  void untypedChanged();
  void side_widthChanged();
  void list_heightChanged();
  // Callbacks without a result: QML raises one by calling it.
  void on_send(const QString& text, int index);
  void on_menu(bool wide);
  void on_later();

 private:
  friend class RootCallbackConnector;
  QString image_key(const char* property) const;
  quint64 serial_ = 0;
  QPointer<QQuickItem> list_view_;
  QString title_ = QString::fromUtf8("\320\236\320\272\320\275\320\276");
  bool online_ = true;
  int unread_ = 3;
  float volume_ = 0.5f;
  QStringList choices_ = QStringList{QString::fromUtf8("a"), QString::fromUtf8("b")};
  QImage photo_;
  QPointer<RowListModel> items_;
  QPointer<RowListModel> tabs_;
  QPointer<RowListModel> untyped_;
  qreal side_width_ = 240.0;
  qreal list_height_ = 0.0;
  std::function<bool(const QString&, const QString&)> on_sign_in_answer_;
};

}  // namespace zz::ui
