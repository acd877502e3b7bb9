#include <gtest/gtest.h>

#include <QQuickWindow>

#include "main/window_setup.h"
#include "support/qml_harness.h"

using zz::test::QmlHarness;

// The program's root window loads from the resources, has its title and size limits, and
// actually draws something.
TEST(AppWindow, LoadsFromResourcesAndRenders) {
  QmlHarness h;
  ASSERT_TRUE(h.load(zz::root_component_url())) << h.errors().toStdString();
  QQuickWindow* w = h.window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->title(), QStringLiteral("Zazadero Zazi"));
  EXPECT_EQ(w->minimumSize(), QSize(760, 480));
  EXPECT_EQ(w->size(), QSize(1100, 720));

  ASSERT_TRUE(h.show_and_wait());
  QImage shot = h.screenshot(QStringLiteral("app_window"));
  ASSERT_FALSE(shot.isNull());
  EXPECT_GT(zz::test::distinct_colours(shot), 2) << "screenshot is blank";

  auto* title = h.find(QStringLiteral("window_title_text"));
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE(title->isVisible());
}
