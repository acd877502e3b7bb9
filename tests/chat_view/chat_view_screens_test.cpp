// Screenshots of the chat view in the light and the dark theme, saved under
// <build>/screenshots for a person to look at, each checked not to be blank.

#include <QDir>
#include <functional>

#include "chat_view/chat_view_fixture.h"
#include "foundation/image_store.h"
#include "support/test_paths.h"

namespace zz::test {
namespace {

// Common ground for the scenes with an open chat: the typing line, the call buttons and a history
// long enough to scroll. 40 rows of 50 px make 2000 px of content, while the window is 720 px
// high. Scenes call it first and then add their own state on top.
void fill_chat(ChatWindow& win) {
  win.w->messages()->set_open_chat_id(QStringLiteral("c1"));
  win.w->messages()->set_chat_subtitle(QStringLiteral("Анна печатает…"));
  win.w->messages()->set_chat_typing(true);
  win.w->messages()->set_can_call(true);
  win.messages.set_rows(uniform_rows(40, 50), QStringLiteral("id"));
}

// One scene to photograph. `name` goes into the file name and also decides below whether the list
// is scrolled, so renaming a scene can change its picture. `set` runs on a freshly built
// ChatWindow, so scenes share no window state.
struct Screen {
  const char* name;
  std::function<void(ChatWindow&)> set;
};

// Takes every scene in both themes, with a new window for each picture, and saves it as
// chat_view_<scene>_<theme>.png, for example chat_view_reply_bar_dark.png.
TEST(ChatViewScreens, LightAndDark) {
  QImage sticker(200, 200, QImage::Format_ARGB32);
  sticker.fill(QColor("#E8A33D"));
  // The sticker rows below name this picture by its key in "image", so it has to be in the store
  // before a scene that shows them is built. The store is shared by the whole process and outlives
  // the windows.
  ui::ImageStore::instance().put(QStringLiteral("screens:sticker"), sticker);
  const Screen screens[] = {
      {"no_chat", [](ChatWindow& w) { w.w->messages()->set_open_chat_id(QString()); }},
      {"pinned_loader_jump",
       [](ChatWindow& w) {
         fill_chat(w);
         w.w->messages()->set_pinned_message_id(QStringLiteral("p1"));
         w.w->messages()->set_pinned_count(2);
         w.w->messages()->set_pinned_preview(
             QStringLiteral("Встреча в пятницу в 10:00, переговорная на третьем этаже"));
         w.w->messages()->set_has_older_messages(true);
         w.w->messages()->set_has_new_below(true);
         w.w->messages()->set_new_message_count(3);
       }},
      {"emoji_page",
       [](ChatWindow& w) {
         fill_chat(w);
         // Two packs, so that the panel has tabs beyond the emoji page. The scenes pick the page
         // by number: 0 here for emoji, 1 and 2 in the sticker scenes.
         w.packs.set_rows({{{"pack_name", "Коты"}, {"file_prefix", "cat"}}, {{"pack_name", "Пусто"}, {"file_prefix", "e"}}});
         w.w->shell()->set_emoji_panel_tab(0);
         w.w->shell()->set_emoji_panel_open(true);
       }},
      {"sticker_page",
       [](ChatWindow& w) {
         fill_chat(w);
         w.packs.set_rows({{{"pack_name", "Коты"}, {"file_prefix", "cat"}}, {{"pack_name", "Пусто"}, {"file_prefix", "e"}}});
         QVector<QVariantMap> rows;
         // Every third sticker has no picture: of the 12 rows, 3, 6, 9 and 12 get an empty "image"
         // and a false "has_image", so the page shows cells with and without a picture side by
         // side.
         for (int i = 1; i <= 12; ++i)
           rows.append({{"image", i % 3 ? QStringLiteral("screens:sticker") : QString()},
                        {"path", QStringLiteral("/public/stickers/cat%1.png").arg(i)},
                        {"has_image", i % 3 != 0}});
         w.stickers.set_rows(rows);
         w.w->shell()->set_emoji_panel_tab(1);
         w.w->shell()->set_emoji_panel_open(true);
       }},
      {"latest_pill",
       [](ChatWindow& w) {
         fill_chat(w);
         w.w->messages()->set_has_new_below(true);  // away in older history, nothing new: "К последним ↓"
       }},
      {"sticker_loading",
       [](ChatWindow& w) {
         fill_chat(w);
         w.packs.set_rows({{{"pack_name", "Коты"}, {"file_prefix", "cat"}}});
         // The sticker model stays empty here, so what the page shows comes from the loading flag
         // and not from rows.
         w.w->messages()->set_stickers_loading(true);
         w.w->shell()->set_emoji_panel_tab(1);
         w.w->shell()->set_emoji_panel_open(true);
       }},
      {"sticker_empty",
       [](ChatWindow& w) {
         fill_chat(w);
         w.packs.set_rows({{{"pack_name", "Коты"}, {"file_prefix", "cat"}}, {{"pack_name", "Пусто"}, {"file_prefix", "e"}}});
         // Opens the page of the second pack with no sticker rows and no loading flag set: the
         // empty state.
         w.w->shell()->set_emoji_panel_tab(2);
         w.w->shell()->set_emoji_panel_open(true);
       }},
      {"reply_bar",
       [](ChatWindow& w) {
         fill_chat(w);
         w.w->messages()->set_reply_author(QStringLiteral("Анна Смирнова"));
         w.w->messages()->set_reply_preview(QStringLiteral("Давай созвонимся вечером, обсудим план на выходные"));
         w.w->messages()->set_composer_text(QStringLiteral("Да, давай"));
       }},
      {"edit_bar",
       [](ChatWindow& w) {
         fill_chat(w);
         w.w->messages()->set_editing_message(true);
         w.w->messages()->set_reply_preview(QStringLiteral("Встреча в пятницу"));
         w.w->messages()->set_composer_text(QStringLiteral("Встреча в субботу"));
       }},
      {"voice_bar",
       [](ChatWindow& w) {
         fill_chat(w);
         w.w->messages()->set_voice_elapsed(QStringLiteral("0:12"));
         w.w->messages()->set_voice_level(0.45);
         w.w->messages()->set_voice_recording(true);
       }},
  };
  const QString dir = QString::fromStdString(zz::test::binary_dir() + "/screenshots");
  // Saving an image does not create folders, so the whole path is made first; a folder that
  // already exists is no error.
  QDir().mkpath(dir);
  for (const char* theme : {"light", "dark"}) {
    for (const Screen& s : screens) {
      SCOPED_TRACE(std::string(s.name) + " " + theme);
      // Applied again for every picture, because the ChatWindow destructor puts the light theme
      // back. It comes before the window is made, so the components are built in the theme they
      // are shown in.
      ASSERT_TRUE(ui::ThemeColors::instance()->applyTheme(QString::fromLatin1(theme)));
      ChatWindow win;
      ASSERT_NE(win.w, nullptr);
      s.set(win);
      win.settle();
      // These two scenes show a reader who has gone back in the history, so the list is moved 600
      // px from its newest message; the others stay where the list opened.
      if (std::string(s.name) == "pinned_loader_jump" || std::string(s.name) == "latest_pill") win.scroll_to_distance(600);
      QTest::qWait(150);  // the level fill's move
      win.settle();
      const QImage shot = win.h.window()->grabWindow();
      ASSERT_FALSE(shot.isNull());
      // An image filled with one colour would count 1; more than 6 means that something was drawn
      // on it.
      EXPECT_GT(distinct_colours(shot), 6) << "blank screenshot";
      const QString path = dir + QStringLiteral("/chat_view_%1_%2.png").arg(QString::fromLatin1(s.name),
                                                                            QString::fromLatin1(theme));
      // A failed save is reported without ending the test, so the remaining pictures are still
      // made.
      EXPECT_TRUE(shot.save(path)) << path.toStdString();
    }
  }
  // Takes the picture out again, so that tests later in the same process do not find it in the
  // shared store.
  ui::ImageStore::instance().remove(QStringLiteral("screens:sticker"));
}

}  // namespace
}  // namespace zz::test
