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

// The account feature's share of the window as QML sees it: the values that feature alone
// writes (read-only here: the program sets them through the feature's view) and the
// callbacks it serves, raised by calling them. The window owns it; a QML file takes the
// parts it shows, never the window. UI thread only.
class AccountPart : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The window makes its feature parts.")
  Q_PROPERTY(bool online READ online NOTIFY onlineChanged)
  Q_PROPERTY(QStringList choices READ choices NOTIFY choicesChanged)

 public:
  // `image_prefix` starts the ImageStore keys of its pictures (one window's own).
  AccountPart(QString image_prefix, QObject* parent);

  bool online() const { return online_; }
  void set_online(bool value);
  QStringList choices() const { return choices_; }
  void set_choices(const QStringList& value);
  Q_INVOKABLE bool on_sign_in(const QString& login, const QString& password);

 signals:
  void onlineChanged();
  void choicesChanged();
  void on_later();

 private:
  friend class RootCallbackConnector;
  QString image_key(const char* property) const { return image_prefix_ + QLatin1String(property); }
  QString image_prefix_;
  bool online_ = true;
  QStringList choices_ = QStringList{QString::fromUtf8("a"), QString::fromUtf8("b")};
  std::function<bool(const QString&, const QString&)> on_sign_in_answer_;
};

}  // namespace zz::ui
