#pragma once

// The standard style's palette as the text fields and scroll bars see it: a light or dark
// scheme plus the accent and selection colours. The scheme follows the colour theme chosen in
// the program (its dark flag), so a field never shows a white box on a dark page; the accent
// and selection colours come from the desktop's palette. Setting `dark` pins the scheme until
// followTheme() is called.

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
  Q_PROPERTY(bool followsTheme READ followsTheme NOTIFY changed)

 public:
  static StylePalette* instance();
  static StylePalette* create(QQmlEngine*, QJSEngine*);

  bool dark() const { return dark_; }
  void setDark(bool dark);
  QColor accent() const { return accent_; }
  QColor selection() const { return selection_; }
  bool followsTheme() const { return follows_theme_; }
  Q_INVOKABLE void followTheme();

 signals:
  void changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  StylePalette();
  void read_desktop_colours();
  // The colour theme's dark flag, while the scheme is not pinned; true when it changed.
  bool take_theme_scheme();
  bool dark_ = false;
  bool follows_theme_ = true;
  QColor accent_;
  QColor selection_;
};

}  // namespace zz::ui
