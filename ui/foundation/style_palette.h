#pragma once

// The standard style's palette as the text fields see it: a light or dark scheme plus the
// accent and selection colours. It follows the desktop's palette (a dark window colour means
// a dark scheme), not the colour theme chosen inside the program; setting `dark` pins the
// scheme until followSystem() is called.

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace zz::ui {

class StylePalette : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(StylePalette)
  QML_SINGLETON
  Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY changed)
  Q_PROPERTY(QColor accent READ accent NOTIFY changed)
  Q_PROPERTY(QColor selection READ selection NOTIFY changed)
  Q_PROPERTY(bool followsSystem READ followsSystem NOTIFY changed)

 public:
  static StylePalette* instance();
  static StylePalette* create(QQmlEngine*, QJSEngine*);

  bool dark() const { return dark_; }
  void setDark(bool dark);
  QColor accent() const { return accent_; }
  QColor selection() const { return selection_; }
  bool followsSystem() const { return follows_system_; }
  Q_INVOKABLE void followSystem();

 signals:
  void changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  StylePalette();
  void read_system();
  bool dark_ = false;
  bool follows_system_ = true;
  QColor accent_;
  QColor selection_;
};

}  // namespace zz::ui
