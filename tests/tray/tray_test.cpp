/*
 * Pins down the tray's logic through plain function calls: status, tooltip and balloon texts, menu
 * entries, and what an event code leads to. The text tests compare exact strings, so a change of
 * wording has to be made here too. The limits are counted in UTF-16 units while the strings are
 * UTF-8, hence the emoji and Cyrillic cases. The action tests feed codes to the handler over
 * FakeShell, whose callbacks write a log that is compared whole, order included.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tray/tray_actions.h"
#include "tray/tray_texts.h"

namespace {

using namespace zz::tray;

// Repeats by bytes, so 130 Cyrillic letters make 260 bytes but still 130 UTF-16 units.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
const std::string zhe = "ж";                   // one unit, two UTF-8 bytes

TEST(TrayTexts, ConnectionStatusAndTooltip) {
  struct Case {
    std::size_t chats;
    std::uint32_t unread;
    bool connected;
    const char* status;
    const char* tooltip;
  };
  // While connecting, the tooltip leaves out the unread count but the status keeps it, as the row
  // with 7 unread shows. The last row is the largest 32-bit count and would print as -1 if taken
  // as signed.
  const Case cases[] = {
      {12, 0, true, "Чатов: 12 · непрочитано: 0 · в сети", "Zazadero Zazi — новых сообщений нет"},
      {12, 3, true, "Чатов: 12 · непрочитано: 3 · в сети", "Zazadero Zazi — непрочитано: 3"},
      {0, 0, false, "Чатов: 0 · непрочитано: 0 · подключение…", "Zazadero Zazi — подключение…"},
      {5, 7, false, "Чатов: 5 · непрочитано: 7 · подключение…", "Zazadero Zazi — подключение…"},
      {1, 4294967295u, true, "Чатов: 1 · непрочитано: 4294967295 · в сети",
       "Zazadero Zazi — непрочитано: 4294967295"},
  };
  for (const Case& c : cases) {
    ConnectionStatus s = connection_status(c.chats, c.unread, c.connected);
    EXPECT_EQ(s.status_text, c.status);
    EXPECT_EQ(s.tooltip, c.tooltip);
    EXPECT_EQ(s.online, c.connected);
  }
  // The separators are U+00B7, U+2014 and U+2026, not look-alikes.
  EXPECT_NE(connection_status(1, 0, true).status_text.find("\xC2\xB7"), std::string::npos);
  EXPECT_NE(connection_status(1, 0, false).tooltip.find("\xE2\x80\x94 подключение\xE2\x80\xA6"),
            std::string::npos);
}

TEST(TrayTexts, UnreadTotalNeverWrapsOrGoesNegative) {
  struct Case {
    std::vector<std::int64_t> counts;
    std::uint32_t total;
  };
  // A negative count adds nothing and takes nothing away, so 5 and -3 give 5, not 2. The sum stops
  // at 4294967295: 2147483647 twice plus 5 is 4294967299, which would wrap to 3. The last row is
  // too large even as a single count.
  const Case cases[] = {
      {{}, 0},
      {{1, 2, 3}, 6},
      {{5, -3}, 5},                              // a negative count from the service
      {{-1}, 0},
      {{4294967295LL, 1}, 4294967295u},          // saturates instead of wrapping to 0
      {{2147483647LL, 2147483647LL, 5}, 4294967295u},
      {{9000000000LL}, 4294967295u},
  };
  for (const Case& c : cases) EXPECT_EQ(unread_total(c.counts), c.total);
}

// The limits are 127 units for a tooltip, 63 for a balloon title and 255 for its body. A character
// made of two units is kept whole or dropped whole: after 126 letters an emoji would need units
// 127 and 128, so it goes, while after 125 it just fits.
TEST(TrayTexts, TooltipAndBalloonLimitsInUtf16Units) {
  struct Case {
    const char* what;
    std::string got;
    std::string expected;
  };
  // In the emoji-only body 127 emojis take 254 units and the one unit left cannot hold another. A
  // body with nothing but white space, the no-break and ideographic kinds included, becomes a
  // single space, while a body with text keeps its outer spaces.
  const std::vector<Case> cases = {
      {"tooltip of 130 ASCII", tooltip_text(std::string(130, 'a')), std::string(127, 'a')},
      {"tooltip of exactly 127", tooltip_text(std::string(127, 'a')), std::string(127, 'a')},
      {"tooltip with an emoji at unit 127", tooltip_text(std::string(126, 'a') + emoji + "b"),
       std::string(126, 'a')},
      {"emoji ending on unit 127", tooltip_text(std::string(125, 'a') + emoji + "b"),
       std::string(125, 'a') + emoji},
      {"Cyrillic counts one unit per letter", tooltip_text(repeat(zhe, 130)), repeat(zhe, 127)},
      {"balloon title of 70", balloon_texts(std::string(70, 't'), "x").title, std::string(63, 't')},
      {"title with an emoji at unit 63", balloon_texts(std::string(62, 't') + emoji, "x").title,
       std::string(62, 't')},
      {"body of 300", balloon_texts("t", std::string(300, 'b')).body, std::string(255, 'b')},
      {"body of emojis only", balloon_texts("t", repeat(emoji, 200)).body, repeat(emoji, 127)},
      {"body of spaces and line breaks", balloon_texts("t", "  \r\n\t  \n").body, " "},
      {"empty body", balloon_texts("t", "").body, " "},
      {"body of no-break and ideographic spaces", balloon_texts("t", "\xC2\xA0\xE3\x80\x80").body, " "},
      {"body kept untrimmed", balloon_texts("t", "  привет \n").body, "  привет \n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

// update() answers whether the text differs from the one shown last, and only that one: going to
// the signed-out text and back counts as two changes.
TEST(TrayTexts, TooltipCacheSendsOnlyChanges) {
  TooltipCache cache;
  EXPECT_EQ(cache.shown(), "Zazadero Zazi");
  EXPECT_TRUE(cache.update("Zazadero Zazi — непрочитано: 3"));
  EXPECT_FALSE(cache.update("Zazadero Zazi — непрочитано: 3"));
  EXPECT_EQ(cache.shown(), "Zazadero Zazi — непрочитано: 3");
  EXPECT_TRUE(cache.update(signed_out_tooltip));
  EXPECT_TRUE(cache.update("Zazadero Zazi — непрочитано: 3"));
  EXPECT_TRUE(cache.update(std::string(200, 'x')));
  // What the cache keeps is the shortened text, 127 of the 200 letters.
  EXPECT_EQ(cache.shown(), std::string(127, 'x'));
}

// Runs with autostart off and on, since only the check mark of the second entry should follow it.
TEST(TrayTexts, MenuEntriesAndCommands) {
  for (bool on : {false, true}) {
    auto menu = tray_menu(on);
    // Ends the test on a wrong size, because the lines below index four entries.
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(menu[0].text, "Открыть Voduzove");
    EXPECT_EQ(menu[1].text, "Запускать при входе в Windows");
    EXPECT_TRUE(menu[1].checkable);
    EXPECT_EQ(menu[1].checked, on);
    EXPECT_TRUE(menu[2].separator);
    EXPECT_EQ(menu[3].text, "Выход");
    for (const MenuEntry& e : menu) {
      if (e.separator) continue;
      // An entry that can be clicked must have an id that leads to an event; the separator has
      // none to check.
      ASSERT_TRUE(menu_command_event(e.id).has_value()) << e.text;
    }
  }
  // These are menu ids, counted from 1. The event codes in the TrayActions test count from 0, so
  // Open is id 1 here and code 0 there.
  EXPECT_EQ(menu_command_event(1), TrayEvent::Open);
  EXPECT_EQ(menu_command_event(2), TrayEvent::ToggleAutostart);
  EXPECT_EQ(menu_command_event(3), TrayEvent::Quit);
  EXPECT_EQ(menu_command_event(0), std::nullopt);  // dismissed with Escape
  EXPECT_EQ(menu_command_event(4), std::nullopt);
}

// Records what the handler did, over a small fake of the shell's state.
struct FakeShell {
  std::vector<std::string> log;
  std::optional<std::string> balloon_chat;
  bool autostart = false;
  // When false, set_autostart refuses and leaves `autostart` as it was, like a system setting that
  // cannot be written.
  bool autostart_writable = true;

  // The callbacks hold a pointer to this shell, so it must outlive them and stay where it is.
  TrayEventActions actions() {
    TrayEventActions a;
    a.show_main_window = [this] { log.push_back("show"); };
    // Hands the chat over and forgets it, so a second balloon click finds none.
    a.take_balloon_chat_id = [this] {
      auto c = balloon_chat;
      balloon_chat.reset();
      return c;
    };
    a.open_chat = [this](const std::string& id) { log.push_back("open " + id); };
    a.autostart_enabled = [this] { return autostart; };
    a.set_autostart = [this](bool on) {
      if (!autostart_writable) return false;
      autostart = on;
      return true;
    };
    a.show_balloon = [this](const Balloon& b) { log.push_back("balloon " + b.title + " | " + b.body); };
    a.quit_app = [this] { log.push_back("quit"); };
    return a;
  }
};

// Each case sends its codes in turn to a new shell: 0 opens the window, 1 is a balloon click, 2
// toggles autostart and 3 quits, while the unknown 9 acts like 0.
TEST(TrayActions, EventsDoWhatTheMenuAndBalloonsSay) {
  struct Case {
    const char* what;
    std::optional<std::string> balloon_chat;
    bool autostart;
    bool writable;
    std::vector<std::uint8_t> codes;
    std::vector<std::string> log;
    bool autostart_after;
  };
  // With codes 1, 1 and a chat waiting, the first click shows the window and then opens c42, and
  // the second only shows the window. Toggling autostart shows a balloon but not the window, and a
  // refused change says so and leaves the setting alone.
  const std::vector<Case> cases = {
      {"open", std::nullopt, false, true, {0}, {"show"}, false},
      {"unknown code opens", std::nullopt, false, true, {9}, {"show"}, false},
      {"message balloon opens its chat once",
       "c42", false, true, {1, 1}, {"show", "open c42", "show"}, false},
      {"other balloon only shows the window", std::nullopt, false, true, {1}, {"show"}, false},
      {"autostart switched on", std::nullopt, false, true, {2},
       {"balloon Zazadero Zazi | Zazadero Zazi будет запускаться при входе в Windows и работать в трее."},
       true},
      {"autostart switched off", std::nullopt, true, true, {2},
       {"balloon Zazadero Zazi | Автозапуск выключен."}, false},
      {"autostart change fails", std::nullopt, false, false, {2},
       {"balloon Zazadero Zazi | Не удалось изменить автозапуск."}, false},
      {"quit", std::nullopt, false, true, {3}, {"quit"}, false},
  };
  for (const Case& c : cases) {
    FakeShell shell;
    shell.balloon_chat = c.balloon_chat;
    shell.autostart = c.autostart;
    shell.autostart_writable = c.writable;
    auto actions = shell.actions();
    for (std::uint8_t code : c.codes) handle_tray_event_code(code, actions);
    EXPECT_EQ(shell.log, c.log) << c.what;
    EXPECT_EQ(shell.autostart, c.autostart_after) << c.what;
    // Holds for all cases: one sets a chat, and its first click takes it.
    EXPECT_FALSE(shell.balloon_chat.has_value()) << c.what;
  }
}

// The caller owns `shown`. A call while signed out must leave it false, or the notice would be
// used up before the user signs in.
TEST(TrayActions, BackgroundNoticeOncePerRunAndOnlySignedIn) {
  bool shown = false;
  EXPECT_FALSE(background_notice(shown, false).has_value());
  EXPECT_FALSE(shown);
  auto first = background_notice(shown, true);
  // Ends the test here when there is no notice, as the next lines read through the optional.
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->title, "Zazadero Zazi работает в фоне");
  EXPECT_EQ(first->body,
            "Уведомления о новых сообщениях будут приходить сюда. Выход — правой кнопкой по значку.");
  EXPECT_TRUE(shown);
  EXPECT_FALSE(background_notice(shown, true).has_value());

  // The flag decides between hiding and quitting, and a hidden start needs both of its flags.
  EXPECT_EQ(close_request_outcome(true), CloseOutcome::hide_to_tray);
  EXPECT_EQ(close_request_outcome(false), CloseOutcome::quit);
  EXPECT_TRUE(start_hidden(true, true));
  EXPECT_FALSE(start_hidden(true, false));  // no tray: the window must show
  EXPECT_FALSE(start_hidden(false, true));
}

}  // namespace
