// The settings page's lists on the live window: privacy rows and their loading text, the
// sessions with their end buttons and the end-others row, the theme options with the mark of
// the applied theme, and the text-size tiles.

#include "settings/scroll_bar_drag.h"
#include "settings/settings_fixture.h"
#include "support/accessible_nodes.h"

namespace zz::test {
namespace {

// Visible items whose name starts with `prefix`, top to bottom.
QStringList visible_with_prefix(SettingsWindow& win, const QString& prefix) {
  QStringList names;
  for (const ItemInfo& i : win.h.walk())
    if (i.visible && i.object_name.startsWith(prefix)) names << i.object_name;
  return win.present(names);
}

}  // namespace

// "Загрузка…" until the first rows; seven rows in order with "title: value" for the screen
// reader; a click and the screen reader's press raise the key once each.
TEST(SettingsLists, PrivacyRows) {
  SettingsWindow win;
  ASSERT_TRUE(win.show());
  QQuickItem* loading = win.page_item("privacy_loading");
  ASSERT_NE(loading, nullptr);
  EXPECT_EQ(text_of(loading), "Загрузка…");
  EXPECT_EQ(loading->width(), 316);
  // The switch and the blocked-users row are under the loading text all the same.
  EXPECT_NE(win.h.find("toggle_read_receipts"), nullptr);
  EXPECT_GT(win.in_page(win.h.find("toggle_read_receipts")).y(), win.in_page(loading).y());

  win.view->set_privacy_rows(privacy_rows());
  win.settle();
  EXPECT_FALSE(win.has("privacy_loading"));
  const QStringList order = visible_with_prefix(win, "privacy_row_");
  EXPECT_EQ(order, (QStringList{"privacy_row_online", "privacy_row_avatar", "privacy_row_bio", "privacy_row_calls",
                                "privacy_row_messages", "privacy_row_forwards", "privacy_row_groupInvites"}));
  QQuickItem* row = win.h.find("privacy_row_messages");
  EXPECT_EQ(row->height(), 52);
  EXPECT_EQ(win.in_page(row).width(), 316);
  EXPECT_EQ(text_of(win.child(row, "privacy_value")), "По запросу");
  // The value ends 14 px from the right edge at its own width; the title takes the rest.
  QQuickItem* value = win.child(row, "privacy_value");
  EXPECT_NEAR(value->x() + value->width(), 316 - 14, 0.01);
  EXPECT_EQ(colour_of(value), ui::ThemeColors::instance()->accent());
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(row);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->role(), QAccessible::Button);
  EXPECT_EQ(iface->text(QAccessible::Name), "Кто может мне писать: По запросу");

  win.take_raised();
  win.click_item(win.h.find("privacy_row_groupInvites"));
  EXPECT_EQ(win.take_raised(), QStringList{"on_open_privacy_settings groupInvites"});
  EXPECT_TRUE(press_accessibly(win.h.find("privacy_row_online")));
  EXPECT_EQ(win.take_raised(), QStringList{"on_open_privacy_settings online"});

  // A long title elides; the value keeps its width.
  std::vector<window::ListRow> rows = privacy_rows();
  rows[0].title = "Очень длинный вопрос о том, кто видит, что я в сети, и когда";
  win.view->set_privacy_rows(rows);
  win.settle();
  QQuickItem* title = win.child(win.h.find("privacy_row_online"), "privacy_title");
  EXPECT_TRUE(title->property("truncated").toBool());
  EXPECT_LE(title->x() + title->width() + 10, win.child(win.h.find("privacy_row_online"), "privacy_value")->x() + 0.01);
}

// Sessions: "Загрузка…" for none (and again for an emptied list); the current one in the
// accent colour without a button; an end button per other session named by its title; the
// end-others row for two rows or more; none for a session without an id.
TEST(SettingsLists, Sessions) {
  struct Case {
    const char* name;
    std::vector<window::ListRow> rows;
    QStringList end_buttons;  // the sessions that have one, by row index
    bool loading;
    bool end_others;
  };
  const std::vector<Case> cases = {
      {"none", {}, {}, true, false},
      {"current only", {session("s1", "Windows", "этот компьютер", true)}, {}, false, false},
      {"current and another",
       {session("s1", "Windows", "этот компьютер", true), session("s2", "Android", "Москва", false)},
       {"session_row_1"}, false, true},
      {"another without id",
       {session("s1", "Windows", "этот компьютер", true), session("", "Устройство", "", false)}, {}, false, true},
      {"five",
       {session("s1", "Windows", "этот компьютер", true), session("a", "A", "", false), session("b", "B", "", false),
        session("c", "C", "", false), session("d", "D", "", false)},
       {"session_row_1", "session_row_2", "session_row_3", "session_row_4"}, false, true},
      {"emptied again", {}, {}, true, false},
  };
  SettingsWindow win;
  ASSERT_TRUE(win.show());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    win.view->set_session_rows(c.rows);
    win.settle();
    EXPECT_EQ(win.has("session_loading"), c.loading);
    EXPECT_EQ(win.has("end_other_sessions_button"), c.end_others);
    QStringList with_button;
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      const QString name = QStringLiteral("session_row_%1").arg(i);
      QQuickItem* row = win.h.find(name);
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->height(), 56);
      EXPECT_EQ(win.in_page(row).x(), 12 + 8);
      EXPECT_EQ(row->width(), 316 - 16);
      if (win.child(row, "end_session_button")) with_button << name;
      // A session without a subtitle shows no line for it, so a reader meets no nameless
      // label under its title.
      std::vector<QAccessibleInterface*> nodes;
      accessible_nodes(QAccessible::queryAccessibleInterface(row->window()), nodes);
      for (QAccessibleInterface* n : nodes) {
        auto* shown = qobject_cast<QQuickItem*>(n->object());
        if (shown && row->isAncestorOf(shown) && n->role() == QAccessible::StaticText) {
          EXPECT_FALSE(n->text(QAccessible::Name).isEmpty()) << name.toStdString() << " exposes an empty label";
        }
      }
    }
    EXPECT_EQ(with_button, c.end_buttons);
  }

  win.view->set_session_rows({session("s1", "Windows · Zazadero Zazi", "этот компьютер", true),
                              session("s2", "Android · очень длинное имя устройства, которое не помещается", "Москва", false)});
  win.settle();
  QQuickItem* current = win.h.find("session_row_0");
  QQuickItem* other = win.h.find("session_row_1");
  const QColor accent = ui::ThemeColors::instance()->accent();
  EXPECT_EQ(colour_of(win.child(current, "session_glyph")), accent);
  EXPECT_EQ(colour_of(win.child(current, "session_subtitle")), accent);
  EXPECT_EQ(colour_of(win.child(other, "session_glyph")), ui::ThemeColors::instance()->textSecondary());
  EXPECT_EQ(colour_of(win.child(other, "session_subtitle")), ui::ThemeColors::instance()->textMuted());
  EXPECT_TRUE(win.child(other, "session_title")->property("truncated").toBool());
  QQuickItem* end = win.child(other, "end_session_button");
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->size(), QSizeF(34, 34));
  EXPECT_EQ(end->mapRectToItem(other, QRectF(0, 0, 34, 34)), QRectF(300 - 4 - 34, 11, 34, 34));
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(end);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->text(QAccessible::Name), "Завершить сеанс Android · очень длинное имя устройства, которое не помещается");

  win.take_raised();
  win.click_item(end);
  EXPECT_EQ(win.take_raised(), QStringList{"on_revoke_session s2"});
  EXPECT_TRUE(press_accessibly(end));
  EXPECT_EQ(win.take_raised(), QStringList{"on_revoke_session s2"});
  QQuickItem* others = win.h.find("end_other_sessions_button");
  EXPECT_EQ(text_of(win.child(others, "label")), "Завершить все другие сеансы");
  EXPECT_TRUE(others->property("destructive").toBool());
  win.click_item(others);
  EXPECT_EQ(win.take_raised(), QStringList{"on_revoke_other_sessions"});
  // Nothing changes until the program reloads the list.
  EXPECT_NE(win.h.find("session_row_1"), nullptr);
}

// Twenty thousand sessions from the service (the window froze for minutes making a row for
// each): the card makes only the rows its list shows, the page stays as long as with a few,
// and every session is in reach: the list scrolls by itself under the wheel and by its scroll
// bar, and the last session's end button raises its id. A new list of as many takes their
// place, still making only the rows shown.
TEST(SettingsLists, TwentyThousandSessionsMakeOnlyTheRowsShown) {
  constexpr int kSessions = 20000;
  // Rows in the list's own view and those a list view keeps ready on either side.
  constexpr int kMadeBound = 40;
  SettingsWindow win;
  ASSERT_TRUE(win.show());
  auto made_rows = [&] {
    int made = 0;
    for (const ItemInfo& i : win.h.walk())
      if (i.object_name.startsWith(QLatin1String("session_row_"))) ++made;
    return made;
  };
  QQuickItem* scroll = win.h.find("settings_scroll");
  ASSERT_NE(scroll, nullptr);
  const double short_page = scroll->property("contentHeight").toDouble();

  win.view->set_session_rows(answered_sessions(kSessions, "a"));
  win.settle();
  EXPECT_LE(made_rows(), kMadeBound);
  EXPECT_LT(scroll->property("contentHeight").toDouble(), short_page + 1000)
      << "the page is as long as with a screenful of sessions";

  QQuickItem* list = win.h.find("session_list");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->property("count").toInt(), kSessions);
  win.reveal(win.h.find("settings_sessions_card"));
  QQuickItem* first = win.h.find("session_row_0");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(text_of(win.child(first, "session_title")), "Устройство a0 · Zazi");
  EXPECT_EQ(text_of(win.child(first, "session_subtitle")), "этот компьютер");
  QQuickItem* others = win.h.find("end_other_sessions_button");
  ASSERT_NE(others, nullptr);
  EXPECT_GE(win.in_page(others).y(), win.in_page(list).bottom()) << "the end-others row stays under the list";

  // The wheel over the list moves the list; the page stays where it is.
  const double page_at = scroll->property("contentY").toDouble();
  win.wheel(list->mapToScene(QPointF(list->width() / 2, list->height() / 2)), 3);
  EXPECT_TRUE(QmlHarness::wait_until([&] { return list->property("contentY").toDouble() > 0; }))
      << "the list scrolls under the wheel";
  win.settle();
  EXPECT_EQ(scroll->property("contentY").toDouble(), page_at);
  EXPECT_LE(made_rows(), kMadeBound);

  // The list's scroll bar thumb dragged to its end brings the last session into view.
  QQuickItem* bar = win.h.find("session_scroll_bar");
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->isVisible());
  ASSERT_TRUE(drag_thumb_to_end(win.w, bar));
  win.settle();
  const QString last_name = QStringLiteral("session_row_%1").arg(kSessions - 1);
  QQuickItem* last = nullptr;
  ASSERT_TRUE(QmlHarness::wait_until([&] { return (last = win.h.find(last_name)) != nullptr; }))
      << "the last row is made once it comes into view";
  EXPECT_EQ(text_of(win.child(last, "session_title")), "Устройство a19999 · Zazi");
  EXPECT_LE(made_rows(), kMadeBound);
  const QRectF shown = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
  EXPECT_LE(last->mapRectToScene(QRectF(0, 0, last->width(), last->height())).bottom(), shown.bottom() + 0.5)
      << "the last row is wholly inside the list";
  win.take_raised();
  QQuickItem* end = win.child(last, "end_session_button");
  ASSERT_NE(end, nullptr);
  win.click(end);
  win.settle();
  EXPECT_EQ(win.take_raised(), QStringList{"on_revoke_session a19999"});
  win.click_item(others);
  EXPECT_EQ(win.take_raised(), QStringList{"on_revoke_other_sessions"});

  // Another twenty thousand in their place: the rows shown show them.
  win.view->set_session_rows(answered_sessions(kSessions, "b"));
  win.settle();
  EXPECT_LE(made_rows(), kMadeBound);
  EXPECT_EQ(list->property("count").toInt(), kSessions);
  QQuickItem* shown_row = nullptr;
  for (const ItemInfo& i : win.h.walk())
    if (i.visible && i.object_name.startsWith(QLatin1String("session_row_"))) {
      shown_row = i.item;
      break;
    }
  ASSERT_NE(shown_row, nullptr);
  EXPECT_TRUE(text_of(win.child(shown_row, "session_title")).startsWith("Устройство b"));
  EXPECT_LT(scroll->property("contentHeight").toDouble(), short_page + 1000);
}

// The mark and the accent border go with `theme_id` (none for an unknown id); a click, also on
// the applied theme, raises its id; the names and accessible labels.
TEST(SettingsLists, ThemeOptions) {
  SettingsWindow win;
  ASSERT_TRUE(win.show());
  ASSERT_NE(win.page_item("theme_option_light"), nullptr);
  EXPECT_EQ(visible_with_prefix(win, "theme_option_"),
            (QStringList{"theme_option_light", "theme_option_dark", "theme_option_neon", "theme_option_love",
                         "theme_option_forest", "theme_option_sunset"}));
  for (const char* id : {"dark", "sunset", "nothing", "light"}) {
    SCOPED_TRACE(id);
    win.view->set_theme_id(id);
    win.settle();
    QStringList marked;
    for (const auto& row : theme_rows()) {
      QQuickItem* option = win.h.find(QString::fromStdString("theme_option_" + row.id));
      const bool mark = win.child(option, "theme_mark") != nullptr;
      if (mark) marked << QString::fromStdString(row.id);
      EXPECT_EQ(option->property("border").value<QObject*>()->property("width").toDouble(), mark ? 2 : 1);
    }
    EXPECT_EQ(marked, std::string(id) == "nothing" ? QStringList{} : QStringList{id});
  }
  QQuickItem* light = win.h.find("theme_option_light");
  QQuickItem* mark = win.child(light, "theme_mark");
  ASSERT_NE(mark, nullptr);
  EXPECT_NEAR(mark->mapToItem(light, QPointF(0, 0)).x(), 292 - 12 - 20.7, 0.01);
  EXPECT_EQ(light->width(), 316 - 24);
  EXPECT_EQ(text_of(win.child(light, "theme_name")), "Светлая");
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(win.h.find("theme_option_love"));
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->text(QAccessible::Name), "Тема Любовь");

  win.take_raised();
  win.click_item(win.h.find("theme_option_dark"));
  win.click_item(light);
  EXPECT_TRUE(press_accessibly(win.h.find("theme_option_forest")));
  EXPECT_EQ(win.take_raised(),
            (QStringList{"on_theme_selected dark", "on_theme_selected light", "on_theme_selected forest"}));
}

// Tiles for 13, 14, 17, 20 in that order, a quarter of the row each; the one of
// `message_font_size` filled with the accent, none for other sizes; a click raises its size,
// again for the tile already chosen.
TEST(SettingsLists, TextSizes) {
  SettingsWindow win;
  ASSERT_TRUE(win.show());
  ASSERT_NE(win.page_item("size_option_14"), nullptr);
  EXPECT_EQ(visible_with_prefix(win, "size_option_"),
            (QStringList{"size_option_13", "size_option_14", "size_option_17", "size_option_20"}));
  const double tile = (316 - 38) / 4.0;
  int i = 0;
  for (const char* name : {"size_option_13", "size_option_14", "size_option_17", "size_option_20"}) {
    QQuickItem* t = win.h.find(name);
    EXPECT_NEAR(t->x(), 10 + i * (tile + 6), 0.01) << name;
    EXPECT_NEAR(t->width(), tile, 0.01) << name;
    EXPECT_EQ(t->y(), 10);
    EXPECT_EQ(t->height(), 56);
    ++i;
  }
  for (int size : {12, 13, 14, 15, 17, 20, 22}) {
    SCOPED_TRACE(size);
    win.view->set_message_font_size(size);
    win.settle();
    QStringList selected;
    for (const char* name : {"size_option_13", "size_option_14", "size_option_17", "size_option_20"}) {
      QQuickItem* t = win.h.find(name);
      const bool on = colour_of(t) == ui::ThemeColors::instance()->accent();
      EXPECT_EQ(t->property("selected").toBool(), on);
      EXPECT_EQ(colour_of(win.child(t, "size_sample")),
                on ? ui::ThemeColors::instance()->onAccent() : ui::ThemeColors::instance()->text());
      if (on) selected << name;
    }
    const bool listed = size == 13 || size == 14 || size == 17 || size == 20;
    EXPECT_EQ(selected, listed ? QStringList{QStringLiteral("size_option_%1").arg(size)} : QStringList{});
  }
  QQuickItem* large = win.h.find("size_option_17");
  EXPECT_EQ(win.child(large, "size_sample")->property("font").value<QFont>().pixelSize(), 17);
  EXPECT_EQ(text_of(win.child(large, "size_name")), "Крупный");
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(large);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->text(QAccessible::Name), "Размер текста: Крупный");
  win.take_raised();
  win.click_item(win.h.find("size_option_20"));
  win.click_item(win.h.find("size_option_20"));
  EXPECT_TRUE(press_accessibly(large));
  EXPECT_EQ(win.take_raised(), (QStringList{"on_font_size_changed 20", "on_font_size_changed 20", "on_font_size_changed 17"}));
}

}  // namespace zz::test

namespace zz::test {

// The text sizes are one Tab stop whatever size is stored: an older or hand-edited settings
// file may hold a size none of the tiles has, and the group must still be reachable by Tab,
// at the tile nearest the stored size, from where the arrows and Enter choose a size.
TEST(SettingsLists, TextSizesAreOneTabStopWhateverSizeIsStored) {
  SettingsWindow win;
  ASSERT_TRUE(win.show());
  ASSERT_NE(win.page_item("size_option_14"), nullptr);
  struct Row {
    int stored;
    const char* stop;   // the tile Tab reaches
    const char* right;  // where Right moves the focus from there
  };
  for (const Row& row : {Row{14, "size_option_14", "size_option_17"}, Row{12, "size_option_13", "size_option_14"},
                         Row{15, "size_option_14", "size_option_17"}, Row{16, "size_option_17", "size_option_20"},
                         Row{18, "size_option_17", "size_option_20"}, Row{19, "size_option_20", "size_option_20"},
                         Row{22, "size_option_20", "size_option_20"}}) {
    SCOPED_TRACE(row.stored);
    win.view->set_message_font_size(row.stored);
    win.settle();
    QQuickItem* theme = win.page_item("theme_option_light");
    ASSERT_NE(theme, nullptr);
    win.reveal(theme);
    theme->forceActiveFocus(Qt::TabFocusReason);
    win.settle();
    ASSERT_TRUE(theme->hasActiveFocus());
    // The stops from the chosen theme on until the notifications' switch.
    QStringList sizes;
    for (int i = 0; i < 12; ++i) {
      QTest::keyClick(win.w, Qt::Key_Tab);
      win.settle();
      QQuickItem* focus = win.w->activeFocusItem();
      ASSERT_NE(focus, nullptr);
      if (focus->objectName().startsWith(QStringLiteral("size_option_"))) sizes << focus->objectName();
      if (focus->objectName() == QLatin1String("settings_switch")) break;
    }
    EXPECT_EQ(sizes, QStringList{QString::fromLatin1(row.stop)});
    QQuickItem* stop = win.page_item(row.stop);
    ASSERT_NE(stop, nullptr);
    stop->forceActiveFocus(Qt::TabFocusReason);
    win.settle();
    QTest::keyClick(win.w, Qt::Key_Right);
    win.settle();
    ASSERT_NE(win.w->activeFocusItem(), nullptr);
    EXPECT_EQ(win.w->activeFocusItem()->objectName(), QString::fromLatin1(row.right));
    win.take_raised();
    QTest::keyClick(win.w, Qt::Key_Return);
    win.settle();
    EXPECT_EQ(win.take_raised(),
              QStringList{"on_font_size_changed " + QString::fromLatin1(row.right).mid(int(strlen("size_option_")))});
  }
}

}  // namespace zz::test
