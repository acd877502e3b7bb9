#include "theme_colors.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace zz::ui {

ThemeColors::ThemeColors() { apply(model::theme_table().front()); }

ThemeColors* ThemeColors::instance() {
  // Never deleted: QML engines come and go (tests make one per case) and must not take it.
  static ThemeColors* global = new ThemeColors();
  return global;
}

ThemeColors* ThemeColors::create(QQmlEngine*, QJSEngine*) {
  ThemeColors* global = instance();
  QJSEngine::setObjectOwnership(global, QJSEngine::CppOwnership);
  return global;
}

void ThemeColors::apply(const ThemeDefinition& theme) {
  for (std::size_t i = 0; i < kThemeColourCount; ++i)
    colours_[i] = QColor::fromRgba(theme.colours[i]);
  dark_ = theme.dark;
  theme_id_ = QString::fromUtf8(theme.id.data(), static_cast<qsizetype>(theme.id.size()));
  emit changed();
}

bool ThemeColors::applyTheme(const QString& id) {
  const ThemeDefinition* theme = model::find_theme(id.toStdString());
  if (!theme) return false;
  apply(*theme);
  return true;
}

}  // namespace zz::ui
