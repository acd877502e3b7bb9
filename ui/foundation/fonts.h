#pragma once

// The program's bundled fonts: registration at start-up and the family names QML uses.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace zz::ui {

struct FontRegistration {
  bool ok = false;
  QStringList failures;  // resource paths of the fonts Qt refused, with the reason
};

// Registers every bundled font from the program's resources, once; later calls return the
// first result. Also makes Manrope 14 px the application's default font, so plain texts
// created afterwards use it. Call it on the UI thread after the application object exists
// and before the first QML component is created; start-up treats a failure as fatal.
const FontRegistration& register_fonts();

// Sets the program's window icon (the bundled 64x64 picture) for every window.
void set_window_icon();

// Font family names for QML. Creating it registers the fonts if start-up has not.
class Fonts : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Fonts)
  QML_SINGLETON
  Q_PROPERTY(bool ready READ ready CONSTANT)
  Q_PROPERTY(QString text READ text CONSTANT)
  Q_PROPERTY(QString display READ display CONSTANT)
  Q_PROPERTY(int textPixelSize READ textPixelSize CONSTANT)

 public:
  static Fonts* create(QQmlEngine*, QJSEngine*);

  bool ready() const { return register_fonts().ok; }
  // Body text: labels, buttons, fields.
  QString text() const { return QStringLiteral("Manrope"); }
  // Display text: the logo letter, column and dialog titles.
  QString display() const { return QStringLiteral("Unbounded"); }
  int textPixelSize() const { return 14; }

 private:
  Fonts() = default;
};

}  // namespace zz::ui
