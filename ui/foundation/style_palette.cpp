/*
 * One shared object keeps colours from two sources: the scheme from ThemeColors, unless pinned,
 * and the accent and selection from the application's palette. A theme signal or a palette event
 * refreshes its own part, and a single changed signal serves every property.
 */
#include "style_palette.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QJSEngine>
#include <QPalette>

#include "theme_colors.h"

namespace zz::ui {

StylePalette::StylePalette() {
  read_desktop_colours();
  take_theme_scheme();
  connect(ThemeColors::instance(), &ThemeColors::changed, this, [this] {
    if (take_theme_scheme()) emit changed();
  });
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

StylePalette* StylePalette::instance() {
  static StylePalette* global = new StylePalette();
  return global;
}

StylePalette* StylePalette::create(QQmlEngine*, QJSEngine*) {
  StylePalette* global = instance();
  // The engine would otherwise own the object and delete it, while instance() goes on handing it
  // out.
  QJSEngine::setObjectOwnership(global, QJSEngine::CppOwnership);
  return global;
}

void StylePalette::read_desktop_colours() {
  const QPalette palette = QGuiApplication::palette();
  accent_ = palette.color(QPalette::Active, QPalette::Highlight);
  selection_ = accent_;
}

bool StylePalette::take_theme_scheme() {
  if (!follows_theme_) return false;
  const bool dark = ThemeColors::instance()->dark();
  if (dark == dark_) return false;
  dark_ = dark;
  return true;
}

void StylePalette::setDark(bool dark) {
  // While the theme is followed, even an equal value goes on, because it pins the scheme and
  // followsTheme changes.
  if (!follows_theme_ && dark_ == dark) return;
  follows_theme_ = false;
  dark_ = dark;
  emit changed();
}

void StylePalette::followTheme() {
  // Set first, as take_theme_scheme() does nothing while pinned.
  follows_theme_ = true;
  take_theme_scheme();
  emit changed();
}

bool StylePalette::eventFilter(QObject* watched, QEvent* event) {
  if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
    read_desktop_colours();
    emit changed();
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace zz::ui
