// The program against the local service double, used as a keyboard-only user does: no pointer
// event after start, only key presses through the window. Signing in, opening a chat, sending,
// the menus, the overlays (which hold the focus while open and give it back when they close),
// the settings and signing out; and what a screen reader is told meanwhile (alerts, selected
// states, field names, reading order, what is showing).

#include <gtest/gtest.h>

#include <QAccessible>
#include <QHash>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

#include "foundation/theme_colors.h"
#include "keyboard/keyboard_program.h"
#include "main_window/app_window_base.h"
#include "main_window/chats_part.h"
#include "main_window/messages_part.h"
#include "main_window/row_list_model.h"
#include "support/accessible_nodes.h"
#include "support/alert_log.h"

// Readable test failure output for texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using namespace zz::test::keys;
using zz::test::AlertLog;
using zz::test::ItemInfo;

// The objects under `root` whose accessible name holds a private-use character (an icon
// font's glyph, which means nothing read aloud).
QStringList named_by_private_use(QAccessibleInterface* root) {
  std::vector<QAccessibleInterface*> nodes;
  zz::test::accessible_nodes(root, nodes);
  QStringList out;
  for (QAccessibleInterface* a : nodes)
    for (const QChar ch : a->text(QAccessible::Name))
      if (ch.unicode() >= 0xE000 && ch.unicode() <= 0xF8FF) {
        out << (a->object() ? a->object()->objectName() : QStringLiteral("<no object>"));
        break;
      }
  return out;
}

// How a reader meets a menu through its focused entry: empty when the entry is a menu item
// inside a popup menu named `title`, otherwise what it met instead.
std::string menu_as_heard(QQuickItem* entry, const QString& title) {
  QAccessibleInterface* a = entry ? QAccessible::queryAccessibleInterface(entry) : nullptr;
  if (!a) return "no entry";
  if (a->role() != QAccessible::MenuItem)
    return "the entry \"" + a->text(QAccessible::Name).toStdString() + "\" has role " + std::to_string(a->role());
  for (QAccessibleInterface* up = a->parent(); up; up = up->parent()) {
    if (up->role() == QAccessible::PopupMenu) {
      if (up->text(QAccessible::Name) == title) return {};
      return "the menu is named \"" + up->text(QAccessible::Name).toStdString() + "\"";
    }
    if (up->role() == QAccessible::Dialog)
      return "the entry is in a dialog \"" + up->text(QAccessible::Name).toStdString() + "\"";
    if (up->role() == QAccessible::Window) break;
  }
  return "the entry is in no popup menu";
}

// From anywhere in the side column: Tab to «+», open its menu, and take «Новая группа» by keys,
// until the picker shows its people.
void open_new_group_picker_by_keys(Program& p) {
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("new_chat_button"); }, 80, true));
  p.key(Qt::Key_Space);
  ASSERT_TRUE(p.wait([&] { return p.focus_on("new_chat_menu_chat"); })) << p.focus_name().toStdString();
  p.key(Qt::Key_Down);
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.flag("picker_open") && p.find("picker_row") != nullptr; }));
}

}  // namespace

// Signed in, a chat opened and a message sent by keys alone: Tab reaches the sign-in fields,
// the chat list (arrows move its current row, the list follows it, Enter opens the chat) and
// the composer, which keeps the focus after a send. The rows the screen reader walks stay in
// the order they are drawn after the chat moved to the top.
TEST(KeyboardEndToEnd, SignInOpenAChatAndSend) {
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start_signed_out());
  ASSERT_NO_FATAL_FAILURE(p.sign_in_by_keys(QStringLiteral("demo@zazi.test"), QStringLiteral("demo-pass-2026")));
  ASSERT_TRUE(p.wait([&] { return p.flag("signed_in") && !p.find("sign_in_shell"); }));
  ASSERT_TRUE(p.wait([&] { return p.chat_row(kAnna) != nullptr; }));

  ASSERT_NO_FATAL_FAILURE(p.open_chat_by_keys(QString::fromLatin1(kAnna)));
  // The focused row wears the ring.
  QQuickItem* ring = nullptr;
  for (const ItemInfo& i : QmlHarness::walk(p.chat_row(kAnna)))
    if (i.visible && i.object_name == "focusRing") ring = i.item;
  EXPECT_NE(ring, nullptr);
  EXPECT_TRUE(p.save_screenshots(QStringLiteral("keyboard_focus_chat_row")));

  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("composer_input"); }));
  EXPECT_TRUE(Program::wears_ring(p.find("composer_box")));
  const QString words = QStringLiteral("Пишу без мыши");
  p.type(words);
  EXPECT_EQ(p.find("composer_input")->property("text").toString(), words);
  p.clear_requests();
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] {
    for (const auto& r : p.service->requests())
      if (r.value("method", "") == "POST" && r.dump().find("Пишу без мыши") != std::string::npos) return true;
    return false;
  }));
  EXPECT_EQ(p.find("composer_input")->property("text").toString(), QString());
  EXPECT_TRUE(p.focus_on("composer_input"));
  p.type(QStringLiteral("ещё"));
  EXPECT_EQ(p.find("composer_input")->property("text").toString(), QStringLiteral("ещё"));

  // The chat went to the top of the list: the accessible rows read top to bottom.
  ASSERT_TRUE(p.wait([&] {
    QQuickItem* first = p.chat_row(kAnna);
    QQuickItem* group = p.chat_row(kGroup);
    return first && group && first->mapToScene({0, 0}).y() < group->mapToScene({0, 0}).y();
  }));
  p.wait([] { return false; }, 200);
  std::vector<QAccessibleInterface*> nodes;
  zz::test::accessible_nodes(QAccessible::queryAccessibleInterface(p.find("chats_panel")), nodes);
  std::vector<double> ys;
  for (QAccessibleInterface* a : nodes)
    if (a->role() == QAccessible::ListItem && !a->state().invisible) ys.push_back(a->rect().y());
  ASSERT_GE(ys.size(), 3u);
  EXPECT_TRUE(std::is_sorted(ys.begin(), ys.end()));

  // A message still being sent (the service's answer held back) is a row of the list a reader
  // walks, and a reader is told of it as a new item of the list as it comes, not only once the
  // service has confirmed it: the toolkit tells of a row's making before the row is in the
  // window, which reaches no reader.
  ASSERT_EQ(
      p.service->control("/__control/chats/next", {{"method", "POST"}, {"path", "/messages"}, {"hold", true}}).status,
      200);
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("composer_input"); }));
  AlertLog log;
  p.key(Qt::Key_Return);
  QQuickItem* pending = nullptr;
  ASSERT_TRUE(p.wait([&] {
    for (const ItemInfo& i : QmlHarness::walk(p.find("message_list")))
      if (i.object_name == QLatin1String("message_list_row") && i.item->property("sending").toBool() &&
          i.item->property("text").toString() == QStringLiteral("ещё") && i.item->property("content_laid_out").toBool())
        pending = i.item;
    return pending != nullptr;
  }));
  const auto told_made = [&] {
    for (const AlertLog::Event& e : AlertLog::events())
      if (e.type == QAccessible::ObjectCreated && e.exposed && e.live == pending) return true;
    return false;
  };
  EXPECT_TRUE(p.wait(told_made, 10000)) << "no reader was told of the row being sent";
  std::vector<QAccessibleInterface*> rows;
  zz::test::accessible_nodes(QAccessible::queryAccessibleInterface(p.find("message_list")), rows);
  QStringList heard;
  bool listed = false;
  for (QAccessibleInterface* a : rows) {
    if (a->role() != QAccessible::ListItem) continue;
    heard << a->text(QAccessible::Name);
    if (a->object() == pending && !a->state().invisible) listed = true;
  }
  EXPECT_TRUE(listed) << heard.join(QStringLiteral(" | ")).toStdString();
  // The request may reach the double after its row shows (a busy machine): released once the
  // double holds it, or it would be held for good.
  ASSERT_TRUE(p.wait([&] { return p.service->control("/__control/chats/release").body.value("held", 0) >= 1; }));
  EXPECT_TRUE(p.wait([&] {
    for (const ItemInfo& i : QmlHarness::walk(p.find("message_list")))
      if (i.object_name == QLatin1String("message_list_row") && i.item->property("sending").toBool()) return false;
    return true;
  }));
}

// The chat header menu and the new-chat menu by keys; the overlays they open hold the focus:
// Tab cycles inside (the edit form over its fields in tree order), keys never act behind,
// Escape closes as the overlay's cancel does, and the focus goes back where it was.
TEST(KeyboardEndToEnd, MenusAndOverlaysHoldTheFocus) {
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  ASSERT_TRUE(p.wait([&] { return p.chat_row(kGroup) != nullptr; }));
  ASSERT_NO_FATAL_FAILURE(p.open_chat_by_keys(QString::fromLatin1(kGroup)));

  // The header menu: its first entry takes the focus, the arrows move, Escape closes.
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("chat_actions_button"); }));
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.find("chat_header_menu_column") != nullptr; }));
  EXPECT_TRUE(p.wait([&] { return p.focus_on("entry_info"); })) << p.focus_name().toStdString();
  EXPECT_EQ(menu_as_heard(p.focus(), QStringLiteral("Действия с чатом")), "");
  p.key(Qt::Key_Down);
  EXPECT_TRUE(p.focus_on("entry_search")) << p.focus_name().toStdString();
  EXPECT_TRUE(p.save_screenshots(QStringLiteral("keyboard_focus_menu_entry")));
  p.key(Qt::Key_Escape);
  ASSERT_TRUE(p.wait([&] { return p.find("chat_header_menu_column") == nullptr; }));
  EXPECT_TRUE(p.wait([&] { return p.focus_on("chat_actions_button"); })) << p.focus_name().toStdString();

  // "Профиль и сведения" opens the panel, which takes the focus.
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.focus_on("entry_info"); }));
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.find("edit_group_info_button") != nullptr; }));
  ASSERT_TRUE(p.wait([&] { return p.focus_in("profile_panel"); })) << p.focus_name().toStdString();
  for (int i = 0; i < 40 && !p.focus_on("edit_group_info_button"); ++i) {
    p.key(Qt::Key_Tab);
    ASSERT_TRUE(p.focus_in("profile_panel")) << "Tab left the panel for " << p.focus_name().toStdString();
  }
  ASSERT_TRUE(p.focus_on("edit_group_info_button"));
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.find("edit_form_card") != nullptr; }));

  // The edit form: its first field has the focus; Tab goes name → description → "Отмена" →
  // "Сохранить" → name; a Space typed there stays in the field and the panel underneath stays
  // open.
  ASSERT_TRUE(p.wait([&] { return p.focus_in("edit_form_name_field"); })) << p.focus_name().toStdString();
  const char* order[] = {"edit_form_about_field", "edit_form_cancel", "edit_form_save", "edit_form_name_field",
                         "edit_form_about_field"};
  for (const char* field : order) {
    p.key(Qt::Key_Tab);
    EXPECT_TRUE(p.focus_in(field)) << "expected " << field << ", focus on " << p.focus_name().toStdString();
  }
  p.key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(p.focus_in("edit_form_name_field"));
  EXPECT_TRUE(p.save_screenshots(QStringLiteral("keyboard_focus_dialog_field")));
  p.key(Qt::Key_Space);
  p.wait([] { return false; }, 200);
  EXPECT_TRUE(p.flag("profile_panel_open"));
  EXPECT_TRUE(p.flag("edit_form_open"));
  EXPECT_TRUE(p.focus_in("edit_form_dialog"));
  // Screen readers hear the fields' names.
  QQuickItem* name_input = p.focus();
  ASSERT_NE(name_input, nullptr);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(name_input)->text(QAccessible::Name), QStringLiteral("Название"));
  // The field's clear "×": Right at the end of the text reaches it, Enter clears the field and
  // the focus is back in the text.
  QQuickItem* name_field = p.find("edit_form_name_field");
  ASSERT_FALSE(name_field->property("text").toString().isEmpty());
  p.key(Qt::Key_End);
  p.key(Qt::Key_Right);
  EXPECT_TRUE(p.focus_on("clearButton") && p.focus_in("edit_form_name_field")) << p.focus_name().toStdString();
  EXPECT_TRUE(Program::wears_ring(p.focus()));
  p.key(Qt::Key_Return);
  EXPECT_TRUE(name_field->property("text").toString().isEmpty());
  EXPECT_EQ(p.focus(), name_input);

  // Escape cancels the form; the focus is back on the panel's button, and Escape again
  // closes the panel with the focus back on the header's menu button.
  p.key(Qt::Key_Escape);
  ASSERT_TRUE(p.wait([&] { return !p.flag("edit_form_open"); }));
  EXPECT_TRUE(p.flag("profile_panel_open"));
  EXPECT_TRUE(p.wait([&] { return p.focus_on("edit_group_info_button"); })) << p.focus_name().toStdString();
  p.key(Qt::Key_Escape);
  ASSERT_TRUE(p.wait([&] { return !p.flag("profile_panel_open"); }));
  EXPECT_TRUE(p.wait([&] { return p.focus_on("chat_actions_button"); })) << p.focus_name().toStdString();

  // The confirmation: "Очистить историю" asks first; Escape answers no and sends nothing.
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.focus_on("entry_info"); }));
  ASSERT_TRUE(p.down_to("entry_clear"));
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.flag("confirm_dialog_open") && p.focus_in("action_confirm_dialog"); }));
  for (int i = 0; i < 5; ++i) {
    p.key(Qt::Key_Tab);
    EXPECT_TRUE(p.focus_in("action_confirm_dialog")) << p.focus_name().toStdString();
  }
  p.clear_requests();
  p.key(Qt::Key_Escape);
  ASSERT_TRUE(p.wait([&] { return !p.flag("confirm_dialog_open"); }));
  EXPECT_EQ(p.requests_to(std::string("/api/chats/") + kGroup + "/messages"), 0);
  EXPECT_TRUE(p.wait([&] { return p.focus_on("chat_actions_button"); })) << p.focus_name().toStdString();

  // The new-chat menu: "Создать группу" by the arrows opens the picker, which holds the
  // focus; Escape closes it and the focus is back on the new-chat button.
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("new_chat_button"); }, 80, true));
  p.key(Qt::Key_Space);
  ASSERT_TRUE(p.wait([&] { return p.focus_on("new_chat_menu_chat"); })) << p.focus_name().toStdString();
  EXPECT_EQ(menu_as_heard(p.focus(), QStringLiteral("Новый чат")), "");
  p.key(Qt::Key_Down);
  EXPECT_TRUE(p.focus_on("new_chat_menu_group"));
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.flag("picker_open") && p.focus_in("picker_dialog"); }))
      << p.focus_name().toStdString();
  for (int i = 0; i < 6; ++i) {
    p.key(Qt::Key_Tab);
    EXPECT_TRUE(p.focus_in("picker_dialog")) << p.focus_name().toStdString();
  }
  p.key(Qt::Key_Escape);
  ASSERT_TRUE(p.wait([&] { return !p.flag("picker_open"); }));
  EXPECT_TRUE(p.wait([&] { return p.focus_on("new_chat_button"); })) << p.focus_name().toStdString();
}

// The side tabs by the arrows, the settings by Tab: the focused control is scrolled into view,
// a switch flips with Space, a theme and a text size are chosen by the arrows and Enter, the
// update check's toast is told to the screen reader, and "Выйти из аккаунта" signs out. The
// chosen tab, folder, theme and size say they are selected.
TEST(KeyboardEndToEnd, SettingsAndSignOut) {
  Program p;
  AlertLog alerts;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  ASSERT_TRUE(p.wait([&] { return p.find("folder_chip_1") != nullptr; }));
  EXPECT_TRUE(Program::state_of(p.find("folder_chip_0")).selected);
  EXPECT_FALSE(Program::state_of(p.find("folder_chip_1")).selected);
  // The folders are one stop: the arrows choose among them.
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("folder_chip_0"); }));
  p.key(Qt::Key_Right);
  EXPECT_TRUE(p.focus_on("folder_chip_1"));
  size_t from = AlertLog::events().size();
  p.key(Qt::Key_Return);
  EXPECT_TRUE(p.wait([&] { return p.prop("selected_folder").toInt() == 1; }));
  EXPECT_TRUE(Program::state_of(p.find("folder_chip_1")).selected);
  // A reader is told of the change: the chosen one is selected now, the other one no longer.
  EXPECT_EQ(AlertLog::selected_as_told(p.find("folder_chip_1"), from), 1);
  EXPECT_EQ(AlertLog::selected_as_told(p.find("folder_chip_0"), from), 0);

  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("tab_button_0"); }, 80, true));
  EXPECT_TRUE(Program::state_of(p.find("tab_button_0")).selected);
  for (int i = 0; i < 3; ++i) p.key(Qt::Key_Down);
  EXPECT_TRUE(p.focus_on("tab_button_3"));
  EXPECT_EQ(p.prop("current_tab").toInt(), 0);
  from = AlertLog::events().size();
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.find("settings_page") != nullptr; }));
  EXPECT_TRUE(Program::state_of(p.find("tab_button_3")).selected);
  EXPECT_FALSE(Program::state_of(p.find("tab_button_0")).selected);
  EXPECT_EQ(AlertLog::selected_as_told(p.find("tab_button_3"), from), 1);
  EXPECT_EQ(AlertLog::selected_as_told(p.find("tab_button_0"), from), 0);

  // Notifications off by Space on the focused switch.
  QQuickItem* notify = Program::inside(p.find("toggle_notify"), "settings_switch");
  ASSERT_NE(notify, nullptr);
  ASSERT_TRUE(p.flag("notify_on"));
  ASSERT_TRUE(p.tab_until([&] { return p.focus() == notify; }));
  p.key(Qt::Key_Space);
  EXPECT_TRUE(p.wait([&] { return !p.flag("notify_on"); }));

  // Themes: the chosen one is the stop; Down moves to the next, Enter applies it.
  const QString before = p.text("theme_id");
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on(("theme_option_" + before.toStdString()).c_str()); }, 80, true));
  EXPECT_TRUE(Program::state_of(p.focus()).selected);
  p.key(Qt::Key_Down);
  QQuickItem* next = p.focus();
  ASSERT_NE(next, nullptr);
  ASSERT_TRUE(next->objectName().startsWith(QStringLiteral("theme_option_")));
  ASSERT_NE(next->objectName(), "theme_option_" + before);
  from = AlertLog::events().size();
  p.key(Qt::Key_Return);
  const QString chosen = next->objectName().mid(int(strlen("theme_option_")));
  EXPECT_TRUE(p.wait([&] { return p.text("theme_id") == chosen; }));
  EXPECT_TRUE(Program::state_of(p.find(("theme_option_" + chosen.toStdString()).c_str())).selected);
  EXPECT_EQ(AlertLog::selected_as_told(next, from), 1);
  EXPECT_EQ(AlertLog::selected_as_told(p.find(("theme_option_" + before.toStdString()).c_str()), from), 0);
  zz::ui::ThemeColors::instance()->applyTheme(QStringLiteral("light"));

  // Sizes: Right from the chosen size, then Enter.
  ASSERT_TRUE(p.tab_until([&] { return p.focus() && p.focus()->objectName().startsWith("size_option_"); }));
  EXPECT_TRUE(p.in_settings_view(p.focus()));
  p.key(Qt::Key_Right);
  const QString size_name = p.focus_name();
  p.key(Qt::Key_Return);
  EXPECT_TRUE(p.wait([&] {
    return "size_option_" + QString::number(p.prop("message_font_size").toInt()) == size_name;
  })) << size_name.toStdString();
  EXPECT_TRUE(Program::state_of(p.find(size_name.toUtf8().constData())).selected);

  // "Проверить обновления" lies below the fold: reached by Tab it is scrolled into view, and
  // its toast is told once.
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("check_updates_button"); }));
  EXPECT_TRUE(p.wait([&] { return p.in_settings_view(p.find("check_updates_button")); }));
  const size_t before_toast = AlertLog::events().size();
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return !p.text("toast_text").isEmpty(); }));
  EXPECT_NE(p.find("toast_notice"), nullptr);
  // The words as shown: the toast may be gone by the time the count is taken.
  const QString toast = p.text("toast_text");
  EXPECT_TRUE(p.wait([&] { return AlertLog::times_told(toast, before_toast) > 0; }));
  p.wait([] { return false; }, 500);
  EXPECT_EQ(AlertLog::times_told(toast, before_toast), 1) << toast.toStdString();

  // The two-step switch asks for a code: its field is named for the screen reader.
  QQuickItem* two_step = Program::inside(p.find("toggle_two_factor"), "settings_switch");
  ASSERT_NE(two_step, nullptr);
  ASSERT_TRUE(p.tab_until([&] { return p.focus() == two_step; }));
  p.key(Qt::Key_Space);
  ASSERT_TRUE(p.wait([&] { return p.focus_in("two_factor_code_field"); })) << p.focus_name().toStdString();
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(p.focus())->text(QAccessible::Name).trimmed().isEmpty());
  p.key(Qt::Key_Escape);
  ASSERT_TRUE(p.wait([&] { return !p.flag("two_factor_dialog_open"); }));
  EXPECT_TRUE(p.wait([&] { return p.focus() == two_step; })) << p.focus_name().toStdString();

  // Ending another device's session by Enter: its row goes, and the focus stays on the
  // sessions list, on the end button now in that place.
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("end_session_button"); }));
  const QString ended = p.focus()->property("accessibleLabel").toString();
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] {
    for (QQuickItem* b : p.all(QStringLiteral("end_session_button")))
      if (b->property("accessibleLabel").toString() == ended) return false;
    return p.focus() && p.focus() != p.window()->contentItem();
  }));
  p.wait([] { return false; }, 200);
  EXPECT_TRUE(p.focus_on("end_session_button") || p.focus_on("end_other_sessions_button"))
      << p.focus_name().toStdString();
  EXPECT_TRUE(effectively_visible(p.focus()));
  EXPECT_NE(p.focus()->property("accessibleLabel").toString(), ended);

  // Sign-out, reached by Tab and scrolled into view. The hidden button keeps no focus: the
  // sign-in form's first field has it, and what is typed goes there.
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("sign_out_row"); }));
  EXPECT_TRUE(p.wait([&] { return p.in_settings_view(p.find("sign_out_row")); }));
  p.key(Qt::Key_Return);
  EXPECT_TRUE(p.wait([&] { return !p.flag("signed_in") && p.find("login_form") != nullptr; }));
  EXPECT_TRUE(p.wait([&] { return p.focus_in("login_email"); })) << p.focus_name().toStdString();
  p.type(QStringLiteral("again@zazi.test"));
  EXPECT_EQ(p.find("login_email")->property("text").toString(), QStringLiteral("again@zazi.test"));
}

// Out of sight after the start the window makes sample message rows of every kind and drops
// them again (so the first chat opened makes no component for the first time). A reader is
// told nothing of them: every event it hears at start-up is of an object still there when it
// asks.
TEST(KeyboardEndToEnd, StartUpTellsReadersOfNoObjectGoneSince) {
  AlertLog log;
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start_signed_out());
  ASSERT_TRUE(p.wait([&] { return p.find("login_form") != nullptr; }));
  auto* samples = p.prop("message_row_samples").value<QObject*>();
  ASSERT_NE(samples, nullptr);
  // The events of objects gone since, and those of them a reader was told.
  const auto gone = [](QStringList* told) {
    int count = 0;
    for (const AlertLog::Event& e : AlertLog::events()) {
      if (e.live || e.type == QAccessible::ObjectDestroyed) continue;
      ++count;
      if (told && e.exposed) *told << QStringLiteral("%1 %2").arg(int(e.type), 0, 16).arg(e.name);
    }
    return count;
  };
  // The rows are made half a second after the first frame, one more a turn, then all dropped;
  // a machine under load may take seconds to get there.
  ASSERT_TRUE(p.wait([&] { return gone(nullptr) > 0 && samples->property("count").toInt() == 0; }))
      << "no sample row was made and dropped while the log listened";
  p.wait([] { return false; }, 300);
  QStringList told;
  gone(&told);
  EXPECT_TRUE(told.isEmpty()) << told.size() << " told: " << told.mid(0, 12).join(", ").toStdString();
}

// The second sign-in step puts the focus in the code field: the code is typed at once; once
// signed in, the focus is on the chosen side tab.
TEST(KeyboardEndToEnd, SecondSignInStepFocusesTheCode) {
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start_signed_out());
  ASSERT_NO_FATAL_FAILURE(p.sign_in_by_keys(QStringLiteral("twofa@zazi.test"), QStringLiteral("twofa-pass-2026")));
  ASSERT_TRUE(p.wait([&] { return p.find("code_entry_form") != nullptr; }));
  EXPECT_TRUE(p.wait([&] { return p.focus_in("code_field"); })) << p.focus_name().toStdString();
  p.type(QStringLiteral("123456"));
  EXPECT_EQ(p.find("code_field")->property("text").toString(), QStringLiteral("123456"));
  // The field's clear button shows now: it is read by what it does.
  const QStringList glyphs = named_by_private_use(QAccessible::queryAccessibleInterface(p.window()));
  EXPECT_TRUE(glyphs.isEmpty()) << glyphs.join(", ").toStdString();
  // Signed in, the code field goes away with the form: the focus goes on to the chosen side
  // tab, a stop a reader is told of, not to nothing (where only Tab would find a place again).
  AlertLog log;
  for (int i = 0; i < 6; ++i) p.key(Qt::Key_Backspace);
  p.type(QStringLiteral("654321"));
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.flag("signed_in") && !p.find("sign_in_shell"); }));
  EXPECT_TRUE(p.wait([&] { return p.focus_name().startsWith(QStringLiteral("tab_button_")); }))
      << p.focus_name().toStdString();
  if (p.focus() != nullptr) {
    EXPECT_TRUE(p.focus()->isVisible());
    EXPECT_TRUE(Program::wears_ring(p.focus()));
  }
  const auto& events = AlertLog::events();
  const auto heard = std::find_if(events.rbegin(), events.rend(),
                                  [](const AlertLog::Event& e) { return e.type == QAccessible::Focus; });
  ASSERT_NE(heard, events.rend()) << "no focus event after signing in";
  EXPECT_EQ(heard->object, p.focus()) << heard->name.toStdString();
}

// What a screen reader is told of the signed-in window: static labels do not claim the focus,
// nothing drawn nowhere (a scroll bar with nothing to scroll, an item at no opacity, a folder
// chip clipped out of its strip) is reported as showing, scroll bars do not claim a focus Tab
// never gives them, and no button is nameless.
TEST(KeyboardEndToEnd, ScreenReaderSeesOnlyWhatShows) {
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  ASSERT_TRUE(p.wait([&] { return p.chat_row(kAnna) != nullptr; }));
  ASSERT_NO_FATAL_FAILURE(p.open_chat_by_keys(QString::fromLatin1(kAnna)));
  p.wait([] { return false; }, 300);
  std::vector<QAccessibleInterface*> nodes;
  zz::test::accessible_nodes(QAccessible::queryAccessibleInterface(p.window()), nodes);
  ASSERT_GT(nodes.size(), 20u);
  QStringList focusable_labels, hidden_shown, unnamed_pictures, unnamed_buttons, clipped_shown, focusable_bars,
      idle_bars;
  // Nothing of the item is drawn: it lies wholly outside an ancestor that clips.
  const auto clipped_away = [](const QQuickItem* item) {
    const QRectF own(0, 0, item->width(), item->height());
    for (const QQuickItem* up = item->parentItem(); up; up = up->parentItem())
      if (up->clip() && item->mapRectToItem(up, own).intersected(QRectF(0, 0, up->width(), up->height())).isEmpty())
        return true;
    return false;
  };
  for (QAccessibleInterface* a : nodes) {
    auto* item = qobject_cast<QQuickItem*>(a->object());
    if (!item) continue;
    const QAccessible::State st = a->state();
    const QString name = a->text(QAccessible::Name);
    const QString what = item->objectName() + "/" + name;
    const bool showing = !st.invisible && !st.offscreen;
    if (a->role() == QAccessible::StaticText && st.focusable) focusable_labels << what;
    if (!st.invisible && !effectively_visible(item)) hidden_shown << what;
    if (showing && clipped_away(item)) clipped_shown << what;
    if (a->role() == QAccessible::ScrollBar) {
      // A bar is moved by the pointer or by its list's own keys: Tab never stops on it.
      if (st.focusable && !item->activeFocusOnTab()) focusable_bars << what;
      // A bar whose view shows all there is (a toolkit bar's size is 1) draws nothing.
      if (const QVariant size = item->property("size"); showing && size.isValid() && size.toDouble() >= 1.0)
        idle_bars << what;
    }
    if ((a->role() == QAccessible::Graphic || a->role() == QAccessible::Animation) && !st.invisible &&
        name.trimmed().isEmpty())
      unnamed_pictures << item->objectName();
  }
  // A button is read by its name, whether it shows now or only later (a reader is told of
  // items that show and hide, and keeps the hidden ones in its tree).
  for (const zz::test::ItemInfo& i : QmlHarness::walk(p.window()->contentItem())) {
    QAccessibleInterface* a = i.role != 0 ? QAccessible::queryAccessibleInterface(i.item) : nullptr;
    if (a && a->role() == QAccessible::Button && a->text(QAccessible::Name).trimmed().isEmpty())
      unnamed_buttons << (i.item->parentItem() ? i.item->parentItem()->objectName() : QString()) + ">" +
                             zz::test::qml_type_name(i.item) + " " + i.object_name;
  }
  EXPECT_TRUE(unnamed_buttons.isEmpty()) << unnamed_buttons.join(", ").toStdString();
  EXPECT_TRUE(focusable_labels.isEmpty()) << focusable_labels.join(", ").toStdString();
  EXPECT_TRUE(hidden_shown.isEmpty()) << hidden_shown.join(", ").toStdString();
  EXPECT_TRUE(clipped_shown.isEmpty()) << clipped_shown.join(", ").toStdString();
  EXPECT_TRUE(focusable_bars.isEmpty()) << focusable_bars.join(", ").toStdString();
  EXPECT_TRUE(idle_bars.isEmpty()) << idle_bars.join(", ").toStdString();
  const QStringList private_use = named_by_private_use(QAccessible::queryAccessibleInterface(p.window()));
  EXPECT_TRUE(private_use.isEmpty()) << private_use.join(", ").toStdString();
  EXPECT_TRUE(unnamed_pictures.isEmpty()) << unnamed_pictures.join(", ").toStdString();
}

// An icon font's glyphs mean nothing read aloud: no glyph reaches assistive technology, not in
// the tree and not by an event (a reader would meet an object of no role named by a private-use
// character, as when the call buttons' glyphs are set on opening a chat), and a control whose
// only label is a glyph is named by what it does.
TEST(KeyboardEndToEnd, IconGlyphsAreNeverExposed) {
  Program p;
  AlertLog log;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  ASSERT_TRUE(p.wait([&] { return p.chat_row(kAnna) != nullptr && p.chat_row(kGroup) != nullptr; }));
  ASSERT_NO_FATAL_FAILURE(p.open_chat_by_keys(QString::fromLatin1(kGroup)));
  ASSERT_NO_FATAL_FAILURE(p.open_chat_by_keys(QString::fromLatin1(kAnna)));
  p.wait([] { return false; }, 300);
  const auto is_glyph = [](const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar ch) { return ch.unicode() >= 0xE000 && ch.unicode() <= 0xF8FF; });
  };
  QSet<QObject*> glyphs;
  QStringList exposed, unnamed_controls;
  for (const ItemInfo& i : QmlHarness::walk(p.window()->contentItem())) {
    if (!i.item->inherits("QQuickText") || !is_glyph(i.item->property("text").toString())) continue;
    // A glyph that says something itself (a delivery mark) is read by its own name; like any
    // item, it is announced when made, before its settings give it a role.
    if (const QVariant hidden = i.item->property("accessibleHidden"); !hidden.isValid() || hidden.toBool())
      glyphs.insert(i.item);
    const QString where = (i.item->parentItem() ? i.item->parentItem()->objectName() : QString()) + ">" + i.object_name;
    if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(i.item);
        a && (a->role() == QAccessible::NoRole || a->text(QAccessible::Name).trimmed().isEmpty() ||
              is_glyph(a->text(QAccessible::Name))))
      exposed << where;
    // The control the glyph is drawn in answers for it with a name of its own.
    for (QQuickItem* up = i.item->parentItem(); up; up = up->parentItem()) {
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(up);
      if (!a) continue;
      const QString name = a->text(QAccessible::Name);
      if (a->role() == QAccessible::Button && (name.trimmed().isEmpty() || is_glyph(name))) unnamed_controls << where;
      break;
    }
  }
  ASSERT_GT(glyphs.size(), 10);
  EXPECT_TRUE(exposed.isEmpty()) << exposed.join(", ").toStdString();
  EXPECT_TRUE(unnamed_controls.isEmpty()) << unnamed_controls.join(", ").toStdString();
  // An event's object is matched only while it still lives: a control told of and destroyed
  // meanwhile may have left its address to a glyph made later (a «Реакции» button's moves were
  // once counted as a glyph's).
  QStringList told;
  for (const AlertLog::Event& e : AlertLog::events())
    if (e.exposed && ((e.live && glyphs.contains(e.live.data())) || is_glyph(e.name)))
      told << QStringLiteral("%1 %2 %3")
                  .arg(int(e.type), 0, 16)
                  .arg(e.name, e.object ? e.object->objectName() : QString());
  EXPECT_TRUE(told.isEmpty()) << told.join(", ").toStdString();
}

// The message list by keys: Shift+Tab from the composer reaches it with the newest message in
// view focused; Up and Down move over the messages and the list follows the focused one. The
// message menu opens on it by Shift+F10 and by the Menu key with "Ответить" focused; the arrows
// move over its entries and up into the quick reactions (Left and Right along them), Enter
// chooses, Escape closes, and the focus is back on the message. Escape in the list goes back
// to the composer.
TEST(KeyboardEndToEnd, MessageMenuOnTheFocusedMessage) {
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start_in_busy_chat());
  QQuickItem* list = p.find("message_list");
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("composer_input"); }));

  ASSERT_TRUE(p.tab_until([&] { return p.focused_message() != nullptr; }, 8, true)) << p.focus_name().toStdString();
  const int newest = list->property("count").toInt() - 1;
  EXPECT_EQ(p.focused_message_index(), newest);
  EXPECT_TRUE(p.in_message_view(p.focused_message()));
  EXPECT_TRUE(Program::wears_ring(p.focused_message()));
  EXPECT_TRUE(Program::state_of(p.focused_message()).focused);
  EXPECT_TRUE(p.save_screenshots(QStringLiteral("keyboard_focus_message")));
  for (int i = 1; i <= 16; ++i) {
    p.key(Qt::Key_Up);
    ASSERT_EQ(p.focused_message_index(), newest - i) << p.focus_name().toStdString();
    EXPECT_TRUE(p.wait([&] { return p.in_message_view(p.focused_message()); })) << "row " << newest - i;
  }
  // The rows made on the way up are read in the order they stand on screen, once the list has
  // settled: on a busy machine it may still be placing the focused row, and the rows are
  // restacked after it stops.
  double last_y = -1;
  int still = 0;
  for (int i = 0; i < 200 && still < 3; ++i) {
    const double y = list->property("contentY").toDouble();
    still = y == last_y && !list->property("moving").toBool() ? still + 1 : 0;
    last_y = y;
    p.wait([] { return false; }, 50);
  }
  ASSERT_GE(still, 3) << "the list never came to rest";
  std::vector<QAccessibleInterface*> rows;
  zz::test::accessible_nodes(QAccessible::queryAccessibleInterface(list), rows);
  std::vector<double> row_ys;
  for (QAccessibleInterface* a : rows) {
    auto* item = qobject_cast<QQuickItem*>(a->object());
    if (item && item->objectName() == QLatin1String("message_list_row") && !a->state().invisible)
      row_ys.push_back(a->rect().y());
  }
  ASSERT_GE(row_ys.size(), 5u);
  EXPECT_TRUE(std::is_sorted(row_ys.begin(), row_ys.end()));
  p.key(Qt::Key_Down);
  const int at = p.focused_message_index();
  EXPECT_EQ(at, newest - 15);

  // Shift+F10: the menu of that message, its first entry focused.
  p.key(Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_TRUE(p.wait([&] { return p.find("message_menu_column") != nullptr; }));
  ASSERT_TRUE(p.wait([&] { return p.focus_on("entry_reply"); })) << p.focus_name().toStdString();
  p.key(Qt::Key_Down);
  EXPECT_TRUE(p.focus_name().startsWith("entry_") && !p.focus_on("entry_reply")) << p.focus_name().toStdString();
  EXPECT_TRUE(Program::wears_ring(p.focus()));
  EXPECT_TRUE(p.save_screenshots(QStringLiteral("keyboard_focus_message_menu_entry")));
  p.key(Qt::Key_Up);
  EXPECT_TRUE(p.focus_on("entry_reply")) << p.focus_name().toStdString();
  {
    // Up into the quick reactions tells a reader of one focus, on the reaction the keys land
    // on, and of no reaction passed on the way.
    AlertLog log;
    p.key(Qt::Key_Up);
    EXPECT_TRUE(p.focus_on("reaction_0")) << p.focus_name().toStdString();
    QStringList focused;
    for (const AlertLog::Event& e : AlertLog::events())
      if (e.type == QAccessible::Focus) focused << e.name;
    EXPECT_EQ(focused, QStringList{QStringLiteral("Реакция ") + p.focus()->property("emoji").toString()})
        << focused.join(QStringLiteral(" | ")).toStdString();
  }
  EXPECT_TRUE(Program::wears_ring(p.focus()));
  EXPECT_TRUE(p.save_screenshots(QStringLiteral("keyboard_focus_message_menu_reaction")));
  p.key(Qt::Key_Right);
  EXPECT_TRUE(p.focus_on("reaction_1")) << p.focus_name().toStdString();
  p.key(Qt::Key_Left);
  EXPECT_TRUE(p.focus_on("reaction_0")) << p.focus_name().toStdString();
  p.key(Qt::Key_Down);
  EXPECT_TRUE(p.focus_on("entry_reply")) << p.focus_name().toStdString();
  p.key(Qt::Key_Escape);
  ASSERT_TRUE(p.wait([&] { return p.find("message_menu_column") == nullptr; }));
  EXPECT_TRUE(p.wait([&] { return p.focused_message_index() == at; })) << p.focus_name().toStdString();

  // A quick reaction: the Menu key, Up into the strip, Right, Enter; the focus stays on the message.
  p.key(Qt::Key_Menu);
  ASSERT_TRUE(p.wait([&] { return p.focus_on("entry_reply"); })) << p.focus_name().toStdString();
  EXPECT_EQ(menu_as_heard(p.focus(), QStringLiteral("Действия с сообщением")), "");
  p.key(Qt::Key_Up);
  p.key(Qt::Key_Right);
  ASSERT_TRUE(p.focus_on("reaction_1")) << p.focus_name().toStdString();
  const std::string emoji = p.focus()->property("emoji").toString().toStdString();
  ASSERT_FALSE(emoji.empty());
  p.clear_requests();
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] {
    for (const auto& r : p.service->requests()) {
      const std::string path = r.value("path", "");
      if (r.value("method", "") == "POST" && path.size() > 10 && path.compare(path.size() - 10, 10, "/reactions") == 0 &&
          r.dump().find(emoji) != std::string::npos)
        return true;
    }
    return false;
  }));
  EXPECT_TRUE(p.wait([&] { return p.find("message_menu_column") == nullptr && p.focused_message_index() == at; }))
      << p.focus_name().toStdString();

  // "Ответить" by Enter: the reply bar shows and the composer takes the focus to type.
  p.key(Qt::Key_Menu);
  ASSERT_TRUE(p.wait([&] { return p.focus_on("entry_reply"); })) << p.focus_name().toStdString();
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return !p.text("reply_author").isEmpty(); }));
  EXPECT_TRUE(p.wait([&] { return p.focus_on("composer_input"); })) << p.focus_name().toStdString();

  // Back in the list, Escape returns to the composer.
  ASSERT_TRUE(p.tab_until([&] { return p.focused_message() != nullptr; }, 8, true)) << p.focus_name().toStdString();
  p.key(Qt::Key_Escape);
  EXPECT_TRUE(p.focus_on("composer_input")) << p.focus_name().toStdString();
}

// The pickers' lists by keys: the list is one stop (Tab passes it whole), Down from the search
// goes into it, Up and Down move its focused row, Space ticks a row where several are chosen
// and Enter (or Ctrl+Enter) confirms; where one is chosen Enter chooses it. A new group is
// named, its members ticked and it is created by keys alone; a message is forwarded, a found
// message jumped to and a privacy choice made the same way.
TEST(KeyboardEndToEnd, PickerListsByKeys) {
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test", [](zz::test::ServiceDouble& s) {
    ASSERT_EQ(s.control("/__control/messages/seed").status, 200);
  }));
  ASSERT_TRUE(p.wait([&] { return p.chat_row(kBusy) != nullptr && p.chat_row(kGroup) != nullptr; }));

  // A new group: the name, then two people ticked with Space, then Enter creates it.
  ASSERT_NO_FATAL_FAILURE(open_new_group_picker_by_keys(p));
  ASSERT_TRUE(p.tab_until([&] { return p.focus_in("picker_name_input"); }, 8)) << p.focus_name().toStdString();
  p.type(QStringLiteral("Keys group"));
  ASSERT_TRUE(p.tab_until([&] { return p.focused_within("picker_row") != nullptr; }, 8))
      << p.focus_name().toStdString();
  EXPECT_TRUE(Program::wears_ring(p.focused_within("picker_row")));
  const QString first = p.focused_within("picker_row")->property("row_id").toString();
  p.key(Qt::Key_Space);
  EXPECT_TRUE(p.wait([&] { return p.picker_row(first) && p.picker_row(first)->property("marked").toBool(); }));
  p.key(Qt::Key_Down);
  ASSERT_NE(p.focused_within("picker_row"), nullptr) << p.focus_name().toStdString();
  const QString second = p.focused_within("picker_row")->property("row_id").toString();
  ASSERT_NE(second, first);
  p.key(Qt::Key_Space);
  EXPECT_TRUE(p.wait([&] { return p.picker_row(second) && p.picker_row(second)->property("marked").toBool(); }));
  EXPECT_TRUE(p.focused_within("picker_row") != nullptr)
      << "ticking lost the focus to " << p.focus_name().toStdString();
  // One stop: Tab leaves the list at once and Shift+Tab comes back to it.
  p.key(Qt::Key_Tab);
  EXPECT_EQ(p.focused_within("picker_row"), nullptr) << p.focus_name().toStdString();
  EXPECT_TRUE(p.focus_in("picker_dialog"));
  p.key(Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_NE(p.focused_within("picker_row"), nullptr) << p.focus_name().toStdString();
  p.clear_requests();
  p.key(Qt::Key_Return);
  EXPECT_TRUE(p.wait([&] {
    return p.received("POST", "/api/chats", "Keys group") && p.received("POST", "/api/chats", first.toStdString()) &&
           p.received("POST", "/api/chats", second.toStdString());
  }));
  EXPECT_TRUE(p.wait([&] { return !p.flag("picker_open"); }));

  // Forwarding: typed into the search, Down goes into the found rows, Enter forwards.
  ASSERT_NO_FATAL_FAILURE(p.open_chat_by_keys(QString::fromLatin1(kBusy)));
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("composer_input"); }));
  ASSERT_TRUE(p.tab_until([&] { return p.focused_message() != nullptr; }, 8, true)) << p.focus_name().toStdString();
  p.key(Qt::Key_Menu);
  ASSERT_TRUE(p.wait([&] { return p.focus_on("entry_reply"); })) << p.focus_name().toStdString();
  ASSERT_TRUE(p.down_to("entry_forward"));
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.flag("picker_open") && p.focus_in("picker_search_input"); }))
      << p.focus_name().toStdString();
  // The search field wears the ring the side search and the composer wear, not a caret alone.
  EXPECT_TRUE(Program::wears_ring(p.find("picker_search_box")));
  const QString group_title = p.chat_row(kGroup)->property("title").toString();
  ASSERT_GE(group_title.size(), 3);
  p.type(group_title.left(3));
  ASSERT_TRUE(p.wait([&] { return p.picker_row(QString::fromLatin1(kGroup)) != nullptr; }));
  p.key(Qt::Key_Down);
  ASSERT_NE(p.focused_within("picker_row"), nullptr) << p.focus_name().toStdString();
  for (int i = 0; i < 12 && p.focused_within("picker_row")->property("row_id").toString() != kGroup; ++i)
    p.key(Qt::Key_Down);
  ASSERT_EQ(p.focused_within("picker_row")->property("row_id").toString(), QString::fromLatin1(kGroup));
  p.clear_requests();
  p.key(Qt::Key_Return);
  EXPECT_TRUE(p.wait([&] { return p.received("POST", "/api/messages", kGroup); }));
  EXPECT_TRUE(p.wait([&] { return !p.flag("picker_open"); }));

  // The chat's search: Ctrl+F from the composer, Down and Up over the found messages, Enter
  // jumps to the focused one.
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("composer_input"); }));
  p.key(Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(p.wait([&] { return p.flag("picker_open") && p.focus_in("picker_search_input"); }))
      << p.focus_name().toStdString();
  EXPECT_TRUE(Program::wears_ring(p.find("picker_search_box")));
  p.type(QStringLiteral("Сообщение 7"));
  ASSERT_TRUE(p.wait([&] { return p.all(QStringLiteral("picker_row")).size() >= 3; }));
  p.key(Qt::Key_Down);
  ASSERT_NE(p.focused_within("picker_row"), nullptr) << p.focus_name().toStdString();
  const QString found_first = p.focused_within("picker_row")->property("row_id").toString();
  p.key(Qt::Key_Down);
  ASSERT_NE(p.focused_within("picker_row"), nullptr);
  EXPECT_NE(p.focused_within("picker_row")->property("row_id").toString(), found_first);
  p.key(Qt::Key_Down);
  p.key(Qt::Key_Up);
  const QString found = p.focused_within("picker_row")->property("row_id").toString();
  EXPECT_NE(found, found_first);
  p.clear_requests();
  p.key(Qt::Key_Return);
  EXPECT_TRUE(p.wait([&] { return !p.flag("picker_open"); }));
  EXPECT_TRUE(p.wait([&] { return p.received("GET", std::string("/api/chats/") + kBusy, found.toStdString()); }));

  // A privacy choice: its row by Tab in the settings, the list by Tab, Down, Enter.
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("tab_button_0"); }, 80, true));
  for (int i = 0; i < 3; ++i) p.key(Qt::Key_Down);
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.find("settings_page") != nullptr; }));
  ASSERT_TRUE(p.tab_until([&] { return p.focus() && p.focus_name().startsWith("privacy_row_"); }));
  QQuickItem* const privacy_row = p.focus();
  const QString setting = privacy_row->property("title").toString();
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.flag("picker_open") && p.find("picker_row") != nullptr; }));
  ASSERT_TRUE(p.tab_until([&] { return p.focused_within("picker_row") != nullptr; }, 8))
      << p.focus_name().toStdString();
  // Down to a choice other than the one in force, which says so (choosing it again asks nothing).
  p.key(Qt::Key_Down);
  const auto in_force = [&] { return !p.focused_within("picker_row")->property("subtitle").toString().isEmpty(); };
  for (int i = 0; i < 4 && in_force(); ++i) p.key(Qt::Key_Down);
  ASSERT_FALSE(in_force());
  const QString choice = p.focused_within("picker_row")->property("row_id").toString();
  const QString choice_label = p.focused_within("picker_row")->property("title").toString();
  ASSERT_FALSE(choice.isEmpty());
  // The service's answer is held back: the row the focus comes back to reads the value just
  // chosen as the focus lands there, not the old one until the answer is in.
  ASSERT_EQ(p.service->control("/__control/chats/next", {{"method", "POST"}, {"path", "/users/update"}, {"hold", true}})
                .status,
            200);
  QString heard_on_return;
  const QMetaObject::Connection watch = QObject::connect(p.window(), &QQuickWindow::activeFocusItemChanged, [&] {
    if (p.window()->activeFocusItem() == privacy_row && heard_on_return.isEmpty())
      heard_on_return = QAccessible::queryAccessibleInterface(privacy_row)->text(QAccessible::Name);
  });
  p.clear_requests();
  p.key(Qt::Key_Return);
  EXPECT_TRUE(p.wait([&] { return p.received("POST", "/users/update", choice.toStdString()); }));
  EXPECT_TRUE(p.wait([&] { return !p.flag("picker_open") && p.focus() == privacy_row; }))
      << p.focus_name().toStdString();
  QObject::disconnect(watch);
  EXPECT_EQ(heard_on_return, setting + QStringLiteral(": ") + choice_label);
  ASSERT_EQ(p.service->control("/__control/chats/release").status, 200);
  EXPECT_TRUE(p.wait([&] { return p.text("toast_text").contains(QStringLiteral("сохранена")); }))
      << p.text("toast_text").toStdString();
  EXPECT_EQ(QAccessible::queryAccessibleInterface(privacy_row)->text(QAccessible::Name),
            setting + QStringLiteral(": ") + choice_label);
}

// Rows that arrive while a keyboard user stands on a picker row (people found by the service,
// contacts loaded late) leave the focus on the entry the user moved to, so Enter or Space acts
// on it and not on whatever row came to stand in its place.
TEST(KeyboardEndToEnd, PickerRowsArrivingLateKeepTheFocusedEntry) {
  struct Case {
    const char* name;
    const char* menu_entry;  // in the new-chat menu
    const char* held_path;   // the answer held back (after /api) while the user moves
    const char* typed;       // into the search, before moving down to the rows
  };
  const Case cases[] = {
      {"contacts loaded late", "new_chat_menu_group", "/contacts", ""},
      {"people found late", "new_chat_menu_chat", "/search", "er"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program p;
    ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
    ASSERT_TRUE(p.wait([&] { return p.chat_row(kAnna) != nullptr; }));
    ASSERT_EQ(
        p.service->control("/__control/chats/next", {{"method", "GET"}, {"path", c.held_path}, {"hold", true}}).status,
        200);
    auto* const window = qobject_cast<zz::ui::AppWindowBase*>(p.window());
    ASSERT_NE(window, nullptr);
    QObject* const chats = window->chats();

    ASSERT_TRUE(p.tab_until([&] { return p.focus_on("new_chat_button"); }, 80, true));
    p.key(Qt::Key_Space);
    ASSERT_TRUE(p.wait([&] { return p.focus_on("new_chat_menu_chat"); })) << p.focus_name().toStdString();
    ASSERT_TRUE(p.down_to(c.menu_entry));
    p.key(Qt::Key_Return);
    ASSERT_TRUE(p.wait([&] { return chats->property("picker_open").toBool() && p.focus_in("picker_search_input"); }))
        << p.focus_name().toStdString();
    // The picker loads the contacts as it opens; the search case starts from them.
    if (std::string(c.held_path) != "/contacts") {
      ASSERT_TRUE(
          p.wait([&] { return p.received("GET", "/api/contacts") && !chats->property("contacts_loading").toBool(); }));
    }
    p.type(QString::fromUtf8(c.typed));
    ASSERT_TRUE(p.wait([&] { return p.all(QStringLiteral("picker_row")).size() >= 2; }));
    // The held request has left: what it brings comes while the user is on the rows.
    ASSERT_TRUE(p.wait([&] { return p.received("GET", std::string("/api") + c.held_path); }));
    const std::size_t rows_before = p.all(QStringLiteral("picker_row")).size();
    p.key(Qt::Key_Down);
    p.key(Qt::Key_Down);
    QQuickItem* row = p.focused_within("picker_row");
    ASSERT_NE(row, nullptr) << p.focus_name().toStdString();
    const QString chosen = row->property("row_id").toString();
    ASSERT_FALSE(chosen.isEmpty());
    ASSERT_NE(p.find("picker_list")->property("currentIndex").toInt(), 0);

    ASSERT_EQ(p.service->control("/__control/chats/release").body.value("held", 0), 1);
    ASSERT_TRUE(p.wait([&] { return p.all(QStringLiteral("picker_row")).size() > rows_before; }))
        << "nothing arrived: the case tests nothing";
    p.wait([] { return false; }, 100);
    row = p.focused_within("picker_row");
    ASSERT_NE(row, nullptr) << "the focus left the rows for " << p.focus_name().toStdString();
    EXPECT_EQ(row->property("row_id").toString(), chosen);
    EXPECT_TRUE(Program::wears_ring(row));
  }
}

// A quick user on a busy machine: the name typed, Down and Enter pressed before the list has
// drawn the rows the search left (no frame between the keys). Down and Enter act on the rows
// the program wrote, never on a row on its way out: the chat opened is the one with the
// person typed.
TEST(KeyboardEndToEnd, PickerKeysActOnTheRowsJustWritten) {
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  ASSERT_TRUE(p.wait([&] { return p.chat_row(kAnna) != nullptr; }));
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("new_chat_button"); }, 80, true));
  p.key(Qt::Key_Space);
  ASSERT_TRUE(p.wait([&] { return p.focus_on("new_chat_menu_chat"); })) << p.focus_name().toStdString();
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.focus_in("picker_search_input"); })) << p.focus_name().toStdString();
  // Every contact listed, the one to choose not first.
  QQuickItem* wanted = nullptr;
  ASSERT_TRUE(p.wait([&] {
    wanted = p.find_with("picker_row", "title", QStringLiteral("gleb"));
    return wanted && p.all(QStringLiteral("picker_row")).size() >= 6;
  }));
  const QString wanted_id = wanted->property("row_id").toString();
  ASSERT_NE(p.all(QStringLiteral("picker_row")).front(), wanted);

  p.clear_requests();
  for (const QChar ch : QStringLiteral("gle"))
    QTest::sendKeyEvent(QTest::Click, p.window(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
  QTest::keyClick(p.window(), Qt::Key_Down);
  QTest::keyClick(p.window(), Qt::Key_Return);
  EXPECT_TRUE(p.wait([&] { return p.received("POST", "/api/chats"); }));
  EXPECT_TRUE(p.received("POST", "/api/chats", wanted_id.toStdString())) << "another person's chat was asked for";
}

// The same on the side column: a name typed into the side search, Tab into the chat list and
// Enter before a frame is drawn open the chat found, not the one first before the search.
TEST(KeyboardEndToEnd, SideListKeysActOnTheRowsJustWritten) {
  constexpr const char* kChannel = "6650b0000000000000000004";
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  ASSERT_TRUE(p.wait([&] { return p.chat_row(kAnna) != nullptr && p.chat_row(kChannel) != nullptr; }));
  auto* const window = qobject_cast<zz::ui::AppWindowBase*>(p.window());
  ASSERT_NE(window, nullptr);
  auto* const rows = qobject_cast<zz::ui::RowListModel*>(window->chats()->property("chat_model").value<QObject*>());
  ASSERT_NE(rows, nullptr);
  const QString title = p.chat_row(kChannel)->property("title").toString();
  ASSERT_GE(title.size(), 3);
  const QString first_before = rows->row(0).value("id").toString();
  ASSERT_TRUE(p.tab_until([&] { return p.focus_in("side_search_input"); }));
  // The whole title: a part of it can also leave chats whose preview holds it, and which of
  // those the list keeps current depends on where the user was.
  for (const QChar ch : title)
    QTest::sendKeyEvent(QTest::Click, p.window(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
  // The chat the search leaves, which the list shows first once it has drawn its rows.
  const QString found = rows->row(0).value("id").toString();
  ASSERT_FALSE(found.isEmpty());
  ASSERT_NE(found, first_before);
  for (int i = 0; i < 8 && p.focused_chat().isEmpty(); ++i) QTest::keyClick(p.window(), Qt::Key_Tab);
  ASSERT_FALSE(p.focused_chat().isEmpty()) << p.focus_name().toStdString();
  QTest::keyClick(p.window(), Qt::Key_Return);
  EXPECT_TRUE(p.wait([&] { return !p.text("open_chat_id").isEmpty(); }));
  EXPECT_EQ(p.text("open_chat_id"), found);
}

// The side column by keys: the search is a stop on the chats and the contacts tab; the
// contacts and the call history are one stop each, Up and Down move their focused row, Enter
// does what a click does (a contact's profile, the call's chat); the update offer under the
// lists is a stop while it shows, and Enter on it asks for the update (the download starts).
TEST(KeyboardEndToEnd, SideColumnByKeys) {
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  ASSERT_TRUE(p.wait([&] { return p.chat_row(kAnna) != nullptr; }));

  ASSERT_TRUE(p.tab_until([&] { return p.focus_in("side_search_input"); }));
  EXPECT_TRUE(Program::wears_ring(p.find("side_search_box")));
  p.type(QStringLiteral("x"));
  EXPECT_TRUE(p.wait([&] { return p.text("side_search_text") == QStringLiteral("x"); }));
  p.key(Qt::Key_Backspace);
  EXPECT_TRUE(p.wait([&] { return p.text("side_search_text").isEmpty(); }));

  // Contacts: the search, then the rows.
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("tab_button_0"); }, 80, true));
  // The focus has left the search: no caret stays drawn in it.
  QQuickItem* search = p.find("side_search_input");
  ASSERT_NE(search, nullptr);
  for (QQuickItem* child : search->childItems())
    EXPECT_FALSE(child->isVisible() && child->width() <= 2 && child->height() > 0)
        << "a caret is drawn in the search without the focus: " << child->objectName().toStdString();
  p.key(Qt::Key_Down);
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.find("contact_list_item") != nullptr; }));
  ASSERT_TRUE(p.tab_until([&] { return p.focus_in("side_search_input"); })) << p.focus_name().toStdString();
  ASSERT_TRUE(p.tab_until([&] { return p.focused_within("contact_list_item") != nullptr; }, 6))
      << p.focus_name().toStdString();
  EXPECT_TRUE(Program::wears_ring(p.focused_within("contact_list_item")));
  const int first_contact = p.focused_within("contact_list_item")->property("index").toInt();
  p.key(Qt::Key_Down);
  ASSERT_NE(p.focused_within("contact_list_item"), nullptr);
  EXPECT_EQ(p.focused_within("contact_list_item")->property("index").toInt(), first_contact + 1);
  p.key(Qt::Key_Tab);
  EXPECT_EQ(p.focused_within("contact_list_item"), nullptr) << "the contacts are one stop";
  p.key(Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_NE(p.focused_within("contact_list_item"), nullptr) << p.focus_name().toStdString();
  p.key(Qt::Key_Return);
  EXPECT_TRUE(p.wait([&] { return p.flag("profile_panel_open"); }));
  p.key(Qt::Key_Escape);
  ASSERT_TRUE(p.wait([&] { return !p.flag("profile_panel_open"); }));

  // The call history: Enter on a call opens its chat as a click does.
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("tab_button_1"); }, 80, true)) << p.focus_name().toStdString();
  p.key(Qt::Key_Down);
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.find("call_log_item") != nullptr; }));
  ASSERT_TRUE(p.tab_until([&] { return p.focused_within("call_log_item") != nullptr; }, 8))
      << p.focus_name().toStdString();
  EXPECT_TRUE(Program::wears_ring(p.focused_within("call_log_item")));
  p.key(Qt::Key_Down);
  EXPECT_EQ(p.focused_within("call_log_item")->property("index").toInt(), 1);
  p.key(Qt::Key_Up);
  EXPECT_EQ(p.focused_within("call_log_item")->property("index").toInt(), 0);
  p.key(Qt::Key_Return);
  EXPECT_TRUE(p.wait([&] { return !p.text("open_chat_id").isEmpty() && p.prop("current_tab").toInt() == 0; }));

  // The update offer: found by the check in the settings, then a stop of its own. Its file
  // fails the digest check, so asking for it ends in the download's refusal and installs
  // nothing over the running program.
  p.service->control("/__control/updates", {{"case", "wrong-hash"}});
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("tab_button_0"); }, 80, true));
  for (int i = 0; i < 3; ++i) p.key(Qt::Key_Down);
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.find("settings_page") != nullptr; }));
  ASSERT_NO_FATAL_FAILURE(p.check_updates_by_keys());
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("update_banner_card"); })) << p.focus_name().toStdString();
  EXPECT_TRUE(Program::wears_ring(p.find("update_banner_card")));
  p.key(Qt::Key_Return);
  EXPECT_TRUE(p.wait([&] { return p.text("update_status") == QStringLiteral("загрузка не удалась"); }))
      << p.text("update_status").toStdString();
}

namespace {

// From anywhere in the side column: the side tab `downs` below «Чаты» chosen by keys (and,
// when `wait`, the window showing it).
void choose_side_tab(Program& p, int downs, bool wait) {
  ASSERT_TRUE(p.tab_until([&] { return p.focus_name().startsWith(QStringLiteral("tab_button_")); }, 80, true))
      << p.focus_name().toStdString();
  for (int i = 0; i < 3; ++i) p.key(Qt::Key_Up);
  for (int i = 0; i < downs; ++i) p.key(Qt::Key_Down);
  p.key(Qt::Key_Return);
  if (wait) {
    ASSERT_TRUE(p.wait([&] { return p.prop("current_tab").toInt() == downs; }));
  }
}

// With the contacts tab chosen: the keyboard on one of its rows.
void focus_contact_list(Program& p) {
  ASSERT_TRUE(p.wait([&] { return p.find("contact_list_item") != nullptr; }));
  ASSERT_TRUE(p.tab_until([&] { return p.focused_within("contact_list_item") != nullptr; }, 8))
      << p.focus_name().toStdString();
}

// The open chat's message rows as the window's model holds them (null without a window).
zz::ui::RowListModel* message_rows(Program& p) {
  auto* const window = qobject_cast<zz::ui::AppWindowBase*>(p.window());
  return window ? qobject_cast<zz::ui::RowListModel*>(window->messages()->property("message_model").value<QObject*>())
                : nullptr;
}

// Whether the keyboard is on boris's row of the contacts.
bool on_boris_contact(Program& p) {
  QQuickItem* at = p.focused_within("contact_list_item");
  const QString title = at ? at->property("title").toString() : QString();
  return title == QLatin1String("boris") || title.startsWith(QStringLiteral("Борис"));
}

}  // namespace

// A chat opened from elsewhere than the chat list (a call in the history, «Написать» in a
// contact's profile) leaves the keyboard where opening it from the chat list does: on the open
// chat's row, which wears the ring and is told to a reader as the focus; not on nothing, with
// the next Tab going back to the first stop of the window.
TEST(KeyboardEndToEnd, AChatOpenedFromTheCallsOrAProfileLeavesTheFocusOnItsRow) {
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  ASSERT_TRUE(p.wait([&] { return p.chat_row(kAnna) != nullptr; }));
  const auto choose_tab = [&](int downs) { choose_side_tab(p, downs, false); };
  struct Way {
    const char* what;
    std::function<void()> open;
  };
  const Way ways[] = {
      {"a call in the history",
       [&] {
         ASSERT_NO_FATAL_FAILURE(choose_tab(2));
         ASSERT_TRUE(p.wait([&] { return p.find("call_log_item") != nullptr; }));
         ASSERT_TRUE(p.tab_until([&] { return p.focused_within("call_log_item") != nullptr; }, 8))
             << p.focus_name().toStdString();
         // The newest call, with anna in her chat.
         for (int i = 0; i < 8 && p.focused_within("call_log_item")->property("index").toInt() > 0; ++i)
           p.key(Qt::Key_Up);
         p.key(Qt::Key_Return);
       }},
      {"«Написать» in a contact's profile",
       [&] {
         ASSERT_NO_FATAL_FAILURE(choose_tab(1));
         ASSERT_NO_FATAL_FAILURE(focus_contact_list(p));
         // Boris: his chat is not the one open.
         const auto on_boris = [&] { return on_boris_contact(p); };
         QStringList passed;
         for (int i = 0; i < 8; ++i) p.key(Qt::Key_Up);
         for (int i = 0; i < 8 && !on_boris(); ++i) {
           if (QQuickItem* at = p.focused_within("contact_list_item")) passed << at->property("title").toString();
           p.key(Qt::Key_Down);
         }
         ASSERT_TRUE(on_boris()) << passed.join(QStringLiteral(", ")).toStdString() << " focus "
                                 << p.focus_name().toStdString();
         p.key(Qt::Key_Return);
         ASSERT_TRUE(p.wait([&] { return p.flag("profile_panel_open"); }));
         ASSERT_TRUE(p.tab_until([&] { return p.focus_on("write_message_button"); }, 20))
             << p.focus_name().toStdString();
         p.key(Qt::Key_Return);
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    const QString before = p.text("open_chat_id");
    ASSERT_NO_FATAL_FAILURE(way.open());
    ASSERT_TRUE(p.wait([&] {
      return !p.text("open_chat_id").isEmpty() && p.text("open_chat_id") != before &&
             p.prop("current_tab").toInt() == 0 && !p.flag("profile_panel_open");
    }));
    const QString opened = p.text("open_chat_id");
    EXPECT_TRUE(p.wait([&] { return p.focused_chat() == opened; }))
        << "the focus is on " << p.focus_name().toStdString();
    EXPECT_TRUE(Program::wears_ring(p.focused_within("chat_list_item")));
    QAccessibleInterface* told = QAccessible::queryAccessibleInterface(p.focus());
    EXPECT_TRUE(told && told->role() == QAccessible::ListItem && told->state().focused);
  }
}

// The own profile opened from «Мой профиль» in the settings, its edit form opened from it and
// both closed by Escape: the focus goes back where it was at each step, to «Изменить профиль»
// and then to «Мой профиль», with no chat open as with one.
TEST(KeyboardEndToEnd, TheEditFormAndTheProfileGiveTheFocusBackWhenClosed) {
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  ASSERT_TRUE(p.wait([&] { return p.chat_row(kAnna) != nullptr; }));
  struct Case {
    const char* what;
    const char* chat;  // opened first, or none
  };
  const Case cases[] = {{"no chat open", nullptr}, {"a chat open", kAnna}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(p.tab_until([&] { return p.focus_name().startsWith(QStringLiteral("tab_button_")); }, 80, true))
        << p.focus_name().toStdString();
    if (c.chat) {
      for (int i = 0; i < 3; ++i) p.key(Qt::Key_Up);
      p.key(Qt::Key_Return);
      ASSERT_TRUE(p.wait([&] { return p.prop("current_tab").toInt() == 0; }));
      ASSERT_NO_FATAL_FAILURE(p.open_chat_by_keys(QString::fromLatin1(c.chat)));
      ASSERT_TRUE(p.tab_until([&] { return p.focus_name().startsWith(QStringLiteral("tab_button_")); }, 80, true))
          << p.focus_name().toStdString();
    }
    ASSERT_EQ(p.text("open_chat_id").isEmpty(), c.chat == nullptr);
    for (int i = 0; i < 3; ++i) p.key(Qt::Key_Down);
    p.key(Qt::Key_Return);
    ASSERT_TRUE(p.wait([&] { return p.find("settings_page") != nullptr; }));
    ASSERT_TRUE(p.tab_until([&] { return p.focus_on("settings_profile_button"); })) << p.focus_name().toStdString();
    QQuickItem* own = p.focus();
    p.key(Qt::Key_Return);
    ASSERT_TRUE(p.wait([&] { return p.flag("profile_panel_open") && p.find("edit_profile_button") != nullptr; }));
    ASSERT_TRUE(p.tab_until([&] { return p.focus_on("edit_profile_button"); }, 20)) << p.focus_name().toStdString();
    QQuickItem* edit = p.focus();
    p.key(Qt::Key_Return);
    ASSERT_TRUE(p.wait([&] { return p.focus_in("edit_form_name_field"); })) << p.focus_name().toStdString();

    p.key(Qt::Key_Escape);
    ASSERT_TRUE(p.wait([&] { return !p.flag("edit_form_open"); }));
    EXPECT_TRUE(p.wait([&] { return p.focus() == edit; }, 5000)) << "after the form: " << p.focus_name().toStdString();
    p.key(Qt::Key_Escape);
    ASSERT_TRUE(p.wait([&] { return !p.flag("profile_panel_open"); }));
    EXPECT_TRUE(p.wait([&] { return p.focus() == own; }, 5000))
        << "after the profile: " << p.focus_name().toStdString();
    // Where it stays once every turn the closing asked for has run.
    p.wait([] { return false; }, 300);
    EXPECT_EQ(p.focus(), own) << "after the profile: " << p.focus_name().toStdString();
  }
}

namespace {

// Where the focus may rest: never on a list without rows, which shows no ring and names nothing
// to a reader. Walks `presses` Tab stops forward, then as many back.
void expect_no_empty_list_stop(Program& p, int presses) {
  for (const bool back : {false, true}) {
    for (int i = 0; i < presses; ++i) {
      p.key(back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
      QQuickItem* at = p.focus();
      ASSERT_NE(at, nullptr);
      const bool empty_list = at->inherits("QQuickItemView") && at->property("count").toInt() == 0;
      EXPECT_FALSE(empty_list) << (back ? "Shift+Tab" : "Tab") << " rests on the empty list "
                               << at->objectName().toStdString();
    }
  }
}

}  // namespace

// An account without chats: the empty chat list is no Tab stop.
TEST(KeyboardEndToEnd, AnEmptyChatListIsNoTabStop) {
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start("empty@zazi.test"));
  ASSERT_TRUE(p.wait([&] { return p.received("GET", "/chats"); }));
  QQuickItem* chats = p.find("chats_panel");
  ASSERT_NE(chats, nullptr);
  ASSERT_EQ(chats->property("view").value<QQuickItem*>()->property("count").toInt(), 0);
  ASSERT_NO_FATAL_FAILURE(expect_no_empty_list_stop(p, 24));
}

// A chat without messages: its empty message list is no Tab stop (Shift+Tab from the composer
// goes on to the header's buttons); once a message comes, the list is one again.
TEST(KeyboardEndToEnd, AnEmptyMessageListIsNoTabStopUntilAMessageComes) {
  constexpr const char* kBoris = "6650b0000000000000000006";
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  ASSERT_TRUE(p.wait([&] { return p.chat_row(kBoris) != nullptr; }));
  ASSERT_NO_FATAL_FAILURE(p.open_chat_by_keys(QString::fromLatin1(kBoris)));
  ASSERT_TRUE(p.wait([&] { return p.received("GET", kBoris); }));
  QQuickItem* list = p.find("message_list");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->property("count").toInt(), 0);
  ASSERT_NO_FATAL_FAILURE(expect_no_empty_list_stop(p, 24));

  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("composer_input"); }));
  p.type(QStringLiteral("Первое"));
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return list->property("count").toInt() > 0; }));
  ASSERT_TRUE(p.tab_until([&] { return p.focused_message() != nullptr; }, 8, true)) << p.focus_name().toStdString();

  // That message deleted from its menu while it has the focus: the list is empty again, and
  // the focus is on the composer rather than on the list.
  zz::ui::RowListModel* const rows = message_rows(p);
  ASSERT_NE(rows, nullptr);
  // Sent, not only echoed: a message still being sent offers no deletion.
  ASSERT_TRUE(p.wait([&] {
    return rows->rowCount() == 1 && !rows->row(0).value("id").toString().startsWith(QStringLiteral("local:"));
  }));
  p.key(Qt::Key_Menu);
  ASSERT_TRUE(p.wait([&] { return p.focus_on("entry_reply"); })) << p.focus_name().toStdString();
  ASSERT_TRUE(p.down_to("entry_delete-me"));
  p.key(Qt::Key_Return);
  // Answered once it has the focus: a key the question never got confirms nothing.
  ASSERT_TRUE(p.wait([&] { return p.flag("confirm_dialog_open") && p.focus_in("action_confirm_dialog"); }))
      << p.focus_name().toStdString();
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return list->property("count").toInt() == 0; }));
  EXPECT_TRUE(p.wait([&] { return p.focus_on("composer_input"); })) << p.focus_name().toStdString();
  // Emptied, it is no Tab stop once it has laid out its change (the focus moved on from the
  // message already as the deletion was confirmed).
  EXPECT_TRUE(p.wait([&] { return !list->activeFocusOnTab(); }));
  ASSERT_NO_FATAL_FAILURE(expect_no_empty_list_stop(p, 24));
}

// A menu opened by the pointer lights no entry (the arrows then reach the first one); opened
// by keys, its first entry has the focus. With the schedule menu open, Escape closes that
// menu alone: the reply being written stays.
TEST(KeyboardEndToEnd, MenusLightAnEntryOnlyWhenOpenedByKeys) {
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test", [](zz::test::ServiceDouble& s) {
    ASSERT_EQ(s.control("/__control/messages/seed").status, 200);
  }));
  ASSERT_TRUE(p.wait([&] { return p.chat_row(kBusy) != nullptr; }));
  ASSERT_NO_FATAL_FAILURE(p.open_chat_by_keys(QString::fromLatin1(kBusy)));

  struct PointerOpened {
    const char* button;
    const char* column;
    const char* first_entry;
  };
  for (const PointerOpened& m : {PointerOpened{"chat_actions_button", "chat_header_menu_column", "entry_info"},
                                 PointerOpened{"new_chat_button", "new_chat_menu_column", "new_chat_menu_chat"}}) {
    SCOPED_TRACE(m.column);
    ASSERT_NO_FATAL_FAILURE(p.click(m.button));
    ASSERT_TRUE(p.wait([&] { return p.find(m.column) != nullptr; }));
    p.wait([] { return false; }, 100);
    EXPECT_FALSE(Program::wears_ring(p.find(m.column)));
    EXPECT_FALSE(p.focus_on(m.first_entry));
    p.key(Qt::Key_Down);
    EXPECT_TRUE(p.focus_on(m.first_entry)) << p.focus_name().toStdString();
    p.key(Qt::Key_Escape);
    ASSERT_TRUE(p.wait([&] { return p.find(m.column) == nullptr; }));
  }

  // A reply being written, then the schedule menu: Escape closes the menu, the reply stays.
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("composer_input"); }));
  ASSERT_TRUE(p.tab_until([&] { return p.focused_message() != nullptr; }, 8, true)) << p.focus_name().toStdString();
  p.key(Qt::Key_Menu);
  ASSERT_TRUE(p.wait([&] { return p.focus_on("entry_reply"); })) << p.focus_name().toStdString();
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return !p.text("reply_author").isEmpty() && p.focus_on("composer_input"); }));
  p.type(QStringLiteral("later"));
  ASSERT_NO_FATAL_FAILURE(p.click("schedule_send_button"));
  ASSERT_TRUE(p.wait([&] { return p.find("schedule_menu_column") != nullptr; }));
  p.wait([] { return false; }, 100);
  EXPECT_FALSE(Program::wears_ring(p.find("schedule_menu_column")));
  p.key(Qt::Key_Escape);
  EXPECT_TRUE(p.wait([&] { return p.find("schedule_menu_column") == nullptr; }));
  EXPECT_FALSE(p.text("reply_author").isEmpty());
  EXPECT_EQ(p.find("composer_input")->property("text").toString(), QStringLiteral("later"));

  // By keys the schedule menu's first entry has the focus, and Escape gives it back.
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("schedule_send_button"); }, 8)) << p.focus_name().toStdString();
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.find("schedule_menu_column") != nullptr; }));
  EXPECT_TRUE(p.wait([&] { return p.focus_on("entry_h1"); })) << p.focus_name().toStdString();
  p.key(Qt::Key_Escape);
  EXPECT_TRUE(p.wait([&] { return p.find("schedule_menu_column") == nullptr; }));
  EXPECT_FALSE(p.text("reply_author").isEmpty());
  EXPECT_TRUE(p.wait([&] { return p.focus_on("schedule_send_button"); })) << p.focus_name().toStdString();
}

// The four menus as a screen reader listening from the start meets them: each opened by keys
// is a popup menu named for what it offers, its focused entry a menu item. (With a reader
// listening, Qt Quick gives a popup's item settings of its own as it is made.)
TEST(KeyboardEndToEnd, MenusAreHeardAsPopupMenusWhileAReaderListens) {
  Program p;
  AlertLog log;
  ASSERT_NO_FATAL_FAILURE(p.start_in_busy_chat());
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("composer_input"); }));
  p.type(QStringLiteral("later"));

  struct Menu {
    const char* title;
    std::function<void()> open_by_keys;
    const char* first_entry;
    const char* column;
  };
  const Menu menus[] = {
      {"Действия с чатом",
       [&] {
         ASSERT_TRUE(p.tab_until([&] { return p.focus_on("chat_actions_button"); }));
         p.key(Qt::Key_Return);
       },
       "entry_info", "chat_header_menu_column"},
      {"Новый чат",
       [&] {
         ASSERT_TRUE(p.tab_until([&] { return p.focus_on("new_chat_button"); }, 80, true));
         p.key(Qt::Key_Space);
       },
       "new_chat_menu_chat", "new_chat_menu_column"},
      {"Действия с сообщением",
       [&] {
         ASSERT_TRUE(p.tab_until([&] { return p.focus_on("composer_input"); }));
         ASSERT_TRUE(p.tab_until([&] { return p.focused_message() != nullptr; }, 8, true));
         p.key(Qt::Key_Menu);
       },
       "entry_reply", "message_menu_column"},
      {"Отправить позже",
       [&] {
         ASSERT_TRUE(p.tab_until([&] { return p.focus_on("schedule_send_button"); }));
         p.key(Qt::Key_Return);
       },
       "entry_h1", "schedule_menu_column"},
  };
  for (const Menu& m : menus) {
    SCOPED_TRACE(m.column);
    ASSERT_NO_FATAL_FAILURE(m.open_by_keys());
    ASSERT_TRUE(p.wait([&] { return p.focus_on(m.first_entry); })) << p.focus_name().toStdString();
    EXPECT_EQ(menu_as_heard(p.focus(), QString::fromUtf8(m.title)), "");
    p.key(Qt::Key_Escape);
    ASSERT_TRUE(p.wait([&] { return p.find(m.column) == nullptr; }));
  }
}

// Another window taking the focus leaves the program's where the user had it: nothing moves
// it into the composer (whose caret would blink on in a window nobody looks at), and coming
// back finds the focus on the same item, for each place it can be in an open chat.
TEST(KeyboardEndToEnd, LeavingTheWindowKeepsTheFocusWhereItWas) {
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start_in_busy_chat());
  QQuickItem* composer = p.find("composer_input");
  ASSERT_NE(composer, nullptr);

  struct Place {
    const char* name;
    std::function<bool()> reach;
  };
  const Place places[] = {
      {"the composer", [&] { return p.tab_until([&] { return p.focus_on("composer_input"); }); }},
      {"a message", [&] { return p.tab_until([&] { return p.focused_message() != nullptr; }, 8, true); }},
      // Not the one the list makes current when it takes the focus afresh (the newest in view).
      {"an older message",
       [&] {
         if (!p.tab_until([&] { return p.focused_message() != nullptr; }, 8, true)) return false;
         QQuickItem* first = p.focused_message();
         p.key(Qt::Key_Up);
         return p.wait([&] { return p.focused_message() != nullptr && p.focused_message() != first; });
       }},
      {"a chat row", [&] { return p.tab_until([&] { return !p.focused_chat().isEmpty(); }); }},
  };
  QWindow other;
  other.resize(40, 40);
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    ASSERT_TRUE(place.reach()) << p.focus_name().toStdString();
    QQuickItem* had = p.focus();

    other.show();
    other.requestActivate();
    ASSERT_TRUE(p.wait([&] { return !p.window()->isActive(); }));
    p.wait([] { return false; }, 300);  // what runs once the focus change is over
    EXPECT_FALSE(composer->hasActiveFocus());
    EXPECT_FALSE(composer->property("cursorVisible").toBool());

    other.hide();
    p.window()->requestActivate();
    ASSERT_TRUE(p.wait([&] { return p.window()->isActive(); }));
    p.wait([] { return false; }, 300);
    EXPECT_EQ(p.focus(), had) << p.focus_name().toStdString();
  }
}

// What a screen reader hears while the keys move and messages come in: the chat-list row the
// arrows reach is the focus it is told of (so the chat is named, not only the list), and a
// message from someone else, in the open chat or in another (also the one whose row has the
// focus, whose new name a reader does not speak), is announced once by the window's live
// region (a notification shown with the words).
TEST(KeyboardEndToEnd, ScreenReaderHearsTheFocusedRowAndNewMessages) {
  Program p;
  AlertLog log;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test", [](zz::test::ServiceDouble& s) {
    ASSERT_EQ(s.control("/__control/messages/seed").status, 200);
  }));
  ASSERT_TRUE(p.wait([&] { return p.chat_row(kAnna) != nullptr && p.chat_row(kBusy) != nullptr; }));
  ASSERT_TRUE(p.tab_until([&] { return !p.focused_chat().isEmpty(); }));
  // The top row's ring is drawn whole: the list's edge, which clips its rows, cuts none of it.
  {
    QQuickItem* top = nullptr;
    for (QQuickItem* item : p.all(QStringLiteral("chat_list_item")))
      if (item->property("index").toInt() == 0) top = item;
    ASSERT_NE(top, nullptr);
    ASSERT_TRUE(top->hasActiveFocus()) << p.focus_name().toStdString();
    QQuickItem* ring = nullptr;
    for (const ItemInfo& i : QmlHarness::walk(top))
      if (i.visible && i.object_name == "focusRing") ring = i.item;
    ASSERT_NE(ring, nullptr);
    QQuickItem* view = top->parentItem()->parentItem();  // the rows' content item, then the view
    ASSERT_TRUE(view && view->clip());
    const QRectF seen = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
    const QRectF drawn = ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()));
    EXPECT_TRUE(seen.contains(drawn)) << "ring " << drawn.y() << ".." << drawn.bottom() << " x " << drawn.x() << ".."
                                      << drawn.right() << ", list " << seen.y() << ".." << seen.bottom() << " x "
                                      << seen.x() << ".." << seen.right();
  }
  auto last_focus = [] {
    const auto& events = AlertLog::events();
    for (auto e = events.rbegin(); e != events.rend(); ++e)
      if (e->type == QAccessible::Focus) return *e;
    return AlertLog::Event{
        QAccessible::Focus, QAccessible::NoRole, QStringLiteral("<no focus event>"), nullptr, false, false, {}, {}, {}};
  };
  for (int i = 0; i < 2; ++i) {
    const size_t before = AlertLog::events().size();
    p.key(Qt::Key_Down);
    const QString chat = p.focused_chat();
    QQuickItem* row = p.chat_row(chat);
    ASSERT_NE(row, nullptr);
    const AlertLog::Event heard = last_focus();
    EXPECT_EQ(heard.object, row) << heard.name.toStdString();
    EXPECT_EQ(heard.role, QAccessible::ListItem) << heard.name.toStdString();
    EXPECT_TRUE(heard.name.startsWith(row->property("title").toString())) << heard.name.toStdString();
    // A focused row says it can take the focus, and can still be pressed (it opens its chat).
    EXPECT_TRUE(Program::state_of(row).focusable);
    QAccessibleInterface* told = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(told, nullptr);
    ASSERT_NE(told->actionInterface(), nullptr);
    // Pressing is its first action, the one a reader's "activate" runs.
    EXPECT_EQ(told->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction());
    // The move tells the new row alone: the list is not told as focused on the way (a reader
    // would say "Чаты" before every row).
    for (size_t e = before; e < AlertLog::events().size(); ++e) {
      if (AlertLog::events()[e].type == QAccessible::Focus) {
        EXPECT_EQ(AlertLog::events()[e].object, row) << AlertLog::events()[e].name.toStdString();
      }
    }
  }

  // The list is reached at the open chat's row: coming back into it by Tab tells that row,
  // and only it, not first the row the arrows last stood on, nor the list.
  for (int i = 0; i < 7; ++i) p.key(Qt::Key_Down);
  const QString opened = p.focused_chat();
  ASSERT_FALSE(opened.isEmpty());
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.text("open_chat_id") == opened; }));
  ASSERT_TRUE(p.tab_until([&] { return !p.focused_chat().isEmpty(); }, 30, true)) << p.focus_name().toStdString();
  for (int i = 0; i < 12; ++i) p.key(Qt::Key_Up);
  ASSERT_NE(p.focused_chat(), opened);
  p.key(Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_TRUE(p.focused_chat().isEmpty()) << p.focus_name().toStdString();
  {
    const size_t entering = AlertLog::events().size();
    p.key(Qt::Key_Tab);
    p.wait([] { return false; }, 100);
    ASSERT_EQ(p.focused_chat(), opened) << p.focus_name().toStdString();
    QList<QObject*> told;
    QStringList names;
    for (size_t e = entering; e < AlertLog::events().size(); ++e) {
      if (AlertLog::events()[e].type == QAccessible::Focus) {
        told << AlertLog::events()[e].object;
        names << AlertLog::events()[e].name;
      }
    }
    EXPECT_EQ(told, QList<QObject*>{p.chat_row(opened)}) << names.join(" | ").toStdString();
  }
  for (int i = 0; i < 12; ++i) p.key(Qt::Key_Up);

  ASSERT_NO_FATAL_FAILURE(p.open_chat_by_keys(QString::fromLatin1(kAnna)));
  // In the message list the message the arrows reach is told as a focused list item, one
  // that says it can take the focus, named by its spoken label.
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("composer_input"); }));
  // Reaching the list tells the message that takes the focus, and only it: not first the
  // list ("Сообщения"), which a reader would say before every entry.
  size_t entering = 0;
  for (int i = 0; i < 8 && p.focused_message() == nullptr; ++i) {
    entering = AlertLog::events().size();
    p.key(Qt::Key_Backtab, Qt::ShiftModifier);
  }
  ASSERT_NE(p.focused_message(), nullptr) << p.focus_name().toStdString();
  p.wait([] { return false; }, 100);
  {
    QStringList told;
    for (size_t e = entering; e < AlertLog::events().size(); ++e)
      if (AlertLog::events()[e].type == QAccessible::Focus) told << AlertLog::events()[e].name;
    EXPECT_EQ(told, QStringList{p.focused_message()->property("accessible_label").toString()})
        << told.join(" | ").toStdString();
  }
  p.key(Qt::Key_Up);
  {
    QQuickItem* message = p.focused_message();
    ASSERT_NE(message, nullptr);
    const AlertLog::Event heard = last_focus();
    EXPECT_EQ(heard.object, message) << heard.name.toStdString();
    EXPECT_EQ(heard.role, QAccessible::ListItem) << heard.name.toStdString();
    EXPECT_EQ(heard.name, message->property("accessible_label").toString());
    const QAccessible::State said = Program::state_of(message);
    EXPECT_TRUE(said.focused);
    EXPECT_TRUE(said.focusable);
  }
  p.key(Qt::Key_Escape);
  ASSERT_TRUE(p.wait([&] { return p.focus_on("composer_input"); })) << p.focus_name().toStdString();
  // Each message is told once, wherever the focus is: in the open chat, the same words again,
  // in another chat, and in the chat whose row has the focus (whose name changes with it).
  const auto in_composer = [&] {
    return p.focus_on("composer_input") || p.tab_until([&] { return p.focus_on("composer_input"); });
  };
  const auto on_row = [&](const char* chat) {
    return [&p, chat] {
      if (!p.tab_until([&] { return !p.focused_chat().isEmpty(); })) return false;
      for (int i = 0; i < 12 && p.focused_chat() != QLatin1String(chat); ++i) p.key(Qt::Key_Down);
      for (int i = 0; i < 12 && p.focused_chat() != QLatin1String(chat); ++i) p.key(Qt::Key_Up);
      return p.focused_chat() == QLatin1String(chat);
    };
  };
  // What is heard: the text, and in a group its sender first, as its bubble shows it.
  const struct {
    const char* chat;
    const char* text;
    std::function<bool()> focus;
    const char* heard;
  } incoming[] = {{kAnna, "Привет из открытого чата", in_composer, "Привет из открытого чата"},
                  {kAnna, "Привет из открытого чата", in_composer, "Привет из открытого чата"},
                  {kBusy, "Привет из другого чата", in_composer, "Привет из другого чата"},
                  {kBusy, "Привет строке с фокусом", on_row(kBusy), "Привет строке с фокусом"},
                  {kGroup, "Привет группе из другого чата", in_composer, "anna: Привет группе из другого чата"},
                  {kGroup, "Привет строке группы", on_row(kGroup), "anna: Привет строке группы"}};
  for (const auto& m : incoming) {
    SCOPED_TRACE(m.text);
    ASSERT_TRUE(m.focus()) << p.focus_name().toStdString();
    p.wait([] { return false; }, 200);
    const size_t from = AlertLog::events().size();
    const QString words = QString::fromUtf8(m.heard);
    const auto written = p.service->control(
        "/__control/messages/act",
        {{"email", "anna@zazi.test"}, {"chatId", m.chat}, {"action", "write"}, {"text", m.text}});
    ASSERT_EQ(written.status, 200) << written.error;
    EXPECT_TRUE(p.wait([&] { return AlertLog::times_told(words, from) > 0; }, 10000));
    p.wait([] { return false; }, 500);  // anything told after the first
    EXPECT_EQ(AlertLog::times_told(words, from), 1);
    EXPECT_EQ(AlertLog::times_told(QString::fromUtf8(m.text), from), 1);
  }

  // Dialogs are dialogs: modal, and the focus they take is told as theirs, so the
  // confirmation's question is read.
  auto heard_dialog = [&](const char* name, const QString& words) {
    QQuickItem* dialog = p.find(name);
    ASSERT_NE(dialog, nullptr) << name;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(dialog);
    ASSERT_NE(a, nullptr) << name;
    EXPECT_EQ(a->role(), QAccessible::Dialog) << name;
    EXPECT_TRUE(a->state().modal) << name;
    const AlertLog::Event heard = last_focus();
    EXPECT_EQ(heard.role, QAccessible::Dialog) << name << ": " << heard.name.toStdString();
    EXPECT_TRUE(heard.name.contains(words)) << name << ": " << heard.name.toStdString();
  };
  ASSERT_NO_FATAL_FAILURE(p.open_chat_by_keys(QString::fromLatin1(kGroup)));
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("chat_actions_button"); }));
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.focus_on("entry_info"); }));
  ASSERT_TRUE(p.down_to("entry_clear"));
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.flag("confirm_dialog_open") && p.focus_in("action_confirm_dialog"); }));
  p.wait([] { return false; }, 100);
  heard_dialog("action_confirm_dialog", p.text("confirm_text"));
  p.key(Qt::Key_Escape);
  ASSERT_TRUE(p.wait([&] { return !p.flag("confirm_dialog_open"); }));

  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("new_chat_button"); }, 80, true));
  p.key(Qt::Key_Space);
  ASSERT_TRUE(p.wait([&] { return p.focus_on("new_chat_menu_chat"); })) << p.focus_name().toStdString();
  p.key(Qt::Key_Down);
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.flag("picker_open") && p.focus_in("picker_dialog"); }));
  p.wait([] { return false; }, 100);
  QAccessibleInterface* picker = QAccessible::queryAccessibleInterface(p.find("picker_dialog"));
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->role(), QAccessible::Dialog);
  EXPECT_TRUE(picker->state().modal);
  EXPECT_FALSE(picker->text(QAccessible::Name).isEmpty());
  p.key(Qt::Key_Escape);
  ASSERT_TRUE(p.wait([&] { return !p.flag("picker_open"); }));
}

// The emoji and sticker panel by keys: Enter on its button opens it with the focus on the
// emoji grid; the arrows move the focused cell (Right along a row, Down to the next row), and
// Enter puts the focused emoji in the composer. The grid and the tab strip are one stop each;
// Right in the strip reaches a sticker pack and Enter shows it; Enter on a focused sticker
// sends it. Escape closes the panel and gives the focus back to its button. Every tab and
// cell is reached.
TEST(KeyboardEndToEnd, EmojiPanelByKeys) {
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  ASSERT_TRUE(p.wait([&] { return p.chat_row(kAnna) != nullptr; }));
  ASSERT_NO_FATAL_FAILURE(p.open_chat_by_keys(QString::fromLatin1(kAnna)));
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("composer_input"); }));
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("emoji_button"); }, 4, true)) << p.focus_name().toStdString();
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.find("emoji_grid") != nullptr; }));
  ASSERT_TRUE(p.wait([&] { return p.focus_on("emoji_cell_0"); })) << p.focus_name().toStdString();
  EXPECT_TRUE(Program::wears_ring(p.focus()));
  // The panel is made, and its grid takes the focus, before the chat view's column gives its
  // slot a width, at the window's next polish, which a busy machine may not have reached yet:
  // the grid's columns are read once it stands at its width.
  QQuickItem* slot = p.find("slot_emoji_panel");
  ASSERT_NE(slot, nullptr);
  ASSERT_TRUE(p.wait([&] { return slot->width() > 0 && !QQuickTest::qIsPolishScheduled(slot->parentItem()); }));
  QQuickItem* grid = p.find("emoji_grid");
  const int columns = int(grid->width() / grid->property("cellWidth").toReal());
  const int cells = grid->property("count").toInt();
  ASSERT_GT(columns, 1);
  p.key(Qt::Key_Right);
  EXPECT_TRUE(p.focus_on("emoji_cell_1")) << p.focus_name().toStdString();
  p.key(Qt::Key_Down);
  const std::string below = "emoji_cell_" + std::to_string(1 + columns);
  ASSERT_TRUE(p.focus_on(below.c_str())) << p.focus_name().toStdString();
  // Every cell is reached by the arrows, the last one scrolled into view.
  QSet<QString> reached;
  for (int i = 0; i < cells + 2; ++i) {
    if (p.focus()) reached.insert(p.focus_name());
    p.key(Qt::Key_Right);
  }
  for (int i = 0; i < cells; ++i) {
    if (p.focus()) reached.insert(p.focus_name());
    p.key(Qt::Key_Left);
  }
  int cells_reached = 0;
  for (const QString& n : reached) cells_reached += n.startsWith(QStringLiteral("emoji_cell_")) ? 1 : 0;
  EXPECT_EQ(cells_reached, cells);
  ASSERT_TRUE(p.focus_on("emoji_cell_0")) << p.focus_name().toStdString();
  p.key(Qt::Key_Down);
  const QString emoji = p.focus()->property("modelData").toString();
  ASSERT_FALSE(emoji.isEmpty());
  p.key(Qt::Key_Return);
  EXPECT_TRUE(p.wait([&] { return p.find("composer_input")->property("text").toString() == emoji; }))
      << p.find("composer_input")->property("text").toString().toStdString();

  // Back to the panel by Shift+Tab: the grid is one stop (its focused cell), the strip the next.
  ASSERT_TRUE(p.tab_until([&] { return p.focused_within("emoji_grid") != nullptr; }, 6, true))
      << p.focus_name().toStdString();
  EXPECT_EQ(p.focus_name(), QString::fromStdString("emoji_cell_" + std::to_string(columns)));
  p.key(Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_TRUE(p.focus_on("emoji_tab")) << p.focus_name().toStdString();
  EXPECT_TRUE(Program::wears_ring(p.focus()));
  EXPECT_TRUE(Program::state_of(p.focus()).selected);
  p.key(Qt::Key_Right);
  ASSERT_TRUE(p.focus_on("pack_tab_0")) << p.focus_name().toStdString();
  int tabs = 1;
  while (p.find(("pack_tab_" + std::to_string(tabs)).c_str())) {
    p.key(Qt::Key_Right);
    EXPECT_EQ(p.focus_name(), QString::fromStdString("pack_tab_" + std::to_string(tabs)));
    ++tabs;
  }
  for (int i = 1; i < tabs; ++i) p.key(Qt::Key_Left);
  ASSERT_TRUE(p.focus_on("pack_tab_0")) << p.focus_name().toStdString();
  p.key(Qt::Key_Return);
  // The grid makes its cells when it next lays itself out, after its model has filled: a
  // Tab before that has no cell to go to.
  ASSERT_TRUE(p.wait([&] {
    QQuickItem* stickers = p.find("sticker_grid");
    return stickers && stickers->property("count").toInt() > 1 && p.find("sticker_cell_1") != nullptr;
  }));
  EXPECT_TRUE(p.focus_on("pack_tab_0")) << p.focus_name().toStdString();
  EXPECT_TRUE(Program::state_of(p.focus()).selected);
  p.key(Qt::Key_Tab);
  ASSERT_TRUE(p.focus_on("sticker_cell_0")) << p.focus_name().toStdString();
  p.key(Qt::Key_Right);
  ASSERT_TRUE(p.focus_on("sticker_cell_1")) << p.focus_name().toStdString();
  const std::string path = p.focus()->property("path").toString().toStdString();
  ASSERT_FALSE(path.empty());
  p.clear_requests();
  p.key(Qt::Key_Return);
  EXPECT_TRUE(p.wait([&] { return p.received("POST", "/api/messages", path); }));

  // Escape closes the panel; the focus is back on its button.
  ASSERT_TRUE(p.focused_within("emoji_panel") != nullptr) << p.focus_name().toStdString();
  p.key(Qt::Key_Escape);
  ASSERT_TRUE(p.wait([&] { return p.find("emoji_panel") == nullptr; }));
  EXPECT_TRUE(p.wait([&] { return p.focus_on("emoji_button"); })) << p.focus_name().toStdString();
  std::cout << "emoji panel: " << tabs << " tabs and " << cells_reached << " of " << cells
            << " emoji cells reached by keys\n";
}

// Every control inside a message is reached from the focused message by keys, in the chat of
// every kind of message: Right from the message goes to its first control (photo, video,
// file, play, poll option, reaction, the quote), Right and Left move along them, Escape is
// back on the message; links are opened from the message menu. Each control is the focus a
// screen reader is told of, by its name, and each picture is named. Enter on the photo opens
// the viewer, where "Открыть в программе" is a stop; Escape closes it with the focus back on
// the photo. Enter on a poll option votes, on a reaction chip reacts.
TEST(KeyboardEndToEnd, ControlsInsideAMessageByKeys) {
  Program p;
  AlertLog log;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  ASSERT_NO_FATAL_FAILURE(p.open_kinds_chat_by_keys());
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("composer_input"); }));
  ASSERT_TRUE(p.tab_until([&] { return p.focused_message() != nullptr; }, 8, true)) << p.focus_name().toStdString();

  const auto last_focus = [] {
    const auto& events = AlertLog::events();
    for (auto e = events.rbegin(); e != events.rend(); ++e)
      if (e->type == QAccessible::Focus) return *e;
    return AlertLog::Event{
        QAccessible::Focus, QAccessible::NoRole, QStringLiteral("<no focus event>"), nullptr, false, false, {}, {}, {}};
  };
  // The controls of a message: the buttons inside it a screen reader is shown (what a pointer
  // can press there).
  const auto controls_of = [](QQuickItem* row) {
    QSet<QQuickItem*> out;
    std::vector<QAccessibleInterface*> nodes;
    zz::test::accessible_nodes(QAccessible::queryAccessibleInterface(row), nodes);
    for (QAccessibleInterface* a : nodes) {
      auto* item = qobject_cast<QQuickItem*>(a->object());
      if (item && item != row && a->role() == QAccessible::Button && !a->state().invisible && effectively_visible(item))
        out.insert(item);
    }
    return out;
  };
  int interactive = 0, reached = 0, links = 0, link_entries = 0;
  QStringList missed, unnamed_pictures;
  // Where the first photo, open poll's option and reaction chip were met: the row and how
  // many presses of Right reach it (rows are made anew as the list moves).
  struct Place {
    int row = -1;
    int rights = 0;
  };
  Place photo, poll_option, chip;
  // Up the loaded messages from the newest, each one's controls walked by Right.
  for (int step = 0; step < 200; ++step) {
    QQuickItem* row = p.focused_message();
    ASSERT_NE(row, nullptr) << p.focus_name().toStdString();
    ASSERT_EQ(p.focus(), row);
    const int index = p.focused_message_index();
    const QSet<QQuickItem*> want = controls_of(row);
    interactive += int(want.size());
    QSet<QQuickItem*> got;
    for (int i = 0; i <= want.size(); ++i) {
      p.key(Qt::Key_Right);
      if (p.focus() == row || !want.contains(p.focus()) || got.contains(p.focus())) break;
      got.insert(p.focus());
      EXPECT_TRUE(Program::wears_ring(p.focus())) << p.focus_name().toStdString();
      const AlertLog::Event heard = last_focus();
      EXPECT_EQ(heard.object, p.focus()) << "row " << index << ": " << heard.name.toStdString();
      EXPECT_FALSE(heard.name.trimmed().isEmpty()) << "row " << index;
      const QString kind = p.focus()->objectName();
      const auto note = [&](Place& place) {
        if (place.row < 0) place = Place{index, i + 1};
      };
      if (kind == QLatin1String("BubbleImage") && p.focus()->property("kind").toString() == "image") note(photo);
      if (kind == QLatin1String("BubblePollOption") && !p.focus()->property("closed").toBool() &&
          !p.focus()->property("chosen").toBool())
        note(poll_option);
      if (kind == QLatin1String("BubbleReactionChip")) note(chip);
    }
    reached += int(got.size());
    for (QQuickItem* c : want)
      if (!got.contains(c)) missed << QStringLiteral("row %1: %2").arg(index).arg(c->objectName());
    for (const ItemInfo& i : QmlHarness::walk(row)) {
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(i.item);
      if (a && a->role() == QAccessible::Graphic && effectively_visible(i.item) &&
          a->text(QAccessible::Name).trimmed().isEmpty())
        unnamed_pictures << QStringLiteral("row %1: %2").arg(index).arg(i.object_name);
    }
    // Back on the message: Escape from a control, Left from the first one.
    if (p.focus() != row) {
      p.key(Qt::Key_Escape);
      EXPECT_EQ(p.focus(), row) << "row " << index << ": " << p.focus_name().toStdString();
    }
    if (!want.isEmpty()) {
      p.key(Qt::Key_Right);
      p.key(Qt::Key_Left);
      EXPECT_EQ(p.focus(), row) << "row " << index << ": " << p.focus_name().toStdString();
    }
    // A link in the text: the message menu opens it.
    if (row->property("text").toString().contains(QStringLiteral("https://"))) {
      ++links;
      p.key(Qt::Key_Menu);
      ASSERT_TRUE(p.wait([&] { return p.find("message_menu_column") != nullptr; }));
      if (p.find("entry_link") != nullptr) ++link_entries;
      p.key(Qt::Key_Escape);
      ASSERT_TRUE(p.wait([&] { return p.find("message_menu_column") == nullptr && p.focused_message() == row; }));
    }
    p.key(Qt::Key_Up);
    if (p.focused_message_index() == index) break;
  }
  EXPECT_TRUE(missed.isEmpty()) << missed.join(", ").toStdString();
  EXPECT_TRUE(unnamed_pictures.isEmpty()) << unnamed_pictures.join(", ").toStdString();
  EXPECT_GE(interactive, 20);
  EXPECT_EQ(reached, interactive);
  EXPECT_GT(links, 0);
  EXPECT_EQ(link_entries, links);
  std::cout << "message controls: " << reached << " of " << interactive << " reached by keys; links " << link_entries
            << " of " << links << " in the message menu\n";
  ASSERT_GE(photo.row, 0);
  ASSERT_GE(poll_option.row, 0);
  ASSERT_GE(chip.row, 0);

  // Reaches a noted control again: Up or Down to its message, then Right.
  const auto reach = [&](const Place& place, const char* kind) {
    for (int i = 0; i < 200 && p.focused_message_index() != place.row; ++i)
      p.key(p.focused_message_index() > place.row ? Qt::Key_Up : Qt::Key_Down);
    if (p.focused_message() && p.focus() != p.focused_message()) p.key(Qt::Key_Escape);
    for (int i = 0; i < place.rights; ++i) p.key(Qt::Key_Right);
    return p.focus_on(kind);
  };
  // The photo by Enter: the viewer opens and holds the keys; "Открыть в программе" is a stop.
  ASSERT_TRUE(reach(photo, "BubbleImage")) << p.focus_name().toStdString();
  QPointer<QQuickItem> photo_item = p.focus();
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.flag("media_viewer_open") && p.focus_in("media_viewer"); }))
      << p.focus_name().toStdString();
  EXPECT_TRUE(p.tab_until([&] { return p.focus_on("viewer_open_externally"); }, 4)) << p.focus_name().toStdString();
  EXPECT_TRUE(Program::wears_ring(p.focus()));
  EXPECT_TRUE(p.save_screenshots(QStringLiteral("keyboard_focus_viewer_open_externally")));
  p.key(Qt::Key_Escape);
  ASSERT_TRUE(p.wait([&] { return !p.flag("media_viewer_open"); }));
  EXPECT_TRUE(p.wait([&] { return photo_item && p.focus() == photo_item; })) << p.focus_name().toStdString();

  // An open poll's option by Enter votes (the option turns to the user's choice); a reaction
  // chip by Space reacts.
  // The message's controls are made anew with the answer: the focus stays on the control
  // pressed, not fallen to the list with no message or control holding it.
  const auto still_on = [&](const char* kind, const QString& text_property, const QString& text) {
    p.wait([] { return false; }, 300);
    QQuickItem* message = p.focused_message();
    EXPECT_TRUE(p.focus_on(kind) && message != nullptr && message->isAncestorOf(p.focus()) &&
                p.focus()->property(text_property.toLatin1().constData()).toString() == text)
        << kind << " pressed, the focus is on " << p.focus_name().toStdString();
    EXPECT_TRUE(Program::wears_ring(p.focus())) << p.focus_name().toStdString();
    const AlertLog::Event heard = last_focus();
    EXPECT_EQ(heard.object, p.focus()) << heard.name.toStdString();
  };
  ASSERT_TRUE(reach(poll_option, "BubblePollOption")) << p.focus_name().toStdString();
  const QString voted = p.focus()->property("text").toString();
  p.key(Qt::Key_Return);
  EXPECT_TRUE(p.wait([&] {
    for (QQuickItem* o : p.all(QStringLiteral("BubblePollOption")))
      if (o->property("text").toString() == voted && o->property("chosen").toBool()) return true;
    return false;
  })) << voted.toStdString();
  still_on("BubblePollOption", QStringLiteral("text"), voted);
  if (p.focused_message() != nullptr && p.focus() != p.focused_message()) p.key(Qt::Key_Escape);
  ASSERT_TRUE(reach(chip, "BubbleReactionChip")) << p.focus_name().toStdString();
  const QString emoji = p.focus()->property("emoji").toString();
  const bool was_mine = p.focus()->property("mine").toBool();
  p.clear_requests();
  p.key(Qt::Key_Space);
  EXPECT_TRUE(p.wait([&] { return p.received("POST", "/reactions") || p.received("DELETE", "/reactions"); }));
  EXPECT_TRUE(p.wait([&] {
    for (QQuickItem* c : p.all(QStringLiteral("BubbleReactionChip")))
      if (c->property("emoji").toString() == emoji && c->property("mine").toBool() != was_mine) return true;
    return false;
  }));
  still_on("BubbleReactionChip", QStringLiteral("emoji"), emoji);
}

// The rows the message list keeps made beyond its view (made ahead for scrolling) are not on
// screen, and a screen reader is not told they are; the rows in view are.
TEST(KeyboardEndToEnd, RowsBeyondTheListsViewAreNotOnScreen) {
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start_in_busy_chat());
  QQuickItem* list = p.find("message_list");
  ASSERT_NE(list, nullptr);
  int in_view = 0, beyond = 0;
  QStringList wrong;
  // The rows as they stand: how many lie in the view and beyond it, and those that say otherwise.
  const auto look = [&] {
    in_view = beyond = 0;
    wrong.clear();
    const QRectF view = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
    std::vector<QAccessibleInterface*> nodes;
    zz::test::accessible_nodes(QAccessible::queryAccessibleInterface(list), nodes);
    for (QAccessibleInterface* a : nodes) {
      auto* row = qobject_cast<QQuickItem*>(a->object());
      if (a->role() != QAccessible::ListItem || !row || !row->isVisible()) continue;
      const QRectF at = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
      const bool shown = at.intersects(view);
      const QAccessible::State said = a->state();
      (shown ? in_view : beyond) += 1;
      if ((!said.invisible && !said.offscreen) != shown)
        wrong << QStringLiteral("%1 at %2 (view %3–%4)")
                     .arg(a->text(QAccessible::Name))
                     .arg(at.y())
                     .arg(view.y())
                     .arg(view.bottom());
    }
    return beyond > 0;
  };
  // The list makes rows beyond its view in the idle time after a frame.
  EXPECT_TRUE(p.wait(look, 5000)) << "no row made beyond the view: nothing checked";
  EXPECT_GT(in_view, 0);
  EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QStringLiteral("; ")).toStdString();
}

// Rows scrolling into or out of the list's view tell a reader so: each row whose "on screen"
// changed sends one state change (offscreen), and as Qt's Linux bridge tells "showing" only
// by showing and hiding, a show or a hide; a row that stays where it was sends nothing.
TEST(KeyboardEndToEnd, RowsScrollingInAndOutOfViewTellTheirNewState) {
  Program p;
  AlertLog log;
  ASSERT_NO_FATAL_FAILURE(p.start_in_busy_chat());
  QQuickItem* list = p.find("message_list");
  ASSERT_NE(list, nullptr);
  // Every message row the list has made now, and whether it says it is on screen.
  const auto rows = [&] {
    QHash<QObject*, bool> shown;
    std::vector<QAccessibleInterface*> nodes;
    zz::test::accessible_nodes(QAccessible::queryAccessibleInterface(list), nodes);
    for (QAccessibleInterface* a : nodes)
      if (a->role() == QAccessible::ListItem && !a->state().invisible) shown.insert(a->object(), !a->state().offscreen);
    return shown;
  };
  p.wait([] { return false; }, 500);  // the rows made beyond the view in the idle time
  int flipped = 0, kept = 0;
  for (const qreal by : {-240.0, -240.0, 480.0}) {
    SCOPED_TRACE(by);
    const QHash<QObject*, bool> before = rows();
    const size_t from = AlertLog::events().size();
    list->setProperty("contentY", list->property("contentY").toReal() + by);
    p.wait([] { return false; }, 300);
    const QHash<QObject*, bool> after = rows();
    for (auto row = before.begin(); row != before.end(); ++row) {
      if (!after.contains(row.key())) continue;
      const bool flips = after.value(row.key()) != row.value();
      (flips ? flipped : kept) += 1;
      int state_changes = 0, shows = 0, hides = 0;
      for (size_t e = from; e < AlertLog::events().size(); ++e) {
        const AlertLog::Event& ev = AlertLog::events()[e];
        if (ev.object != row.key()) continue;
        if (ev.type == QAccessible::StateChanged && ev.changed.offscreen) ++state_changes;
        if (ev.type == QAccessible::ObjectShow) ++shows;
        if (ev.type == QAccessible::ObjectHide) ++hides;
      }
      const QString name = QAccessible::queryAccessibleInterface(row.key())->text(QAccessible::Name);
      EXPECT_EQ(state_changes, flips ? 1 : 0) << name.toStdString();
      EXPECT_EQ(shows, flips && after.value(row.key()) ? 1 : 0) << name.toStdString();
      EXPECT_EQ(hides, flips && !after.value(row.key()) ? 1 : 0) << name.toStdString();
    }
  }
  EXPECT_GT(flipped, 0);
  EXPECT_GT(kept, 0);
}

// A screen reader reads a list's rows one call at a time (the count, then each row by its
// index), and the program's event loop turns between its calls: frames are drawn, rows are
// made and put in reading order, and rows are let go of. Right after scroll steps, while the
// list settles, each message is still met once in a read of the list, never twice.
TEST(KeyboardEndToEnd, AReaderReadingTheMessageListAfterScrollStepsMeetsEachMessageOnce) {
  Program p;
  AlertLog log;
  ASSERT_NO_FATAL_FAILURE(p.start_in_busy_chat());
  QQuickItem* list = p.find("message_list");
  ASSERT_NE(list, nullptr);
  p.wait([] { return false; }, 500);  // the rows made beyond the view in the idle time
  QAccessibleInterface* reader_list = QAccessible::queryAccessibleInterface(list);
  ASSERT_NE(reader_list, nullptr);
  const QPointF centre = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
  ulong stamp = 1000;
  int reads = 0, rows_met = 0;
  QStringList twice;
  // Wheel steps up into the older messages, then back down.
  for (const int notches : {1, 1, 1, 1, 1, 1, -1, -1, -1}) {
    stamp += 400;
    QWheelEvent wheel(centre, p.window()->mapToGlobal(centre), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    wheel.setTimestamp(stamp);
    QCoreApplication::sendEvent(p.window(), &wheel);
    // Reads of the list while it settles, each call a turn of the event loop apart.
    for (int read = 0; read < 6; ++read, ++reads) {
      const int count = reader_list->childCount();
      QHash<QString, int> met;
      for (int i = 0; i < count; ++i) {
        p.wait([] { return false; }, 4);
        QAccessibleInterface* row = reader_list->child(i);
        if (!row || row->role() != QAccessible::ListItem) continue;
        ++rows_met;
        if (++met[row->text(QAccessible::Name)] == 2)
          twice
              << QStringLiteral("%1 (read %2 after notch %3)").arg(row->text(QAccessible::Name)).arg(read).arg(notches);
      }
    }
  }
  EXPECT_GT(rows_met, reads);
  EXPECT_TRUE(twice.isEmpty()) << twice.join(QStringLiteral("; ")).toStdString();

  // A reader asks a row it got by its index for its words with its next call. A row the list
  // lets go of meanwhile (scrolled out of the rows it keeps made) lingers a turn or more
  // before it is deleted: it is no object to the reader any more, not a list item with its
  // old words or none (two such rows met in one read were one row twice).
  struct Met {
    QPointer<QObject> row;
    QAccessibleInterface* as_read;
  };
  std::vector<Met> met;
  for (int i = 0, count = reader_list->childCount(); i < count; ++i) {
    QAccessibleInterface* row = reader_list->child(i);
    if (row && row->role() == QAccessible::ListItem) met.push_back(Met{row->object(), row});
  }
  // To the oldest messages loaded, at once: the rows at the end are let go of.
  list->setProperty("contentY", list->property("originY").toReal());
  QMetaObject::invokeMethod(list, "forceLayout");
  int let_go = 0;
  for (const Met& m : met) {
    auto* row = qobject_cast<QQuickItem*>(m.row.data());
    if (!row || row->window()) continue;
    ++let_go;
    EXPECT_FALSE(m.as_read->isValid()) << "a let-go row still answers as a row named \""
                                       << m.as_read->text(QAccessible::Name).toStdString() << '"';
  }
  EXPECT_GT(let_go, 0);
}

// Opening a chat by Enter on its focused row does not rename the row: what a reader would
// hear again (the row as it reads once the chat is open) says nothing new to the user who
// has just opened it.
TEST(KeyboardEndToEnd, OpeningAChatDoesNotRetellItsFocusedRow) {
  Program p;
  AlertLog log;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  ASSERT_TRUE(p.wait([&] { return p.chat_row(kAnna) != nullptr; }));
  ASSERT_TRUE(p.tab_until([&] { return !p.focused_chat().isEmpty(); }));
  // The first chat with unread messages.
  const auto unread = [&] {
    QQuickItem* at = p.chat_row(p.focused_chat());
    return at ? at->property("unread").toInt() : 0;
  };
  for (int i = 0; i < 12 && unread() == 0; ++i) p.key(Qt::Key_Down);
  ASSERT_GT(unread(), 0);
  const QString chat = p.focused_chat();
  QQuickItem* row = p.chat_row(chat);
  ASSERT_NE(row, nullptr);
  p.wait([] { return false; }, 200);
  const size_t from = AlertLog::events().size();
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.text("open_chat_id") == chat && !p.text("chat_title").isEmpty(); }));
  p.wait([] { return false; }, 1500);  // the chat read, its row written again
  QStringList retold;
  for (size_t e = from; e < AlertLog::events().size(); ++e) {
    const AlertLog::Event& ev = AlertLog::events()[e];
    if (ev.type == QAccessible::NameChanged && ev.focused) retold << ev.name;
  }
  EXPECT_TRUE(retold.isEmpty()) << retold.join(" | ").toStdString();
  // Once the focus leaves the row, its name says what it shows: no unread messages.
  ASSERT_EQ(row->property("unread").toInt(), 0);
  p.key(Qt::Key_Tab);
  ASSERT_TRUE(p.wait([&] { return p.focused_chat().isEmpty(); }));
  EXPECT_FALSE(
      QAccessible::queryAccessibleInterface(row)->text(QAccessible::Name).contains(QStringLiteral("непрочитанных")));
}

// Every list's scroll bar reaches a reader as a scroll bar named for the list it moves and the
// way it moves it: bars without a name, or two alike, leave a reader guessing which one is
// which, and a bar a reader is not told of cannot be found at all.
TEST(KeyboardEndToEnd, EveryListsScrollBarIsNamedForItsListAndDirection) {
  Program p;
  // Accessibility on, as with a reader listening: the toolkit's controls make their
  // accessible settings only then.
  AlertLog log;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  ASSERT_NO_FATAL_FAILURE(p.open_kinds_chat_by_keys());
  p.wait([] { return false; }, 300);
  // The bar, found by its own object name under the list (or panel) of that name.
  struct Bar {
    const char* list;
    const char* bar;
    const char* name;
    Qt::Orientation way;
  };
  const Bar expected[] = {
      {"message_list", "message_list_vbar", "Прокрутка сообщений", Qt::Vertical},
      {"message_list", "message_list_hbar", "Прокрутка сообщений по горизонтали", Qt::Horizontal},
      {"chats_panel", "side_list_scroll_bar", "Прокрутка чатов", Qt::Vertical},
  };
  QStringList wrong;
  for (const Bar& b : expected) {
    QQuickItem* list = p.find(b.list);
    ASSERT_NE(list, nullptr) << b.list;
    QQuickItem* bar = nullptr;
    for (const ItemInfo& i : QmlHarness::walk(list))
      if (i.object_name == QLatin1String(b.bar)) bar = i.item;
    ASSERT_NE(bar, nullptr) << b.bar;
    EXPECT_EQ(bar->property("orientation").toInt(), int(b.way)) << b.bar;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(bar);
    if (!a || a->role() != QAccessible::ScrollBar || a->text(QAccessible::Name) != QString::fromUtf8(b.name))
      wrong << QStringLiteral("%1 in %2: %3")
                   .arg(QLatin1String(b.bar), QLatin1String(b.list),
                        !a ? QStringLiteral("not exposed")
                           : QStringLiteral("role %1 «%2»").arg(int(a->role()), 0, 16).arg(a->text(QAccessible::Name)));
  }
  EXPECT_TRUE(wrong.isEmpty()) << wrong.join("\n").toStdString();
  // Any other bar in the window as well: exposed, named, and no two alike.
  QHash<QString, QString> named;
  QStringList unexposed, alike;
  for (const ItemInfo& i : QmlHarness::walk(p.window()->contentItem())) {
    if (!i.item->inherits("QQuickScrollBar") && i.type != QLatin1String("ScrollBar")) continue;
    const QString where = (i.item->parentItem() ? i.item->parentItem()->objectName() : QString()) + ">" + i.object_name;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(i.item);
    if (!a || a->role() != QAccessible::ScrollBar || a->text(QAccessible::Name).trimmed().isEmpty()) {
      unexposed << where;
      continue;
    }
    const QString name = a->text(QAccessible::Name);
    if (named.contains(name)) alike << name + ": " + named.value(name) + ", " + where;
    named.insert(name, where);
  }
  EXPECT_GE(named.size(), 3);
  EXPECT_TRUE(unexposed.isEmpty()) << "unnamed or not exposed: " << unexposed.join(", ").toStdString();
  EXPECT_TRUE(alike.isEmpty()) << alike.join("; ").toStdString();
}

// The contacts, the call history and a picker's people are heard as the chat list is: the row
// the keys reach is the focused item, a list item named by what it shows (not the list, nor
// nothing at all; a picker's row also says whether it is ticked), and the profile a contact
// opens is a modal dialog named by the person, whose focus is told as inside it; back from it,
// the row is told again.
TEST(KeyboardEndToEnd, SideAndPickerRowsAreHeardAsTheFocus) {
  Program p;
  AlertLog log;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  ASSERT_TRUE(p.wait([&] { return p.chat_row(kAnna) != nullptr; }));
  const auto last_focus = [](size_t from) -> const AlertLog::Event* {
    const auto& events = AlertLog::events();
    for (size_t e = events.size(); e > from; --e)
      if (events[e - 1].type == QAccessible::Focus) return &events[e - 1];
    return nullptr;
  };
  const struct {
    int downs_on_rail;  // from the first tab, "Чаты"
    const char* item;   // the list's delegate
    const char* row;    // the row inside it that a reader is told of
  } lists[] = {{1, "contact_list_item", "contact_row"}, {2, "call_log_item", "call_log_row"}};
  for (const auto& l : lists) {
    SCOPED_TRACE(l.item);
    ASSERT_TRUE(p.tab_until([&] { return p.focus_name().startsWith(QStringLiteral("tab_button_")); }, 80, true))
        << p.focus_name().toStdString();
    for (int i = 0; i < 3; ++i) p.key(Qt::Key_Up);
    for (int i = 0; i < l.downs_on_rail; ++i) p.key(Qt::Key_Down);
    p.key(Qt::Key_Return);
    ASSERT_TRUE(p.wait([&] { return p.find(l.item) != nullptr; }));
    ASSERT_TRUE(p.tab_until([&] { return p.focused_within(l.item) != nullptr; }, 8)) << p.focus_name().toStdString();
    for (int step = 0; step < 2; ++step) {
      const size_t from = AlertLog::events().size();
      if (step > 0) {
        p.key(Qt::Key_Down);
      } else {
        // Out and in again, so that reaching the list is heard too.
        p.key(Qt::Key_Backtab, Qt::ShiftModifier);
        p.key(Qt::Key_Tab);
      }
      QQuickItem* item = p.focused_within(l.item);
      ASSERT_NE(item, nullptr) << p.focus_name().toStdString();
      const AlertLog::Event* heard = last_focus(from);
      ASSERT_NE(heard, nullptr) << "no focus event at all";
      auto* told = qobject_cast<QQuickItem*>(heard->object);
      EXPECT_TRUE(told != nullptr && told->objectName() == QLatin1String(l.row) && item->isAncestorOf(told))
          << heard->name.toStdString();
      EXPECT_EQ(heard->role, QAccessible::ListItem) << heard->name.toStdString();
      EXPECT_FALSE(heard->name.isEmpty());
      if (told != nullptr) {
        EXPECT_TRUE(Program::state_of(told).focused);
        EXPECT_TRUE(Program::state_of(told).focusable);
      }
    }
  }

  // A contact's profile, opened by keys from the contacts, and closed again.
  ASSERT_TRUE(p.tab_until([&] { return p.focus_name().startsWith(QStringLiteral("tab_button_")); }, 80, true));
  p.key(Qt::Key_Up);
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.find("contact_list_item") != nullptr; }));
  ASSERT_TRUE(p.tab_until([&] { return p.focused_within("contact_list_item") != nullptr; }, 8));
  QQuickItem* contact = p.focused_within("contact_list_item");
  const QString person = contact->property("title").toString();
  // Opened twice (the second time with the profile already at hand): each time the dialog
  // itself has the focus, as a confirmation does, never «Убрать из контактов», which a stray
  // Enter would press.
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening);
    p.key(Qt::Key_Return);
    ASSERT_TRUE(p.wait([&] {
      return p.flag("profile_panel_open") && p.focus_in("profile_panel") &&
             p.find("contact_toggle_button") != nullptr && p.text("profile_name") == person;
    })) << p.focus_name().toStdString();
    EXPECT_TRUE(p.focus_on("profile_panel")) << p.focus_name().toStdString();
    if (opening == 0) {
      p.key(Qt::Key_Escape);
      ASSERT_TRUE(p.wait([&] { return !p.flag("profile_panel_open") && p.focused_within("contact_list_item"); }));
    }
  }
  QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(p.find("profile_panel"));
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->role(), QAccessible::Dialog);
  EXPECT_TRUE(panel->state().modal);
  EXPECT_TRUE(panel->text(QAccessible::Name).contains(person)) << panel->text(QAccessible::Name).toStdString();
  const size_t closing = AlertLog::events().size();
  p.key(Qt::Key_Escape);
  ASSERT_TRUE(p.wait([&] { return !p.flag("profile_panel_open") && p.focused_within("contact_list_item"); }));
  p.wait([] { return false; }, 100);
  const AlertLog::Event* back = last_focus(closing);
  ASSERT_NE(back, nullptr) << "closing the profile told no focus";
  EXPECT_EQ(back->role, QAccessible::ListItem) << back->name.toStdString();
  EXPECT_TRUE(back->name.startsWith(person)) << back->name.toStdString();

  // A new group's people: each row Down reaches is told, and ticking it says so.
  ASSERT_TRUE(p.tab_until([&] { return p.focus_name().startsWith(QStringLiteral("tab_button_")); }, 80, true));
  p.key(Qt::Key_Up);
  p.key(Qt::Key_Return);
  ASSERT_NO_FATAL_FAILURE(open_new_group_picker_by_keys(p));
  ASSERT_TRUE(p.tab_until([&] { return p.focus_in("picker_search_input"); }, 8)) << p.focus_name().toStdString();
  for (int step = 0; step < 3; ++step) {
    const size_t from = AlertLog::events().size();
    p.key(Qt::Key_Down);
    QQuickItem* row = p.focused_within("picker_row");
    ASSERT_NE(row, nullptr) << p.focus_name().toStdString();
    const AlertLog::Event* heard = last_focus(from);
    ASSERT_NE(heard, nullptr) << "no focus event at all";
    EXPECT_EQ(heard->object, row) << heard->name.toStdString();
    EXPECT_EQ(heard->role, QAccessible::ListItem) << heard->name.toStdString();
    EXPECT_TRUE(heard->name.startsWith(row->property("title").toString())) << heard->name.toStdString();
    for (size_t e = from; e < AlertLog::events().size(); ++e) {
      if (AlertLog::events()[e].type == QAccessible::Focus) {
        EXPECT_EQ(AlertLog::events()[e].object, row) << "also told: " << AlertLog::events()[e].name.toStdString();
      }
    }
    EXPECT_TRUE(Program::state_of(row).checkable);
    EXPECT_FALSE(Program::state_of(row).checked);
    p.key(Qt::Key_Space);
    EXPECT_TRUE(p.wait([&] { return row->property("marked").toBool(); }));
    EXPECT_TRUE(Program::state_of(row).checked);
    p.key(Qt::Key_Space);
    EXPECT_TRUE(p.wait([&] { return !row->property("marked").toBool(); }));
  }
  p.key(Qt::Key_Escape);
  EXPECT_TRUE(p.wait([&] { return !p.flag("picker_open"); }));
}

namespace {

// While it lives: every item the window's focus moves to, and every object a reader is told
// has the focus, in order. A focus scope is where the toolkit leaves the focus as the item
// holding it goes (the window's root, the slot of an overlay that closed, a list whose row
// went, a message's slot whose control is made anew), for the program to hand it on: a step
// only if a reader is told of it, which the second record shows.
class FocusSteps {
 public:
  explicit FocusSteps(QQuickWindow* window) : told_from_(AlertLog::events().size()) {
    watch_ = QObject::connect(window, &QQuickWindow::activeFocusItemChanged, [this, window] {
      QQuickItem* at = window->activeFocusItem();
      moves_.push_back(
          Move{at,
               at ? at->objectName() + QLatin1Char('/') + QString::fromLatin1(at->metaObject()->className())
                  : QStringLiteral("<none>"),
               !at || (at->flags() & QQuickItem::ItemIsFocusScope)});
    });
  }
  ~FocusSteps() { QObject::disconnect(watch_); }
  FocusSteps(const FocusSteps&) = delete;
  FocusSteps& operator=(const FocusSteps&) = delete;

  // What the focus passed through on its way to `final`, and what a reader was told of
  // besides `final`: empty when the focus went straight there.
  std::string detours(const QQuickItem* final) const {
    std::string out;
    int to_final = 0;
    for (const Move& m : moves_) {
      if (m.item == final && final)
        ++to_final;
      else if (!m.scope)
        out += " moved to " + m.name.toStdString() + ";";
    }
    if (to_final > 1) out += " moved to the final item " + std::to_string(to_final) + " times;";
    const auto& events = AlertLog::events();
    for (size_t i = told_from_; i < events.size(); ++i) {
      const AlertLog::Event& e = events[i];
      if (e.type == QAccessible::Focus && e.exposed && e.object != final)
        out += " told of " + e.name.toStdString() + " (role " + std::to_string(e.role) + ");";
    }
    return out;
  }
  // A reader was told that `item` has the focus.
  bool told_of(const QObject* item) const {
    const auto& events = AlertLog::events();
    for (size_t i = told_from_; i < events.size(); ++i)
      if (events[i].type == QAccessible::Focus && events[i].exposed && events[i].object == item) return true;
    return false;
  }
  std::string all() const {
    QStringList names;
    for (const Move& m : moves_) names << m.name;
    return names.join(QStringLiteral(" → ")).toStdString();
  }

 private:
  struct Move {
    QPointer<QQuickItem> item;
    QString name;
    bool scope;  // a focus scope, which the toolkit falls back to
  };
  size_t told_from_;
  std::vector<Move> moves_;
  QMetaObject::Connection watch_;
};

}  // namespace

// What a keyboard user does that closes, opens or remakes what has the focus moves the focus
// straight to where it ends: a reader told first of another object (the message behind a
// confirmation, the chat row behind a closing overlay, the row a list had current) may speak
// it, and the user hears a focus that never was.
TEST(KeyboardEndToEnd, TheFocusGoesStraightToWhereItEnds) {
  constexpr const char* kBoris = "6650b0000000000000000006";
  Program p;
  AlertLog log;
  ASSERT_NO_FATAL_FAILURE(p.start_signed_out());
  ASSERT_EQ(p.service->control("/__control/messages/seed").status, 200);
  const auto choose_tab = [&](int downs) { choose_side_tab(p, downs, true); };
  QString voted, deleted, kept, found;
  QPointer<QQuickItem> privacy_row;
  const auto press_return = [&] { p.key(Qt::Key_Return); };
  struct Step {
    const char* what;
    std::function<void()> before;   // brings the program to where the step is taken
    std::function<void()> act;      // a key pressed, an answer let through
    std::function<bool()> arrived;  // the focus is where the step leads
  };
  const Step steps[] = {
      {"Enter in the password field: the chosen side tab",
       [&] {
         ASSERT_TRUE(p.wait([&] { return p.find("login_form") != nullptr; }));
         ASSERT_TRUE(p.tab_until([&] { return p.focus_in("login_email"); }));
         p.type(QStringLiteral("demo@zazi.test"));
         ASSERT_TRUE(p.tab_until([&] { return p.focus_in("login_password"); }));
         p.type(QStringLiteral("demo-pass-2026"));
       },
       press_return, [&] { return p.flag("signed_in") && !p.find("sign_in_shell") && p.focus_on("tab_button_0"); }},
      {"«Написать» in a contact's profile: the open chat's row",
       [&] {
         ASSERT_TRUE(p.wait([&] { return p.chat_row(kBusy) != nullptr && p.chat_row(kBoris) != nullptr; }));
         ASSERT_NO_FATAL_FAILURE(choose_tab(1));
         ASSERT_NO_FATAL_FAILURE(focus_contact_list(p));
         const auto on_boris = [&] { return on_boris_contact(p); };
         for (int i = 0; i < 8 && !on_boris(); ++i) p.key(Qt::Key_Down);
         ASSERT_TRUE(on_boris()) << p.focus_name().toStdString();
         p.key(Qt::Key_Return);
         ASSERT_TRUE(p.wait([&] { return p.flag("profile_panel_open"); }));
         ASSERT_TRUE(p.tab_until([&] { return p.focus_on("write_message_button"); }, 20))
             << p.focus_name().toStdString();
       },
       press_return, [&] { return p.text("open_chat_id") == kBoris && p.focused_chat() == kBoris; }},
      {"a deletion asked from the message menu: the confirmation",
       [&] {
         ASSERT_TRUE(p.tab_until([&] { return p.focus_on("composer_input"); }));
         p.type(QStringLiteral("Первое"));
         p.key(Qt::Key_Return);
         zz::ui::RowListModel* const rows = message_rows(p);
         ASSERT_NE(rows, nullptr);
         // Sent, not only echoed: a message still being sent offers no deletion.
         ASSERT_TRUE(p.wait([&] {
           return rows->rowCount() == 1 && !rows->row(0).value("id").toString().startsWith(QStringLiteral("local:"));
         }));
         deleted = rows->row(0).value("id").toString();
         ASSERT_TRUE(p.tab_until([&] { return p.focused_message() != nullptr; }, 8, true))
             << p.focus_name().toStdString();
         p.key(Qt::Key_Menu);
         ASSERT_TRUE(p.wait([&] { return p.focus_on("entry_reply"); })) << p.focus_name().toStdString();
         ASSERT_TRUE(p.down_to("entry_delete-me"));
       },
       press_return, [&] { return p.flag("confirm_dialog_open") && p.focus_in("action_confirm_dialog"); }},
      {"the deletion confirmed, its answer still coming: the composer, where the chat's only message leaves it",
       [&] {
         ASSERT_EQ(
             p.service
                 ->control("/__control/chats/next", {{"method", "POST"},
                                                     {"path", "/messages/" + deleted.toStdString() + "/delete-for-me"},
                                                     {"hold", true}})
                 .status,
             200);
       },
       press_return, [&] { return !p.flag("confirm_dialog_open") && p.focus_on("composer_input"); }},
      {"the answer takes the chat's only message away: the composer", [] {},
       [&] { ASSERT_EQ(p.service->control("/__control/chats/release").status, 200); },
       [&] {
         QQuickItem* list = p.find("message_list");
         return list && list->property("count").toInt() == 0 && p.focus_on("composer_input");
       }},
      {"a deletion confirmed, answered at once: the message the list makes current in its place",
       [&] {
         zz::ui::RowListModel* const rows = message_rows(p);
         ASSERT_NE(rows, nullptr);
         // Three messages more; the middle one goes.
         ASSERT_TRUE(p.tab_until([&] { return p.focus_on("composer_input"); }));
         const int before = rows->rowCount();
         for (const QString& text : {QStringLiteral("Второе"), QStringLiteral("Третье"), QStringLiteral("Четвёртое")}) {
           p.type(text);
           p.key(Qt::Key_Return);
         }
         ASSERT_TRUE(p.wait([&] {
           if (rows->rowCount() != before + 3) return false;
           for (int i = before; i < before + 3; ++i)
             if (rows->row(i).value("id").toString().startsWith(QStringLiteral("local:"))) return false;
           return true;
         }));
         kept = rows->row(before).value("id").toString();
         ASSERT_TRUE(p.tab_until([&] { return p.focused_message() != nullptr; }, 8, true))
             << p.focus_name().toStdString();
         p.key(Qt::Key_Up);
         ASSERT_EQ(p.focused_message_index(), before + 1);
         p.key(Qt::Key_Menu);
         ASSERT_TRUE(p.wait([&] { return p.focus_on("entry_reply"); })) << p.focus_name().toStdString();
         ASSERT_TRUE(p.down_to("entry_delete-me"));
         p.key(Qt::Key_Return);
         ASSERT_TRUE(p.wait([&] { return p.flag("confirm_dialog_open") && p.focus_on("action_confirm_dialog"); }));
       },
       press_return,
       [&] {
         // On the message before it: the list's current row once the deleted one has gone.
         zz::ui::RowListModel* const rows = message_rows(p);
         const int at = p.focused_message_index();
         return !p.flag("confirm_dialog_open") && rows && at >= 0 && p.focus() == p.focused_message() &&
                rows->row(at).value("id").toString() == kept && rows->rowCount() == at + 2;
       }},
      {"a found message chosen in the chat's search: that message",
       [&] {
         ASSERT_NO_FATAL_FAILURE(p.open_chat_by_keys(QString::fromLatin1(kBusy)));
         ASSERT_TRUE(p.tab_until([&] { return p.focus_on("chat_search_button"); })) << p.focus_name().toStdString();
         p.key(Qt::Key_Return);
         ASSERT_TRUE(p.wait([&] { return p.flag("picker_open") && p.focus_in("picker_search_input"); }))
             << p.focus_name().toStdString();
         p.type(QStringLiteral("Сообщение 7"));
         ASSERT_TRUE(p.wait([&] { return p.all(QStringLiteral("picker_row")).size() >= 3; }));
         p.key(Qt::Key_Down);
         ASSERT_NE(p.focused_within("picker_row"), nullptr) << p.focus_name().toStdString();
         found = p.focused_within("picker_row")->property("row_id").toString();
       },
       press_return,
       [&] {
         zz::ui::RowListModel* const rows = message_rows(p);
         const int at = p.focused_message_index();
         return !p.flag("picker_open") && rows && at >= 0 && p.focus() == p.focused_message() &&
                rows->row(at).value("id").toString() == found;
       }},
      {"a new group created: «Новый чат…»",
       [&] {
         ASSERT_NO_FATAL_FAILURE(open_new_group_picker_by_keys(p));
         ASSERT_TRUE(p.tab_until([&] { return p.focus_in("picker_name_input"); }, 8)) << p.focus_name().toStdString();
         p.type(QStringLiteral("Keys group"));
         ASSERT_TRUE(p.tab_until([&] { return p.focused_within("picker_row") != nullptr; }, 8))
             << p.focus_name().toStdString();
         const QString first = p.focused_within("picker_row")->property("row_id").toString();
         p.key(Qt::Key_Space);
         ASSERT_TRUE(p.wait([&] { return p.picker_row(first) && p.picker_row(first)->property("marked").toBool(); }));
       },
       press_return, [&] { return !p.flag("picker_open") && p.focus_on("new_chat_button"); }},
      {"a privacy choice: its row",
       [&] {
         ASSERT_NO_FATAL_FAILURE(choose_tab(3));
         ASSERT_TRUE(p.wait([&] { return p.find("settings_page") != nullptr; }));
         ASSERT_TRUE(p.tab_until([&] { return p.focus() && p.focus_name().startsWith("privacy_row_"); }));
         privacy_row = p.focus();
         p.key(Qt::Key_Return);
         ASSERT_TRUE(p.wait([&] { return p.flag("picker_open") && p.find("picker_row") != nullptr; }));
         ASSERT_TRUE(p.tab_until([&] { return p.focused_within("picker_row") != nullptr; }, 8))
             << p.focus_name().toStdString();
         p.key(Qt::Key_Down);
         const auto in_force = [&] {
           return !p.focused_within("picker_row")->property("subtitle").toString().isEmpty();
         };
         for (int i = 0; i < 4 && in_force(); ++i) p.key(Qt::Key_Down);
         ASSERT_FALSE(in_force());
       },
       press_return, [&] { return !p.flag("picker_open") && privacy_row && p.focus() == privacy_row; }},
      {"a blocked person chosen in «Заблокированные»: the question whether to unblock",
       [&] {
         ASSERT_TRUE(p.tab_until([&] { return p.focus_on("blocked_users_row"); })) << p.focus_name().toStdString();
         p.key(Qt::Key_Return);
         ASSERT_TRUE(p.wait([&] { return p.flag("picker_open") && p.find("picker_row") != nullptr; }));
         ASSERT_TRUE(p.tab_until([&] { return p.focused_within("picker_row") != nullptr; }, 8))
             << p.focus_name().toStdString();
       },
       press_return, [&] { return p.flag("confirm_dialog_open") && p.focus_on("action_confirm_dialog"); }},
      {"the question answered no: «Заблокированные пользователи»", [] {}, [&] { p.key(Qt::Key_Escape); },
       [&] { return !p.flag("confirm_dialog_open") && p.focus_on("blocked_users_row"); }},
      {"«Проверить обновления» pressed, a newer version offered: the notice's «Позже»",
       [&] {
         ASSERT_EQ(p.service->control("/__control/updates", {{"case", "newer"}}).status, 200);
         ASSERT_TRUE(p.tab_until([&] { return p.focus_on("check_updates_button"); })) << p.focus_name().toStdString();
       },
       press_return, [&] { return p.flag("info_dialog_open") && p.focus_on("info_later_button"); }},
      {"the notice put off: «Проверить обновления»", [] {}, press_return,
       [&] { return !p.flag("info_dialog_open") && p.focus_on("check_updates_button"); }},
      {"a vote: the option voted",
       [&] {
         ASSERT_NO_FATAL_FAILURE(choose_tab(0));
         ASSERT_NO_FATAL_FAILURE(p.open_kinds_chat_by_keys());
         ASSERT_TRUE(p.tab_until([&] { return p.focus_on("composer_input"); }));
         ASSERT_TRUE(p.tab_until([&] { return p.focused_message() != nullptr; }, 8, true))
             << p.focus_name().toStdString();
         // Up the messages to one with an open poll, then Right to an option not chosen.
         const auto open_option = [&]() -> QQuickItem* {
           QQuickItem* row = p.focused_message();
           for (const ItemInfo& i : QmlHarness::walk(row))
             if (i.visible && i.object_name == "BubblePollOption" && !i.item->property("closed").toBool() &&
                 !i.item->property("chosen").toBool())
               return i.item;
           return nullptr;
         };
         for (int i = 0; i < 200 && !open_option(); ++i) p.key(Qt::Key_Up);
         QQuickItem* option = open_option();
         ASSERT_NE(option, nullptr);
         for (int i = 0; i < 12 && p.focus() != option; ++i) p.key(Qt::Key_Right);
         ASSERT_EQ(p.focus(), option) << p.focus_name().toStdString();
         voted = option->property("text").toString();
       },
       press_return,
       [&] {
         return p.focus_on("BubblePollOption") && p.focus()->property("text").toString() == voted &&
                p.focus()->property("chosen").toBool();
       }},
      {"a group left by keys, answered at once: the chosen side tab",
       [&] {
         ASSERT_NO_FATAL_FAILURE(p.open_chat_by_keys(QString::fromLatin1(kGroup)));
         ASSERT_TRUE(p.tab_until([&] { return p.focus_on("chat_actions_button"); })) << p.focus_name().toStdString();
         p.key(Qt::Key_Return);
         ASSERT_TRUE(p.wait([&] { return p.find("chat_header_menu_column") != nullptr; }));
         ASSERT_TRUE(p.down_to("entry_leave"));
         p.key(Qt::Key_Return);
         ASSERT_TRUE(p.wait([&] { return p.flag("confirm_dialog_open") && p.focus_on("action_confirm_dialog"); }));
       },
       press_return,
       [&] {
         return !p.flag("confirm_dialog_open") && p.text("open_chat_id").isEmpty() && p.chat_row(kGroup) == nullptr &&
                p.focus_on("tab_button_0");
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_NO_FATAL_FAILURE(step.before());
    std::unique_ptr<FocusSteps> steps_seen = std::make_unique<FocusSteps>(p.window());
    ASSERT_NO_FATAL_FAILURE(step.act());
    EXPECT_TRUE(p.wait(step.arrived)) << "the focus is on " << p.focus_name().toStdString() << "; it went "
                                      << steps_seen->all();
    // Every turn the change asked for has run.
    p.wait([] { return false; }, 300);
    EXPECT_TRUE(step.arrived()) << "the focus is on " << p.focus_name().toStdString();
    EXPECT_EQ(steps_seen->detours(p.focus()), "") << "it went " << steps_seen->all();
  }
}

// A reader reads a new focus against the object it read the focus on before: Orca 43 takes
// one gone by then (or out of the window, which answers as gone) for none, and reads a focus
// inside a dialog met so as the dialog of a window just opened, the window's name first. A
// question asked from a row of a list dialog (the blocked people, the scheduled messages) is
// read against that row: the list stays while the question is open and goes with the answer.
TEST(KeyboardEndToEnd, AQuestionFromAListIsReadAgainstTheRowItWasAskedFrom) {
  const struct {
    const char* name;
    bool scheduled;
  } cases[] = {{"unblock", false}, {"scheduled message", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Program p;
    AlertLog log;
    ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
    ASSERT_TRUE(p.wait([&] { return p.chat_row(kAnna) != nullptr; }));
    QQuickItem* opener = nullptr;
    if (c.scheduled) {
      const auto r = p.service->request("POST", "/api/messages/scheduled",
                                        {{"chatId", kAnna},
                                         {"messageText", "Напомнить о встрече"},
                                         {"scheduledAt", "2030-01-01T10:00:00"},
                                         {"clientUtcOffsetMinutes", 0}},
                                        p.token);
      ASSERT_EQ(r.status, 200) << r.error;
      ASSERT_NO_FATAL_FAILURE(p.open_chat_by_keys(QString::fromLatin1(kAnna)));
      ASSERT_TRUE(p.tab_until([&] { return p.focus_on("chat_actions_button"); }));
      opener = p.focus();
      p.key(Qt::Key_Return);
      ASSERT_TRUE(p.wait([&] { return p.focus_on("entry_info"); })) << p.focus_name().toStdString();
      for (int i = 0; i < 12 && !p.focus_on("entry_scheduled"); ++i) p.key(Qt::Key_Down);
      ASSERT_TRUE(p.focus_on("entry_scheduled")) << p.focus_name().toStdString();
    } else {
      ASSERT_NO_FATAL_FAILURE(choose_side_tab(p, 3, true));
      ASSERT_TRUE(p.wait([&] { return p.find("settings_page") != nullptr; }));
      ASSERT_TRUE(p.tab_until([&] { return p.focus_on("blocked_users_row"); })) << p.focus_name().toStdString();
      opener = p.focus();
    }
    p.key(Qt::Key_Return);
    ASSERT_TRUE(p.wait([&] { return p.flag("picker_open") && p.find("picker_row") != nullptr; }));
    ASSERT_TRUE(p.tab_until([&] { return p.focused_within("picker_row") != nullptr; }, 8))
        << p.focus_name().toStdString();

    const size_t from = AlertLog::events().size();
    p.key(Qt::Key_Return);
    ASSERT_TRUE(p.wait([&] { return p.flag("confirm_dialog_open") && p.focus_on("action_confirm_dialog"); }))
        << p.focus_name().toStdString();
    // Every turn the choice asked for has run, as they have by the time a reader reads.
    p.wait([] { return false; }, 300);
    const QObject* const question = p.focus();
    const auto& events = AlertLog::events();
    const auto told_of_question = std::find_if(
        events.begin() + static_cast<std::ptrdiff_t>(from), events.end(),
        [&](const AlertLog::Event& e) { return e.type == QAccessible::Focus && e.exposed && e.object == question; });
    ASSERT_NE(told_of_question, events.end()) << "a reader was never told of the question";
    // The last object a reader was told had the focus before the question: the row, still there.
    const auto before = std::find_if(
        std::make_reverse_iterator(told_of_question), events.rend(),
        [](const AlertLog::Event& e) { return e.type == QAccessible::Focus && e.exposed; });
    ASSERT_NE(before, events.rend());
    EXPECT_EQ(before->role, QAccessible::ListItem) << before->name.toStdString();
    QAccessibleInterface* const row = before->live ? QAccessible::queryAccessibleInterface(before->live.data())
                                                   : nullptr;
    EXPECT_TRUE(row && row->isValid()) << "the row " << before->name.toStdString()
                                       << " a reader read before the question is gone";

    // Answered no: the list goes too, and the focus is back on what opened it.
    p.key(Qt::Key_Escape);
    EXPECT_TRUE(p.wait([&] { return !p.flag("confirm_dialog_open") && !p.flag("picker_open") && p.focus() == opener; }))
        << p.focus_name().toStdString();
  }
}

// The pinned bar by keys: after the chat header's buttons Tab reaches the bar itself, which
// wears the ring; Enter there jumps to the pinned message as a click does and leaves the focus
// on the bar; Tab goes on to «Открепить у меня». Unpinning one of the two pins leaves the focus
// on that button (the bar shows the other pin); unpinning the last takes the bar away, and the
// focus goes straight on to the composer.
TEST(KeyboardEndToEnd, ThePinnedBarByKeys) {
  constexpr const char* kTestGroup = "6650b00000000000000000a1";
  Program p;
  AlertLog log;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  ASSERT_TRUE(p.wait([&] { return p.chat_row(kTestGroup) != nullptr; }));
  ASSERT_NO_FATAL_FAILURE(p.open_chat_by_keys(QString::fromLatin1(kTestGroup)));
  ASSERT_TRUE(p.wait([&] { return p.find("pinned_messages_bar") != nullptr; }));
  const QString newer_pin = p.text("pinned_message_id");
  ASSERT_FALSE(newer_pin.isEmpty());

  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("chat_actions_button"); })) << p.focus_name().toStdString();
  p.key(Qt::Key_Tab);
  ASSERT_TRUE(p.focus_on("pinned_messages_bar")) << p.focus_name().toStdString();
  QQuickItem* bar = p.find("pinned_messages_bar");
  EXPECT_TRUE(Program::wears_ring(bar));
  p.clear_requests();
  p.key(Qt::Key_Return);
  EXPECT_TRUE(p.wait([&] { return p.received("GET", "around=" + newer_pin.toStdString()); }));
  p.wait([] { return false; }, 300);
  EXPECT_TRUE(p.focus_on("pinned_messages_bar")) << p.focus_name().toStdString();

  p.key(Qt::Key_Tab);
  ASSERT_TRUE(p.focus_on("unpin_button")) << p.focus_name().toStdString();
  p.key(Qt::Key_Return);
  ASSERT_TRUE(
      p.wait([&] { return !p.text("pinned_message_id").isEmpty() && p.text("pinned_message_id") != newer_pin; }));
  p.wait([] { return false; }, 300);
  EXPECT_TRUE(p.focus_on("unpin_button")) << p.focus_name().toStdString();

  FocusSteps steps(p.window());
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.find("pinned_messages_bar") == nullptr; }));
  EXPECT_TRUE(p.wait([&] { return p.focus_on("composer_input"); }))
      << p.focus_name().toStdString() << "; it went " << steps.all();
  p.wait([] { return false; }, 300);
  EXPECT_TRUE(p.focus_on("composer_input")) << p.focus_name().toStdString();
  EXPECT_TRUE(Program::wears_ring(p.find("composer_box")));
  EXPECT_EQ(steps.detours(p.focus()), "") << "it went " << steps.all();
}

// What holds the focus and is hidden, or leaves the view, hands it on in one move to where the
// user goes on: the chat closed under it (deleted, left) to where the keyboard rests with no
// chat open, the chosen side tab; a quote jumped from to the message it quotes; «Отправить
// позже» gone with the composer's text to the composer. Left where it was, a key acts on what
// no one sees (Enter opens the menu of a chat that is gone, typing goes into a hidden box), or
// on nothing at all.
TEST(KeyboardEndToEnd, TheFocusOnWhatIsHiddenGoesWhereTheUserGoesOn) {
  Program p;
  AlertLog log;
  ASSERT_NO_FATAL_FAILURE(p.start_in_busy_chat());
  QString quoted;
  const auto press_return = [&] { p.key(Qt::Key_Return); };
  // The id of the message row that holds the focus ("" for none).
  const auto focused_id = [&] {
    zz::ui::RowListModel* const rows = message_rows(p);
    const int at = p.focused_message_index();
    return rows && at >= 0 && at < rows->rowCount() ? rows->row(at).value("id").toString() : QString();
  };
  // The chat header's menu opened by keys and its entry `entry` chosen: the question it asks.
  const auto ask_by_keys = [&](const char* entry) {
    ASSERT_TRUE(p.tab_until([&] { return p.focus_on("chat_actions_button"); })) << p.focus_name().toStdString();
    p.key(Qt::Key_Return);
    ASSERT_TRUE(p.wait([&] { return p.focus() && p.focus_name().startsWith(QStringLiteral("entry_")); }))
        << p.focus_name().toStdString();
    ASSERT_TRUE(p.down_to(entry));
    p.key(Qt::Key_Return);
    ASSERT_TRUE(p.wait([&] { return p.flag("confirm_dialog_open") && p.focus_in("action_confirm_dialog"); }))
        << p.focus_name().toStdString();
  };
  const auto open_by_keys = [&](const char* chat) { p.open_chat_by_keys(QString::fromLatin1(chat)); };
  // The answer to the question's request held at the service, until `answer_held` lets it go.
  const auto hold = [&](const char* method, const std::string& path) {
    ASSERT_EQ(p.service->control("/__control/chats/next", {{"method", method}, {"path", path}, {"hold", true}}).status,
              200);
  };
  const auto confirm = [&] { p.key(Qt::Key_Return); };
  // Confirmed, its answer still held: the chat still shows, the focus already where it rests
  // once the chat is gone.
  const auto side_tab_meanwhile = [&] {
    return !p.flag("confirm_dialog_open") && !p.text("open_chat_id").isEmpty() && p.focus_on("tab_button_0");
  };
  // The held answer let go (the request has reached the service); the chat goes, the focus
  // stays on the side tab.
  const auto answer_held = [&](const char* method, const std::string& path) {
    ASSERT_TRUE(p.wait([&] { return p.received(method, path); }));
    ASSERT_EQ(p.service->control("/__control/chats/release").status, 200);
    ASSERT_TRUE(p.wait([&] { return p.text("open_chat_id").isEmpty() && p.focus_on("tab_button_0"); }))
        << p.focus_name().toStdString();
  };
  // A reply sent from the composer to the message `ups` messages above the newest, then the
  // keyboard back on the reply and Right along its controls to its quote.
  const auto reply_and_focus_quote = [&](int ups) {
    ASSERT_TRUE(p.tab_until([&] { return p.focus_on("composer_input"); })) << p.focus_name().toStdString();
    ASSERT_TRUE(p.tab_until([&] { return p.focused_message() != nullptr; }, 8, true)) << p.focus_name().toStdString();
    zz::ui::RowListModel* const rows = message_rows(p);
    ASSERT_NE(rows, nullptr);
    for (int i = 0; i < ups && p.focused_message_index() != rows->rowCount() - 1 - ups; ++i) p.key(Qt::Key_Up);
    quoted = focused_id();
    ASSERT_FALSE(quoted.isEmpty());
    p.key(Qt::Key_Menu);
    ASSERT_TRUE(p.wait([&] { return p.focus_on("entry_reply"); })) << p.focus_name().toStdString();
    p.key(Qt::Key_Return);
    ASSERT_TRUE(p.wait([&] { return p.focus_on("composer_input"); })) << p.focus_name().toStdString();
    const QString text = QStringLiteral("Ответ на ") + quoted;
    p.type(text);
    p.key(Qt::Key_Return);
    ASSERT_TRUE(p.wait([&] {
      const QVariantMap last = rows->row(rows->rowCount() - 1);
      return last.value("text").toString() == text && !last.value("id").toString().startsWith(QStringLiteral("local:"));
    }));
    ASSERT_TRUE(p.tab_until([&] { return p.focused_message() != nullptr; }, 8, true)) << p.focus_name().toStdString();
    ASSERT_EQ(p.focused_message_index(), rows->rowCount() - 1);
    for (int i = 0; i < 8 && !p.focus_on("BubbleReplyQuote"); ++i) p.key(Qt::Key_Right);
    ASSERT_TRUE(p.focus_on("BubbleReplyQuote")) << p.focus_name().toStdString();
  };
  // The message quoted holds the focus, in view, with its ring.
  const auto on_quoted = [&] {
    QQuickItem* row = p.focused_message();
    return row && p.focus() == row && focused_id() == quoted && p.in_message_view(row) && Program::wears_ring(row);
  };
  // Down goes on to the message after the one quoted.
  const auto down_from_quoted = [&] {
    zz::ui::RowListModel* const rows = message_rows(p);
    const int at = p.focused_message_index();
    ASSERT_GE(at, 0);
    ASSERT_LT(at + 1, rows->rowCount());
    const QString next = rows->row(at + 1).value("id").toString();
    p.key(Qt::Key_Down);
    EXPECT_EQ(focused_id(), next);
  };
  // The chat's search opened from the message box (Ctrl+F), `query` typed and Down to the
  // first message found: its id.
  QString found;
  const auto search_from_composer = [&](const QString& query) {
    ASSERT_TRUE(p.tab_until([&] { return p.focus_on("composer_input"); })) << p.focus_name().toStdString();
    p.key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(p.wait([&] { return p.flag("picker_open") && p.focus_in("picker_search_input"); }))
        << p.focus_name().toStdString();
    p.type(query);
    ASSERT_TRUE(p.wait([&] { return p.find("picker_row") != nullptr; }));
    p.key(Qt::Key_Down);
    QQuickItem* row = p.focused_within("picker_row");
    ASSERT_NE(row, nullptr) << p.focus_name().toStdString();
    found = row->property("row_id").toString();
    ASSERT_FALSE(found.isEmpty());
  };
  const auto on_found = [&] {
    QQuickItem* row = p.focused_message();
    return row && p.focus() == row && focused_id() == found && p.in_message_view(row) && Program::wears_ring(row);
  };
  struct Step {
    const char* what;
    std::function<void()> before;   // brings the program to where the step is taken
    std::function<void()> act;      // a key pressed, a write of an assistive tool
    std::function<bool()> arrived;  // the focus is where the step leads
    std::function<void()> after;    // the keys go on from there
  };
  const Step steps[] = {
      {"a quote jumped to by keys, the reply out of the page around the message it quotes: that message",
       [&] { ASSERT_NO_FATAL_FAILURE(reply_and_focus_quote(25)); }, press_return, on_quoted, down_from_quoted},
      {"a quote jumped to by keys, the reply kept in the page around the message it quotes: that message",
       [&] { ASSERT_NO_FATAL_FAILURE(reply_and_focus_quote(3)); }, press_return, on_quoted, down_from_quoted},
      // The newest page shows after the reply sent: the message found lies in it, or far above.
      {"a message found by the chat's search from the message box, in the page shown: that message",
       [&] { ASSERT_NO_FATAL_FAILURE(search_from_composer(QStringLiteral("Сообщение 118"))); }, press_return, on_found,
       down_from_quoted},
      {"a message found by the chat's search from the message box, out of the page shown: that message",
       [&] { ASSERT_NO_FATAL_FAILURE(search_from_composer(QStringLiteral("Сообщение 7"))); }, press_return, on_found,
       down_from_quoted},
      {"«Отправить позже» gone as an assistive tool empties the composer: the composer",
       [&] {
         ASSERT_TRUE(p.tab_until([&] { return p.focus_on("composer_input"); })) << p.focus_name().toStdString();
         p.type(QStringLiteral("Позже"));
         p.key(Qt::Key_Tab);
         ASSERT_TRUE(p.focus_on("schedule_send_button")) << p.focus_name().toStdString();
       },
       [&] {
         QAccessibleInterface* a = QAccessible::queryAccessibleInterface(p.find("composer_input"));
         ASSERT_TRUE(a && a->editableTextInterface());
         a->editableTextInterface()->deleteText(0, 5);
       },
       [&] { return p.find("schedule_send_button") == nullptr && p.focus_on("composer_input"); },
       [&] {
         p.type(QStringLiteral("ещё"));
         EXPECT_EQ(p.find("composer_input")->property("text").toString(), QStringLiteral("ещё"));
       }},
      {"«Удалить чат» asked by keys and confirmed, its answer on its way: the chosen side tab",
       [&] {
         ASSERT_NO_FATAL_FAILURE(open_by_keys(kAnna));
         ASSERT_NO_FATAL_FAILURE(ask_by_keys("entry_delete"));
         ASSERT_NO_FATAL_FAILURE(hold("DELETE", std::string("/chats/") + kAnna));
       },
       confirm, side_tab_meanwhile,
       [&] {
         ASSERT_NO_FATAL_FAILURE(answer_held("DELETE", std::string("/chats/") + kAnna));
         // Enter acts there, and opens no menu of the chat that has gone.
         p.key(Qt::Key_Return);
         p.wait([] { return false; }, 100);
         EXPECT_EQ(p.find("chat_header_menu_column"), nullptr);
         EXPECT_TRUE(p.text("open_chat_id").isEmpty());
       }},
      {"«Покинуть» chosen by the pointer with the caret in the message box and confirmed, its answer on its way: the "
       "chosen side tab",
       [&] {
         ASSERT_NO_FATAL_FAILURE(open_by_keys(kGroup));
         ASSERT_TRUE(p.tab_until([&] { return p.focus_on("composer_input"); })) << p.focus_name().toStdString();
         ASSERT_NO_FATAL_FAILURE(p.click("chat_actions_button"));
         ASSERT_TRUE(p.wait([&] { return p.find("entry_leave") != nullptr; }));
         ASSERT_NO_FATAL_FAILURE(p.click("entry_leave"));
         ASSERT_TRUE(p.wait([&] { return p.flag("confirm_dialog_open") && p.focus_in("action_confirm_dialog"); }))
             << p.focus_name().toStdString();
         ASSERT_NO_FATAL_FAILURE(hold("POST", std::string("/chats/") + kGroup + "/leave"));
       },
       confirm, side_tab_meanwhile,
       [&] {
         ASSERT_NO_FATAL_FAILURE(answer_held("POST", std::string("/chats/") + kGroup + "/leave"));
         // What is typed goes into no hidden box.
         QPointer<QQuickItem> composer = p.window()->findChild<QQuickItem*>(QStringLiteral("composer_input"));
         p.type(QStringLiteral("потеряно"));
         EXPECT_TRUE(!composer || composer->property("text").toString().isEmpty());
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_NO_FATAL_FAILURE(step.before());
    FocusSteps steps_seen(p.window());
    ASSERT_NO_FATAL_FAILURE(step.act());
    const bool arrived = p.wait(step.arrived, 10000);
    // Every turn the change asked for has run, and the focus stays there.
    p.wait([] { return false; }, 300);
    // Each step brings the program to its own start: one that fails leaves the others to run.
    if (!arrived || !step.arrived()) {
      ADD_FAILURE() << "the focus is on " << p.focus_name().toStdString() << "; it went " << steps_seen.all();
      continue;
    }
    EXPECT_EQ(steps_seen.detours(p.focus()), "") << "it went " << steps_seen.all();
    EXPECT_TRUE(steps_seen.told_of(p.focus())) << "a reader was told nothing of " << p.focus_name().toStdString();
    ASSERT_NO_FATAL_FAILURE(step.after());
  }
}

// Signed in by the code of the second step, the sign-in screens go and the focus goes on to
// the chosen side tab, told to a reader once: not first to the first step's form, set back as
// the sign-in ends and gone a moment later (a reader would speak a field that is no more).
TEST(KeyboardEndToEnd, SignedInByTheCodeTheReaderIsToldOnlyOfTheSideTab) {
  Program p;
  AlertLog log;
  ASSERT_NO_FATAL_FAILURE(p.start_signed_out());
  ASSERT_NO_FATAL_FAILURE(p.sign_in_by_keys(QStringLiteral("twofa@zazi.test"), QStringLiteral("twofa-pass-2026")));
  ASSERT_TRUE(p.wait([&] { return p.focus_in("code_field"); })) << p.focus_name().toStdString();
  p.type(QStringLiteral("654321"));
  FocusSteps steps(p.window());
  p.key(Qt::Key_Return);
  EXPECT_TRUE(p.wait([&] {
    return p.flag("signed_in") && !p.find("sign_in_shell") && p.focus_name().startsWith(QStringLiteral("tab_button_"));
  })) << "the focus is on "
      << p.focus_name().toStdString();
  p.wait([] { return false; }, 300);
  EXPECT_EQ(steps.detours(p.focus()), "") << "it went " << steps.all();
  EXPECT_TRUE(steps.told_of(p.focus())) << "a reader was told nothing of " << p.focus_name().toStdString();
}

// «Написать» in the profile of a contact with no chat yet closes the profile while the service
// makes the chat. A reader is told of one focus only: the new chat's row once it is made, or,
// when the service refuses, the contact's row, with the failure told; not first the contact's
// row as the profile gives the focus back and then the chat's row a moment later.
TEST(KeyboardEndToEnd, WriteToAContactWithNoChatTellsAReaderOnlyWhereTheFocusEnds) {
  Program p;
  AlertLog log;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  ASSERT_TRUE(p.wait([&] { return p.chat_row(kAnna) != nullptr; }));
  struct Case {
    const char* what;
    nlohmann::json answer;  // what the held request is answered with: its own answer, or a refusal
    bool made;
    QStringList contact;   // the contact's login and name, either of which its row shows
    bool by_press_action;  // the row and «Написать» pressed as an assistive tool does, not by keys
  };
  const nlohmann::json refusal = {{"status", 500}, {"body", {{"error", "Нельзя"}}}};
  const QStringList dima = {QStringLiteral("dima"), QStringLiteral("Дима")};
  const QStringList gleb = {QStringLiteral("gleb"), QStringLiteral("Глеб")};
  const Case cases[] = {
      // Refused first: once made, the chat is there and «Написать» opens it at once.
      {"refused: the contact's row", refusal, false, dima, false},
      {"the chat made: its row", nlohmann::json::object(), true, dima, false},
      {"pressed by an assistive tool, refused: the contact's row", refusal, false, gleb, true},
      {"pressed by an assistive tool, the chat made: its row", nlohmann::json::object(), true, gleb, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(choose_side_tab(p, 1, false));
    // Where the focus goes back when the chat is refused: the contact's row it was opened
    // from by keys, or where it was as a reader pressed the row.
    QPointer<QQuickItem> contact;
    // The item or the object inside it that a reader presses.
    const auto press = [](QQuickItem* item) {
      ASSERT_NE(item, nullptr);
      for (const zz::test::ItemInfo& i : QmlHarness::walk(item)) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(i.item);
        if (a && a->actionInterface() &&
            a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction())) {
          a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
          return;
        }
      }
      FAIL() << "nothing to press in " << item->objectName().toStdString();
    };
    if (c.by_press_action) {
      // A reader presses the row and then «Написать» where it finds them, the focus left
      // where it is.
      const auto row = [&]() -> QQuickItem* {
        for (QQuickItem* r : p.all(QStringLiteral("contact_list_item")))
          if (c.contact.contains(r->property("title").toString())) return r;
        return nullptr;
      };
      ASSERT_TRUE(p.wait([&] { return row() != nullptr && p.focus() != nullptr; }));
      contact = p.focus();
      ASSERT_NO_FATAL_FAILURE(press(row()));
      ASSERT_TRUE(p.wait([&] { return p.flag("profile_panel_open") && p.find("write_message_button") != nullptr; }));
    } else {
      ASSERT_NO_FATAL_FAILURE(focus_contact_list(p));
      const auto on_contact = [&] {
        QQuickItem* at = p.focused_within("contact_list_item");
        return at && c.contact.contains(at->property("title").toString());
      };
      for (int i = 0; i < 8 && !on_contact(); ++i) p.key(Qt::Key_Down);
      ASSERT_TRUE(on_contact()) << p.focus_name().toStdString();
      contact = p.focus();
      p.key(Qt::Key_Return);
      ASSERT_TRUE(p.wait([&] { return p.flag("profile_panel_open"); }));
      ASSERT_TRUE(p.tab_until([&] { return p.focus_on("write_message_button"); }, 20)) << p.focus_name().toStdString();
    }
    nlohmann::json fault = {{"method", "POST"}, {"path", "/chats"}, {"hold", true}};
    fault.update(c.answer);
    ASSERT_EQ(p.service->control("/__control/chats/next", fault).status, 200);
    const size_t told_from = AlertLog::events().size();
    FocusSteps steps(p.window());
    if (c.by_press_action) {
      ASSERT_NO_FATAL_FAILURE(press(p.find("write_message_button")));
    } else {
      p.key(Qt::Key_Return);
    }
    // The service takes its time: nothing is told meanwhile that the answer takes back.
    p.wait([] { return false; }, 300);
    ASSERT_EQ(p.service->control("/__control/chats/release").status, 200);
    const auto arrived = [&] {
      if (p.flag("profile_panel_open")) return false;
      if (!c.made) return contact && p.focus() == contact.data();
      const QString chat = p.text("open_chat_id");
      return !chat.isEmpty() && p.focused_chat() == chat;
    };
    EXPECT_TRUE(p.wait(arrived, 10000)) << "the focus is on " << p.focus_name().toStdString() << "; it went "
                                        << steps.all();
    p.wait([] { return false; }, 300);
    EXPECT_EQ(steps.detours(p.focus()), "") << "it went " << steps.all();
    EXPECT_TRUE(steps.told_of(p.focus())) << "a reader was told nothing of " << p.focus_name().toStdString();
    if (!c.made) {
      EXPECT_TRUE(p.wait([&] { return AlertLog::times_told(QStringLiteral("Не удалось начать чат"), told_from) > 0; }));
    }
  }
}

// The call screen is drawn over the whole window, over an overlay open when the call came: a
// reader finds nothing of that overlay shown while the call shows (its dialog, its buttons,
// its texts), and finds it shown again once the call has gone.
TEST(KeyboardEndToEnd, AnOverlayTheCallScreenCoversIsNotShownToAReader) {
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  ASSERT_TRUE(p.wait([&] { return p.chat_row(kAnna) != nullptr; }));
  ASSERT_NO_FATAL_FAILURE(p.open_chat_by_keys(QString::fromLatin1(kAnna)));
  ASSERT_NO_FATAL_FAILURE(p.click("chat_info_button"));
  ASSERT_TRUE(p.wait([&] { return p.flag("profile_panel_open") && p.find("profile_panel") != nullptr; }));
  // What a reader finds of the profile panel: the objects shown, and all of them.
  const auto shown_of_panel = [&](int& all) {
    QStringList shown;
    all = 0;
    std::vector<QAccessibleInterface*> nodes;
    zz::test::accessible_nodes(QAccessible::queryAccessibleInterface(p.window()), nodes);
    QQuickItem* panel = p.find("profile_panel");
    for (QAccessibleInterface* a : nodes) {
      auto* item = qobject_cast<QQuickItem*>(a->object());
      if (!item || !panel || (item != panel && !panel->isAncestorOf(item))) continue;
      ++all;
      if (!a->state().invisible) shown << item->objectName() + "/" + a->text(QAccessible::Name);
    }
    return shown;
  };
  int all = 0;
  ASSERT_TRUE(p.wait([&] { return !shown_of_panel(all).isEmpty(); }));
  const auto anna = p.service->control("/__control/issue-tokens", {{"email", "anna@zazi.test"}});
  ASSERT_EQ(anna.status, 200) << anna.error;
  const nlohmann::json ids = {{"from", anna.body["user"].value("_id", "")},
                              {"chatId", kAnna},
                              {"fromName", "anna"},
                              {"callSessionId", "covered-1"}};
  nlohmann::json offer = ids;
  offer["offer"] = {{"type", "offer"},
                    {"sdp",
                     "v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
                     "a=mid:0\r\na=rtpmap:111 opus/48000/2\r\n"}};
  ASSERT_EQ(p.service->control("/__control/emit", {{"userId", p.user_id}, {"event", "call_offer"}, {"payload", offer}})
                .status,
            200);
  ASSERT_TRUE(p.wait([&] { return p.text("call_state") == QLatin1String("incoming") && p.focus_in("call_screen"); }));
  EXPECT_TRUE(p.wait([&] { return shown_of_panel(all).isEmpty(); }))
      << "shown behind the call: " << shown_of_panel(all).join(", ").toStdString();
  EXPECT_GT(all, 0);
  ASSERT_EQ(
      p.service
          ->control("/__control/emit", {{"userId", p.user_id}, {"event", "call_canceled_incoming"}, {"payload", ids}})
          .status,
      200);
  ASSERT_TRUE(p.wait([&] { return p.find("call_screen") == nullptr; }));
  EXPECT_TRUE(p.wait([&] { return shown_of_panel(all).contains(QStringLiteral("profile_close_button/Закрыть")); }))
      << "shown once the call has gone: " << shown_of_panel(all).join(", ").toStdString();
}

// Back to the newest messages by keys, after a far jump (a quote of an old message pressed by
// keys: the page around it replaces the newest) and after the list was moved far up: End or
// Ctrl+End in the message list goes to the newest message, which holds the focus in view, and
// «К последним сообщениям» is a Tab stop after the list while it shows, pressed by Enter (the
// focus then goes on to the composer, as from any stop of the open chat that goes).
TEST(KeyboardEndToEnd, BackToTheNewestAfterAFarJump) {
  Program p;
  ASSERT_NO_FATAL_FAILURE(p.start_in_busy_chat());
  zz::ui::RowListModel* const rows = message_rows(p);
  ASSERT_NE(rows, nullptr);
  const auto focused = [&] {
    const int at = p.focused_message_index();
    return at >= 0 && at < rows->rowCount() ? rows->row(at) : QVariantMap();
  };
  const auto newest_focused = [&] {
    QQuickItem* row = p.focused_message();
    return !p.flag("has_new_below") && row && p.focus() == row && p.focused_message_index() == rows->rowCount() - 1 &&
           p.in_message_view(row);
  };
  enum class Away { far_jump, moved_up };
  enum class Back { end, ctrl_end, button };
  const struct {
    const char* what;
    Away away;
    Back back;
  } ways[] = {
      {"a far jump, End", Away::far_jump, Back::end},
      {"a far jump, Ctrl+End", Away::far_jump, Back::ctrl_end},
      {"a far jump, Tab to «К последним сообщениям» and Enter", Away::far_jump, Back::button},
      {"moved far up by Up, End", Away::moved_up, Back::end},
      {"moved far up by Up, Tab to «К последним сообщениям» and Enter", Away::moved_up, Back::button},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    ASSERT_TRUE(p.tab_until([&] { return p.focus_on("composer_input"); })) << p.focus_name().toStdString();
    ASSERT_TRUE(p.tab_until([&] { return p.focused_message() != nullptr; }, 8, true)) << p.focus_name().toStdString();
    ASSERT_EQ(p.focused_message_index(), rows->rowCount() - 1);
    const QString newest_id = focused().value("id").toString();
    if (way.away == Away::far_jump) {
      // Up to the message that quotes an old one, out of the newest page.
      for (int i = 0; i < 40 && focused().value("reply_to_id").toString().isEmpty(); ++i) p.key(Qt::Key_Up);
      const QString quoted = focused().value("reply_to_id").toString();
      ASSERT_FALSE(quoted.isEmpty());
      for (int i = 0; i < 8 && !p.focus_on("BubbleReplyQuote"); ++i) p.key(Qt::Key_Right);
      ASSERT_TRUE(p.focus_on("BubbleReplyQuote")) << p.focus_name().toStdString();
      p.key(Qt::Key_Return);
      ASSERT_TRUE(p.wait([&] {
        return p.flag("has_new_below") && focused().value("id").toString() == quoted &&
               p.find("jump_to_latest_button") != nullptr;
      })) << p.focus_name().toStdString();
      EXPECT_FALSE(rows->row(rows->rowCount() - 1).value("id").toString() == newest_id);
      // Down stops at the last message of the page jumped to: the newest are not in it.
      for (int i = 0; i < 60; ++i) p.key(Qt::Key_Down);
      EXPECT_TRUE(p.flag("has_new_below"));
    } else {
      for (int i = 0; i < 25; ++i) p.key(Qt::Key_Up);
      ASSERT_TRUE(p.wait([&] { return p.find("jump_to_latest_button") != nullptr; }));
      EXPECT_FALSE(p.flag("has_new_below"));
    }
    p.clear_requests();
    switch (way.back) {
      case Back::end:
      case Back::ctrl_end:
        ASSERT_NE(p.focused_message(), nullptr) << p.focus_name().toStdString();
        p.key(Qt::Key_End, way.back == Back::ctrl_end ? Qt::ControlModifier : Qt::NoModifier);
        EXPECT_TRUE(p.wait([&] { return newest_focused() && focused().value("id").toString() == newest_id; }))
            << p.focus_name().toStdString() << " " << focused().value("id").toString().toStdString();
        break;
      case Back::button:
        if (!p.focused_message()) p.key(Qt::Key_Escape);  // from the quote back on its message
        ASSERT_NE(p.focused_message(), nullptr) << p.focus_name().toStdString();
        p.key(Qt::Key_Tab);
        ASSERT_TRUE(p.focus_on("jump_to_latest_button")) << p.focus_name().toStdString();
        EXPECT_TRUE(Program::wears_ring(p.find("jump_to_latest_button")));
        p.key(Qt::Key_Return);
        EXPECT_TRUE(p.wait([&] {
          return !p.flag("has_new_below") && p.find("jump_to_latest_button") == nullptr && p.focus_on("composer_input");
        })) << p.focus_name().toStdString();
        EXPECT_EQ(rows->row(rows->rowCount() - 1).value("id").toString(), newest_id);
        break;
    }
    // After a far jump the newest page is asked for again; a list moved up only scrolls.
    const auto newest_page_asked = [&] {
      for (const auto& r : p.service->requests())
        if (r.value("method", "") == "GET" && r.value("path", "") == std::string("/api/chats/") + kBusy + "/messages")
          return true;
      return false;
    };
    EXPECT_EQ(newest_page_asked(), way.away == Away::far_jump);
    EXPECT_TRUE(p.wait([&] { return p.find("jump_to_latest_button") == nullptr; }));
  }
}
