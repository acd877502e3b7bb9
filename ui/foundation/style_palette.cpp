#include "style_palette.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QJSEngine>
#include <QPalette>

namespace zz::ui {

StylePalette::StylePalette() {
  read_system();
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

StylePalette* StylePalette::instance() {
  static StylePalette* global = new StylePalette();
  return global;
}

StylePalette* StylePalette::create(QQmlEngine*, QJSEngine*) {
  StylePalette* global = instance();
  QJSEngine::setObjectOwnership(global, QJSEngine::CppOwnership);
  return global;
}

void StylePalette::read_system() {
  const QPalette palette = QGuiApplication::palette();
  accent_ = palette.color(QPalette::Active, QPalette::Highlight);
  selection_ = accent_;
  if (follows_system_) dark_ = palette.color(QPalette::Active, QPalette::Window).lightness() < 128;
}

void StylePalette::setDark(bool dark) {
  if (!follows_system_ && dark_ == dark) return;
  follows_system_ = false;
  dark_ = dark;
  emit changed();
}

void StylePalette::followSystem() {
  follows_system_ = true;
  read_system();
  emit changed();
}

bool StylePalette::eventFilter(QObject* watched, QEvent* event) {
  if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
    read_system();
    emit changed();
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace zz::ui
