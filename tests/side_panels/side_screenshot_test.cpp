// Screenshots of the side column for people to look at (saved under the build's
// "screenshots" folder): each list tab filled and empty, with folders, the open new-chat menu
// and a typed search, light and dark, in the smallest and the default window.

#include "side_fixture.h"
#include "support/test_paths.h"

namespace zz::test {
namespace {

// Walks two window sizes and both themes, filling or emptying all four models and saving an image
// of each state: eight per combination, 32 in all. The checks only catch an image that is missing
// or nearly blank; whether it looks right is left to the viewer. Models and search text carry over
// between shots, so each step sets what the next image needs.
class SideScreens : public SideWindow {
 protected:
  void SetUp() override {
    // The output folder is set before the base SetUp runs, so anything started there can already
    // read it.
    qputenv("ZZ_TEST_OUTPUT", QByteArray::fromStdString(zz::test::binary_dir() + "/screenshots"));
    SideWindow::SetUp();
  }
  void fill() {
    // The first six chats cover a four-digit count, a muted pill, texts too long for the row and
    // an empty preview.
    std::vector<ChatFixture> chats = {
        {"c1", "channel", "Новости проекта", "Выпуск 2.3 готов к проверке", "12:30", 1234, false},
        {"c2", "group", "Команда", "Аня: ок, завтра в десять", "11:02", 3, false},
        {"c3", "private", "Олег Смирнов", "Спасибо!", "вчера", 0, false},
        {"c4", "bot", "Помощник", "Чем помочь?", "пн", 1, true},
        {"c5", "group", "Очень длинное название группы, которое не помещается в строку",
         "И такое же длинное сообщение, которое обрезается многоточием в конце строки", "03.12", 9, true},
        {"c6", "private", "Ира", "", "01.12", 0, false},
    };
    // With these twenty there are 26 rows of 68 px, 1768 px in all, so the list overflows even the
    // 720 px window.
    for (int i = 0; i < 20; ++i)
      chats.push_back({QStringLiteral("x%1").arg(i), "private", QStringLiteral("Чат %1").arg(i), "привет", "30.11"});
    set_chats(chats);
    w->messages()->set_open_chat_id(QStringLiteral("c2"));
    set_rows(w->chats()->folder_model(),
             {folder_row("all", "Все"), folder_row("unread", "Непрочитанные"), folder_row("personal", "Личное"),
              folder_row("groups", "Группы"), folder_row("channels", "Каналы")});
    set_rows(w->chats()->contact_model(),
             {contact_row("u1", "Анна Петрова", "в сети", true), contact_row("u2", "Борис", "был(а) в 10:15", false),
              contact_row("u3", "Вера", "@vera", false)});
    set_rows(w->chats()->call_log_model(),
             {call_row("k1", "Олег", "Пропущенный", true, false, false),
              call_row("k2", "Ира", "Без ответа", true, true, true),
              call_row("k3", "Анна Петрова", "Входящий · 02:15", false, false, false),
              call_row("k4", "Собеседник", "Исходящий · 1:02:03", false, true, true, "30 нояб")});
  }
  void empty() {
    set_chats({});
    set_rows(w->chats()->folder_model(), {});
    set_rows(w->chats()->contact_model(), {});
    set_rows(w->chats()->call_log_model(), {});
  }
  void shot(const QString& name) {
    settle();
    const QImage image = h.screenshot(name);
    EXPECT_FALSE(image.isNull()) << name.toStdString();
    // A blank or half-drawn window has few colours; more than 8 means that something was really
    // painted.
    EXPECT_GT(distinct_colours(image), 8) << name.toStdString();
  }
};

TEST_F(SideScreens, EachTabFilledAndEmptyWithMenuAndSearch) {
  const QSize sizes[] = {{760, 480}, {1100, 720}};
  for (const QSize size : sizes) {
    h.window()->resize(size);
    for (bool dark : {false, true}) {
      set_dark(dark);
      // Size and theme go into every name, as in "side-tab0-filled-760x480-dark", so no image
      // overwrites another.
      const QString suffix = QStringLiteral("%1x%2-%3").arg(size.width()).arg(size.height()).arg(dark ? "dark" : "light");
      fill();
      for (int t : {0, 1, 2}) {
        tab(t);
        shot(QStringLiteral("side-tab%1-filled-%2").arg(t).arg(suffix));
      }
      // The empty contacts tab is taken while loading and the empty call log after loading, so
      // both kinds of empty list are seen.
      w->chats()->set_contacts_loading(true);
      w->chats()->set_call_log_loading(false);
      empty();
      for (int t : {0, 1, 2}) {
        tab(t);
        shot(QStringLiteral("side-tab%1-empty-%2").arg(t).arg(suffix));
      }
      fill();
      tab(0);
      w->chats()->set_side_search_text(QStringLiteral("Ком"));
      shot(QStringLiteral("side-search-%1").arg(suffix));
      // The search is cleared so that the menu is pictured over the whole list.
      w->chats()->set_side_search_text(QString());
      click(item(QStringLiteral("new_chat_button")));
      hover(item(QStringLiteral("new_chat_menu_group")));
      shot(QStringLiteral("side-new-chat-menu-%1").arg(suffix));
      // A click far from the side column, at (710, 430) in the small window, dismisses the menu
      // before the next pass.
      click_at(QPointF(size.width() - 50, size.height() - 50));
    }
  }
}

}  // namespace
}  // namespace zz::test
