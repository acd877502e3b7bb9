// A counted keyboard-only walk over every screen of the program: on each, the controls a
// pointer can press are taken from the live item tree, and Tab, Shift+Tab and the arrows must
// reach every one of them. Each screen prints "screen: reachable/interactive".

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

#include "keyboard/keyboard_walk.h"
#include "main_window/app_window_base.h"
#include "main_window/messages_part.h"
#include "main_window/row_list_model.h"
#include "support/alert_log.h"

namespace {

using namespace zz::test::keys;

// The item of an open popup that holds `inside` (its top item on the window's overlay), or
// `inside` when no popup holds it.
QQuickItem* popup_of(QQuickItem* inside) {
  for (QQuickItem* i = inside; i && i->parentItem(); i = i->parentItem())
    if (i->parentItem()->inherits("QQuickOverlay")) return i;
  return inside;
}

struct Walker : Program {
  int screens = 0;
  // Walks the screen (or the overlay of that name, once it shows) and expects every control
  // reached.
  void walk(const char* screen, const char* scope = nullptr, int tab_limit = 120) {
    SCOPED_TRACE(screen);
    QQuickItem* root = nullptr;
    if (scope) {
      ASSERT_TRUE(wait([&] { return find(scope) != nullptr; }, 10000)) << scope;
      root = popup_of(find(scope));
    }
    ScreenWalk w(*this, screen, root);
    w.run(tab_limit);
    ++screens;
    EXPECT_GT(w.interactive(), 0);
    EXPECT_EQ(w.reachable(), w.interactive()) << w.missed().join(", ").toStdString();
  }
  // Opens the side tab by the arrows and Enter.
  void choose_tab(int tab) {
    ASSERT_TRUE(tab_until([&] { return focus() && focus_name().startsWith(QStringLiteral("tab_button_")); }, 80, true))
        << focus_name().toStdString();
    for (int i = 0; i < 4; ++i) key(Qt::Key_Up);
    for (int i = 0; i < tab; ++i) key(Qt::Key_Down);
    key(Qt::Key_Return);
    ASSERT_TRUE(wait([&] { return prop("current_tab").toInt() == tab; }));
    wait([] { return false; }, 300);
  }
  // Moves the chat list's focus to the chat's row, from wherever it stands, and opens it.
  void open_chat(const char* chat) {
    ASSERT_TRUE(tab_until([&] { return !focused_chat().isEmpty(); })) << focus_name().toStdString();
    for (int i = 0; i < 40; ++i) key(Qt::Key_Up);
    for (int i = 0; i < 40 && focused_chat() != chat; ++i) key(Qt::Key_Down);
    ASSERT_EQ(focused_chat(), QString::fromLatin1(chat));
    key(Qt::Key_Return);
    ASSERT_TRUE(wait([&] { return text("open_chat_id") == chat && !text("chat_title").isEmpty(); }));
  }
  void escape_until_gone(const char* name) {
    for (int i = 0; i < 4 && find(name); ++i) {
      key(Qt::Key_Escape);
      wait([&] { return find(name) == nullptr; }, 2000);
    }
    ASSERT_EQ(find(name), nullptr) << name;
  }
};

}  // namespace

// The sign-in form and the second step's code.
TEST(KeyboardWalk, SignIn) {
  Walker p;
  ASSERT_NO_FATAL_FAILURE(p.start_signed_out());
  ASSERT_TRUE(p.wait([&] { return p.focus_in("login_email"); }));
  ASSERT_NO_FATAL_FAILURE(p.walk("sign-in"));
  ASSERT_TRUE(p.tab_until([&] { return p.focus_in("login_email"); }));
  p.find("login_email")->setProperty("text", QString());
  ASSERT_NO_FATAL_FAILURE(p.sign_in_by_keys(QStringLiteral("twofa@zazi.test"), QStringLiteral("twofa-pass-2026")));
  ASSERT_TRUE(p.wait([&] { return p.focus_in("code_field"); }));
  ASSERT_NO_FATAL_FAILURE(p.walk("sign-in second step"));
}

// The side column's tabs, the settings with the privacy choices, the own profile and its
// edit form, and the update offer.
TEST(KeyboardWalk, SideColumnAndSettings) {
  Walker p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  ASSERT_TRUE(p.wait([&] { return p.chat_row(kAnna) != nullptr; }));
  ASSERT_TRUE(p.tab_until([&] { return !p.focused_chat().isEmpty(); }));
  ASSERT_NO_FATAL_FAILURE(p.walk("chats"));
  ASSERT_NO_FATAL_FAILURE(p.choose_tab(1));
  ASSERT_NO_FATAL_FAILURE(p.walk("contacts"));
  ASSERT_NO_FATAL_FAILURE(p.choose_tab(2));
  ASSERT_NO_FATAL_FAILURE(p.walk("calls log"));
  ASSERT_NO_FATAL_FAILURE(p.choose_tab(3));
  ASSERT_TRUE(p.wait([&] { return p.find("settings_page") != nullptr; }));
  ASSERT_NO_FATAL_FAILURE(p.walk("settings", nullptr, 200));

  // A privacy choice's picker.
  ASSERT_TRUE(p.tab_until([&] { return p.focus() && p.focus_name().startsWith("privacy_row_"); }));
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.flag("picker_open") && p.find("picker_row") != nullptr; }));
  ASSERT_NO_FATAL_FAILURE(p.walk("privacy options picker", "picker_dialog"));
  ASSERT_NO_FATAL_FAILURE(p.escape_until_gone("picker_dialog"));

  // The own profile from the settings, and its edit form.
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("settings_profile_button"); }, 80, true))
      << p.focus_name().toStdString();
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.focus_in("profile_panel"); }));
  ASSERT_NO_FATAL_FAILURE(p.walk("profile", "profile_panel"));
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("edit_profile_button"); }, 20)) << p.focus_name().toStdString();
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.focus_in("edit_form_dialog"); }));
  ASSERT_NO_FATAL_FAILURE(p.walk("profile edit form", "edit_form_dialog"));
  ASSERT_NO_FATAL_FAILURE(p.escape_until_gone("edit_form_dialog"));
  ASSERT_NO_FATAL_FAILURE(p.escape_until_gone("profile_panel"));

  // The update offer under the side lists.
  p.service->control("/__control/updates", {{"case", "wrong-hash"}});
  ASSERT_NO_FATAL_FAILURE(p.check_updates_by_keys());
  ASSERT_NO_FATAL_FAILURE(p.choose_tab(0));
  ASSERT_NO_FATAL_FAILURE(p.walk("chats with the update offer"));
  std::cout << p.screens << " screens walked\n";
}

// The chat of every kind of message with its menus, dialogs, pickers and panels, and the
// voice recording bar.
TEST(KeyboardWalk, OpenChatAndWhatOpensFromIt) {
  // The stand-in sound devices (a live tone as the microphone): the recording bar needs one.
  ::setenv("ZZ_AUDIO_TEST_DEVICES", "1", 1);
  Walker p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  ASSERT_TRUE(p.wait([&] { return p.chat_row(kGroup) != nullptr; }));
  ASSERT_NO_FATAL_FAILURE(p.open_kinds_chat_by_keys());
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("composer_input"); }));
  ASSERT_NO_FATAL_FAILURE(p.walk("open chat «Все виды сообщений»", nullptr, 60));

  // The message menu on the focused message (one's own, above the newest line that tells
  // who joined).
  ASSERT_TRUE(p.tab_until([&] { return p.focused_message() != nullptr; }, 8, true)) << p.focus_name().toStdString();
  p.key(Qt::Key_Up);
  p.key(Qt::Key_Menu);
  ASSERT_TRUE(p.wait([&] { return p.focus_in("message_menu_column"); })) << p.focus_name().toStdString();
  ASSERT_NO_FATAL_FAILURE(p.walk("message menu", "message_menu_frame"));
  ASSERT_NO_FATAL_FAILURE(p.escape_until_gone("message_menu_frame"));

  // The photo viewer, from the first photo up the list.
  bool on_photo = false;
  for (int step = 0; step < 80 && !on_photo; ++step) {
    QQuickItem* row = p.focused_message();
    ASSERT_NE(row, nullptr);
    for (int i = 0; i < 8 && !on_photo; ++i) {
      p.key(Qt::Key_Right);
      on_photo = p.focus_on("BubbleImage") && p.focus()->property("kind").toString() == "image";
    }
    if (!on_photo) {
      if (p.focus() != row) p.key(Qt::Key_Escape);
      p.key(Qt::Key_Up);
    }
  }
  ASSERT_TRUE(on_photo);
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.flag("media_viewer_open") && p.focus_in("media_viewer"); }));
  ASSERT_NO_FATAL_FAILURE(p.walk("photo viewer", "media_viewer"));
  ASSERT_NO_FATAL_FAILURE(p.escape_until_gone("media_viewer"));

  // The header menu; from it the chat's profile, its edit form and a confirmation.
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("chat_actions_button"); }));
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.focus_on("entry_info"); }));
  ASSERT_NO_FATAL_FAILURE(p.walk("header menu", "chat_header_menu_frame"));
  ASSERT_NO_FATAL_FAILURE(p.escape_until_gone("chat_header_menu_frame"));

  // The same in the group, whose profile has an edit form.
  ASSERT_NO_FATAL_FAILURE(p.open_chat(kGroup));
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("chat_actions_button"); }));
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.focus_on("entry_info"); }));
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.focus_in("profile_panel"); }));
  ASSERT_NO_FATAL_FAILURE(p.walk("group profile", "profile_panel"));
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("edit_group_info_button"); }, 40)) << p.focus_name().toStdString();
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.focus_in("edit_form_dialog"); }));
  ASSERT_NO_FATAL_FAILURE(p.walk("group edit form", "edit_form_dialog"));
  ASSERT_NO_FATAL_FAILURE(p.escape_until_gone("edit_form_dialog"));
  ASSERT_NO_FATAL_FAILURE(p.escape_until_gone("profile_panel"));
  ASSERT_TRUE(p.wait([&] { return p.focus_on("chat_actions_button"); }));
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.focus_on("entry_info"); }));
  ASSERT_TRUE(p.down_to("entry_clear"));
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.flag("confirm_dialog_open") && p.focus_in("action_confirm_dialog"); }));
  ASSERT_NO_FATAL_FAILURE(p.walk("confirmation", "action_confirm_dialog"));
  ASSERT_NO_FATAL_FAILURE(p.escape_until_gone("action_confirm_dialog"));

  // The chat's search.
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("composer_input"); }));
  p.key(Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(p.wait([&] { return p.flag("picker_open") && p.focus_in("picker_search_input"); }));
  p.type(QStringLiteral("Сборка"));
  ASSERT_TRUE(p.wait([&] { return p.find("picker_row") != nullptr; }));
  ASSERT_NO_FATAL_FAILURE(p.walk("in-chat search", "picker_dialog"));
  ASSERT_NO_FATAL_FAILURE(p.escape_until_gone("picker_dialog"));

  // Forwarding's picker.
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("composer_input"); }));
  ASSERT_TRUE(p.tab_until([&] { return p.focused_message() != nullptr; }, 8, true)) << p.focus_name().toStdString();
  p.key(Qt::Key_Menu);
  ASSERT_TRUE(p.wait([&] { return p.focus_on("entry_reply"); }));
  ASSERT_TRUE(p.down_to("entry_forward"));
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.flag("picker_open") && p.find("picker_row") != nullptr; }));
  ASSERT_NO_FATAL_FAILURE(p.walk("forward picker", "picker_dialog"));
  ASSERT_NO_FATAL_FAILURE(p.escape_until_gone("picker_dialog"));

  // The emoji and sticker panel.
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("emoji_button"); })) << p.focus_name().toStdString();
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.focus_on("emoji_cell_0"); }));
  ASSERT_NO_FATAL_FAILURE(p.walk("emoji panel", "emoji_panel", 40));
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("emoji_tab"); })) << p.focus_name().toStdString();
  p.key(Qt::Key_Right);
  ASSERT_TRUE(p.focus_on("pack_tab_0")) << p.focus_name().toStdString();
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.find("sticker_cell_1") != nullptr; }));
  ASSERT_NO_FATAL_FAILURE(p.walk("sticker panel", "emoji_panel", 40));
  ASSERT_NO_FATAL_FAILURE(p.escape_until_gone("emoji_panel"));

  // The new-chat menu and its pickers. The new chat's picker opens with the people of the
  // private chats and asks for the contacts, which join it when they come: its screen is
  // walked once they are in, or the walk would count a part of it (or meet the contacts'
  // rows arriving behind it). Their answer comes late here, as on a busy machine.
  const struct {
    const char* entry;
    const char* screen;
  } pickers[] = {{"new_chat_menu_chat", "new chat picker"}, {"new_chat_menu_group", "new group picker"}};
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("new_chat_button"); }, 80, true));
  ASSERT_EQ(p.service->control("/__control/chats/next", {{"path", "/contacts"}, {"delayMs", 1500}}).status, 200);
  p.key(Qt::Key_Space);
  ASSERT_TRUE(p.wait([&] { return p.focus_on("new_chat_menu_chat"); }));
  ASSERT_NO_FATAL_FAILURE(p.walk("new-chat menu", "new_chat_menu_frame"));
  ASSERT_NO_FATAL_FAILURE(p.escape_until_gone("new_chat_menu_frame"));
  for (const auto& picker : pickers) {
    ASSERT_TRUE(p.wait([&] { return p.focus_on("new_chat_button"); }));
    p.key(Qt::Key_Space);
    ASSERT_TRUE(p.wait([&] { return p.focus_on("new_chat_menu_chat"); }));
    ASSERT_TRUE(p.down_to(picker.entry));
    p.key(Qt::Key_Return);
    ASSERT_TRUE(p.wait(
        [&] { return p.flag("picker_open") && !p.flag("contacts_loading") && p.find("picker_row") != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(p.walk(picker.screen, "picker_dialog"));
    ASSERT_NO_FATAL_FAILURE(p.escape_until_gone("picker_dialog"));
  }

  // The voice recording bar: the send button of an empty composer records. The composer's
  // controls hidden under the bar are no stops while it shows; once the recording is
  // cancelled by keys the focus is back on the record button.
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("send_button"); })) << p.focus_name().toStdString();
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.find("voice_recording_bar") != nullptr; }, 5000))
      << p.text("toast_text").toStdString();
  ASSERT_NO_FATAL_FAILURE(p.walk("voice recording bar", "voice_recording_bar"));
  const char* hidden[] = {"attach_button", "emoji_button", "composer_input", "send_button"};
  for (int i = 0; i < 60; ++i) {
    for (const char* h : hidden) ASSERT_FALSE(p.focus_on(h)) << "Tab " << i;
    p.key(Qt::Key_Tab);
  }
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("voice_cancel_button"); })) << p.focus_name().toStdString();
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.find("voice_recording_bar") == nullptr; }));
  EXPECT_TRUE(p.wait([&] { return p.focus_on("send_button"); })) << p.focus_name().toStdString();

  std::cout << p.screens << " screens walked\n";
}

// The open chat after a far jump (a quote of an old message pressed by keys): the page around
// the message quoted shows, the newest messages are not in it, and «К последним сообщениям»
// is reached with the rest.
TEST(KeyboardWalk, AChatAfterAFarJump) {
  Walker p;
  ASSERT_NO_FATAL_FAILURE(p.start_in_busy_chat());
  auto* const window = qobject_cast<zz::ui::AppWindowBase*>(p.window());
  ASSERT_NE(window, nullptr);
  const auto* rows = qobject_cast<zz::ui::RowListModel*>(
      window->messages()->property("message_model").value<QObject*>());
  ASSERT_NE(rows, nullptr);
  const auto quoting = [&] {
    const int at = p.focused_message_index();
    return at >= 0 && at < rows->rowCount() ? rows->row(at).value("reply_to_id").toString() : QString();
  };
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("composer_input"); }));
  ASSERT_TRUE(p.tab_until([&] { return p.focused_message() != nullptr; }, 8, true)) << p.focus_name().toStdString();
  for (int i = 0; i < 40 && quoting().isEmpty(); ++i) p.key(Qt::Key_Up);
  ASSERT_FALSE(quoting().isEmpty());
  for (int i = 0; i < 8 && !p.focus_on("BubbleReplyQuote"); ++i) p.key(Qt::Key_Right);
  ASSERT_TRUE(p.focus_on("BubbleReplyQuote")) << p.focus_name().toStdString();
  p.key(Qt::Key_Return);
  ASSERT_TRUE(p.wait([&] { return p.flag("has_new_below") && p.find("jump_to_latest_button") != nullptr; }));
  ASSERT_TRUE(p.tab_until([&] { return p.focus_on("composer_input"); }));
  ASSERT_NO_FATAL_FAILURE(p.walk("open chat after a far jump", nullptr, 60));
  EXPECT_TRUE(p.flag("has_new_below"));
}

// The incoming call screen: a call offered through the double rings, its screen holds the
// focus and both of its buttons are reached.
TEST(KeyboardWalk, IncomingCall) {
  ::setenv("ZZ_AUDIO_TEST_DEVICES", "1", 1);
  Walker p;
  ASSERT_NO_FATAL_FAILURE(p.start("demo@zazi.test"));
  ASSERT_TRUE(p.wait([&] { return p.chat_row(kAnna) != nullptr; }));
  ASSERT_NO_FATAL_FAILURE(p.open_chat_by_keys(QString::fromLatin1(kAnna)));
  const auto anna = p.service->control("/__control/issue-tokens", {{"email", "anna@zazi.test"}});
  ASSERT_EQ(anna.status, 200) << anna.error;
  const std::string sdp =
      "v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\n"
      "a=rtpmap:111 opus/48000/2\r\n";
  zz::test::AlertLog log;
  const auto sent = p.service->control("/__control/emit", {{"userId", p.user_id},
                                                           {"event", "call_offer"},
                                                           {"payload",
                                                            {{"from", anna.body["user"].value("_id", "")},
                                                             {"chatId", kAnna},
                                                             {"fromName", "anna"},
                                                             {"callSessionId", "walk-incoming-1"},
                                                             {"offer", {{"type", "offer"}, {"sdp", sdp}}}}}});
  ASSERT_EQ(sent.status, 200) << sent.error;
  ASSERT_TRUE(p.wait([&] { return p.text("call_state") == QLatin1String("incoming") && p.find("call_screen"); }))
      << p.text("call_state").toStdString();
  ASSERT_TRUE(p.wait([&] { return p.focus_in("call_screen"); })) << p.focus_name().toStdString();
  // A screen reader is told the call once, whole: the focus the screen takes names the caller,
  // and no change of its name follows.
  p.wait([] { return false; }, 300);
  QStringList told;
  for (const zz::test::AlertLog::Event& e : zz::test::AlertLog::events()) {
    const bool live = e.role == QAccessible::StatusBar || e.role == QAccessible::AlertMessage;
    const bool said = e.type == QAccessible::NameChanged || e.type == QAccessible::Alert;
    if (e.name.startsWith(QStringLiteral("Входящий звонок")) &&
        (e.type == QAccessible::Focus || (said && (e.focused || live))))
      told << e.name;
  }
  EXPECT_EQ(told.join(QStringLiteral(" | ")).toStdString(), "Входящий звонок: anna");
  ASSERT_NO_FATAL_FAILURE(p.walk("call screen, incoming", "call_screen"));
}
