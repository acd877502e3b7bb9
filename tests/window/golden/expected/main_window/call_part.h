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

// The call feature's share of the window as QML sees it: the values that feature alone
// writes (read-only here: the program sets them through the feature's view) and the
// callbacks it serves, raised by calling them. The window owns it; a QML file takes the
// parts it shows, never the window. UI thread only.
class CallPart : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The window makes its feature parts.")
  Q_PROPERTY(float volume READ volume NOTIFY volumeChanged)

 public:
  // `image_prefix` starts the ImageStore keys of its pictures (one window's own).
  CallPart(QString image_prefix, QObject* parent);

  float volume() const { return volume_; }
  void set_volume(float value);

 signals:
  void volumeChanged();

 private:
  friend class RootCallbackConnector;
  QString image_key(const char* property) const { return image_prefix_ + QLatin1String(property); }
  QString image_prefix_;
  float volume_ = 0.5f;
};

}  // namespace zz::ui
