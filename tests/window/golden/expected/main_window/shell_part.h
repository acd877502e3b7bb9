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

// The shell feature's share of the window as QML sees it: the values that feature alone
// writes (read-only here: the program sets them through the feature's view) and the
// callbacks it serves, raised by calling them. The window owns it; a QML file takes the
// parts it shows, never the window. UI thread only.
class ShellPart : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The window makes its feature parts.")

 public:
  // `image_prefix` starts the ImageStore keys of its pictures (one window's own).
  ShellPart(QString image_prefix, QObject* parent);

 signals:

 private:
  friend class RootCallbackConnector;
  QString image_key(const char* property) const { return image_prefix_ + QLatin1String(property); }
  QString image_prefix_;
};

}  // namespace zz::ui
