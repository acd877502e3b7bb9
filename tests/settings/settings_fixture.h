#pragma once

// The program's window on its settings tab, every callback recorded: the page shows what the
// test writes into the window through the typed view, as the program writes it, and is driven
// by real clicks and screen-reader actions.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QColor>
#include <QQuickItem>
#include <QTest>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "account/security.h"
#include "support/inert_root_view.h"
#include "model/themes.h"
#include "profile/profile_fixture.h"

namespace zz::test {

// The typed view over the window; the window operations need the desktop and are not used here.
using SettingsView = zz::test::InertRootView;

// The theme list as start-up fills it: one row per theme of the table, in its order.
inline std::vector<window::ThemeRow> theme_rows() {
  using model::ThemeColour;
  std::vector<window::ThemeRow> rows;
  for (const model::ThemeDefinition& theme : model::theme_table()) {
    rows.push_back({std::string(theme.id), std::string(theme.display_name),
                    model::theme_colour_text(theme.colour(ThemeColour::background)),
                    model::theme_colour_text(theme.colour(ThemeColour::bubble_outgoing)),
                    model::theme_colour_text(theme.colour(ThemeColour::accent)),
                    model::theme_colour_text(theme.colour(ThemeColour::list_background))});
  }
  return rows;
}

inline window::ListRow session(const std::string& id, const std::string& title, const std::string& subtitle,
                               bool current) {
  return {id, title, subtitle, "", "", current};
}

// A GET "/users/sessions" answer listing `n` sessions, the first of them this computer; ids
// and device names end in `prefix` and the session's number.
inline nlohmann::json sessions_answer(int n, const std::string& prefix) {
  nlohmann::json answer = nlohmann::json::array();
  for (int i = 0; i < n; ++i)
    answer.push_back({{"id", prefix + std::to_string(i)},
                      {"deviceName", "Устройство " + prefix + std::to_string(i)},
                      {"clientName", "Zazi"},
                      {"city", "Москва"},
                      {"lastActive", "2026-05-01T10:20:30.000Z"},
                      {"isCurrent", i == 0}});
  return answer;
}
// The rows the account makes of that answer.
inline std::vector<window::ListRow> answered_sessions(int n, const std::string& prefix) {
  return account::session_rows(sessions_answer(n, prefix), std::time(nullptr)).value();
}

inline std::vector<window::ListRow> privacy_rows() {
  return {{"online", "Кто видит, что я в сети", "Все", "", "", false},
          {"avatar", "Кто видит фото профиля", "Мои контакты", "", "", false},
          {"bio", "Кто видит «О себе»", "Никто", "", "", false},
          {"calls", "Кто может мне звонить", "Все", "", "", false},
          {"messages", "Кто может мне писать", "По запросу", "", "", false},
          {"forwards", "Ссылка на меня при пересылке", "Все", "", "", false},
          {"groupInvites", "Кто может добавлять в группы", "Все", "", "", false}};
}

struct SettingsWindow : ProfileWindow {
  std::unique_ptr<SettingsView> view;

  explicit SettingsWindow(QSize size = {1100, 720}) : ProfileWindow(size) {
    if (!w) return;
    view = std::make_unique<SettingsView>(w);
    view->set_app_version("0.7.0");
    view->set_own_name("Демо Пользователь");
    view->set_theme_rows(theme_rows());
    view->set_theme_id("light");
    view->set_message_font_size(14);
    view->set_current_tab(3);
  }

  // Drops the page the way the window does before the window itself goes: a knob still
  // sliding when the engine is torn down would leave its animation with the toolkit's timer.
  ~SettingsWindow() {
    if (!view) return;
    view->set_current_tab(0);
    view->set_update_banner_visible(false);
    settle();
  }

  // Fills the lists and switches as a signed-in account's answers do.
  void fill() {
    view->set_privacy_rows(privacy_rows());
    view->set_session_rows({session("s1", "Windows · Zazadero Zazi", "этот компьютер", true),
                            session("s2", "Android · Zazi Mobile", "Москва, Россия · был активен 12:30", false)});
    view->set_notify_on(true);
    view->set_sound_on(true);
    view->set_read_receipts_on(true);
    view->set_two_factor_caption("Выключена");
    settle();
  }

  // The page's visible item of that name (waits for it), or nullptr.
  QQuickItem* page_item(const char* name) { return item(name); }
  // Geometry relative to the settings page.
  QRectF in_page(const QQuickItem* i) {
    QQuickItem* page = h.find("settings_page");
    return i->mapRectToItem(page, QRectF(0, 0, i->width(), i->height()));
  }
  // A named item inside another named item.
  QQuickItem* child(QQuickItem* under, const char* name) {
    for (const ItemInfo& i : QmlHarness::walk(under))
      if (i.object_name == QLatin1String(name) && i.visible) return i.item;
    return nullptr;
  }
  // Scrolls the page so that the item is in view (a test clicks only what a user can see).
  void reveal(QQuickItem* i) {
    QQuickItem* scroll = h.find("settings_scroll");
    const QRectF r = i->mapRectToItem(scroll->property("contentItem").value<QQuickItem*>(),
                                      QRectF(0, 0, i->width(), i->height()));
    const double visible = scroll->height();
    const double content = scroll->property("contentHeight").toDouble();
    double y = std::clamp(r.center().y() - visible / 2, 0.0, std::max(0.0, content - visible));
    scroll->setProperty("contentY", y);
    settle();
  }
  void click_item(QQuickItem* i) {
    reveal(i);
    click(i);
    settle();
  }
};

inline QColor colour_of(const QQuickItem* i, const char* property = "color") {
  return i->property(property).value<QColor>();
}

}  // namespace zz::test
