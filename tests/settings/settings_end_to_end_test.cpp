// The program against the local service double, on its settings tab: the tab fills the page
// from the account (own name, privacy, sessions), and the page's switches, themes and sizes
// reach the account's handlers, which write what the page shows.

#include <gtest/gtest.h>

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <memory>

#include "app/app.h"
#include "foundation/theme_colors.h"
#include "settings/scroll_bar_drag.h"
#include "store/session.h"
#include "store/settings.h"
#include "support/isolated_home.h"
#include "support/qml_harness.h"
#include "support/running_program.h"
#include "support/service_double.h"

namespace {

using zz::test::QmlHarness;
using zz::test::ServiceDouble;

bool pump_until(const std::function<bool()>& done, int ms = 20000) { return QmlHarness::wait_until(done, ms); }

// The whole program signed in as the demo account; a click first scrolls the settings page
// to the item, as a user does. Each start begins from the stored settings given (the tests of
// one process share one home folder).
struct Program : zz::test::RunningProgram {
  void start(const std::string& email = "demo@zazi.test",
             const std::function<void(ServiceDouble&)>& prepare = {},
             const zz::store::Settings& settings = {}) {
    zz::test::isolated_home();
    zz::store::save_settings(settings);
    RunningProgram::start(email, prepare);
  }

  // Ends the program as a person quits it and starts it again on the same computer: the
  // stored session and settings are what the first run left.
  void restart() {
    app->finish();
    app.reset();
    app = std::make_unique<zz::app::ShellApp>();
    ASSERT_FALSE(app->start({}).has_value());
    ASSERT_NE(app->window(), nullptr);
    ASSERT_TRUE(wait([&] { return flag("signed_in"); }));
  }

  // Opens the settings tab and waits for the page.
  void open_settings() {
    click(find("tab_button_3"));
    ASSERT_TRUE(pump_until([&] { return find("settings_page") != nullptr; }));
  }
  // Leaves the settings tab and opens it again: the program reloads what the tab shows.
  void reopen_settings() {
    click(find("tab_button_0"));
    ASSERT_TRUE(pump_until([&] { return find("settings_page") == nullptr; }, 20000));
    open_settings();
  }

  // The switch of a settings row.
  QQuickItem* switch_of(const char* row) const { return inside(find(row), "settings_switch"); }

  // The visible session rows, in list order.
  std::vector<QQuickItem*> session_rows() const {
    std::vector<QQuickItem*> rows;
    for (int i = 0; i < 16; ++i)
      if (QQuickItem* row = find(QStringLiteral("session_row_%1").arg(i))) rows.push_back(row);
    return rows;
  }

  void click(QQuickItem* item) {
    ASSERT_NE(item, nullptr);
    scroll_settings_to(item);  // as a user scrolls to it first
    RunningProgram::click(item);
  }
};

}  // namespace

// The settings tab loads the page from the account; a switch, a theme and a text size go
// through the handlers and come back as what the page shows.
TEST(SettingsEndToEnd, TabFillsAndChoicesReachTheHandlers) {
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start());
  p.click(p.find("tab_button_3"));
  ASSERT_TRUE(pump_until([&] { return p.find("settings_page") != nullptr; }));
  ASSERT_TRUE(pump_until([&] { return p.find("privacy_row_online") && p.find("session_row_0"); }));
  EXPECT_FALSE(p.find("settings_profile_name")->property("text").toString().isEmpty());
  EXPECT_EQ(p.find("privacy_loading"), nullptr);
  EXPECT_EQ(p.find("session_loading"), nullptr);

  // Notifications off: the handler writes the property and the switch follows.
  ASSERT_TRUE(p.flag("notify_on"));
  QQuickItem* notify = nullptr;
  for (const zz::test::ItemInfo& i : QmlHarness::walk(p.find("toggle_notify")))
    if (i.object_name == "settings_switch") notify = i.item;
  p.click(notify);
  EXPECT_TRUE(pump_until([&] { return !p.flag("notify_on") && !notify->property("checked").toBool(); }, 20000));

  // "Тёмная": the window's colours and the mark move to the dark theme.
  p.click(p.find("theme_option_dark"));
  EXPECT_TRUE(pump_until([&] { return p.prop("theme_id").toString() == "dark"; }, 20000));
  EXPECT_EQ(zz::ui::ThemeColors::instance()->themeId(), "dark");
  EXPECT_TRUE(pump_until([&] { return p.find("theme_mark") != nullptr; }, 20000));
  EXPECT_TRUE(p.find("theme_option_dark")->isAncestorOf(p.find("theme_mark")));

  // "Крупный": 17 px messages and that tile chosen.
  p.click(p.find("size_option_17"));
  EXPECT_TRUE(pump_until([&] { return p.prop("message_font_size").toInt() == 17; }, 20000));
  EXPECT_TRUE(p.find("size_option_17")->property("selected").toBool());

  // Ending the session whose id has a slash ends that one alone: the id goes as one encoded
  // path segment, and the reloaded list keeps the current session and the other device.
  auto session_titled = [&](const QString& title) -> QQuickItem* {
    for (int i = 0; i < 8; ++i) {
      QQuickItem* row = p.find(QStringLiteral("session_row_%1").arg(i).toUtf8().constData());
      if (row && row->property("title").toString() == title) return row;
    }
    return nullptr;
  };
  QQuickItem* old_laptop = session_titled("Старый ноутбук");
  ASSERT_NE(old_laptop, nullptr);
  QQuickItem* end = nullptr;
  for (const zz::test::ItemInfo& i : QmlHarness::walk(old_laptop))
    if (i.object_name == "end_session_button") end = i.item;
  p.click(end);
  EXPECT_TRUE(pump_until([&] { return session_titled("Старый ноутбук") == nullptr; }, 20000));
  EXPECT_NE(session_titled("Pixel 8 · Duvuvura Android"), nullptr);
  EXPECT_NE(p.find("end_other_sessions_button"), nullptr);
  bool encoded = false;
  for (const auto& r : p.service->requests())
    if (r.value("method", "") == "DELETE" && r.value("path", "") == "/api/users/sessions/actions%2Frevoke-others")
      encoded = true;
  EXPECT_TRUE(encoded);
  zz::ui::ThemeColors::instance()->applyTheme("light");
}

// "Уведомления" off is stored: after a restart the switch is still off, and on again after
// the next flip and restart.
TEST(SettingsEndToEnd, NotificationsOffSurvivesARestart) {
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start());
  for (const bool wanted : {false, true}) {
    SCOPED_TRACE(wanted ? "on" : "off");
    ASSERT_NO_FATAL_FAILURE(p.open_settings());
    ASSERT_EQ(p.flag("notify_on"), !wanted);
    p.click(p.switch_of("toggle_notify"));
    ASSERT_TRUE(pump_until([&] { return p.flag("notify_on") == wanted; }, 20000));
    EXPECT_EQ(zz::store::load_settings().notify, wanted);

    ASSERT_NO_FATAL_FAILURE(p.restart());
    EXPECT_EQ(p.flag("notify_on"), wanted);
    ASSERT_NO_FATAL_FAILURE(p.open_settings());
    EXPECT_EQ(p.switch_of("toggle_notify")->property("checked").toBool(), wanted);
  }
}

// A read-receipts save the service refuses: the switch goes on at the click, comes back off
// when the refusal arrives, and the toast tells why. With the service back the same click
// stays on.
TEST(SettingsEndToEnd, RefusedReadReceiptsSaveTurnsBack) {
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start());
  ASSERT_NO_FATAL_FAILURE(p.open_settings());
  // The demo account keeps read receipts off; the own profile brings that.
  ASSERT_TRUE(pump_until([&] { return p.find("privacy_row_online") != nullptr && !p.flag("read_receipts_on"); }));
  p.service->control("/__control/account/update-failing", {{"on", true}, {"error", "Сервер недоступен"}});

  // Answers still on their way (the tab's own profile) come in before the count starts.
  pump_until([] { return false; }, 1000);
  ASSERT_FALSE(p.flag("read_receipts_on"));
  QObject* account = p.part("account");
  const QMetaProperty property = account->metaObject()->property(
      account->metaObject()->indexOfProperty("read_receipts_on"));
  QSignalSpy changes(account, property.notifySignal());
  p.clear_requests();
  p.click(p.switch_of("toggle_read_receipts"));
  ASSERT_TRUE(pump_until([&] { return p.text("toast_text").startsWith("Не сохранено: "); }, 20000));
  EXPECT_EQ(p.text("toast_text"), "Не сохранено: Сервер недоступен");
  EXPECT_FALSE(p.flag("read_receipts_on"));
  EXPECT_FALSE(p.switch_of("toggle_read_receipts")->property("checked").toBool());
  EXPECT_EQ(changes.count(), 2);  // on at the click, off with the refusal
  EXPECT_TRUE(p.requested("POST /api/users/update"));

  p.service->control("/__control/account/update-failing", {{"on", false}});
  p.click(p.switch_of("toggle_read_receipts"));
  ASSERT_TRUE(pump_until([&] { return p.text("toast_text") == "Настройка сохранена"; }, 20000));
  EXPECT_TRUE(p.flag("read_receipts_on"));
}

// The two-step switch shows only what the service confirmed: a refused request (mail not
// verified) leaves it off without a dialog; then the code dialog opens and the switch stays off
// through a wrong code, and goes on with the right one.
TEST(SettingsEndToEnd, TwoStepSwitchWaitsForTheCode) {
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start());
  p.service->control("/__control/account/email-verified", {{"email", "demo@zazi.test"}, {"verified", false}});
  ASSERT_NO_FATAL_FAILURE(p.open_settings());
  QQuickItem* row = p.find("toggle_two_factor");
  ASSERT_TRUE(pump_until([&] {
    return p.inside(row, "settings_row_caption")->property("text").toString() ==
           "Сначала подтвердите почту — без этого 2FA не включить";
  }));
  p.clear_requests();
  p.click(p.switch_of("toggle_two_factor"));
  ASSERT_TRUE(pump_until([&] { return p.requested("POST /api/users/2fa/request"); }, 20000));
  pump_until([] { return false; }, 1000);
  EXPECT_FALSE(p.flag("two_factor_dialog_open"));
  EXPECT_FALSE(p.flag("two_factor_switch_on"));
  EXPECT_FALSE(p.switch_of("toggle_two_factor")->property("checked").toBool());

  p.service->control("/__control/account/email-verified", {{"email", "demo@zazi.test"}, {"verified", true}});
  p.click(p.switch_of("toggle_two_factor"));
  ASSERT_TRUE(pump_until([&] { return p.find("two_factor_card") != nullptr; }));
  EXPECT_FALSE(p.flag("two_factor_switch_on"));
  p.find("two_factor_code_field")->setProperty("text", "000000");
  p.click(p.find("two_factor_confirm_button"));
  ASSERT_TRUE(pump_until([&] {
    QQuickItem* error = p.find("two_factor_code_text_b");
    return error && error->property("text").toString() == "Код не подошёл";
  }));
  EXPECT_FALSE(p.flag("two_factor_switch_on"));
  p.find("two_factor_code_field")->setProperty("text", "111111");
  p.click(p.find("two_factor_confirm_button"));
  ASSERT_TRUE(pump_until([&] { return p.flag("two_factor_switch_on") && !p.flag("two_factor_dialog_open"); }));
  ASSERT_NE(p.find("toggle_two_factor"), nullptr);
  EXPECT_TRUE(p.switch_of("toggle_two_factor")->property("checked").toBool());
}

// The session list shows "Загрузка…" until the service answers, however late; the fixed lists
// of 0, 1 and 5 sessions: no answer row keeps the loading text, one current session offers no
// ending, and five show each row's texts with end buttons only where a session can be ended.
TEST(SettingsEndToEnd, SessionListsAsTheServiceAnswers) {
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start());
  p.service->control("/__control/account/delays", {{"sessionsMs", 2500}});
  ASSERT_NO_FATAL_FAILURE(p.open_settings());
  ASSERT_NE(p.find("session_loading"), nullptr);
  EXPECT_EQ(p.find("session_loading")->property("text").toString(), "Загрузка…");
  pump_until([] { return false; }, 1500);
  EXPECT_NE(p.find("session_loading"), nullptr);
  EXPECT_TRUE(p.session_rows().empty());
  ASSERT_TRUE(pump_until([&] { return !p.session_rows().empty(); }));
  EXPECT_EQ(p.find("session_loading"), nullptr);
  p.service->control("/__control/account/delays", nlohmann::json::object());

  const QRegularExpression today(QStringLiteral("^\\d\\d:\\d\\d$"));
  struct Row {
    const char* title;
    const char* place;  // the subtitle before " · был активен " ("этот компьютер" for the current)
    const char* when;   // "today" (HH:MM), a date, or nullptr for the current session
    bool endable;
  };
  struct Case {
    int rows;
    std::vector<Row> expected;
    bool end_others;
  };
  const Case cases[] = {
      {0, {}, false},
      {1, {{"Рабочий компьютер · Zazadero Zazi", "этот компьютер", nullptr, false}}, false},
      {5,
       {{"Рабочий компьютер · Zazadero Zazi", "этот компьютер", nullptr, false},
        {"Pixel 8 · Duvuvura Android", "Казань, Россия", "01.03", true},
        {"iPad · Duvuvura iOS", "", "today", true},
        // "isCurrent": "true" is no current session; without device names it is a device.
        {"Устройство", "Тверь, Россия", "today", true},
        // Without an id the session cannot be ended from here.
        {"Без номера · Duvuvura Web", "Омск, Россия", "today", false}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    p.service->control("/__control/account/session-list", {{"rows", c.rows}});
    p.clear_requests();
    ASSERT_NO_FATAL_FAILURE(p.reopen_settings());
    ASSERT_TRUE(pump_until([&] { return p.requested("GET /api/users/sessions"); }));
    ASSERT_TRUE(pump_until([&] { return p.session_rows().size() == c.expected.size(); }, 20000));
    pump_until([] { return false; }, 300);
    std::vector<QQuickItem*> rows = p.session_rows();
    ASSERT_EQ(rows.size(), c.expected.size());
    EXPECT_EQ(p.find("session_loading") != nullptr, c.expected.empty());
    EXPECT_EQ(p.find("end_other_sessions_button") != nullptr, c.end_others);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const Row& e = c.expected[i];
      SCOPED_TRACE(e.title);
      EXPECT_EQ(rows[i]->property("title").toString(), QString::fromUtf8(e.title));
      const QString subtitle = rows[i]->property("subtitle").toString();
      if (!e.when) {
        EXPECT_EQ(subtitle, QString::fromUtf8(e.place));
      } else {
        const QString prefix = e.place[0] ? QString::fromUtf8(e.place) + " · был активен " : "был активен ";
        ASSERT_TRUE(subtitle.startsWith(prefix)) << subtitle.toStdString();
        const QString when = subtitle.mid(prefix.size());
        if (QLatin1String(e.when) == QLatin1String("today"))
          EXPECT_TRUE(today.match(when).hasMatch()) << when.toStdString();
        else
          EXPECT_EQ(when, QString::fromUtf8(e.when));
      }
      EXPECT_EQ(p.inside(rows[i], "end_session_button") != nullptr, e.endable);
    }
  }
  p.service->control("/__control/account/session-list", {{"rows", nullptr}});
}

// Twenty thousand sessions from the service: the program shows them all in the card's own
// list, making only the rows in its view (the window froze for minutes making one each); the
// last, brought into view by the list's scroll bar, is ended by its button, and the list the
// program reloads has it no more. Screenshots of the card, light and dark, at the top and end.
TEST(SettingsEndToEnd, TwentyThousandSessions) {
  constexpr int kSessions = 20000;
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start());
  ASSERT_EQ(p.service->control("/__control/account/session-list", {{"rows", kSessions}}).status, 200);
  ASSERT_NO_FATAL_FAILURE(p.open_settings());
  QQuickItem* list = nullptr;
  auto listed = [&] { return list ? list->property("count").toInt() : -1; };
  ASSERT_TRUE(pump_until([&] { return (list = p.find("session_list")) && listed() == kSessions; }, 60000));
  auto made_rows = [&] {
    int made = 0;
    for (const zz::test::ItemInfo& i : QmlHarness::walk(p.window()->contentItem()))
      if (i.object_name.startsWith(QLatin1String("session_row_"))) ++made;
    return made;
  };
  EXPECT_LE(made_rows(), 40);
  // The card in the middle of the page once the page has laid it out at its new height.
  QQuickItem* card = p.find("settings_sessions_card");
  ASSERT_TRUE(pump_until([&] { return card->height() > list->height(); }));
  pump_until([] { return false; }, 300);
  p.scroll_settings_to(card);
  pump_until([] { return false; }, 300);
  EXPECT_EQ(p.find("session_row_0")->property("subtitle").toString(), "этот компьютер");
  EXPECT_TRUE(p.save_screenshots(QStringLiteral("settings_double_twenty_thousand_sessions")));

  QQuickItem* bar = p.find("session_scroll_bar");
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(zz::test::drag_thumb_to_end(p.window(), bar));
  const QString last_name = QStringLiteral("session_row_%1").arg(kSessions - 1);
  ASSERT_TRUE(pump_until([&] { return p.find(last_name) != nullptr; }));
  EXPECT_EQ(p.find(last_name)->property("title").toString(), "Ноутбук 19999 · Duvuvura Web");
  EXPECT_LE(made_rows(), 40);
  EXPECT_TRUE(p.save_screenshots(QStringLiteral("settings_double_twenty_thousand_sessions_end")));
  p.clear_requests();
  p.click(p.inside(p.find(last_name), "end_session_button"));
  EXPECT_TRUE(pump_until([&] { return p.requested("DELETE /api/users/sessions/many-19999"); }));
  ASSERT_TRUE(pump_until([&] { return listed() == kSessions - 1; }, 60000));
  const QString new_last = QStringLiteral("session_row_%1").arg(kSessions - 2);
  ASSERT_TRUE(pump_until([&] { return p.find(new_last) != nullptr; }));
  EXPECT_EQ(p.find(new_last)->property("title").toString(), "Ноутбук 19998 · Duvuvura Web");
  EXPECT_LE(made_rows(), 40);
  p.service->control("/__control/account/session-list", {{"rows", nullptr}});
}

// Automatic updates switched on while 0.8.0 is offered: the slow download runs with the
// program answering meanwhile, ends with the file ready, and the program (its window shown)
// goes on running rather than installing under the user.
TEST(SettingsEndToEnd, AutoUpdateOnDownloadsAndTheProgramRunsOn) {
  zz::store::Settings settings;
  settings.auto_update = false;
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test", [](ServiceDouble& d) {
    auto configured = d.control("/__control/updates", {{"case", "newer"}, {"fileSize", 200000}, {"slowMs", 4000}});
    ASSERT_EQ(configured.status, 200) << configured.error;
  }, settings));
  ASSERT_TRUE(pump_until([&] { return p.flag("update_banner_visible"); }));
  if (p.flag("info_dialog_open")) {
    EXPECT_TRUE(QMetaObject::invokeMethod(p.part("account"), "on_info_dialog_closed", Q_ARG(bool, false)));
  }
  ASSERT_TRUE(pump_until([&] { return !p.flag("info_dialog_open"); }, 20000));
  ASSERT_NO_FATAL_FAILURE(p.open_settings());
  ASSERT_FALSE(p.flag("auto_update_on"));
  ASSERT_NE(p.find("update_now_button"), nullptr);
  p.service->control("/__control/clear-update-requests");

  p.click(p.switch_of("toggle_auto_update"));
  ASSERT_TRUE(pump_until([&] { return p.flag("auto_update_on") && p.flag("update_busy"); }, 20000));
  EXPECT_TRUE(zz::store::load_settings().auto_update);
  QQuickItem* caption = p.inside(p.find("toggle_auto_update"), "settings_row_caption");
  EXPECT_EQ(caption->property("text").toString(), "Версия 0.7.0 · загрузка 0.8.0…");
  EXPECT_EQ(p.find("check_updates_button")->property("text").toString(), "Проверка…");

  // The download takes seconds; the window answers meanwhile.
  p.click(p.switch_of("toggle_sound"));
  EXPECT_TRUE(pump_until([&] { return !p.flag("sound_on"); }, 20000));
  EXPECT_TRUE(p.flag("update_busy"));

  ASSERT_TRUE(pump_until([&] { return !p.flag("update_busy"); }, 30000));
  EXPECT_EQ(p.text("update_status"), "версия 0.8.0 готова к установке");
  EXPECT_EQ(caption->property("text").toString(), "Версия 0.7.0 · версия 0.8.0 готова к установке");
  bool file_asked = false;
  for (const auto& r : p.service->request("GET", "/__control/update-requests").body)
    if (r.value("path", "") == "/public/windows/files/zazi-0.8.0") file_asked = true;
  EXPECT_TRUE(file_asked);
  // Still running: the window is there, signed in, and a click still reaches a handler.
  pump_until([] { return false; }, 1000);
  ASSERT_NE(p.window(), nullptr);
  EXPECT_TRUE(p.window()->isVisible());
  EXPECT_TRUE(p.flag("signed_in"));
  p.click(p.switch_of("toggle_sound"));
  EXPECT_TRUE(pump_until([&] { return p.flag("sound_on"); }, 20000));
  // The downloaded file lies beside the test program; it is not wanted after the test.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
  std::error_code ignored;
  std::filesystem::remove(program.string() + ".exe.new", ignored);
}

// One computer, two accounts: the second never shows the first's photo, neither after the
// first's photo was shown nor when the first's own profile answers after the change.
TEST(SettingsEndToEnd, SecondAccountNeverShowsTheFirstsPhoto) {
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start("photo@zazi.test"));
  ASSERT_NO_FATAL_FAILURE(p.open_settings());
  ASSERT_TRUE(pump_until([&] { return p.flag("own_avatar_shown"); }));
  QQuickItem* avatar = p.find("settings_profile_avatar");
  ASSERT_NE(avatar, nullptr);
  EXPECT_TRUE(avatar->property("hasPhoto").toBool());

  // The first account's profile is asked for again and answers late, after the change.
  p.service->control("/__control/account/delays", {{"authMeMs", 2500}});
  ASSERT_NO_FATAL_FAILURE(p.reopen_settings());
  p.click(p.find("sign_out_row"));
  ASSERT_NO_FATAL_FAILURE(p.sign_in_through_the_form("demo@zazi.test", "demo-pass-2026"));
  EXPECT_FALSE(p.flag("own_avatar_shown"));
  ASSERT_NO_FATAL_FAILURE(p.open_settings());
  bool photo_seen = false;
  pump_until([&] {
    photo_seen = photo_seen || p.flag("own_avatar_shown");
    return false;
  }, 4000);
  EXPECT_FALSE(photo_seen);
  avatar = p.find("settings_profile_avatar");
  ASSERT_NE(avatar, nullptr);
  EXPECT_FALSE(avatar->property("hasPhoto").toBool());
  EXPECT_EQ(avatar->property("initials").toString(), "Я");
  EXPECT_NE(p.find("settings_profile_name")->property("text").toString(), "Фото Владелец");
  p.service->control("/__control/account/delays", nlohmann::json::object());
}

namespace {

// The button's label is shown whole, and the button lies inside the card.
void expect_whole_inside(QQuickItem* button, QQuickItem* card) {
  ASSERT_NE(button, nullptr);
  ASSERT_NE(card, nullptr);
  QQuickItem* label = zz::test::RunningProgram::inside(button, "label");
  ASSERT_NE(label, nullptr);
  EXPECT_FALSE(label->property("truncated").toBool()) << label->property("text").toString().toStdString();
  EXPECT_GE(label->width(), label->implicitWidth()) << label->property("text").toString().toStdString();
  const QRectF b = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
  const QRectF c = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
  EXPECT_TRUE(c.contains(b)) << label->property("text").toString().toStdString() << ": " << b.x() << "," << b.y()
                             << " " << b.width() << "x" << b.height() << " outside " << c.x() << "," << c.y() << " "
                             << c.width() << "x" << c.height();
}

}  // namespace

// While 0.8.0 is offered, "Проверить обновления" and "Обновить до 0.8.0" both stay whole and
// inside the updates card, at the window's usual and smallest sizes and the largest text.
TEST(SettingsEndToEnd, UpdateOfferKeepsBothButtonsWholeInsideTheCard) {
  zz::store::Settings settings;
  settings.auto_update = false;
  settings.update_dismissed = "0.8.0";  // no dialog over the page
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test", [](ServiceDouble& d) {
    auto configured = d.control("/__control/updates", {{"case", "newer"}});
    ASSERT_EQ(configured.status, 200) << configured.error;
  }, settings));
  ASSERT_TRUE(pump_until([&] { return p.flag("update_banner_visible") && !p.flag("update_busy"); }));
  ASSERT_NO_FATAL_FAILURE(p.open_settings());
  // The largest text size, chosen as a user does.
  ASSERT_NE(p.find("size_option_20"), nullptr);
  p.click(p.find("size_option_20"));
  ASSERT_TRUE(pump_until([&] { return p.prop("message_font_size").toInt() == 20; }));
  for (QSize size : {QSize(1100, 720), QSize(760, 480)}) {
    SCOPED_TRACE(size.width());
    p.window()->resize(size);
    ASSERT_TRUE(pump_until([&] { return p.window()->contentItem()->size() == QSizeF(size); }));
    ASSERT_TRUE(pump_until([&] { return p.find("update_now_button") != nullptr; }));
    QQuickItem* card = p.find("settings_updates_card");
    p.scroll_settings_to(p.find("update_now_button"));
    p.wait([] { return false; }, 200);
    expect_whole_inside(p.find("check_updates_button"), card);
    expect_whole_inside(p.find("update_now_button"), card);
    // The card after it starts below it.
    QQuickItem* next = p.find("heading_privacy");
    ASSERT_NE(next, nullptr);
    EXPECT_GE(next->mapToScene(QPointF(0, 0)).y(), card->mapToScene(QPointF(0, card->height())).y());
    if (size.width() == 760) {
      EXPECT_TRUE(p.save_screenshots(QStringLiteral("settings_double_update_offer_760x480")));
    }
  }
  // Both still answer a click: the check asks the service again.
  p.service->control("/__control/clear-update-requests");
  p.click(p.find("check_updates_button"));
  EXPECT_TRUE(pump_until([&] { return !p.service->request("GET", "/__control/update-requests").body.empty(); }));
}

// After an update to the running version, the start-up news names that version and shows the
// notes the update stored, even when the start-up check then finds a later release (here one
// the user silenced, so its offer does not take the dialog over).
TEST(SettingsEndToEnd, NewsAfterAnUpdateShowsTheRunningVersionAndItsOwnNotes) {
  zz::store::Settings settings;
  settings.auto_update = false;
  settings.whats_new_version = "0.7.0";
  settings.whats_new_notes = "• Новые темы оформления.";
  settings.update_dismissed = "0.8.0";
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test", [](ServiceDouble& d) {
    auto configured = d.control("/__control/updates", {{"case", "newer"}, {"notes", "• Звонки по видео."}});
    ASSERT_EQ(configured.status, 200) << configured.error;
  }, settings));
  ASSERT_TRUE(pump_until([&] { return p.flag("info_dialog_open") && p.find("info_header_line") != nullptr; }));
  // The check has found 0.8.0 meanwhile.
  ASSERT_TRUE(pump_until([&] { return p.flag("update_banner_visible") && !p.flag("update_busy"); }));
  p.wait([] { return false; }, 300);
  EXPECT_EQ(p.text("info_dialog_mode"), QStringLiteral("whats-new"));
  EXPECT_EQ(p.shown_text("info_header_line"), QStringLiteral("Zazadero Zazi 0.7.0"));
  EXPECT_EQ(p.shown_text("info_notes"), QStringLiteral("• Новые темы оформления."));
  EXPECT_TRUE(p.save_screenshots(QStringLiteral("settings_double_whats_new_after_offer")));
  // "Понятно" puts it away; the offer stays on the banner.
  p.RunningProgram::click("info_ok_button");
  EXPECT_TRUE(pump_until([&] { return !p.flag("info_dialog_open"); }));
  EXPECT_EQ(p.text("update_version"), QStringLiteral("0.8.0"));
}
