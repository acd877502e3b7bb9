// Screenshots of the dialogs in the program's window, light and dark, at the smallest and the
// usual window size, saved under <build>/screenshots for a person to look at and checked not
// to be blank.

#include <QDir>
#include <functional>

#include "app/window_setup.h"
#include "dialogs/dialog_fixture.h"
#include "foundation/image_store.h"
#include "support/test_paths.h"

namespace zz::test {
namespace {

// `name` becomes part of the picture's file name; `set` puts the window's parts into the wanted
// state before the window is shown.
struct Screen {
  const char* name;
  std::function<void(ui::AppWindowBase&, ui::RowListModel&)> set;
};

// Opens the picker last, once its mode, texts and flags are in place. Only the "group" mode gets
// multiple marking and the name field.
void picker(ui::AppWindowBase& a, const QString& mode, const QString& title, const QString& ok, const QString& hint) {
  a.chats()->set_picker_mode(mode);
  a.chats()->set_picker_title(title);
  a.chats()->set_picker_multi(mode == "group");
  a.chats()->set_picker_name_shown(mode == "group");
  a.chats()->set_picker_ok_text(ok);
  a.chats()->set_picker_hint(hint);
  a.chats()->set_picker_open(true);
}

// Ten screens in two themes and two sizes make 40 pictures, each from a newly loaded window, so a
// screen sets only the fields that differ from the defaults.
TEST(DialogScreens, LightAndDark) {
  // The phrase has 43 characters with its trailing space: 46 repeats give 1978, too few, and 47
  // give 2021, cut to exactly 2000.
  const QString long_text = QString(QStringLiteral("Очень длинный текст отложенного сообщения. ")).repeated(47).left(2000);
  const Screen screens[] = {
      {"picker_group",
       [](ui::AppWindowBase& a, ui::RowListModel& rows) {
         // numbered_rows() leaves every row unmarked, so two are marked by hand to show both
         // states in one list.
         QVector<QVariantMap> r = numbered_rows(12);
         r[1]["marked"] = true;
         r[4]["marked"] = true;
         rows.set_rows(r);
         a.chats()->set_picker_name(QStringLiteral("Дача"));
         picker(a, "group", QStringLiteral("Новая группа"), QStringLiteral("Создать группу"),
                QStringLiteral("Отметьте участников. Добавить людей можно и позже."));
       }},
      {"picker_chat",
       [](ui::AppWindowBase& a, ui::RowListModel& rows) {
         rows.set_rows({});
         picker(a, "chat", QStringLiteral("Новый чат"), QString(), QString());
       }},
      {"picker_members",
       [](ui::AppWindowBase& a, ui::RowListModel& rows) {
         // The count matches the number written in the title, and is far more than fits in the
         // window.
         rows.set_rows(numbered_rows(300));
         picker(a, "members", QStringLiteral("Участники · 300"), QString(), QString());
       }},
      {"picker_busy",
       [](ui::AppWindowBase& a, ui::RowListModel& rows) {
         rows.set_rows({});
         picker(a, "group", QStringLiteral("Новая группа"), QStringLiteral("Создать группу"), QString());
         // Search text and the busy flag are set on the already open picker, with no rows behind
         // them.
         a.chats()->set_picker_search(QStringLiteral("ан"));
         a.chats()->set_picker_busy(true);
       }},
      {"edit_profile_error",
       [](ui::AppWindowBase& a, ui::RowListModel&) {
         a.account()->set_edit_form_name(QStringLiteral("А"));
         a.account()->set_edit_form_username(QStringLiteral("anna"));
         a.account()->set_edit_form_bio(QStringLiteral("Люблю горы"));
         // The error is put in directly; no save runs here, and the one-letter name merely agrees
         // with the message.
         a.account()->set_edit_form_error(QStringLiteral("Имя — хотя бы 2 символа"));
         a.account()->set_edit_form_open(true);
       }},
      {"edit_group",
       [](ui::AppWindowBase& a, ui::RowListModel&) {
         a.account()->set_edit_form_kind(QStringLiteral("group"));
         a.account()->set_edit_form_name(QStringLiteral("Дача"));
         a.account()->set_edit_form_open(true);
       }},
      {"confirm_two",
       [](ui::AppWindowBase& a, ui::RowListModel&) {
         // No extra text is set, unlike in the next screen, which adds a third answer.
         a.shell()->set_confirm_text(QStringLiteral("Удалить чат из списка? Историю нельзя будет вернуть."));
         a.shell()->set_confirm_ok_text(QStringLiteral("Удалить"));
         a.shell()->set_confirm_dialog_open(true);
       }},
      {"confirm_three_long",
       [long_text](ui::AppWindowBase& a, ui::RowListModel&) {
         // The 2000 characters go inside the quoted question, to show how the card copes with text
         // taller than the window.
         a.shell()->set_confirm_text(QStringLiteral("Отложенное сообщение: «%1»").arg(long_text));
         a.shell()->set_confirm_ok_text(QStringLiteral("Отправить сейчас"));
         a.shell()->set_confirm_extra_text(QStringLiteral("Удалить"));
         a.shell()->set_confirm_dialog_open(true);
       }},
      {"viewer_loading",
       [](ui::AppWindowBase& a, ui::RowListModel&) {
         a.shell()->set_viewer_loading(true);
         a.shell()->set_media_viewer_open(true);
       }},
      {"viewer_picture",
       [](ui::AppWindowBase& a, ui::RowListModel&) {
         // Red grows from 0 to 254 across and blue from 0 to 254 down (639 * 255 / 640 is 254 in
         // whole numbers), so a stretched, flipped or cropped picture is easy to spot.
         QImage picture(640, 400, QImage::Format_ARGB32);
         for (int y = 0; y < picture.height(); ++y)
           for (int x = 0; x < picture.width(); ++x)
             picture.setPixelColor(x, y, QColor(x * 255 / 640, 120, y * 255 / 400));
         // The picture is stored before the viewer is pointed at it, under the very same key.
         zz::ui::ImageStore::instance().put("Full:demo-photo", picture);
         a.shell()->set_viewer_image("Full:demo-photo");
         a.shell()->set_viewer_loading(false);
         a.shell()->set_media_viewer_open(true);
       }},
  };
  const QString dir = QString::fromStdString(zz::test::binary_dir() + "/screenshots");
  QDir().mkpath(dir);
  qputenv("ZZ_TEST_OUTPUT", dir.toUtf8());
  for (const char* theme : {"light", "dark"}) {
    for (QSize size : {QSize(1100, 720), QSize(760, 480)}) {
      for (const Screen& s : screens) {
        // Gives names like "dialog_picker_group_light_1100x720", distinct for each combination, so
        // no picture overwrites another.
        const QString file = QStringLiteral("dialog_%1_%2_%3x%4")
                                 .arg(QLatin1String(s.name), QLatin1String(theme))
                                 .arg(size.width())
                                 .arg(size.height());
        SCOPED_TRACE(file.toStdString());
        QmlHarness h;
        ASSERT_TRUE(h.load(app::root_component_url())) << h.errors().toStdString();
        auto* w = qobject_cast<ui::AppWindowBase*>(h.root());
        ASSERT_NE(w, nullptr);
        // Declared after `h` and so destroyed before it, which is why the model is detached at the
        // end of each round.
        ui::RowListModel rows{kAvatarRowRoles};
        w->chats()->set_picker_model(&rows);
        w->resize(size);
        w->shell()->set_signed_in(true);
        ui::ThemeColors::instance()->applyTheme(QString::fromLatin1(theme));
        // Runs before the window is shown, so the dialog is already open in the first frame.
        s.set(*w, rows);
        ASSERT_TRUE(h.show_and_wait());
        // The same rounds as DialogFixture::settle(), written out because this test has a harness
        // of its own.
        for (int i = 0; i < 3; ++i) {
          QCoreApplication::processEvents();
          h.window()->grabWindow();
        }
        const QImage shot = h.screenshot(file);
        EXPECT_EQ(shot.size(), size);
        // A window filled with one flat colour would count 1 and fail. Being an EXPECT, it lets
        // the remaining pictures still be taken.
        EXPECT_GT(distinct_colours(shot), 8);
        w->chats()->set_picker_open(false);
        w->chats()->set_picker_model(nullptr);
      }
    }
  }
  // Theme and environment variable belong to the process, so both are put back for the tests that
  // run after this one.
  ui::ThemeColors::instance()->applyTheme(QStringLiteral("light"));
  qunsetenv("ZZ_TEST_OUTPUT");
}

}  // namespace
}  // namespace zz::test
