// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>

#include "main_window/row_list_model.h"

namespace zz::ui {

// The chats feature's share of the window as QML sees it: the values that feature alone
// writes (read-only here: the program sets them through the feature's view) and the
// callbacks it serves, raised by calling them. The window owns it; a QML file takes the
// parts it shows, never the window. UI thread only.
class ChatsPart : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The window makes its feature parts.")
  Q_PROPERTY(QString title READ title NOTIFY titleChanged)
  Q_PROPERTY(int unread READ unread NOTIFY unreadChanged)
  Q_PROPERTY(zz::ui::RowListModel* items READ items NOTIFY itemsChanged)

 public:
  // `image_prefix` starts the ImageStore keys of its pictures (one window's own).
  ChatsPart(QString image_prefix, QObject* parent);

  QString title() const { return title_; }
  void set_title(const QString& value);
  int unread() const { return unread_; }
  void set_unread(int value);
  RowListModel* items() const { return items_.data(); }
  void set_items(RowListModel* value);

 signals:
  void titleChanged();
  void unreadChanged();
  void itemsChanged();
  void on_send(const QString& text, int index);
  void on_menu(bool wide);

 private:
  friend class RootCallbackConnector;
  QString image_key(const char* property) const { return image_prefix_ + QLatin1String(property); }
  QString image_prefix_;
  QString title_ = QString::fromUtf8("\320\236\320\272\320\275\320\276");
  int unread_ = 3;
  QPointer<RowListModel> items_;
};

}  // namespace zz::ui
