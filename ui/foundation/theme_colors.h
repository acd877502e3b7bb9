#pragma once

// The colour global every component binds to. One instance serves the whole program, so the
// settings code can recolour the UI from C++ and every QML engine sees the same colours.

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <array>

#include "model/themes.h"

class QQmlEngine;
class QJSEngine;

namespace zz::ui {

using model::kThemeColourCount;
using model::ThemeColour;
using model::ThemeDefinition;

class ThemeColors : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(ThemeColors)
  QML_SINGLETON
  // One notification for all colours: a theme switch re-evaluates each binding once.
  Q_PROPERTY(QColor background READ background NOTIFY changed)
  Q_PROPERTY(QColor border READ border NOTIFY changed)
  Q_PROPERTY(QColor danger READ danger NOTIFY changed)
  Q_PROPERTY(bool dark READ dark NOTIFY changed)
  Q_PROPERTY(QColor hover READ hover NOTIFY changed)
  Q_PROPERTY(QColor inputBackground READ inputBackground NOTIFY changed)
  Q_PROPERTY(QColor bubbleIncoming READ bubbleIncoming NOTIFY changed)
  Q_PROPERTY(QColor bubbleOutgoing READ bubbleOutgoing NOTIFY changed)
  Q_PROPERTY(QColor onAccent READ onAccent NOTIFY changed)
  Q_PROPERTY(QColor accent READ accent NOTIFY changed)
  Q_PROPERTY(QColor surface READ surface NOTIFY changed)
  Q_PROPERTY(QColor overlay READ overlay NOTIFY changed)
  Q_PROPERTY(QColor navBackground READ navBackground NOTIFY changed)
  Q_PROPERTY(QColor controlBackground READ controlBackground NOTIFY changed)
  Q_PROPERTY(QColor listBackground READ listBackground NOTIFY changed)
  Q_PROPERTY(QColor text READ text NOTIFY changed)
  Q_PROPERTY(QColor textMuted READ textMuted NOTIFY changed)
  Q_PROPERTY(QColor textSecondary READ textSecondary NOTIFY changed)
  Q_PROPERTY(QString themeId READ themeId NOTIFY changed)

 public:
  // The program-wide instance (created on first use, on the UI thread).
  static ThemeColors* instance();
  // Factory used by the QML engine: hands out the program-wide instance.
  static ThemeColors* create(QQmlEngine*, QJSEngine*);

  // Copies a theme's colours and dark flag into the global.
  void apply(const ThemeDefinition& theme);
  // The same by id; false (and no change) for an unknown id.
  Q_INVOKABLE bool applyTheme(const QString& id);

  QColor colour(ThemeColour c) const { return colours_[static_cast<std::size_t>(c)]; }
  QColor background() const { return colour(ThemeColour::background); }
  QColor border() const { return colour(ThemeColour::border); }
  QColor danger() const { return colour(ThemeColour::danger); }
  bool dark() const { return dark_; }
  QColor hover() const { return colour(ThemeColour::hover); }
  QColor inputBackground() const { return colour(ThemeColour::input_background); }
  QColor bubbleIncoming() const { return colour(ThemeColour::bubble_incoming); }
  QColor bubbleOutgoing() const { return colour(ThemeColour::bubble_outgoing); }
  QColor onAccent() const { return colour(ThemeColour::on_accent); }
  QColor accent() const { return colour(ThemeColour::accent); }
  QColor surface() const { return colour(ThemeColour::surface); }
  QColor overlay() const { return colour(ThemeColour::overlay); }
  QColor navBackground() const { return colour(ThemeColour::nav_background); }
  QColor controlBackground() const { return colour(ThemeColour::control_background); }
  QColor listBackground() const { return colour(ThemeColour::list_background); }
  QColor text() const { return colour(ThemeColour::text); }
  QColor textMuted() const { return colour(ThemeColour::text_muted); }
  QColor textSecondary() const { return colour(ThemeColour::text_secondary); }
  QString themeId() const { return theme_id_; }

 signals:
  void changed();

 private:
  ThemeColors();
  std::array<QColor, kThemeColourCount> colours_;
  bool dark_ = false;
  QString theme_id_;
};

}  // namespace zz::ui
