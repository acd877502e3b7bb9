#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <map>
#include <set>

#include "app/window_setup.h"
#include "foundation/theme_colors.h"
#include "main_window/app_window_base.h"
#include "main_window/list_place_keeper.h"
#include "main_window/row_list_model.h"
#include "main_window/window_parts.h"
#include "support/alert_log.h"
#include "support/callback_recorder.h"
#include "support/qml_harness.h"

using zz::test::QmlHarness;
using zz::ui::AppWindowBase;

namespace {

// Loads the window at a size and records every callback it raises.
struct Window {
  QmlHarness h;
  AppWindowBase* w = nullptr;
  std::unique_ptr<zz::test::CallbackRecorder> raised;

  explicit Window(QSize size = {1100, 720}) {
    EXPECT_TRUE(h.load(zz::app::root_component_url())) << h.errors().toStdString();
    w = qobject_cast<AppWindowBase*>(h.root());
    if (!w) return;
    w->resize(size);
    raised = std::make_unique<zz::test::CallbackRecorder>(w);
  }
  QQuickItem* item(const char* name) const {
    QQuickItem* i = h.find(QString::fromLatin1(name));
    EXPECT_NE(i, nullptr) << name;
    return i;
  }
  QRectF rect(const char* name) const {
    QQuickItem* i = item(name);
    return i ? i->mapRectToScene(QRectF(0, 0, i->width(), i->height())) : QRectF();
  }
  // Names of the callbacks raised since the last call, in order.
  QStringList take_raised() { return raised->take_texts(); }
  zz::test::ItemInfo info(const char* name) const {
    for (const zz::test::ItemInfo& i : h.walk())
      if (i.object_name == QLatin1String(name)) return i;
    ADD_FAILURE() << "no item " << name;
    return {};
  }
  void settle() {
    QCoreApplication::processEvents();
    if (w) w->contentItem()->polish();
    QCoreApplication::processEvents();
  }
};

bool slot_active(const Window& win, const char* name) {
  QQuickItem* slot = win.item(name);
  return slot && slot->property("active").toBool();
}

void click(QQuickWindow* w, QQuickItem* item) {
  const QPointF c = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, c.toPoint());
}

// Sends a key press to an item; true when some handler accepted it.
bool press(QQuickItem* item, int key, Qt::KeyboardModifiers mods, const QString& text) {
  QKeyEvent ev(QEvent::KeyPress, key, mods, text);
  QCoreApplication::sendEvent(item, &ev);
  return ev.isAccepted();
}

const char* const kAllSlots[] = {
    "slot_sign_in_shell",        "slot_new_chat_button",       "slot_refresh_button",
    "slot_message_search_panel", "slot_folder_bar",            "slot_chats_panel",
    "slot_contacts_panel",       "slot_contacts_placeholder",  "slot_calls_panel",
    "slot_calls_placeholder",    "slot_settings_page",         "slot_update_banner",
    "slot_chat_placeholder",     "slot_typing_indicator",      "slot_audio_call_button",
    "slot_video_call_button",    "slot_pinned_messages_bar",   "slot_chat_view_separator",
    "slot_older_messages_loader", "slot_jump_to_latest_button", "slot_emoji_panel",
    "slot_reply_edit_bar",       "slot_file_sending_status",   "slot_schedule_send_button",
    "slot_voice_recording_bar",  "slot_info_dialog",           "slot_two_factor_code_dialog",
    "slot_profile_panel",        "slot_picker_dialog",         "slot_edit_form_dialog",
    "slot_action_confirm_dialog", "slot_media_viewer",         "slot_call_screen",
    "slot_toast_notice",
};

}  // namespace

// The program's root window loads from the resources, has its title, icon and size limits,
// and actually draws something once signed in.
TEST(AppWindow, LoadsFromResourcesAndRenders) {
  Window win;
  ASSERT_NE(win.w, nullptr);
  QQuickWindow* w = win.h.window();
  EXPECT_EQ(w->title(), QStringLiteral("Zazadero Zazi"));
  EXPECT_EQ(w->minimumSize(), QSize(760, 480));
  EXPECT_EQ(w->size(), QSize(1100, 720));
  EXPECT_FALSE(w->icon().isNull());
  EXPECT_TRUE(w->icon().availableSizes().contains(QSize(64, 64)));

  win.w->shell()->set_signed_in(true);
  ASSERT_TRUE(win.h.show_and_wait());
  QImage shot = win.h.screenshot(QStringLiteral("app_window"));
  ASSERT_FALSE(shot.isNull());
  EXPECT_GT(zz::test::distinct_colours(shot), 2) << "screenshot is blank";
  EXPECT_TRUE(win.info("side_title").visible);
}

// Which slots are active for a state of the window: each slot exists exactly while its
// condition holds, and the slots of other states stay dropped.
TEST(AppWindow, ConditionalSlotsFollowProperties) {
  struct Case {
    const char* what;
    std::function<void(AppWindowBase*, zz::ui::RowListModel*)> set;
    std::set<std::string> active;
  };
  const std::set<std::string> base = {"slot_sign_in_shell", "slot_new_chat_button",
                                      "slot_refresh_button", "slot_message_search_panel",
                                      "slot_chats_panel", "slot_chat_placeholder",
                                      "slot_file_sending_status"};
  auto with = [](std::set<std::string> s, std::initializer_list<const char*> add,
                 std::initializer_list<const char*> remove = {}) {
    for (const char* a : add) s.insert(a);
    for (const char* r : remove) s.erase(r);
    return s;
  };
  const std::vector<Case> cases = {
      {"fresh window", [](AppWindowBase*, zz::ui::RowListModel*) {}, base},
      {"signed in", [](AppWindowBase* w, zz::ui::RowListModel*) { w->shell()->set_signed_in(true); },
       with(base, {}, {"slot_sign_in_shell"})},
      {"one folder",
       [](AppWindowBase* w, zz::ui::RowListModel* m) {
         m->set_rows({{{"title", "Все"}}});
         w->chats()->set_folder_model(m);
       },
       base},
      {"two folders",
       [](AppWindowBase* w, zz::ui::RowListModel* m) {
         m->set_rows({{{"title", "Все"}}, {{"title", "Личные"}}});
         w->chats()->set_folder_model(m);
       },
       with(base, {"slot_folder_bar"})},
      {"two folders, contacts tab",
       [](AppWindowBase* w, zz::ui::RowListModel* m) {
         m->set_rows({{{"title", "Все"}}, {{"title", "Личные"}}});
         w->chats()->set_folder_model(m);
         w->chats()->set_current_tab(1);
       },
       with(base, {"slot_contacts_panel", "slot_contacts_placeholder"}, {"slot_new_chat_button", "slot_chats_panel"})},
      {"contacts tab with a contact",
       [](AppWindowBase* w, zz::ui::RowListModel*) {
         w->chats()->contact_model()->set_rows({{{"id", "u1"}}});
         w->chats()->set_current_tab(1);
       },
       with(base, {"slot_contacts_panel"}, {"slot_new_chat_button", "slot_chats_panel"})},
      {"contacts tab, model missing",
       [](AppWindowBase* w, zz::ui::RowListModel*) {
         w->chats()->set_contact_model(nullptr);
         w->chats()->set_current_tab(1);
       },
       with(base, {"slot_contacts_panel", "slot_contacts_placeholder"}, {"slot_new_chat_button", "slot_chats_panel"})},
      {"calls tab", [](AppWindowBase* w, zz::ui::RowListModel*) { w->chats()->set_current_tab(2); },
       with(base, {"slot_calls_panel", "slot_calls_placeholder"},
            {"slot_new_chat_button", "slot_chats_panel", "slot_message_search_panel"})},
      {"settings tab", [](AppWindowBase* w, zz::ui::RowListModel*) { w->chats()->set_current_tab(3); },
       with(base, {"slot_settings_page"},
            {"slot_new_chat_button", "slot_refresh_button", "slot_chats_panel", "slot_message_search_panel"})},
      {"unknown tab 7", [](AppWindowBase* w, zz::ui::RowListModel*) { w->chats()->set_current_tab(7); },
       with(base, {}, {"slot_new_chat_button", "slot_chats_panel", "slot_message_search_panel"})},
      {"update offered", [](AppWindowBase* w, zz::ui::RowListModel*) { w->updater()->set_update_banner_visible(true); },
       with(base, {"slot_update_banner"})},
      {"open chat, plain", [](AppWindowBase* w, zz::ui::RowListModel*) { w->messages()->set_open_chat_id("c1"); },
       with(base, {}, {"slot_chat_placeholder"})},
      {"open private chat, typing, pinned",
       [](AppWindowBase* w, zz::ui::RowListModel*) {
         w->messages()->set_open_chat_id("c1");
         w->messages()->set_chat_subtitle("печатает…");
         w->messages()->set_can_call(true);
         w->messages()->set_pinned_message_id("m9");
         w->messages()->set_has_older_messages(true);
       },
       with(base,
            {"slot_typing_indicator", "slot_audio_call_button", "slot_video_call_button", "slot_pinned_messages_bar",
             "slot_chat_view_separator", "slot_older_messages_loader"},
            {"slot_chat_placeholder"})},
      {"jumped into history", [](AppWindowBase* w, zz::ui::RowListModel*) { w->messages()->set_has_new_below(true); },
       with(base, {"slot_jump_to_latest_button"})},
      {"composer has text", [](AppWindowBase* w, zz::ui::RowListModel*) { w->messages()->set_composer_text("привет"); },
       with(base, {"slot_schedule_send_button"}, {"slot_file_sending_status"})},
      {"editing with empty text",
       [](AppWindowBase* w, zz::ui::RowListModel*) { w->messages()->set_editing_message(true); },
       with(base, {"slot_reply_edit_bar"})},
      {"editing with text: no schedule button",
       [](AppWindowBase* w, zz::ui::RowListModel*) {
         w->messages()->set_editing_message(true);
         w->messages()->set_composer_text("правка");
       },
       with(base, {"slot_reply_edit_bar"}, {"slot_file_sending_status"})},
      {"replying, emoji panel, recording",
       [](AppWindowBase* w, zz::ui::RowListModel*) {
         w->messages()->set_reply_author("Вы");
         w->shell()->set_emoji_panel_open(true);
         w->messages()->set_voice_recording(true);
       },
       with(base, {"slot_reply_edit_bar", "slot_emoji_panel", "slot_voice_recording_bar"})},
      {"every overlay",
       [](AppWindowBase* w, zz::ui::RowListModel*) {
         w->updater()->set_info_dialog_open(true);
         w->account()->set_two_factor_dialog_open(true);
         w->chats()->set_profile_panel_open(true);
         w->chats()->set_picker_open(true);
         w->account()->set_edit_form_open(true);
         w->shell()->set_confirm_dialog_open(true);
         w->shell()->set_media_viewer_open(true);
         w->call()->set_call_state("incoming");
         w->shell()->set_toast_text("Сохранено");
       },
       with(base, {"slot_info_dialog", "slot_two_factor_code_dialog", "slot_profile_panel", "slot_picker_dialog",
                   "slot_edit_form_dialog", "slot_action_confirm_dialog", "slot_media_viewer", "slot_call_screen",
                   "slot_toast_notice"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Window win;
    ASSERT_NE(win.w, nullptr);
    zz::ui::RowListModel model;
    c.set(win.w, &model);
    std::set<std::string> got;
    for (const char* s : kAllSlots)
      if (slot_active(win, s)) got.insert(s);
    EXPECT_EQ(got, c.active);
  }
}

// The window's static tree in drawing order: the sign-in slot under everything, the main area,
// then the overlays with the toast last, then the live region (a screen reader's status item
// that draws nothing); the open-chat column top to bottom. Signed out, the main area is hidden
// (its children exist but are not drawn).
TEST(AppWindow, ElementTreeOrder) {
  Window win;
  ASSERT_NE(win.w, nullptr);
  QStringList top;
  for (QQuickItem* i : win.w->contentItem()->childItems())
    if (!i->objectName().isEmpty()) top << i->objectName();
  EXPECT_EQ(top, (QStringList{"slot_sign_in_shell", "main_area", "message_row_warm_up", "slot_info_dialog",
                              "slot_two_factor_code_dialog", "slot_profile_panel", "slot_picker_dialog",
                              "slot_edit_form_dialog", "slot_action_confirm_dialog", "slot_media_viewer",
                              "slot_call_screen", "slot_toast_notice", "live_region"}));
  QStringList column;
  for (QQuickItem* i : win.item("chat_content")->childItems())
    if (!i->objectName().isEmpty()) column << i->objectName();
  EXPECT_EQ(column, (QStringList{"chat_header", "chat_header_underline",
                                 "slot_pinned_messages_bar", "slot_chat_view_separator",
                                 "slot_older_messages_loader", "message_area", "slot_emoji_panel",
                                 "slot_reply_edit_bar", "composer_row"}));
  EXPECT_FALSE(win.info("side_title").visible);
  EXPECT_FALSE(win.info("composer_input").visible);
  win.w->shell()->set_signed_in(true);
  EXPECT_TRUE(win.info("side_title").visible);
  EXPECT_FALSE(win.info("composer_input").visible);  // no open chat
  win.w->messages()->set_open_chat_id("c1");
  EXPECT_TRUE(win.info("composer_input").visible);
}

// Conditions follow later changes too: row counts of the models and clearing a text drop a
// child again.
TEST(AppWindow, SlotsFollowChanges) {
  Window win;
  ASSERT_NE(win.w, nullptr);
  win.w->chats()->set_current_tab(1);
  EXPECT_TRUE(slot_active(win, "slot_contacts_placeholder"));
  win.w->chats()->contact_model()->append_row({{"id", "u1"}});
  EXPECT_FALSE(slot_active(win, "slot_contacts_placeholder"));
  win.w->chats()->contact_model()->clear();
  EXPECT_TRUE(slot_active(win, "slot_contacts_placeholder"));

  win.w->shell()->set_toast_text("Готово");
  EXPECT_TRUE(slot_active(win, "slot_toast_notice"));
  win.w->shell()->set_toast_text("");
  EXPECT_FALSE(slot_active(win, "slot_toast_notice"));
  win.w->call()->set_call_state("connected");
  EXPECT_TRUE(slot_active(win, "slot_call_screen"));
  win.w->call()->set_call_state("");
  EXPECT_FALSE(slot_active(win, "slot_call_screen"));
}

// The fixed three-column layout at the minimum, the preferred and a large size.
TEST(AppWindow, LayoutGeometry) {
  for (QSize size : {QSize(760, 480), QSize(1100, 720), QSize(1920, 1200)}) {
    SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
    Window win(size);
    ASSERT_NE(win.w, nullptr);
    win.w->shell()->set_signed_in(true);
    win.w->messages()->set_open_chat_id("c1");
    ASSERT_TRUE(win.h.show_and_wait());
    win.settle();
    const qreal W = size.width(), H = size.height();
    EXPECT_EQ(win.rect("tab_rail"), QRectF(0, 0, 68, H));
    EXPECT_EQ(win.rect("side_column"), QRectF(68, 0, 340, H));
    EXPECT_EQ(win.rect("side_divider"), QRectF(408, 0, 1, H));
    EXPECT_EQ(win.rect("chat_column"), QRectF(409, 0, W - 409, H));
    EXPECT_EQ(win.rect("side_header"), QRectF(68, 14, 340, 36));
    EXPECT_EQ(win.rect("status_text"), QRectF(68, H - 26, 340, 26));
    EXPECT_EQ(win.rect("own_profile_button"), QRectF(13, H - 56, 42, 42));
    EXPECT_EQ(win.rect("chat_header"), QRectF(409, 0, W - 409, 64));
    EXPECT_EQ(win.rect("chat_header_underline"), QRectF(409, 64, W - 409, 1));
    EXPECT_EQ(win.rect("composer_row"), QRectF(409, H - 62, W - 409, 62));
    EXPECT_EQ(win.rect("message_area"), QRectF(409, 65, W - 409, H - 65 - 62));
    EXPECT_EQ(win.rect("message_list"), win.rect("message_area"));
    EXPECT_EQ(win.rect("send_button"), QRectF(W - 10 - 42, H - 52, 42, 42));
    const QRectF box = win.rect("composer_box");
    EXPECT_EQ(box.y(), H - 52);
    EXPECT_EQ(box.height(), 42);
    EXPECT_EQ(box.right(), W - 10 - 42 - 8);  // no schedule button with an empty composer
    // Tab buttons: 46 px squares at x 11, 54 px apart (46 + spacing 8).
    const QRectF t0 = win.rect("tab_button_0");
    EXPECT_EQ(t0.x(), 11);
    EXPECT_EQ(t0.size(), QSizeF(46, 46));
    for (int k = 1; k < 4; ++k) {
      const QByteArray name = "tab_button_" + QByteArray::number(k);
      EXPECT_EQ(win.rect(name.constData()).topLeft(), t0.topLeft() + QPointF(0, 54 * k));
    }
    // Header buttons centred in the 64 px header, the actions button 10 px from the edge.
    const QRectF actions = win.rect("chat_actions_button");
    EXPECT_EQ(actions.center().y(), 32);
    EXPECT_EQ(actions.right(), W - 10);
    EXPECT_EQ(win.rect("chat_avatar"), QRectF(409 + 16, 11, 42, 42));
    // The layout values the chat components read.
    EXPECT_EQ(win.w->chat_column_width(), W - 409);
    EXPECT_EQ(win.w->composer_row_height(), 62);
    EXPECT_EQ(win.w->message_list_visible_height(), H - 65 - 62);
    EXPECT_EQ(win.w->root_height(), H);
  }
}

// The window's own elements answer assistive technology with the fixed labels and the
// labels that follow its state. The rail's buttons choose the side column's page: page tabs.
TEST(AppWindow, AccessibilityAnswers) {
  Window win;
  ASSERT_NE(win.w, nullptr);
  win.w->shell()->set_signed_in(true);
  win.w->messages()->set_open_chat_id("c1");
  struct Expect {
    const char* item;
    QAccessible::Role role;
    QString name;
  };
  auto check = [&](const std::vector<Expect>& table) {
    for (const Expect& e : table) {
      const zz::test::ItemInfo i = win.info(e.item);
      EXPECT_EQ(i.role, e.role) << e.item;
      EXPECT_EQ(i.accessible_name, e.name) << e.item;
    }
  };
  check({
      {"own_profile_button", QAccessible::Button, "Мой профиль: "},
      {"tab_button_0", QAccessible::PageTab, "Чаты"},
      {"tab_button_1", QAccessible::PageTab, "Контакты"},
      {"tab_button_2", QAccessible::PageTab, "Звонки"},
      {"tab_button_3", QAccessible::PageTab, "Настройки"},
      {"status_text", QAccessible::StaticText, ""},
      {"side_title", QAccessible::StaticText, "Чаты"},
      {"chat_title_block", QAccessible::Button, "Профиль: "},
      {"chat_search_button", QAccessible::Button, "Поиск по сообщениям"},
      {"chat_info_button", QAccessible::Button, "О чате"},
      {"chat_actions_button", QAccessible::Button, "Действия с чатом"},
      {"chat_title_text", QAccessible::StaticText, ""},
      {"message_list", QAccessible::List, "Сообщения"},
      {"attach_button", QAccessible::Button, "Прикрепить фото или файл"},
      {"emoji_button", QAccessible::Button, "Эмодзи и стикеры"},
      {"send_button", QAccessible::Button, "Записать голосовое"},
      {"composer_input", QAccessible::EditableText, "Текст сообщения"},
  });
  win.w->account()->set_own_name("Анна");
  win.w->shell()->set_connection_status("Чатов: 3 · непрочитано: 1 · в сети");
  win.w->messages()->set_chat_title("Команда");
  win.w->chats()->set_current_tab(2);
  win.w->shell()->set_emoji_panel_open(true);
  win.w->messages()->set_composer_text("привет");
  check({
      {"own_profile_button", QAccessible::Button, "Мой профиль: Анна"},
      {"status_text", QAccessible::StaticText, "Чатов: 3 · непрочитано: 1 · в сети"},
      {"side_title", QAccessible::StaticText, "Звонки"},
      {"chat_title_block", QAccessible::Button, "Профиль: Команда"},
      {"chat_title_text", QAccessible::StaticText, "Команда"},
      {"emoji_button", QAccessible::Button, "Скрыть эмодзи и стикеры"},
      {"send_button", QAccessible::Button, "Отправить"},
  });
  win.w->messages()->set_editing_message(true);
  check({{"send_button", QAccessible::Button, "Сохранить"}});
  win.w->messages()->set_composer_text("");
  check({{"send_button", QAccessible::Button, "Сохранить"}});  // editing: not empty
  // The glyph inside the send button is not read at all: the button answers for it.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(win.item("send_glyph")), nullptr);
}

// What a screen reader is told without the focus moving (a message from someone else, a
// toast) reaches it in the form Orca speaks: an object of the notification role shown with
// the words. Each is told once: the same words twice in a row, a message and a toast in the
// same turn, a burst of messages, each by an object that keeps its words (a reader reads them
// when it gets to the event, after the next words may have been told). The empty
// announcement set before each tells nothing.
TEST(AppWindow, AnnouncementsAreShownNotifications) {
  using zz::test::AlertLog;
  Window win;
  ASSERT_NE(win.w, nullptr);
  AlertLog log;
  const auto announce = [&](const char* text) {
    win.w->shell()->set_announcement(QString());
    win.w->shell()->set_announcement(QString::fromUtf8(text));
  };
  const auto toast = [&](const char* text) { win.w->shell()->set_toast_text(QString::fromUtf8(text)); };
  const struct {
    const char* name;
    std::function<void()> act;
    std::vector<const char*> words;
  } steps[] = {
      {"a message", [&] { announce("anna: Привет"); }, {"anna: Привет"}},
      {"the same words again", [&] { announce("anna: Привет"); }, {"anna: Привет"}},
      {"a toast", [&] { toast("Ссылка скопирована"); }, {"Ссылка скопирована"}},
      {"a message and a toast in one turn",
       [&] {
         announce("Команда: boris: Здравствуйте");
         toast("Нет связи с сервером");
       },
       {"Команда: boris: Здравствуйте", "Нет связи с сервером"}},
      {"a burst of messages",
       [&] {
         for (const char* text : {"anna: раз", "anna: два", "anna: три", "anna: четыре", "anna: пять"}) announce(text);
       },
       {"anna: раз", "anna: два", "anna: три", "anna: четыре", "anna: пять"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const size_t from = AlertLog::events().size();
    step.act();
    for (const char* words : step.words)
      EXPECT_TRUE(QTest::qWaitFor([&] { return AlertLog::times_told(QString::fromUtf8(words), from) > 0; }, 5000))
          << words;
    win.settle();  // anything told a turn later
    for (const char* words : step.words) EXPECT_EQ(AlertLog::times_told(QString::fromUtf8(words), from), 1) << words;
    QStringList shown;
    for (size_t e = from; e < AlertLog::events().size(); ++e) {
      const AlertLog::Event& told = AlertLog::events()[e];
      if (told.type == QAccessible::ObjectShow && told.exposed && told.role == QAccessible::Notification) {
        shown << told.name;
        // Shown in the window, inside the live region (the last of the window's tree).
        const auto* notice = qobject_cast<const QQuickItem*>(told.live.data());
        EXPECT_TRUE(notice && notice->isVisible() && win.item("live_region")->isAncestorOf(notice))
            << told.name.toStdString();
      }
    }
    QStringList expected;
    for (const char* words : step.words) expected << QString::fromUtf8(words);
    EXPECT_EQ(shown.join(" | ").toStdString(), expected.join(" | ").toStdString());
  }
}

// A busy account brings hundreds of messages a second: only the newest few notices stay,
// whether or not a reader listens, so a burst does not leave thousands for the window to draw
// and sort for 20 s; and the newest are told still.
TEST(AppWindow, ABurstOfAnnouncementsLeavesFewNotices) {
  using zz::test::AlertLog;
  Window win;
  ASSERT_NE(win.w, nullptr);
  ASSERT_TRUE(win.h.show_and_wait());
  const auto notices = [&] {
    int count = 0;
    for (QQuickItem* child : win.item("live_region")->childItems())
      if (child->objectName() == "live_region_notice") ++count;
    return count;
  };
  const auto burst = [&](const char* who, int turns, int per_turn) {
    for (int t = 0; t < turns; ++t) {
      for (int i = 0; i < per_turn; ++i) {
        win.w->shell()->set_announcement(QString());
        win.w->shell()->set_announcement(
            QStringLiteral("%1: сообщение %2").arg(QLatin1String(who)).arg(t * per_turn + i));
      }
      win.settle();
    }
  };
  burst("nobody", 4, 100);
  EXPECT_LE(notices(), 32) << "with no reader";

  AlertLog log;
  const struct {
    const char* who;
    int turns;
    int per_turn;
  } bursts[] = {{"anna", 1, 300}, {"boris", 150, 2}};
  for (const auto& b : bursts) {
    SCOPED_TRACE(b.who);
    const size_t from = AlertLog::events().size();
    burst(b.who, b.turns, b.per_turn);
    const int total = b.turns * b.per_turn;
    const QString newest = QStringLiteral("%1: сообщение %2").arg(QLatin1String(b.who)).arg(total - 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return AlertLog::times_told(newest, from) > 0; }, 5000));
    win.settle();
    EXPECT_EQ(AlertLog::times_told(newest, from), 1);
    EXPECT_GT(notices(), 0);
    EXPECT_LE(notices(), 32);
  }
}

// Side title and selected tab per current_tab; a tab click selects it and reloads even when
// it is selected already.
TEST(AppWindow, TabRail) {
  Window win;
  ASSERT_NE(win.w, nullptr);
  win.w->shell()->set_signed_in(true);
  ASSERT_TRUE(win.h.show_and_wait());
  const std::vector<std::pair<int, QString>> titles = {
      {0, "Чаты"}, {1, "Контакты"}, {2, "Звонки"}, {3, "Настройки"}, {7, "Настройки"}};
  for (const auto& [tab, title] : titles) {
    win.w->chats()->set_current_tab(tab);
    EXPECT_EQ(win.item("side_title")->property("text").toString(), title) << tab;
    for (int k = 0; k < 4; ++k) {
      const QByteArray name = "tab_button_" + QByteArray::number(k);
      EXPECT_EQ(win.item(name.constData())->property("active").toBool(), k == tab)
          << "tab " << tab << " button " << k;
    }
  }
  win.take_raised();
  click(win.h.window(), win.item("tab_button_1"));
  click(win.h.window(), win.item("tab_button_1"));
  EXPECT_EQ(win.w->chats()->current_tab(), 1);
  EXPECT_EQ(win.take_raised(),
            (QStringList{"on_side_tab_selected 1", "on_side_tab_selected 1"}));
  click(win.h.window(), win.item("own_profile_button"));
  EXPECT_EQ(win.take_raised(), (QStringList{"on_open_own_profile"}));
}

// The composer's keys, first rule that matches wins. Ctrl letters match by key code, so the
// Russian layout's letters on the same keys work too; Ctrl+Alt is left to the input.
TEST(AppWindow, ComposerShortcuts) {
  struct Case {
    const char* what;
    int key;
    Qt::KeyboardModifiers mods;
    QString text;
    bool emoji_open;
    QString composer;
    bool editing;
    bool paste_handled;
    QStringList raised;
    bool accepted;
    bool emoji_open_after;
  };
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
  const Qt::KeyboardModifiers none = Qt::NoModifier;
  const QString esc(QChar(0x1b));
  const std::vector<Case> cases = {
      {"Esc closes the emoji panel",
       Qt::Key_Escape,
       none,
       esc,
       true,
       "",
       false,
       false,
       {"on_emoji_panel_toggled false"},
       true,
       false},
      {"Esc without panel", Qt::Key_Escape, none, esc, false, "", false, false, {"on_composer_escape"}, true, false},
      {"Up in an empty composer", Qt::Key_Up, none, "", false, "", false, false, {"on_edit_last_message"}, true, false},
      {"Up with text", Qt::Key_Up, none, "", false, "abc", false, false, {}, false, false},
      {"Up while editing", Qt::Key_Up, none, "", false, "", true, false, {}, false, false},
      {"Ctrl+F", Qt::Key_F, ctrl, QString(QChar(6)), false, "", false, false, {"on_open_chat_search"}, true, false},
      {"Ctrl+А (Russian layout F)", 0x0410, ctrl, "а", false, "", false, false, {"on_open_chat_search"}, true, false},
      {"Ctrl+Alt+F still searches",
       Qt::Key_F,
       ctrl | Qt::AltModifier,
       "",
       false,
       "",
       false,
       false,
       {"on_open_chat_search"},
       true,
       false},
      {"Ctrl+V taken by the handler",
       Qt::Key_V,
       ctrl,
       QString(QChar(22)),
       false,
       "",
       false,
       true,
       {"on_clipboard_paste"},
       true,
       false},
      {"Ctrl+М taken by the handler", 0x041C, ctrl, "м", false, "", false, true, {"on_clipboard_paste"}, true, false},
      {"Ctrl+V refused falls through",
       Qt::Key_V,
       ctrl,
       QString(QChar(22)),
       false,
       "",
       false,
       false,
       {"on_clipboard_paste"},
       false,
       false},
      {"Ctrl+Alt+V left to the input", Qt::Key_V, ctrl | Qt::AltModifier, "", false, "", false, true, {}, false, false},
      {"plain letter", Qt::Key_A, none, "a", false, "", false, false, {}, false, false},
      {"Ctrl+B", Qt::Key_B, ctrl, "", false, "", false, false, {}, false, false},
      {"Enter is the input's", Qt::Key_Return, none, "\r", false, "", false, false, {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Window win;
    ASSERT_NE(win.w, nullptr);
    win.w->shell()->set_signed_in(true);
    win.w->messages()->set_open_chat_id("c1");
    win.w->shell()->set_emoji_panel_open(c.emoji_open);
    win.w->messages()->set_composer_text(c.composer);
    win.w->messages()->set_editing_message(c.editing);
    win.raised->messages.answer = c.paste_handled;
    win.take_raised();
    // The handler's own answer (accept or leave the key to the input).
    QVariant answer;
    const QVariantMap event = {{"key", c.key}, {"modifiers", int(c.mods)}, {"text", c.text}};
    ASSERT_TRUE(QMetaObject::invokeMethod(win.w, "composer_key", Q_RETURN_ARG(QVariant, answer),
                                          Q_ARG(QVariant, event)));
    EXPECT_EQ(win.take_raised(), c.raised);
    EXPECT_EQ(answer.toBool(), c.accepted);
    EXPECT_EQ(win.w->shell()->emoji_panel_open(), c.emoji_open_after);
  }
}

// Real key events reach the handler through the composer input.
TEST(AppWindow, ComposerKeyEventsReachHandler) {
  Window win;
  ASSERT_NE(win.w, nullptr);
  QQuickItem* input = win.item("composer_input");
  ASSERT_NE(input, nullptr);
  EXPECT_TRUE(press(input, 0x0410, Qt::ControlModifier, "а"));
  EXPECT_TRUE(press(input, Qt::Key_F, Qt::ControlModifier, QString(QChar(6))));
  EXPECT_EQ(win.take_raised(), (QStringList{"on_open_chat_search", "on_open_chat_search"}));
  EXPECT_TRUE(press(input, Qt::Key_Up, Qt::NoModifier, ""));
  EXPECT_EQ(win.take_raised(), (QStringList{"on_edit_last_message"}));
  press(input, Qt::Key_X, Qt::NoModifier, "x");
  EXPECT_EQ(input->property("text").toString(), QStringLiteral("x"));
  EXPECT_EQ(win.take_raised(), (QStringList{"on_composer_edited x"}));
  EXPECT_EQ(win.w->messages()->composer_text(), QString());  // the program's text, not written back per key
}

// A second Escape after closing the panel reaches the program; Ctrl+М whose handler refuses
// pastes the clipboard's text like Ctrl+V would.
TEST(AppWindow, ComposerKeySequences) {
  Window win;
  ASSERT_NE(win.w, nullptr);
  win.w->shell()->set_emoji_panel_open(true);
  QQuickItem* input = win.item("composer_input");
  const QString esc(QChar(0x1b));
  press(input, Qt::Key_Escape, Qt::NoModifier, esc);
  press(input, Qt::Key_Escape, Qt::NoModifier, esc);
  EXPECT_EQ(win.take_raised(), (QStringList{"on_emoji_panel_toggled false", "on_composer_escape"}));

  QGuiApplication::clipboard()->setText(QStringLiteral("из буфера"));
  if (QGuiApplication::clipboard()->text() != QStringLiteral("из буфера"))
    GTEST_SKIP() << "no clipboard on this platform";
  win.raised->messages.answer = false;  // the program does not paste itself: the field does
  win.take_raised();
  EXPECT_TRUE(press(input, 0x041C, Qt::ControlModifier, "м"));
  EXPECT_EQ(input->property("text").toString(), QStringLiteral("из буфера"));
  // The pasted text reaches the program as an edit, as typed text does.
  EXPECT_TRUE(win.take_raised().contains(QStringLiteral("on_composer_edited из буфера")));
}

// Buttons of the chat header and the composer row raise their callbacks.
TEST(AppWindow, HeaderAndComposerButtons) {
  Window win;
  ASSERT_NE(win.w, nullptr);
  win.w->shell()->set_signed_in(true);
  win.w->messages()->set_open_chat_id("c1");
  win.w->shell()->set_emoji_panel_tab(2);
  ASSERT_TRUE(win.h.show_and_wait());
  win.settle();
  QQuickWindow* w = win.h.window();
  win.take_raised();

  click(w, win.item("chat_search_button"));
  click(w, win.item("chat_info_button"));
  click(w, win.item("chat_title_text"));
  click(w, win.item("attach_button"));
  EXPECT_EQ(win.take_raised(), (QStringList{"on_open_chat_search", "on_open_chat_info",
                                            "on_open_chat_info", "on_send_files"}));

  // The emoji button opens (and then reports the tab) and closes, each through the shell.
  click(w, win.item("emoji_button"));
  EXPECT_TRUE(win.w->shell()->emoji_panel_open());
  click(w, win.item("emoji_button"));
  EXPECT_FALSE(win.w->shell()->emoji_panel_open());
  EXPECT_EQ(win.take_raised(),
            (QStringList{"on_emoji_panel_toggled true", "on_open_sticker_panel 2", "on_emoji_panel_toggled false"}));

  // Send button: empty composer records; with text it sends and focuses the composer. In an
  // open chat the keyboard rests in the composer when nothing else holds it, so the focus is
  // put on another stop first: a recording leaves it there.
  QQuickItem* attach = win.item("attach_button");
  attach->forceActiveFocus();
  ASSERT_TRUE(attach->hasActiveFocus());
  click(w, win.item("send_button"));
  EXPECT_EQ(win.take_raised(), (QStringList{"on_voice_record_start"}));
  EXPECT_FALSE(win.item("composer_input")->hasActiveFocus());
  EXPECT_TRUE(attach->hasActiveFocus());
  // The send hands over the field's text.
  win.w->messages()->set_composer_text("привет");
  click(w, win.item("send_button"));
  EXPECT_EQ(win.take_raised(), (QStringList{"on_send_text привет"}));
  EXPECT_TRUE(win.item("composer_input")->hasActiveFocus());
  // Editing a message whose text was cleared: still a send, not a recording.
  win.w->messages()->set_composer_text("");
  win.w->messages()->set_editing_message(true);
  click(w, win.item("send_button"));
  EXPECT_EQ(win.take_raised(), (QStringList{"on_send_text "}));

  // Enter sends whatever the text, typed text included.
  win.w->messages()->set_editing_message(false);
  QQuickItem* input = win.item("composer_input");
  press(input, Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_EQ(win.take_raised(), (QStringList{"on_send_text "}));
  press(input, Qt::Key_A, Qt::NoModifier, "a");
  press(input, Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_EQ(win.take_raised(), (QStringList{"on_composer_edited a", "on_send_text a"}));
}

// An assistive tool's set-value on the composer acts like typing; set-selection selects.
// The window's composer_text goes to the field; the field's text goes to the program only
// through the edit and send callbacks.
TEST(AppWindow, ComposerValueAndSelection) {
  Window win;
  ASSERT_NE(win.w, nullptr);
  QQuickItem* input = win.item("composer_input");
  QMetaObject::invokeMethod(win.w, "composer_set_value", Q_ARG(QVariant, QStringLiteral("Привет, мир")));
  EXPECT_EQ(input->property("text").toString(), QStringLiteral("Привет, мир"));
  EXPECT_EQ(win.take_raised(), (QStringList{"on_composer_edited Привет, мир"}));
  EXPECT_EQ(win.w->messages()->composer_text(), QString());
  QMetaObject::invokeMethod(win.w, "composer_select_range", Q_ARG(QVariant, 0), Q_ARG(QVariant, 6));
  EXPECT_EQ(input->property("selectedText").toString(), QStringLiteral("Привет"));

  win.w->messages()->set_composer_text("черновик");
  EXPECT_EQ(input->property("text").toString(), QStringLiteral("черновик"));
  win.w->messages()->set_composer_text("");
  EXPECT_TRUE(input->property("text").toString().isEmpty());
  EXPECT_TRUE(win.take_raised().isEmpty());  // the program's own change is no edit
}

// A slot creates the component the root gives it while its condition holds, and only then;
// the message row component is the delegate of the chat view's list, given its number and its
// live row data.
TEST(AppWindow, SlotsCreateTheComponentsTheRootGives) {
  QmlHarness h;
  ASSERT_TRUE(h.load_text(R"(
import QtQuick
import Zazi.MainWindow
import Zazi.ChatView
AppWindow {
    id: root
    toastNotice: Component { Rectangle { objectName: "given_toast" } }
    chatView: Component {
        ChatView {
            messages: root.messages
            chats: root.chats
            shell: root.shell
            chat_view: root.chat_view_part
            row_component: root.messageListRow
        }
    }
    messageListRow: Component {
        Item {
            required property int index
            required property var model
            objectName: "given_row_" + index + "_" + model.text
            height: 30
        }
    }
})")) << h.errors().toStdString();
  auto* w = qobject_cast<AppWindowBase*>(h.root());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(h.find("given_toast"), nullptr);
  w->shell()->set_toast_text("Сохранено");
  QQuickItem* toast = h.find("given_toast");
  ASSERT_NE(toast, nullptr);
  EXPECT_EQ(toast->size(), w->contentItem()->size());
  w->shell()->set_toast_text("");
  EXPECT_TRUE(QmlHarness::wait_until([&] { return h.find("given_toast") == nullptr; }));
  // A slot the root leaves without a component is active but holds nothing.
  w->call()->set_call_state("incoming");
  QQuickItem* call_slot = h.find("slot_call_screen");
  ASSERT_NE(call_slot, nullptr);
  EXPECT_TRUE(call_slot->property("active").toBool());
  EXPECT_EQ(call_slot->property("item").value<QObject*>(), nullptr);

  zz::ui::RowListModel rows(QStringList{QStringLiteral("id"), QStringLiteral("text")});
  rows.set_rows({{{"id", "m1"}, {"text", "первое"}}, {{"id", "m2"}, {"text", "второе"}}});
  w->messages()->set_message_model(&rows);
  w->shell()->set_signed_in(true);
  w->messages()->set_open_chat_id("c1");
  ASSERT_TRUE(h.show_and_wait());
  // The stand-in row is named by the list's row number, which the list may count in another
  // order than the model: the item of model row `row` with its text.
  const auto given_row = [&](int row, const QString& text) {
    return h.find(QStringLiteral("given_row_%1_%2").arg(zz::ui::view_row(w->message_list_view(), row)).arg(text));
  };
  EXPECT_TRUE(QmlHarness::wait_until([&] { return given_row(1, "второе") != nullptr; }));
  EXPECT_NE(given_row(0, "первое"), nullptr);
  // The row data is live: a changed row reaches the row's item.
  rows.set_rows({{{"id", "m1"}, {"text", "правка"}}, {{"id", "m2"}, {"text", "второе"}}}, QStringLiteral("id"));
  EXPECT_TRUE(QmlHarness::wait_until([&] { return given_row(0, "правка") != nullptr; }));
  w->messages()->set_message_model(nullptr);
}

// The program's scroll functions against a real list: the end of the content, and moves by a
// distance that never pass the top or the end.
TEST(AppWindow, MessageListScrolling) {
  QmlHarness h;
  ASSERT_TRUE(h.load_text(R"(
import QtQuick
import Zazi.MainWindow
AppWindowBase {
    width: 400; height: 300
    property int rows: 20
    message_list_view: list
    ListView {
        id: list
        objectName: "message_list"
        width: 400; height: 300
        model: rows
        delegate: Rectangle { width: 400; height: 50 }
    }
})")) << h.errors().toStdString();
  auto* w = qobject_cast<AppWindowBase*>(h.root());
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(h.show_and_wait());
  QQuickItem* list = h.find("message_list");
  ASSERT_NE(list, nullptr);
  auto offset = [&] { return -(list->property("contentY").toReal() - list->property("originY").toReal()); };

  w->scroll_message_list_to_end();
  EXPECT_EQ(offset(), 300 - 1000);
  w->scroll_message_list_by(-200);  // towards the top
  EXPECT_EQ(offset(), -500);
  w->scroll_message_list_by(-5000);
  EXPECT_EQ(offset(), 0);
  w->scroll_message_list_by(5000);  // past the end stops at the end
  EXPECT_EQ(offset(), -700);

  // Content shorter than the view: both functions keep the list at the top.
  w->setProperty("rows", 3);
  QCoreApplication::processEvents();
  w->scroll_message_list_to_end();
  EXPECT_EQ(offset(), 0);
  w->scroll_message_list_by(100);
  EXPECT_EQ(offset(), 0);
  w->scroll_message_list_by(-100);
  EXPECT_EQ(offset(), 0);
}

// The chat header menu: entries and wording per chat state, its size and place, one callback
// per chosen entry, and only one menu open at a time.
TEST(AppWindow, ChatHeaderMenu) {
  struct Case {
    const char* what;
    bool muted, pinned, can_block, blocked, can_leave;
    QStringList entries;
  };
  const QStringList top = {"Профиль и сведения", "Поиск по сообщениям", "Отложенные сообщения"};
  const QStringList mutes = {"Без звука на 1 час", "Без звука на 8 часов", "Без звука на неделю",
                             "Выключить звук навсегда"};
  const std::vector<Case> cases = {
      {"group, not muted", false, false, false, false, true,
       top + mutes + QStringList{"Закрепить чат", "Очистить историю", "Покинуть", "Удалить чат"}},
      {"private chat with partner", false, false, true, false, false,
       top + mutes + QStringList{"Закрепить чат", "Очистить историю", "Заблокировать", "Удалить чат"}},
      {"muted private chat, blocked, pinned", true, true, true, true, false,
       top + QStringList{"Включить уведомления", "Открепить чат", "Очистить историю",
                         "Разблокировать", "Удалить чат"}},
      {"bot or private without partner", false, false, false, false, false,
       top + mutes + QStringList{"Закрепить чат", "Очистить историю", "Удалить чат"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Window win({800, 600});
    ASSERT_NE(win.w, nullptr);
    win.w->shell()->set_signed_in(true);
    win.w->messages()->set_open_chat_id("c1");
    win.w->chats()->set_chat_muted(c.muted);
    win.w->chats()->set_chat_pinned(c.pinned);
    win.w->chats()->set_chat_can_block(c.can_block);
    win.w->chats()->set_chat_blocked(c.blocked);
    win.w->chats()->set_chat_can_leave(c.can_leave);
    ASSERT_TRUE(win.h.show_and_wait());
    win.settle();
    click(win.h.window(), win.item("chat_actions_button"));
    QQuickItem* frame = nullptr;
    ASSERT_TRUE(QmlHarness::wait_until([&] {
      frame = win.h.find("chat_header_menu_frame");
      return frame && frame->height() > 0;
    }));
    win.settle();
    QStringList entries;
    int n = 0;
    for (const zz::test::ItemInfo& i : QmlHarness::walk(frame->parentItem())) {
      if (!i.visible || !i.object_name.startsWith("entry_") || i.object_name == "entry_separator")
        continue;
      entries << i.accessible_name;
      ++n;
      EXPECT_EQ(i.scene_rect.x(), 800 - 262 + 6) << i.object_name.toStdString();
      EXPECT_EQ(i.scene_rect.width(), 238);
      EXPECT_EQ(i.scene_rect.height(), 36);
    }
    EXPECT_EQ(entries, c.entries);
    const QRectF menu = frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height()));
    EXPECT_EQ(menu, QRectF(800 - 262, 62, 250, 38 * n + 13));
  }
}

TEST(AppWindow, ChatHeaderMenuRaisesOneCallbackAndStaysSingle) {
  struct Case {
    const char* entry;
    QString raised;
  };
  const std::vector<Case> cases = {
      {"entry_info", "on_open_chat_info"},          {"entry_search", "on_open_chat_search"},
      {"entry_scheduled", "on_schedule_menu list"}, {"entry_mute-60", "on_chat_menu_action mute-60"},
      {"entry_mute-0", "on_chat_menu_action mute-0"}, {"entry_pin", "on_chat_menu_action pin"},
      {"entry_clear", "on_chat_menu_action clear"}, {"entry_delete", "on_chat_menu_action delete"},
  };
  Window win({800, 600});
  ASSERT_NE(win.w, nullptr);
  win.w->shell()->set_signed_in(true);
  win.w->messages()->set_open_chat_id("c1");
  win.w->chats()->set_chat_pinned(true);  // "Открепить чат" still raises "pin"
  ASSERT_TRUE(win.h.show_and_wait());
  win.settle();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    click(win.h.window(), win.item("chat_actions_button"));
    ASSERT_TRUE(QmlHarness::wait_until([&] {
      QQuickItem* e = win.h.find(QString::fromLatin1(c.entry));
      return e && e->isVisible() && e->height() > 0;
    }));
    win.settle();
    win.take_raised();
    click(win.h.window(), win.item(c.entry));
    EXPECT_EQ(win.take_raised(), QStringList{c.raised});
    EXPECT_TRUE(QmlHarness::wait_until([&] { return !win.w->property("chat_header_menu").value<QObject*>(); }));
  }
  // Opening twice leaves exactly one menu.
  QMetaObject::invokeMethod(win.w, "open_chat_header_menu");
  QObject* first = win.w->property("chat_header_menu").value<QObject*>();
  QMetaObject::invokeMethod(win.w, "open_chat_header_menu");
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  int menus = 0;
  for (const zz::test::ItemInfo& i : win.h.walk())
    if (i.object_name == "chat_header_menu_frame") ++menus;
  EXPECT_EQ(menus, 1);
  EXPECT_NE(win.w->property("chat_header_menu").value<QObject*>(), first);
}

// The header menu per kind of chat: entries in order with their danger styling, the menu's
// height and its place at 12 px from the right edge; a flag that changes while the menu is
// open swaps the entries of the same menu in place.
TEST(AppWindow, ChatHeaderMenuPerChat) {
  struct Case {
    const char* what;
    bool muted, pinned, private_with_partner, group_or_channel, partner_blocked;
    // Entry texts; a leading '!' marks one drawn in the danger colour.
    QStringList entries;
    int height;
  };
  const QStringList top = {"Профиль и сведения", "Поиск по сообщениям", "Отложенные сообщения"};
  const QStringList mutes = {"Без звука на 1 час", "Без звука на 8 часов", "Без звука на неделю",
                             "Выключить звук навсегда"};
  const std::vector<Case> cases = {
      {"private chat with a partner", false, false, true, false, false,
       top + mutes + QStringList{"Закрепить чат", "!Очистить историю", "!Заблокировать", "!Удалить чат"}, 431},
      {"muted group", true, false, false, true, false,
       top + QStringList{"Включить уведомления", "Закрепить чат", "!Очистить историю", "!Покинуть",
                         "!Удалить чат"}, 317},
      {"private chat without a partner", false, false, false, false, false,
       top + mutes + QStringList{"Закрепить чат", "!Очистить историю", "!Удалить чат"}, 393},
      {"pinned private chat, partner blocked", false, true, true, false, true,
       top + mutes + QStringList{"Открепить чат", "!Очистить историю", "Разблокировать", "!Удалить чат"}, 431},
  };
  auto* theme = zz::ui::ThemeColors::instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Window win({1000, 700});
    ASSERT_NE(win.w, nullptr);
    win.w->shell()->set_signed_in(true);
    win.w->messages()->set_open_chat_id("c1");
    win.w->chats()->set_chat_muted(c.muted);
    win.w->chats()->set_chat_pinned(c.pinned);
    win.w->chats()->set_chat_can_block(c.private_with_partner);
    win.w->chats()->set_chat_blocked(c.partner_blocked);
    win.w->chats()->set_chat_can_leave(c.group_or_channel);
    ASSERT_TRUE(win.h.show_and_wait());
    win.settle();
    QMetaObject::invokeMethod(win.w, "open_chat_header_menu");
    QQuickItem* frame = nullptr;
    ASSERT_TRUE(QmlHarness::wait_until([&] {
      frame = win.h.find("chat_header_menu_frame");
      return frame && frame->height() > 0;
    }));
    win.settle();
    QStringList entries;
    for (const zz::test::ItemInfo& i : QmlHarness::walk(frame->parentItem())) {
      if (!i.visible || !i.object_name.startsWith("entry_") || i.object_name == "entry_separator")
        continue;
      const bool danger = i.item->property("destructive").toBool();
      const QColor label = i.item->findChild<QQuickItem*>("label")->property("color").value<QColor>();
      EXPECT_EQ(label, danger ? theme->danger() : theme->text()) << i.object_name.toStdString();
      entries << (danger ? "!" : "") + i.accessible_name;
    }
    EXPECT_EQ(entries, c.entries);
    EXPECT_EQ(frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height())),
              QRectF(738, 62, 250, c.height));
  }

  // Muting from elsewhere while the menu is open: the same menu now offers to unmute.
  Window win({1000, 700});
  ASSERT_NE(win.w, nullptr);
  win.w->shell()->set_signed_in(true);
  win.w->messages()->set_open_chat_id("c1");
  win.w->chats()->set_chat_can_block(true);
  ASSERT_TRUE(win.h.show_and_wait());
  win.settle();
  QMetaObject::invokeMethod(win.w, "open_chat_header_menu");
  QQuickItem* frame = nullptr;
  ASSERT_TRUE(QmlHarness::wait_until([&] {
    frame = win.h.find("chat_header_menu_frame");
    return frame && frame->height() == 431;
  }));
  QObject* menu = win.w->property("chat_header_menu").value<QObject*>();
  win.w->chats()->set_chat_muted(true);
  win.w->chats()->set_chat_blocked(true);
  EXPECT_TRUE(QmlHarness::wait_until([&] { return frame->height() == 431 - 4 * 38 + 38; }));
  EXPECT_TRUE(win.h.find("entry_unmute")->isVisible());
  EXPECT_FALSE(win.h.find("entry_mute-60")->isVisible());
  EXPECT_EQ(win.h.find("entry_block")->property("text").toString(), "Разблокировать");
  EXPECT_FALSE(win.h.find("entry_block")->property("destructive").toBool());
  EXPECT_EQ(win.w->property("chat_header_menu").value<QObject*>(), menu);
  // The window narrows: the menu keeps its right edge 12 px from the window's.
  win.w->resize(800, 700);
  EXPECT_TRUE(QmlHarness::wait_until([&] { return frame->mapToScene(QPointF()).x() == 538; }));
  // A press outside closes it and raises nothing.
  win.take_raised();
  QTest::mouseClick(win.h.window(), Qt::LeftButton, Qt::NoModifier, QPoint(500, 400));
  EXPECT_TRUE(QmlHarness::wait_until([&] { return !win.w->property("chat_header_menu").value<QObject*>(); }));
  EXPECT_TRUE(win.take_raised().isEmpty());
}

// A theme switch recolours the window at once, without rebuilding anything.
TEST(AppWindow, ThemeSwitchRecolours) {
  Window win;
  ASSERT_NE(win.w, nullptr);
  auto* theme = zz::ui::ThemeColors::instance();
  ASSERT_TRUE(theme->applyTheme("light"));
  QQuickItem* rail = win.item("tab_rail");
  const QColor light_bg = win.w->color();
  const QColor light_rail = rail->property("color").value<QColor>();
  ASSERT_TRUE(theme->applyTheme("dark"));
  EXPECT_NE(win.w->color(), light_bg);
  EXPECT_EQ(win.w->color(), theme->background());
  EXPECT_EQ(rail->property("color").value<QColor>(), theme->navBackground());
  EXPECT_EQ(win.item("tab_rail"), rail);  // the same item, recoloured
  EXPECT_NE(rail->property("color").value<QColor>(), light_rail);
  theme->applyTheme("light");
}

// Screenshots for review: signed out, signed in without an open chat, and an open chat with
// its header menu, at the minimum and a large size, in the light and the dark theme.
TEST(AppWindow, Screenshots) {
  auto* theme = zz::ui::ThemeColors::instance();
  for (const char* theme_id : {"light", "dark"}) {
    ASSERT_TRUE(theme->applyTheme(theme_id));
    for (QSize size : {QSize(760, 480), QSize(1600, 1000)}) {
      for (const char* state : {"signed_out", "signed_in_empty", "open_chat"}) {
        Window win(size);
        ASSERT_NE(win.w, nullptr);
        const bool signed_in = qstrcmp(state, "signed_out") != 0;
        const bool chat = qstrcmp(state, "open_chat") == 0;
        win.w->shell()->set_signed_in(signed_in);
        win.w->shell()->set_connection_status("Чатов: 0 · непрочитано: 0 · в сети");
        win.w->shell()->set_connected(true);
        win.w->chats()->set_current_tab(chat ? 2 : 0);
        if (chat) {
          win.w->messages()->set_open_chat_id("c1");
          win.w->messages()->set_chat_title("Команда проекта");
          win.w->messages()->set_chat_avatar_letter("К");
          win.w->chats()->set_chat_can_leave(true);
          win.w->messages()->set_composer_text("Привет!");
        }
        ASSERT_TRUE(win.h.show_and_wait());
        win.settle();
        if (chat) {
          QMetaObject::invokeMethod(win.w, "open_chat_header_menu");
          ASSERT_TRUE(QmlHarness::wait_until([&] {
            QQuickItem* f = win.h.find("chat_header_menu_frame");
            return f && f->height() > 0;
          }));
          QmlHarness::wait_until([] { return false; }, 100);  // let it draw
        }
        const QString name = QStringLiteral("main_window_%1_%2_%3x%4")
                                 .arg(state, theme_id)
                                 .arg(size.width())
                                 .arg(size.height());
        const QImage shot = win.h.screenshot(name);
        ASSERT_EQ(shot.size(), size);
        if (signed_in) {
          EXPECT_GT(zz::test::distinct_colours(shot), 4) << name.toStdString();
          // The rail and the side column are drawn in their theme colours.
          EXPECT_EQ(QColor(shot.pixel(2, size.height() / 2)), theme->navBackground());
          EXPECT_EQ(QColor(shot.pixel(200, size.height() / 2)), theme->listBackground());
        }
      }
    }
  }
  theme->applyTheme("light");
}

// Screenshots of the header menu for review: a private chat and a muted group, both themes.
TEST(AppWindow, ChatHeaderMenuScreenshots) {
  auto* theme = zz::ui::ThemeColors::instance();
  for (const char* theme_id : {"light", "dark"}) {
    ASSERT_TRUE(theme->applyTheme(theme_id));
    for (bool group : {false, true}) {
      Window win({1000, 700});
      ASSERT_NE(win.w, nullptr);
      win.w->shell()->set_signed_in(true);
      win.w->messages()->set_open_chat_id("c1");
      win.w->messages()->set_chat_title(group ? "Команда проекта" : "Анна");
      win.w->chats()->set_chat_muted(group);
      win.w->chats()->set_chat_can_leave(group);
      win.w->chats()->set_chat_can_block(!group);
      ASSERT_TRUE(win.h.show_and_wait());
      win.settle();
      QMetaObject::invokeMethod(win.w, "open_chat_header_menu");
      QQuickItem* frame = nullptr;
      ASSERT_TRUE(QmlHarness::wait_until([&] {
        frame = win.h.find("chat_header_menu_frame");
        return frame && frame->height() > 0;
      }));
      QmlHarness::wait_until([] { return false; }, 150);  // let it draw
      const QString name = QStringLiteral("chat_header_menu_%1_%2").arg(group ? "muted_group" : "private", theme_id);
      const QImage shot = win.h.screenshot(name);
      const QRect menu = frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height())).toRect();
      EXPECT_GT(zz::test::distinct_colours(shot.copy(menu), 16), 4) << name.toStdString();
    }
  }
  theme->applyTheme("light");
}
