#include <gtest/gtest.h>

#include <QAccessible>
#include <QColor>

#include "foundation/theme_colors.h"
#include "support/qml_harness.h"

using zz::test::QmlHarness;

namespace {

const QByteArray kRow = R"(
import QtQuick
import Zazi.MainWindow
ProfileInfoRow {
    width: 300
    height: implicitHeight
    icon: "\ue949"
    caption: "Имя пользователя"
    value: "@anna"
})";

zz::test::ItemInfo info(QmlHarness& h, const char* name) {
  for (const zz::test::ItemInfo& i : h.walk())
    if (i.object_name == QLatin1String(name)) return i;
  ADD_FAILURE() << "no item " << name;
  return {};
}

}  // namespace

// A fact row reads as two texts (value, caption); its icon is not read at all (a private-use
// character means nothing aloud, and an object of no role is "invalid" to a reader); the value
// column starts after the 20.7 px icon box and the 12 px gap.
TEST(ProfileInfoRow, TreeAndAccessibility) {
  QmlHarness h;
  ASSERT_TRUE(h.load_text(kRow)) << h.errors().toStdString();
  const auto icon = info(h, "info_icon");
  const auto value = info(h, "info_value");
  const auto caption = info(h, "info_caption");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(icon.item), nullptr);
  EXPECT_EQ(value.role, int(QAccessible::StaticText));
  EXPECT_EQ(value.accessible_name, "@anna");
  EXPECT_EQ(caption.role, int(QAccessible::StaticText));
  EXPECT_EQ(caption.accessible_name, "Имя пользователя");
  EXPECT_DOUBLE_EQ(icon.scene_rect.width(), 20.7);
  EXPECT_DOUBLE_EQ(value.scene_rect.x(), 32.7);
  EXPECT_NEAR(value.scene_rect.width(), 300 - 32.7, 1.0);  // the layout snaps to pixels
  EXPECT_GE(caption.scene_rect.y(), value.scene_rect.bottom());
  EXPECT_EQ(value.item->property("font").value<QFont>().pixelSize(), 14);
  EXPECT_EQ(caption.item->property("font").value<QFont>().pixelSize(), 11);

  // An empty value keeps the caption and the icon.
  h.root()->setProperty("value", QString());
  EXPECT_TRUE(info(h, "info_caption").visible);
  EXPECT_TRUE(info(h, "info_icon").visible);
}

TEST(ProfileInfoRow, FollowsTheme) {
  auto* theme = zz::ui::ThemeColors::instance();
  QmlHarness h;
  ASSERT_TRUE(h.load_text(kRow)) << h.errors().toStdString();
  struct Case {
    const char* theme;
    const char* value;
    const char* muted;
  };
  for (const Case& c : {Case{"light", "#162434", "#606b75"}, Case{"dark", "#edf0f2", "#a1abb4"}}) {
    ASSERT_TRUE(theme->applyTheme(c.theme));
    EXPECT_EQ(info(h, "info_value").item->property("color").value<QColor>().name(), c.value);
    EXPECT_EQ(info(h, "info_caption").item->property("color").value<QColor>().name(), c.muted);
    EXPECT_EQ(info(h, "info_icon").item->property("color").value<QColor>().name(), c.muted);
  }
  theme->applyTheme("light");
}
