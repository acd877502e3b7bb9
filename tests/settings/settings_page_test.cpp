// The settings page on the live window: its seventeen cells and their geometry, the colours of
// the light and dark themes, the six switches (a click asks, the program's write moves the
// knob), the captions and the update buttons.

#include "settings/settings_fixture.h"

#include <algorithm>
#include <map>
#include <string>

#include "foundation/glyphs.h"
#include "support/window_values.h"

namespace zz::test {
namespace {

const QStringList kCells = {
    "settings_profile_card",     "heading_appearance",    "settings_themes_card",   "heading_text_size",
    "settings_sizes_card",       "heading_notifications", "settings_notifications_card",
    "heading_updates",           "settings_updates_card", "heading_privacy",        "settings_privacy_card",
    "heading_security",          "settings_security_card", "heading_sessions",      "settings_sessions_card",
    "settings_sign_out_card",    "settings_footer"};

// The program's write of a switch's value, by the name of the window property it shows (QML
// only reads it).
void set_switch(ui::AppWindowBase& w, const std::string& property, bool on) {
  using Setter = void (*)(ui::AppWindowBase&, bool);
  static const std::map<std::string, Setter> setters = {
      {"notify_on", [](ui::AppWindowBase& a, bool v) { a.account()->set_notify_on(v); }},
      {"sound_on", [](ui::AppWindowBase& a, bool v) { a.account()->set_sound_on(v); }},
      {"autostart_on", [](ui::AppWindowBase& a, bool v) { a.account()->set_autostart_on(v); }},
      {"auto_update_on", [](ui::AppWindowBase& a, bool v) { a.updater()->set_auto_update_on(v); }},
      {"read_receipts_on", [](ui::AppWindowBase& a, bool v) { a.account()->set_read_receipts_on(v); }},
      {"two_factor_switch_on", [](ui::AppWindowBase& a, bool v) { a.account()->set_two_factor_switch_on(v); }}};
  setters.at(property)(w, on);
}

}  // namespace

// Order, headings, x 12 and width 316 of every cell, the fixed heights, 12 px between cells,
// and the row geometry inside the cards.
TEST(SettingsPage, CellsAndGeometry) {
  SettingsWindow win;
  ASSERT_TRUE(win.show());
  win.fill();
  QQuickItem* page = win.page_item("settings_page");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->width(), 340);

  std::vector<QQuickItem*> cells;
  for (const QString& name : kCells) {
    QQuickItem* cell = win.h.find(name);
    ASSERT_NE(cell, nullptr) << name.toStdString();
    cells.push_back(cell);
  }
  // Each cell 12 px under the one before, the first 12 px under the top.
  double expected_y = 12;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    SCOPED_TRACE(kCells[static_cast<int>(i)].toStdString());
    const QRectF r = win.in_page(cells[i]);
    EXPECT_NEAR(r.x(), 12, 0.01);
    EXPECT_NEAR(r.width(), 316, 0.01);
    EXPECT_NEAR(r.y(), expected_y, 0.51);
    EXPECT_GT(r.height(), 0);
    expected_y = r.bottom() + 12;
  }
  const std::pair<const char*, double> heights[] = {
      {"settings_profile_card", 76},   {"settings_notifications_card", 174}, {"settings_updates_card", 106},
      {"settings_security_card", 58},  {"settings_sign_out_card", 52},
      // Six themes of 46 px, 8 px apart, 12 px above and below.
      {"settings_themes_card", 6 * 46 + 5 * 8 + 24},
      {"settings_sizes_card", 76},
      // Seven privacy rows, the read-receipts row (its three-line caption makes it taller
      // than 58 px, see RowsGrowToTheirText) and the blocked-users row, 4 px above and below.
      {"settings_privacy_card", 7 * 52 + win.h.find("toggle_read_receipts")->height() + 36 + 8},
      // Two sessions and the end-others row, 2 px apart, 8 px above and below.
      {"settings_sessions_card", 56 + 56 + 36 + 2 * 2 + 16}};
  for (const auto& [name, height] : heights) EXPECT_NEAR(win.h.find(name)->height(), height, 0.01) << name;

  const std::pair<const char*, const char*> headings[] = {
      {"heading_appearance", "Оформление"},           {"heading_text_size", "Размер текста сообщений"},
      {"heading_notifications", "Уведомления и работа в фоне"}, {"heading_updates", "Обновления"},
      {"heading_privacy", "Конфиденциальность"},      {"heading_security", "Безопасность"},
      {"heading_sessions", "Активные сеансы"}};
  for (const auto& [name, text] : headings) {
    QQuickItem* heading = win.h.find(name);
    EXPECT_EQ(text_of(heading), QString::fromUtf8(text));
    EXPECT_TRUE(heading->property("font").value<QFont>().bold()) << name;
  }

  // A switch row: 58 px, the text column 189 px at x 53, the switch at (256, 17).
  QQuickItem* row = win.h.find("toggle_notify");
  EXPECT_EQ(row->height(), 58);
  EXPECT_EQ(win.child(row, "settings_row_text")->x(), 53);
  EXPECT_EQ(win.child(row, "settings_row_text")->width(), 189);
  QQuickItem* knob_switch = win.child(row, "settings_switch");
  EXPECT_EQ(knob_switch->position(), QPointF(256, 17));
  EXPECT_EQ(knob_switch->size(), QSizeF(44, 24));

  // The profile card: the 44 px avatar at (14, 16) with "Я", the name and "Профиль".
  QQuickItem* avatar = win.h.find("settings_profile_avatar");
  EXPECT_EQ(avatar->mapRectToItem(win.h.find("settings_profile_card"), QRectF(0, 0, 44, 44)),
            QRectF(14, 16, 44, 44));
  EXPECT_EQ(avatar->property("initials").toString(), "Я");
  EXPECT_EQ(text_of(win.h.find("settings_profile_name")), "Демо Пользователь");
  EXPECT_EQ(text_of(win.h.find("settings_profile_caption")), "Профиль");

  // The footer's three lines name the version, the systems and what the program is built of.
  EXPECT_EQ(text_of(win.h.find("settings_footer")),
            "Zazadero Zazi 0.7.0\nWindows 7 SP1 · 8 · 8.1 · 10 · 11 (32 и 64 бита)\n"
            "Шрифты Manrope, Unbounded (OFL), значки Phosphor (MIT). Сделано на Qt.");
  for (const QString& warning : win.h.warnings()) EXPECT_FALSE(warning.contains("Settings")) << warning.toStdString();
}

// Colours come from the theme table by name: the light and dark accent, the danger colour of
// sign-out, the card surface; a byte-swapped copy of the table would fail each.
TEST(SettingsPage, ThemeColours) {
  struct Case {
    bool dark;
    const char* accent;
    const char* danger;
    const char* surface;
    const char* muted;
  };
  SettingsWindow win;
  ASSERT_TRUE(win.show());
  win.fill();
  for (const Case c : {Case{false, "#355b7b", "#b93a32", "#ffffff", "#606b75"},
                       Case{true, "#a4bdd1", "#ffa39c", "#363a3e", "#a1abb4"}}) {
    SCOPED_TRACE(c.dark ? "dark" : "light");
    win.set_dark(c.dark);
    EXPECT_EQ(colour_of(win.child(win.h.find("toggle_notify"), "settings_switch")).name(), c.accent);
    EXPECT_EQ(colour_of(win.child(win.h.find("toggle_notify"), "settings_row_icon")).name(), c.accent);
    EXPECT_EQ(colour_of(win.child(win.h.find("sign_out_row"), "label")).name(), c.danger);
    EXPECT_EQ(colour_of(win.h.find("settings_security_card")).name(), c.surface);
    EXPECT_EQ(colour_of(win.h.find("settings_profile_caption")).name(), c.muted);
    // The previews keep their own themes' colours in every theme.
    EXPECT_EQ(colour_of(win.h.find("theme_option_light")).name(), "#fbfcfe");
    EXPECT_EQ(colour_of(win.child(win.h.find("theme_option_light"), "theme_circle")).name(), "#355b7b");
    EXPECT_EQ(colour_of(win.child(win.h.find("theme_option_light"), "theme_pill")).name(), "#e2edf7");
    EXPECT_EQ(colour_of(win.h.find("theme_option_dark")).name(), "#232425");
    EXPECT_EQ(colour_of(win.child(win.h.find("theme_option_dark"), "theme_name")).name(), "#a4bdd1");
  }
}

// The six switches as one table: title, caption, glyph and its set, the property each shows and
// the callback each raises. A click raises the callback once with the opposite state and writes
// nothing; the program's write moves the knob from 3 to 23 over about 120 ms while the track
// recolours at once; the accessible state and press follow.
TEST(SettingsPage, Switches) {
  struct Case {
    const char* row;
    const char* title;
    const char* caption;
    uint glyph;
    bool rounded;
    // The picture drawn: the icon font and its character.
    const char* family;
    uint drawn;
    const char* property;
    const char* callback;
  };
  const Case cases[] = {
      {"toggle_notify", "Уведомления", "Всплывающие сообщения у значка в трее", 0xE93F, false, "Phosphor-Light",
       0xE5E8, "notify_on", "on_notify_toggled"},
      // A speaker, not the megaphone the same code draws for "Создать канал".
      {"toggle_sound", "Звук", "Сигнал при новом сообщении", 0xE961, false, "Phosphor-Light", 0xE44A, "sound_on",
       "on_sound_toggled"},
      {"toggle_autostart", "Запуск с Windows", "Сразу в трей, сообщения приходят в фоне", 0xF301, true, "Phosphor",
       0xE560, "autostart_on", "on_autostart_toggled"},
      {"toggle_auto_update", "Обновлять автоматически", "Версия 0.7.0", 0xE929, false, "Phosphor-Light", 0xE20C,
       "auto_update_on", "on_auto_update_toggled"},
      {"toggle_read_receipts", "Отчёты о прочтении",
       "Если выключить, вы тоже не увидите, прочитаны ли ваши сообщения", 0xF269, true, "Phosphor", 0xE53A,
       "read_receipts_on", "on_read_receipts_toggled"},
      {"toggle_two_factor", "Двухэтапная проверка", "Код на почту при входе с нового устройства", 0xE94E, false,
       "Phosphor-Light", 0xE40C, "two_factor_switch_on", "on_request_2fa_change"},
  };
  const ui::GlyphEntry* channel = ui::find_glyph(QStringLiteral("light"), QStringLiteral("E961"));
  ASSERT_NE(channel, nullptr);
  SettingsWindow win;
  ASSERT_TRUE(win.show());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    set_switch(*win.w, c.property, false);
    QQuickItem* row = win.page_item(c.row);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(text_of(win.child(row, "settings_row_title")), QString::fromUtf8(c.title));
    EXPECT_EQ(text_of(win.child(row, "settings_row_caption")), QString::fromUtf8(c.caption));
    QQuickItem* icon = win.child(row, "settings_row_icon");
    EXPECT_EQ(icon->property("glyph").toString(), QString::fromUcs4(reinterpret_cast<const char32_t*>(&c.glyph), 1));
    EXPECT_EQ(icon->property("roundedSet").toBool(), c.rounded);
    EXPECT_EQ(icon->property("font").value<QFont>().family(), QString::fromLatin1(c.family));
    EXPECT_EQ(text_of(icon), QString::fromUcs4(reinterpret_cast<const char32_t*>(&c.drawn), 1));
    // No switch shares its picture with the channel's megaphone.
    EXPECT_NE(text_of(icon), QString::fromUcs4(&channel->code, 1));
    QQuickItem* sw = win.child(row, "settings_switch");
    QQuickItem* knob = win.child(sw, "settings_switch_knob");
    EXPECT_EQ(knob->x(), 3);

    // A click asks; the page writes nothing.
    win.take_raised();
    win.click_item(sw);
    EXPECT_EQ(win.take_raised(), QStringList{QString(c.callback) + " true"});
    EXPECT_FALSE(zz::test::window_value(win.w, c.property).toBool());
    EXPECT_EQ(knob->x(), 3);

    // The program's write: the track at once, the knob not at once but through the way
    // between (seen however seldom a loaded machine draws), at 23 in the end.
    std::vector<qreal> knob_path;
    QMetaObject::Connection moved =
        QObject::connect(knob, &QQuickItem::xChanged, knob, [&] { knob_path.push_back(knob->x()); });
    set_switch(*win.w, c.property, true);
    EXPECT_EQ(colour_of(sw), ui::ThemeColors::instance()->accent());
    EXPECT_EQ(knob->x(), 3);
    EXPECT_TRUE(QmlHarness::wait_until([&] { return knob->x() == 23; }, 20000));
    QObject::disconnect(moved);
    EXPECT_TRUE(std::any_of(knob_path.begin(), knob_path.end(), [](qreal x) { return x > 3 && x < 23; }))
        << "the knob jumped";
    EXPECT_EQ(colour_of(sw), ui::ThemeColors::instance()->accent());

    // The screen reader's view and its press, which asks exactly as a click does.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(sw);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::CheckBox);
    EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(c.title));
    EXPECT_TRUE(iface->state().checked);
    EXPECT_TRUE(press_accessibly(sw));
    EXPECT_EQ(win.take_raised(), QStringList{QString(c.callback) + " false"});
    EXPECT_TRUE(zz::test::window_value(win.w, c.property).toBool());

    // Two quick clicks while the handler keeps the value: both ask for the same change, since
    // nothing moved in between, and the knob stays.
    win.click_item(sw);
    win.click_item(sw);
    EXPECT_EQ(win.take_raised(), (QStringList{QString(c.callback) + " false", QString(c.callback) + " false"}));
    EXPECT_EQ(knob->x(), 23);

    // A handler that sets the value back after a flip: the knob returns.
    set_switch(*win.w, c.property, false);
    EXPECT_EQ(colour_of(sw), ui::ThemeColors::instance()->border());
    EXPECT_TRUE(QmlHarness::wait_until([&] { return knob->x() == 3; }, 20000));
    EXPECT_FALSE(iface->state().checked);
  }
  // Leaving the tab while a knob slides drops the page with its animation; the window goes on.
  set_switch(*win.w, "notify_on", true);
  win.view->set_current_tab(0);
  EXPECT_TRUE(QmlHarness::wait_until([&] { return !win.has("settings_page"); }, 20000));
  win.view->set_current_tab(3);
  EXPECT_NE(win.page_item("toggle_notify"), nullptr);
}

// The captions that follow the program: the version with the update status, the two-step
// caption before and after the security status; a caption emptied leaves the title centred.
TEST(SettingsPage, Captions) {
  SettingsWindow win;
  ASSERT_TRUE(win.show());
  QQuickItem* update = win.page_item("toggle_auto_update");
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(text_of(win.child(update, "settings_row_caption")), "Версия 0.7.0");
  win.view->set_update_status("проверка…");
  win.settle();
  EXPECT_EQ(text_of(win.child(update, "settings_row_caption")), "Версия 0.7.0 · проверка…");
  win.view->set_update_status("");
  win.settle();
  EXPECT_EQ(text_of(win.child(update, "settings_row_caption")), "Версия 0.7.0");

  QQuickItem* two = win.page_item("toggle_two_factor");
  EXPECT_EQ(text_of(win.child(two, "settings_row_caption")), "Код на почту при входе с нового устройства");
  win.view->set_two_factor_caption("Включена");
  win.settle();
  EXPECT_EQ(text_of(win.child(two, "settings_row_caption")), "Включена");

  // The title alone is centred in the 58 px; with a caption the pair is.
  QQuickItem* text = win.child(two, "settings_row_text");
  EXPECT_NEAR(text->y() + text->height() / 2, 29, 0.51);
  const double with_caption = text->height();
  two->setProperty("caption", "");
  win.settle();
  EXPECT_EQ(win.child(two, "settings_row_caption"), nullptr);
  EXPECT_LT(text->height(), with_caption);
  EXPECT_NEAR(text->y() + text->height() / 2, 29, 0.51);
}

// No caption runs out of its row, whatever its length: the title and caption lie inside the
// row (which keeps 58 px while they fit and grows when they do not), the rows of a card stack
// without overlapping, and each card holds its rows. The read-receipts caption wraps to three
// lines in the 189 px column, so its row is the one that grows by default; long statuses make
// the update and two-step rows grow too, and short ones bring them back to 58 px.
TEST(SettingsPage, RowsGrowToTheirText) {
  const char* const kRows[] = {"toggle_notify",      "toggle_sound",         "toggle_autostart",
                               "toggle_auto_update", "toggle_read_receipts", "toggle_two_factor"};
  struct Case {
    const char* name;
    const char* update_status;
    const char* two_factor_caption;
    // Rows that keep 58 px (the others grow).
    std::vector<std::string> at_58;
  };
  const Case cases[] = {
      {"the page's own captions", "", "", {"toggle_notify", "toggle_sound", "toggle_autostart",
                                           "toggle_auto_update", "toggle_two_factor"}},
      {"long statuses", "не удалось проверить обновления: сервер не ответил за тридцать секунд",
       "Включена: код приходит на почту d***@zazi.test при каждом входе с нового устройства",
       {"toggle_notify", "toggle_sound", "toggle_autostart"}},
      {"short statuses again", "проверка…", "Выключена", {"toggle_notify", "toggle_sound", "toggle_autostart",
                                                          "toggle_auto_update", "toggle_two_factor"}},
  };
  SettingsWindow win;
  ASSERT_TRUE(win.show());
  win.fill();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    win.view->set_update_status(c.update_status);
    win.view->set_two_factor_caption(c.two_factor_caption);
    win.settle();
    for (const char* name : kRows) {
      SCOPED_TRACE(name);
      QQuickItem* row = win.h.find(QString::fromLatin1(name));
      ASSERT_NE(row, nullptr);
      QQuickItem* text = win.child(row, "settings_row_text");
      QQuickItem* caption = win.child(row, "settings_row_caption");
      ASSERT_NE(caption, nullptr);
      // The caption wraps inside the column: its lines are all in its own box.
      EXPECT_LE(caption->property("contentHeight").toDouble(), caption->height() + 0.5);
      EXPECT_LE(caption->property("contentWidth").toDouble(), text->width() + 0.5);
      // The text column inside the row, and centred in it.
      EXPECT_GE(text->y(), 0);
      EXPECT_LE(text->y() + text->height(), row->height() + 0.01);
      EXPECT_NEAR(text->y() + text->height() / 2, row->height() / 2, 0.51);
      // The switch and the icon centred too.
      QQuickItem* sw = win.child(row, "settings_switch");
      EXPECT_NEAR(sw->y() + sw->height() / 2, row->height() / 2, 0.51);
      EXPECT_EQ(win.child(row, "settings_row_icon")->height(), row->height());
      const bool keeps = std::find(c.at_58.begin(), c.at_58.end(), name) != c.at_58.end();
      if (keeps) {
        EXPECT_EQ(row->height(), 58);
        EXPECT_EQ(sw->y(), 17);
      } else {
        EXPECT_GT(row->height(), 58);
        EXPECT_NEAR(text->y(), 8, 0.51);
        // Three caption lines at least: a title and two lines would have fitted.
        EXPECT_GE(caption->property("lineCount").toInt(), 3);
      }
      // The row lies inside its card.
      QQuickItem* card = row->parentItem();
      while (card && card->parentItem() && !card->objectName().endsWith(QLatin1String("_card")))
        card = card->parentItem();
      ASSERT_NE(card, nullptr);
      const QRectF in_card = row->mapRectToItem(card, QRectF(0, 0, row->width(), row->height()));
      EXPECT_GE(in_card.top(), 0);
      EXPECT_LE(in_card.bottom(), card->height() + 0.01);
    }
    // Neighbours start where a row ends: the notifications rows one under another, the
    // blocked-users row under read receipts, the update buttons under their switch.
    const std::pair<const char*, const char*> stacked[] = {{"toggle_notify", "toggle_sound"},
                                                           {"toggle_sound", "toggle_autostart"},
                                                           {"toggle_read_receipts", "blocked_users_row"},
                                                           {"toggle_auto_update", "check_updates_button"}};
    for (const auto& [upper, lower] : stacked) {
      const QRectF a = win.in_page(win.h.find(QString::fromLatin1(upper)));
      const QRectF b = win.in_page(win.h.find(QString::fromLatin1(lower)));
      EXPECT_NEAR(b.top(), a.bottom(), 0.51) << upper << " / " << lower;
    }
    EXPECT_NEAR(win.h.find("settings_updates_card")->height(), win.h.find("toggle_auto_update")->height() + 48,
                0.01);
    EXPECT_NEAR(win.h.find("settings_security_card")->height(), win.h.find("toggle_two_factor")->height(), 0.01);
  }
}

// The check button and the update button by `update_busy` and the offer: labels, enabled
// state, the callbacks a click raises (none while disabled), the shared row and its 106 px card.
TEST(SettingsPage, UpdateButtons) {
  SettingsWindow win;
  ASSERT_TRUE(win.show());
  QQuickItem* check = win.page_item("check_updates_button");
  ASSERT_NE(check, nullptr);
  const QRectF card = win.in_page(win.h.find("settings_updates_card"));
  EXPECT_EQ(text_of(check), "Проверить обновления");
  EXPECT_TRUE(check->isEnabled());
  EXPECT_FALSE(check->property("primary").toBool());
  EXPECT_NEAR(check->width(), 316 - 20, 0.01);
  EXPECT_EQ(win.h.find("update_now_button"), nullptr);
  win.take_raised();
  win.click_item(check);
  EXPECT_EQ(win.take_raised(), QStringList{"on_check_for_updates"});

  win.view->set_update_busy(true);
  win.settle();
  EXPECT_EQ(text_of(check), "Проверка…");
  EXPECT_FALSE(check->isEnabled());
  win.click_item(check);
  press_accessibly(check);
  EXPECT_EQ(win.take_raised(), QStringList{});

  win.view->set_update_version("0.8.0");
  win.view->set_update_banner_visible(true);
  win.settle();
  QQuickItem* now = win.page_item("update_now_button");
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(text_of(now), "Обновить до 0.8.0");
  EXPECT_FALSE(now->isEnabled());
  win.click_item(now);
  EXPECT_EQ(win.take_raised(), QStringList{});

  win.view->set_update_busy(false);
  win.settle();
  EXPECT_TRUE(now->isEnabled());
  EXPECT_TRUE(now->property("primary").toBool());
  // The two labels do not fit side by side in the card: the update button goes under the
  // check button, each takes the whole row, both labels stay whole, and the card grows by
  // the second row.
  QQuickItem* card_item = win.h.find("settings_updates_card");
  EXPECT_NEAR(check->width(), 316 - 20, 0.01);
  EXPECT_NEAR(now->width(), 316 - 20, 0.01);
  EXPECT_NEAR(now->mapToItem(check, QPointF(0, 0)).x(), 0, 0.01);
  EXPECT_NEAR(now->mapToItem(check, QPointF(0, 0)).y(), check->height() + 8, 0.01);
  EXPECT_NEAR(win.in_page(card_item).height(), card.height() + 38 + 8, 0.01);
  for (QQuickItem* button : {check, now}) {
    QQuickItem* label = win.child(button, "label");
    EXPECT_FALSE(label->property("truncated").toBool()) << text_of(button).toStdString();
    EXPECT_GE(label->width(), label->implicitWidth()) << text_of(button).toStdString();
    EXPECT_TRUE(win.in_page(card_item).contains(win.in_page(button))) << text_of(button).toStdString();
  }
  // While busy the short "Проверка…" fits beside the update button: one row again, 8 px
  // apart, and the card back to its height.
  win.view->set_update_busy(true);
  win.settle();
  EXPECT_FALSE(win.child(check, "label")->property("truncated").toBool());
  EXPECT_FALSE(win.child(now, "label")->property("truncated").toBool());
  EXPECT_NEAR(check->width() + 8 + now->width(), 316 - 20, 0.01);
  EXPECT_NEAR(now->mapToItem(check, QPointF(0, 0)).x(), check->width() + 8, 0.01);
  EXPECT_EQ(win.in_page(card_item).height(), card.height());
  win.view->set_update_busy(false);
  win.settle();
  EXPECT_NEAR(win.in_page(card_item).height(), card.height() + 38 + 8, 0.01);
  win.click_item(now);
  press_accessibly(now);
  EXPECT_EQ(win.take_raised(), (QStringList{"on_update_now", "on_update_now"}));
}

// The profile card, blocked users and sign-out raise their callbacks by click and by the
// screen reader; the card's photo follows `own_avatar_shown`, the letter is always "Я".
TEST(SettingsPage, RowsAndProfileCard) {
  SettingsWindow win;
  ASSERT_TRUE(win.show());
  win.fill();
  struct Case {
    const char* item;
    const char* label;
    const char* callback;
  };
  for (const Case c : {Case{"settings_profile_button", "Мой профиль", "on_open_own_profile"},
                       Case{"blocked_users_row", "Заблокированные пользователи", "on_open_blocked_users"},
                       Case{"sign_out_row", "Выйти из аккаунта", "on_logout"}}) {
    SCOPED_TRACE(c.item);
    QQuickItem* i = win.page_item(c.item);
    ASSERT_NE(i, nullptr);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(i);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Button);
    EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(c.label));
    win.take_raised();
    win.click_item(i);
    EXPECT_TRUE(press_accessibly(i));
    EXPECT_EQ(win.take_raised(), (QStringList{c.callback, c.callback}));
  }
  QQuickItem* avatar = win.page_item("settings_profile_avatar");
  EXPECT_FALSE(avatar->property("hasPhoto").toBool());
  win.view->set_own_avatar_shown(true);
  win.settle();
  EXPECT_TRUE(avatar->property("hasPhoto").toBool());
  EXPECT_TRUE(win.child(win.h.find("sign_out_row"), "label")->isVisible());
  EXPECT_TRUE(win.h.find("sign_out_row")->property("destructive").toBool());
  EXPECT_FALSE(win.h.find("blocked_users_row")->property("destructive").toBool());
}

// Leaving the tab drops the page; coming back builds it anew at the top.
TEST(SettingsPage, EachVisitStartsAtTheTop) {
  SettingsWindow win({1100, 480});
  ASSERT_TRUE(win.show());
  win.fill();
  QQuickItem* scroll = win.page_item("settings_scroll");
  ASSERT_NE(scroll, nullptr);
  EXPECT_TRUE(win.h.find("settings_scroll_bar")->isVisible());
  win.reveal(win.h.find("settings_footer"));
  EXPECT_GT(scroll->property("contentY").toDouble(), 0);
  win.view->set_current_tab(0);
  win.settle();
  EXPECT_FALSE(win.has("settings_page"));
  win.view->set_current_tab(3);
  scroll = win.page_item("settings_scroll");
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(scroll->property("contentY").toDouble(), 0);
}

}  // namespace zz::test

namespace zz::test {

// In the smallest window (760 × 480) with the largest text size chosen, light and dark, and
// with an update offered: every card, scrolled into view, keeps all it holds inside its
// edges, and no text is cut (the session rows elide long device names by design).
TEST(SettingsPage, SmallestWindowLargestTextNothingCutOrOutside) {
  SettingsWindow win({760, 480});
  ASSERT_TRUE(win.show());
  win.fill();
  win.view->set_message_font_size(20);
  win.view->set_update_version("0.8.0");
  win.view->set_update_banner_visible(true);
  win.settle();
  QQuickItem* scroll = win.h.find("settings_scroll");
  ASSERT_NE(scroll, nullptr);
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    win.set_dark(dark);
    QStringList cards;
    for (const ItemInfo& i : win.h.walk())
      if (i.object_name.startsWith(QLatin1String("settings_")) && i.object_name.endsWith(QLatin1String("_card")))
        cards << i.object_name;
    EXPECT_GE(cards.size(), 8) << cards.join(' ').toStdString();
    for (const QString& name : cards) {
      SCOPED_TRACE(name.toStdString());
      QQuickItem* card = win.h.find(name);
      ASSERT_NE(card, nullptr);
      win.reveal(card);
      const QRectF viewport = scene_rect(scroll);
      EXPECT_EQ(cut_or_outside(card, viewport, {"session_title", "session_subtitle"}), QStringList());
      EXPECT_LE(scene_rect(card).right(), viewport.right() + 0.5) << "the card fits the page";
      win.shot(QStringLiteral("settings_smallest_largest_%1_%2").arg(name, dark ? "dark" : "light"));
    }
    win.reveal(win.h.find("settings_footer"));
    EXPECT_EQ(cut_or_outside(win.h.find("settings_page"), scene_rect(scroll), {"session_title", "session_subtitle"}),
              QStringList());
  }
  win.view->set_update_banner_visible(false);
}

}  // namespace zz::test
