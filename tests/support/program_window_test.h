#pragma once

// The program's real window (its root component) loaded offscreen in the light theme, with
// its callbacks connected as start-up connects them, to owners that only record. The UI test
// folders' window fixtures derive from it and show it as they need.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickWindow>
#include <QStringList>
#include <memory>
#include <ostream>
#include <vector>

#include "app/window_setup.h"
#include "foundation/style_palette.h"
#include "foundation/theme_colors.h"
#include "main_window/app_window_base.h"
#include "support/callback_recorder.h"
#include "support/qml_harness.h"

// Readable test failure output for texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace zz::test {

// One raised callback: its name and its arguments as texts.
struct Raised {
  QString name;
  QStringList args;
  bool operator==(const Raised&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Raised& r) {
  return os << r.name.toStdString() << "(" << r.args.join(QStringLiteral("|")).toStdString() << ")";
}

class ProgramWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    light_theme();
    ASSERT_TRUE(h.load(app::root_component_url())) << h.errors().toStdString();
    w = qobject_cast<ui::AppWindowBase*>(h.root());
    ASSERT_NE(w, nullptr);
    raised = std::make_unique<CallbackRecorder>(w);
  }
  // The theme is process-wide: the next test starts in the light one.
  void TearDown() override { light_theme(); }

  // Lets bindings, layouts and one frame run, so sizes and positions are current.
  void settle() { QmlHarness::settle(h.window()); }

  // The callbacks raised since the last call, in order.
  std::vector<Raised> take_raised() {
    std::vector<Raised> out;
    for (const auto& call : raised->take()) out.push_back({call.name, call.args});
    return out;
  }

  QmlHarness h;
  ui::AppWindowBase* w = nullptr;
  std::unique_ptr<CallbackRecorder> raised;

 private:
  static void light_theme() {
    ui::ThemeColors::instance()->applyTheme(QStringLiteral("light"));
    ui::StylePalette::instance()->setDark(false);
  }
};

}  // namespace zz::test
