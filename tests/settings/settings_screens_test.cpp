// Screenshots of the settings page and the update banner for people to look at (saved under
// the build's "screenshots" folder), light and dark, in the smallest and the default window:
// the top, the privacy card, the end, twenty thousand sessions, the lists loading, every
// theme applied, the banner idle and busy.

#include "settings/settings_fixture.h"
#include "support/test_paths.h"

namespace zz::test {

TEST(SettingsScreens, LightAndDark) {
  qputenv("ZZ_TEST_OUTPUT", QByteArray::fromStdString(zz::test::binary_dir() + "/screenshots"));
  SettingsWindow win;
  ASSERT_TRUE(win.show());
  auto snap = [&](const QString& name) {
    const QImage image = win.shot(name);
    EXPECT_FALSE(image.isNull()) << name.toStdString();
    EXPECT_GT(distinct_colours(image), 8) << name.toStdString();
  };
  for (const QSize size : {QSize(760, 480), QSize(1100, 720)}) {
    win.resize(size);
    for (bool dark : {false, true}) {
      win.set_dark(dark);
      win.view->set_theme_id(dark ? "dark" : "light");
      const QString tag = QStringLiteral("_%1x%2_%3").arg(size.width()).arg(size.height()).arg(dark ? "dark" : "light");
      win.view->set_privacy_rows({});
      win.view->set_session_rows({});
      win.view->set_update_banner_visible(false);
      win.view->set_current_tab(0);
      win.settle();
      win.view->set_current_tab(3);
      ASSERT_NE(win.page_item("settings_page"), nullptr);
      snap("settings_loading" + tag);
      win.fill();
      snap("settings_top" + tag);
      win.reveal(win.h.find("settings_updates_card"));
      snap("settings_middle" + tag);
      win.reveal(win.h.find("toggle_read_receipts"));
      snap("settings_privacy" + tag);
      win.reveal(win.h.find("settings_footer"));
      snap("settings_end" + tag);
      win.view->set_session_rows(answered_sessions(20000, "a"));
      win.reveal(win.h.find("settings_sessions_card"));
      snap("settings_many_sessions" + tag);

      win.view->set_update_version("0.8.0");
      win.view->set_update_busy(false);
      win.view->set_update_banner_visible(true);
      win.reveal(win.h.find("settings_updates_card"));
      snap("settings_update_offer" + tag);
      win.view->set_update_status("загрузка 0.8.0…");
      win.view->set_update_busy(true);
      snap("settings_update_busy" + tag);
      win.view->set_update_busy(false);
      win.view->set_update_status("");
      win.view->set_current_tab(0);
      snap("update_banner_idle" + tag);
      win.view->set_update_status("загрузка 0.8.0…");
      win.view->set_update_busy(true);
      snap("update_banner_busy" + tag);
      win.view->set_update_busy(false);
      win.view->set_update_banner_visible(false);
      win.view->set_current_tab(3);
      win.settle();
    }
  }
  // Every theme on the default window's page.
  win.resize({1100, 720});
  for (const auto& row : theme_rows()) {
    ui::ThemeColors::instance()->applyTheme(QString::fromStdString(row.id));
    ui::StylePalette::instance()->setDark(row.id != "light");
    win.view->set_theme_id(row.id);
    win.settle();
    snap(QString::fromStdString("settings_theme_" + row.id));
  }
}

}  // namespace zz::test
