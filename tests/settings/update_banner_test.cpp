// The update banner under the side lists: absent before an offer; its texts and face by
// `update_busy`; one button over the whole card that asks for the update even while busy.

#include "settings/settings_fixture.h"

namespace zz::test {

TEST(UpdateBanner, OfferBusyAndClicks) {
  struct Case {
    bool busy;
    const char* status;
    const char* subtitle;
    const char* face;
  };
  SettingsWindow win;
  win.view->set_current_tab(0);
  ASSERT_TRUE(win.show());
  EXPECT_FALSE(win.has("update_banner"));
  win.view->set_update_version("0.8.0");
  win.view->set_update_banner_visible(true);
  QQuickItem* banner = win.item("update_banner");
  ASSERT_NE(banner, nullptr);
  QQuickItem* card = win.h.find("update_banner_card");
  EXPECT_EQ(banner->height(), 56);
  EXPECT_EQ(banner->width(), 340);
  EXPECT_EQ(card->position(), QPointF(10, 0));
  EXPECT_EQ(card->size(), QSizeF(320, 56));
  EXPECT_EQ(colour_of(card), ui::ThemeColors::instance()->accent());
  QQuickItem* face = win.h.find("update_banner_face");
  EXPECT_EQ(face->position(), QPointF(320 - 8 - 96, 10));
  EXPECT_EQ(colour_of(face), ui::ThemeColors::instance()->onAccent());
  EXPECT_EQ(text_of(win.h.find("update_banner_title")), "Обновите программу");

  for (const Case c : {Case{false, "", "Доступна версия 0.8.0", "Обновить"},
                       Case{true, "загрузка 0.8.0…", "загрузка 0.8.0…", "…"},
                       Case{false, "загрузка 0.8.0…", "Доступна версия 0.8.0", "Обновить"},
                       Case{true, "проверка…", "проверка…", "…"}}) {
    SCOPED_TRACE(c.subtitle);
    win.view->set_update_status(c.status);
    win.view->set_update_busy(c.busy);
    win.settle();
    EXPECT_EQ(text_of(win.h.find("update_banner_subtitle")), QString::fromUtf8(c.subtitle));
    QQuickItem* label = win.h.find("update_banner_face_label");
    EXPECT_EQ(text_of(label), QString::fromUtf8(c.face));
    EXPECT_NEAR(label->x() + label->width() / 2, 48, 0.51);
    // The card's one button: its label names the version, busy or not.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(card);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Button);
    EXPECT_EQ(iface->text(QAccessible::Name), "Доступна новая версия 0.8.0. Обновить");
    win.take_raised();
    win.click(card);
    win.click(face);
    win.click_at(card->mapToScene(QPointF(20, 28)));
    EXPECT_TRUE(press_accessibly(card));
    EXPECT_EQ(win.take_raised(), (QStringList{"on_update_now", "on_update_now", "on_update_now", "on_update_now"}));
  }

  // A long status elides inside the text column and leaves the face where it is.
  win.view->set_update_status("загрузка 0.8.0… осталось несколько минут, не выключайте компьютер");
  win.view->set_update_busy(true);
  win.settle();
  QQuickItem* subtitle = win.h.find("update_banner_subtitle");
  EXPECT_TRUE(subtitle->property("truncated").toBool());
  EXPECT_LE(subtitle->mapToItem(card, QPointF(subtitle->width(), 0)).x(), face->x() - 10 + 0.01);
  EXPECT_EQ(face->position(), QPointF(320 - 8 - 96, 10));
}

}  // namespace zz::test
