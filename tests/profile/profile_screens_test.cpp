// Screenshots of the profile and info overlays for people to look at (saved under the build's
// "screenshots" folder), light and dark, in the smallest and the default window.

#include "profile/profile_cases.h"
#include "profile/profile_fixture.h"
#include "support/test_paths.h"

namespace zz::test {

TEST(ProfileScreens, LightAndDark) {
  qputenv("ZZ_TEST_OUTPUT", QByteArray::fromStdString(zz::test::binary_dir() + "/screenshots"));
  ProfileWindow win;
  ASSERT_TRUE(win.show());
  // Shuts all three overlays whichever is open, then lets the window settle, so the next picture
  // starts from the bare window.
  auto close_all = [&] {
    win.w->chats()->set_profile_panel_open(false);
    win.w->updater()->set_info_dialog_open(false);
    win.w->account()->set_two_factor_dialog_open(false);
    win.settle();
  };
  auto snap = [&](const QString& name) {
    const QImage image = win.shot(name);
    EXPECT_FALSE(image.isNull()) << name.toStdString();
    // There is no reference picture to compare with. This only catches a blank or nearly flat
    // image, as 8 colours or fewer fail.
    EXPECT_GT(distinct_colours(image), 8) << name.toStdString();
  };
  // The paragraphs are numbered 1 to 10, so the scrolled picture shows how far the text moved.
  QString bio;
  for (int i = 0; i < 10; ++i) bio += "Абзац " + QString::number(i + 1) + ": немного о себе, чтобы текст был длинным.\n\n";
  // Two sizes in two themes make four passes of eight pictures each, 32 in all.
  for (const QSize size : {QSize(760, 480), QSize(1100, 720)}) {
    win.resize(size);
    for (bool dark : {false, true}) {
      win.set_dark(dark);
      // Keeps the passes from sharing a name: the first yields "profile_own_760x480_light".
      const QString tag = QStringLiteral("_%1x%2_%3").arg(size.width()).arg(size.height()).arg(dark ? "dark" : "light");
      own_profile().apply(win.w);
      snap("profile_own" + tag);
      other_user(false).apply(win.w);
      snap("profile_other" + tag);
      group_owner().apply(win.w);
      snap("profile_group_owner" + tag);
      Profile long_bio = other_user(true);
      long_bio.about = bio;
      long_bio.apply(win.w);
      win.item("profile_card");
      // The wheel turns over the middle of the window, which is (380, 240) in the small one and
      // (550, 360) in the default one.
      win.wheel(QPointF(size.width() / 2.0, size.height() / 2.0), 6);
      snap("profile_long_bio_scrolled" + tag);
      close_all();

      // Every field is written again in each pass, because the pass before left empty notes and
      // the "whats-new" mode behind.
      win.w->updater()->set_app_version("0.7.0");
      win.w->updater()->set_update_version("0.8.0");
      win.w->updater()->set_update_notes(
          "• Быстрее открываются чаты.\n• Новые темы оформления.\n• Исправлены ошибки звонков.");
      win.w->updater()->set_info_dont_show_again(true);
      win.w->updater()->set_update_busy(false);
      win.w->updater()->set_info_dialog_mode("update");
      win.w->updater()->set_info_dialog_open(true);
      snap("info_update" + tag);
      win.w->updater()->set_update_busy(true);
      snap("info_update_busy" + tag);
      win.w->updater()->set_update_busy(false);
      // The dialog stays open here; only its notes and mode change, so this picture shows the news
      // without any notes.
      win.w->updater()->set_update_notes("");
      win.w->updater()->set_info_dialog_mode("whats-new");
      snap("info_whats_new" + tag);
      close_all();

      win.w->account()->set_two_factor_dialog_title("Включить двухэтапную проверку");
      win.w->account()->set_two_factor_dialog_message("Мы отправили код на почту аккаунта. Введите его ниже.");
      win.w->account()->set_two_factor_code_label("Код из письма");
      win.w->account()->set_two_factor_dialog_error("Код не подошёл");
      win.w->account()->set_two_factor_dialog_open(true);
      snap("two_factor_error" + tag);
      close_all();
    }
  }
}

}  // namespace zz::test
