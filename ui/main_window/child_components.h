#pragma once

// Finds the component of a conditional child of the window (SettingsPage, ChatsPanel, ...) in
// whichever UI module provides it. The window's slots name their child; a child whose module
// is not part of the program yet has no URL, and its slot stays empty.

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace zz::ui {

class ChildComponents : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit ChildComponents(QObject* parent = nullptr);
  // "qrc:/qt/qml/Zazi/<Module>/<name>.qml" of the first module (other than the window's own)
  // that holds the file; an empty URL when none does.
  Q_INVOKABLE QUrl url(const QString& name) const;
  static QUrl find(const QString& name);
};

}  // namespace zz::ui
