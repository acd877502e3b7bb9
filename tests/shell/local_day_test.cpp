// The change of the local day while the program runs: the times the lists show were made
// against the day they were listed in, and once the next day begins a time of the day before
// shows its date. The features' wall clock is the test's, in a fixed zone.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "account/account_actions.h"
#include "chats/chat_store.h"
#include "model/format.h"
#include "shell/account_wiring.h"
#include "shell/features.h"
#include "shell/session.h"
#include "shell/shell_fakes.h"
#include "shell/socket_dispatch.h"
#include "support/in_zone.h"

namespace {

using zz::chats::Json;
using zz::shell::AppState;
using zz::test::InZone;

std::time_t utc(int y, int mo, int d, int h, int mi) { return zz::test::utc_time(y, mo, d, h, mi); }

Json message(const std::string& id, const std::string& chat, const std::string& created_at) {
  return Json{{"_id", id},
              {"chatId", chat},
              {"sender", Json{{"_id", "anna"}, {"name", "Анна"}}},
              {"content", "текст " + id},
              {"createdAt", created_at}};
}

Json group(const std::string& id, const std::string& name) {
  return Json{{"_id", id}, {"name", name}, {"type", "group"}, {"updatedAt", "2024-05-01T10:00:00Z"}};
}

struct DayFixture : zz::test::ShellFixture {
  DayFixture() {
    api->reply("GET /chats",
               Json::array({group("c1", "Открытый"), group("c2", "Вчерашний"), group("c3", "Сегодняшний")}));
    api->fail("GET /chat-folders", zz::api::ApiError::http(500, Json{{"error", "boom"}}));
  }
  void sign_in() {
    on_state([&](AppState& s) { s.session_controller->sign_in(zz::store::Session{"tok", "r", "me", "Я"}); });
    loop->run_posted();
  }
  void on_chats(const std::function<void(zz::chats::ChatsFeature&)>& action) {
    on_state([&](AppState& s) { action(*s.chat_list); });
    loop->run_posted();
  }
  void event(const std::string& name, const Json& payload) {
    std::uint64_t g = 0;
    on_state([&](AppState& s) { g = s.socket_generations.current; });
    zz::shell::post_socket_message(zz::socket::SocketMessage{g, zz::socket::SocketMessage::Event{name, payload}});
    loop->run_posted();
  }
  // What the lists show of each row's time, by list and id.
  std::map<std::string, std::string> times() const {
    std::map<std::string, std::string> out;
    for (const auto& r : window->chat_model()) out["chat " + r.id] = r.time;
    for (const auto& r : window->message_model()) out["message " + r.id] = r.time_text;
    for (const auto& r : window->call_log_model()) out["call " + r.id] = r.time;
    for (const auto& r : window->contact_model()) out["contact " + r.id] = r.subtitle;
    return out;
  }
};

// Listed at 23:58 of 14 March (UTC+3), each list's rows of that day show their hour; after
// midnight, once the day's change has run, they show their date, and a row listed after
// midnight keeps its hour.
TEST(LocalDay, RowsOfTheDayBeforeShowTheirDateAfterMidnight) {
  InZone zone("ZZT-03");
  DayFixture f;
  f.wall_time = utc(2026, 3, 14, 20, 58);  // 23:58 local
  f.messages_service->reply("GET /chats/c1/messages", Json::array({message("m1", "c1", "2026-03-14T18:58:00.000Z"),
                                                                   message("m2", "c1", "2026-03-14T20:48:00.000Z")}));
  f.api->reply("GET /calls/history", Json::array({Json{{"_id", "k1"},
                                                       {"partner", Json{{"_id", "u2"}, {"name", "Вера"}}},
                                                       {"chatId", "c2"},
                                                       {"callType", "voice"},
                                                       {"createdAt", "2026-03-14T20:30:00.000Z"}}}));
  f.api->reply("GET /contacts",
               Json::array({Json{{"_id", "u2"}, {"name", "Вера"}, {"lastSeen", "2026-03-14T20:40:00.000Z"}}}));
  f.sign_in();
  f.on_chats([](auto& c) { c.on_side_tab_selected(1); });
  f.on_chats([](auto& c) { c.on_side_tab_selected(2); });
  f.on_chats([](auto& c) { c.on_side_tab_selected(0); });
  f.event("message", message("n1", "c2", "2026-03-14T20:50:00.000Z"));
  f.on_chats([](auto& c) { c.on_open_chat("c1"); });
  const std::map<std::string, std::string> before = {
      {"chat c1", "01.05"},    {"chat c2", "23:50"}, {"chat c3", "01.05"},           {"message m1", "21:58"},
      {"message m2", "23:48"}, {"call k1", "23:30"}, {"contact u2", "был(а) 23:40"},
  };
  EXPECT_EQ(f.times(), before);

  // Past midnight, before the day's change has run: what arrives now is of the new day.
  f.wall_time = utc(2026, 3, 14, 21, 1);  // 00:01 local, 15 March
  f.event("message", message("n2", "c3", "2026-03-14T21:01:00.000Z"));
  f.event("message", message("m3", "c1", "2026-03-14T21:01:00.000Z"));
  f.on_state(zz::shell::local_day_changed);
  f.loop->run_posted();
  const std::map<std::string, std::string> after = {
      {"chat c1", "00:01"},          {"chat c2", "14.03"},    {"chat c3", "00:01"}, {"message m1", "14.03 21:58"},
      {"message m2", "14.03 23:48"}, {"message m3", "00:01"}, {"call k1", "14.03"}, {"contact u2", "был(а) 14.03"},
  };
  EXPECT_EQ(f.times(), after);
}

// At midnight the chat rows whose time changed are each made again and written once, in
// place: the list is not written whole (once per changed chat, which held the window for
// seconds in a long list), the other rows and the order stay. A search shows only its rows.
TEST(LocalDay, EachChatRowWhoseTimeChangedIsWrittenOnceInPlace) {
  struct Case {
    const char* search;
    std::vector<std::string> rows;     // the list's rows, in order
    std::vector<std::string> written;  // the rows written at midnight (their places)
  };
  const Case cases[] = {
      {"", {"c3", "c2", "c1"}, {"0", "1"}},
      {"Вчераш", {"c2"}, {"0"}},
  };
  for (const Case& c : cases) {
    InZone zone("ZZT-03");
    DayFixture f;
    f.wall_time = utc(2026, 3, 14, 20, 58);  // 23:58 local
    f.sign_in();
    f.event("message", message("n1", "c2", "2026-03-14T20:40:00.000Z"));
    f.event("message", message("n2", "c3", "2026-03-14T20:50:00.000Z"));
    f.on_chats([&](auto& chats) { chats.on_side_search_edited(c.search); });
    const auto shown = [&] {
      std::vector<std::string> ids;
      for (const auto& r : f.window->chat_model()) ids.push_back(r.id + " " + r.time);
      return ids;
    };
    std::vector<std::string> before, after;
    for (const std::string& id : c.rows) {
      const std::map<std::string, std::string> evening = {{"c1", "01.05"}, {"c2", "23:40"}, {"c3", "23:50"}};
      const std::map<std::string, std::string> night = {{"c1", "01.05"}, {"c2", "14.03"}, {"c3", "14.03"}};
      before.push_back(id + " " + evening.at(id));
      after.push_back(id + " " + night.at(id));
    }
    ASSERT_EQ(shown(), before) << c.search;
    f.window->clear_calls();

    f.wall_time = utc(2026, 3, 14, 21, 1);  // 00:01 local, 15 March
    f.on_state(zz::shell::local_day_changed);
    f.loop->run_posted();
    EXPECT_EQ(shown(), after) << c.search;
    std::vector<std::string> written, whole;
    for (const auto& call : f.window->calls()) {
      if (call.property == "replace_chat_model_row") written.push_back(call.value);
      if (call.property.find("chat_model") != std::string::npos && call.property != "replace_chat_model_row")
        whole.push_back(call.property);
    }
    EXPECT_EQ(written, c.written) << c.search;
    EXPECT_EQ(whole, std::vector<std::string>{}) << c.search;
  }
}

// A profile panel left open across midnight shows the user's last-seen time against the new
// day, as the contact's row does; any other status, a closed panel and a group's panel are
// left as they are.
TEST(LocalDay, TheOpenProfilePanelShowsTheLastSeenTimeAgainstTheNewDay) {
  struct Case {
    const char* what;
    Json profile;         // the service's profile of u2; none: the panel shows the group c2
    bool close = false;   // the panel closed before midnight
    const char* evening;  // its status before midnight
    const char* night;    // and after (the same: not written)
  };
  const Json seen = Json{{"_id", "u2"}, {"name", "Вера"}, {"lastSeen", "2026-03-14T20:50:00.000Z"}};
  const Case cases[] = {
      {"last seen on the day that ended", seen, false, "был(а) 23:50", "был(а) 14.03"},
      {"online", Json{{"_id", "u2"}, {"name", "Вера"}, {"status", "online"}}, false, "в сети", "в сети"},
      {"closed", seen, true, "был(а) 23:50", "был(а) 23:50"},
      {"a group", Json(), false, "группа · участников: 0", "группа · участников: 0"},
  };
  for (const Case& c : cases) {
    InZone zone("ZZT-03");
    DayFixture f;
    f.wall_time = utc(2026, 3, 14, 20, 58);  // 23:58 local
    f.api->reply("GET /users/profile/u2", Json{{"user", c.profile}});
    f.sign_in();
    if (c.profile.is_null()) {
      f.on_chats([](auto& chats) { chats.on_open_chat("c2"); });
      f.on_chats([](auto& chats) { chats.on_open_chat_info(); });
    } else {
      f.on_state([](AppState& s) { s.account->profile().open_user_profile("u2", "Вера", ""); });
      f.loop->run_posted();
    }
    ASSERT_TRUE(f.window->profile_panel_open()) << c.what;
    ASSERT_EQ(f.window->profile_status(), c.evening) << c.what;
    if (c.close) {
      f.on_state([](AppState& s) { s.account->profile().close_panel(); });
      f.loop->run_posted();
    }
    f.window->clear_calls();

    f.wall_time = utc(2026, 3, 14, 21, 1);  // 00:01 local, 15 March
    f.on_state(zz::shell::local_day_changed);
    f.loop->run_posted();
    EXPECT_EQ(f.window->profile_status(), c.night) << c.what;
    EXPECT_EQ(f.window->times_set("profile_status"), std::string(c.night) == c.evening ? 0u : 1u) << c.what;
  }
}

// The chat records keep the days of the times that can still change; whatever happened to
// the list before midnight (a new message moving a chat up, a last message deleted or edited
// in, a chat added or removed, a time of the next day by a clock ahead of ours), after each
// day's change (the next day, two days on, the clock set back) every record shows its time as
// made afresh against the new day, and the views are told of exactly the records that changed.
TEST(LocalDay, EveryChatTimeIsTheNewDaysAfterAnyChange) {
  InZone zone("ZZT-03");
  using zz::chats::ChatStore;
  const std::time_t evening = utc(2026, 3, 14, 20, 58);  // 23:58 local, 14 March
  const auto entry = [&](const std::string& id, const std::string& time, bool pinned = false) {
    zz::model::ChatEntry c;
    c.id = id;
    c.title = id;
    c.is_pinned = pinned;
    c.time_source = time;
    c.time_text = zz::model::format_local_time_at(time, true, evening);
    return c;
  };
  const auto arrived = [&](ChatStore& store, const std::string& id, const std::string& time) {
    store.message_arrived(id, {"m-" + id, "текст", time, zz::model::format_local_time_at(time, true, evening)}, false);
  };
  const auto last_message_at = [&](ChatStore& store, const std::string& id, const std::string& time) {
    store.change(id, zz::chats::ChatField::last_message, [&](zz::model::ChatEntry& c) {
      c.time_source = time;
      c.time_text = zz::model::format_local_time_at(time, true, evening);
    });
  };
  struct Told : zz::chats::ChatStoreObserver {
    std::vector<std::size_t> changed;
    int other = 0;
    void chats_replaced() override { ++other; }
    void chat_changed(const zz::chats::ChatChange& change) override { changed.push_back(change.index); }
    void chats_changed(const ChatStore&, const std::vector<std::size_t>& indices, zz::chats::ChatFields) override {
      changed.insert(changed.end(), indices.begin(), indices.end());
    }
    void chat_removed(const std::string&) override { ++other; }
  };
  struct Case {
    const char* what;
    std::function<void(ChatStore&)> before_midnight;
  };
  const Case cases[] = {
      {"the list alone", [](ChatStore&) {}},
      {"a new message moves an old chat up", [&](ChatStore& s) { arrived(s, "old", "2026-03-14T20:57:00.000Z"); }},
      {"a new message in a pinned chat", [&](ChatStore& s) { arrived(s, "pinned", "2026-03-14T20:56:00.000Z"); }},
      {"today's last message deleted", [&](ChatStore& s) { last_message_at(s, "today", "2026-03-01T10:00:00.000Z"); }},
      {"an old chat's last message of today",
       [&](ChatStore& s) { last_message_at(s, "old", "2026-03-14T19:00:00.000Z"); }},
      {"a chat of today added", [&](ChatStore& s) { s.put_first(entry("new", "2026-03-14T20:55:00.000Z")); }},
      {"a chat of today removed", [&](ChatStore& s) { s.remove("today"); }},
      {"a time of the next day", [&](ChatStore& s) { arrived(s, "old", "2026-03-14T21:00:30.000Z"); }},
  };
  const std::time_t midnights[] = {
      utc(2026, 3, 14, 21, 1),  // 00:01, 15 March
      utc(2026, 3, 16, 21, 1),  // 00:01, 17 March: two days on
      utc(2026, 3, 13, 21, 1),  // 00:01, 14 March: the clock set back
      evening,                  // and on to the evening of 14 March
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChatStore store;
    std::time_t now = evening;
    store.set_clock([&] { return now; });
    store.replace_all({entry("pinned", "2026-02-01T10:00:00.000Z", true), entry("today", "2026-03-14T20:50:00.000Z"),
                       entry("yesterday", "2026-03-13T20:50:00.000Z"), entry("old", "2026-01-05T10:00:00.000Z"),
                       entry("undated", "")});
    c.before_midnight(store);
    Told told;
    store.add_observer(told);
    for (const std::time_t midnight : midnights) {
      SCOPED_TRACE(midnight);
      std::vector<std::string> shown_before;
      for (const auto& chat : store) shown_before.push_back(chat.time_text);
      told.changed.clear();
      now = midnight;
      store.local_day_changed(midnight);
      std::vector<std::size_t> changed;
      for (std::size_t i = 0; i < store.size(); ++i) {
        const std::string fresh = zz::model::format_local_time_at(store[i].time_source, true, midnight);
        EXPECT_EQ(store[i].time_text, fresh.empty() ? shown_before[i] : fresh) << store[i].id;
        if (store[i].time_text != shown_before[i]) changed.push_back(i);
      }
      EXPECT_EQ(told.changed, changed);
      EXPECT_EQ(told.other, 0);
    }
    store.remove_observer(told);
  }
}

// The active sessions listed before midnight tell when each was last active against the day
// they were listed in; once the day's change has run, a time of the day that ended shows its
// date, and the rows that did not change are left as they were.
TEST(LocalDay, TheSessionsListShowsLastActiveAgainstTheNewDay) {
  InZone zone("ZZT-03");
  DayFixture f;
  f.wall_time = utc(2026, 3, 14, 20, 58);  // 23:58 local
  f.api->reply("GET /users/security-status", Json{{"twoFactorEnabled", false}});
  f.api->reply(
      "GET /users/sessions",
      Json::array(
          {Json{{"id", "cur"}, {"deviceName", "Этот"}, {"isCurrent", true}},
           Json{{"id", "s1"}, {"deviceName", "Pixel"}, {"city", "Москва"}, {"lastActive", "2026-03-14T20:50:00.000Z"}},
           Json{{"id", "s2"}, {"deviceName", "Ноутбук"}, {"lastActive", "2026-03-10T08:00:00.000Z"}},
           Json{{"id", "s3"}, {"deviceName", "Планшет"}}}));
  f.sign_in();
  f.on_state([](AppState& s) { s.account->security().load_overview(); });
  f.loop->run_posted();
  const auto subtitles = [&] {
    std::map<std::string, std::string> out;
    for (const auto& r : f.window->session_rows()) out[r.id] = r.subtitle;
    return out;
  };
  const std::map<std::string, std::string> evening = {{"cur", "этот компьютер"},
                                                      {"s1", "Москва · был активен 23:50"},
                                                      {"s2", "был активен 10.03"},
                                                      {"s3", ""}};
  ASSERT_EQ(subtitles(), evening);
  f.window->clear_calls();

  f.wall_time = utc(2026, 3, 14, 21, 1);  // 00:01 local, 15 March
  f.on_state(zz::shell::local_day_changed);
  f.loop->run_posted();
  const std::map<std::string, std::string> night = {{"cur", "этот компьютер"},
                                                    {"s1", "Москва · был активен 14.03"},
                                                    {"s2", "был активен 10.03"},
                                                    {"s3", ""}};
  EXPECT_EQ(subtitles(), night);
  // The next day's change finds nothing to change and writes nothing.
  f.window->clear_calls();
  f.wall_time = utc(2026, 3, 15, 21, 1);  // 00:01 local, 16 March
  f.on_state(zz::shell::local_day_changed);
  f.loop->run_posted();
  EXPECT_EQ(subtitles(), night);
  EXPECT_EQ(f.window->times_set("session_rows"), 0u);
}

// The scheduled messages' list left open across midnight tells each one's time against the new
// day: one due after midnight loses its date, one of the day that ended (a send that failed)
// gains it. A closed list is not written.
TEST(LocalDay, TheScheduledMessagesListShowsItsTimesAgainstTheNewDay) {
  struct Case {
    const char* what;
    bool close = false;  // the list closed before midnight
  };
  for (const Case& c : {Case{"open"}, Case{"closed", true}}) {
    InZone zone("ZZT-03");
    DayFixture f;
    f.wall_time = utc(2026, 3, 14, 20, 58);  // 23:58 local
    f.messages_service->reply("GET /messages/scheduled",
                              Json{{"scheduled", Json::array({Json{{"_id", "s1"},
                                                                   {"chatId", "c2"},
                                                                   {"messageText", "утром"},
                                                                   {"scheduledAt", "2026-03-15T06:00:00.000Z"}},
                                                              Json{{"_id", "s2"},
                                                                   {"chatId", "c3"},
                                                                   {"messageText", "вечером"},
                                                                   {"scheduledAt", "2026-03-14T20:30:00.000Z"},
                                                                   {"status", "failed"}},
                                                              Json{{"_id", "s3"},
                                                                   {"chatId", "c1"},
                                                                   {"messageText", "потом"},
                                                                   {"scheduledAt", "2026-03-20T06:00:00.000Z"}}})}});
    f.sign_in();
    f.on_state([](AppState& s) { s.messages->on_schedule_menu("list"); });
    f.loop->run_posted();
    const auto lines = [&] {
      std::map<std::string, std::string> out;
      for (const auto& r : f.window->picker_model()) out[r.id] = r.subtitle;
      return out;
    };
    const std::map<std::string, std::string> evening = {{"s1", "Вчерашний · 15.03 09:00"},
                                                        {"s2", "Сегодняшний · 23:30 · не отправлено"},
                                                        {"s3", "Открытый · 20.03 09:00"}};
    ASSERT_EQ(lines(), evening) << c.what;
    if (c.close) {
      f.on_state([](AppState& s) { s.shell_callbacks->on_picker_close(); });
      f.loop->run_posted();
    }
    f.window->clear_calls();

    f.wall_time = utc(2026, 3, 14, 21, 1);  // 00:01 local, 15 March
    f.on_state(zz::shell::local_day_changed);
    f.loop->run_posted();
    if (c.close) {
      EXPECT_FALSE(f.window->picker_open()) << c.what;
      EXPECT_EQ(f.window->times_set("picker_model"), 0u) << c.what;
      continue;
    }
    EXPECT_TRUE(f.window->picker_open()) << c.what;
    EXPECT_EQ(f.window->picker_mode(), "scheduled") << c.what;
    const std::map<std::string, std::string> night = {{"s1", "Вчерашний · 09:00"},
                                                      {"s2", "Сегодняшний · 14.03 23:30 · не отправлено"},
                                                      {"s3", "Открытый · 20.03 09:00"}};
    EXPECT_EQ(lines(), night) << c.what;
  }
}

// The day's timer is set for the start of the next local day, a day of a clock change too.
TEST(LocalDay, TheNextDayBeginsAtTheNextLocalMidnight) {
  struct Case {
    const char* what;
    const char* zone;
    std::time_t now;
    std::time_t next;
  };
  // Central Europe: summer time from the last Sunday of March, 02:00, to the last Sunday of
  // October, 03:00. The other zone's clock jumps from 24:00 to 01:00 on the first Saturday of
  // September: that day begins at 01:00.
  const char* europe = "CET-1CEST,M3.5.0,M10.5.0/3";
  const char* jumping = "<-03>3<-02>,M9.1.6/24,M4.1.6/24";
  const Case cases[] = {
      {"a minute before midnight", "ZZT-03", utc(2026, 3, 14, 20, 59), utc(2026, 3, 14, 21, 0)},
      {"at midnight", "ZZT-03", utc(2026, 3, 14, 21, 0), utc(2026, 3, 15, 21, 0)},
      {"west of UTC", "ZZT+05", utc(2026, 3, 15, 3, 0), utc(2026, 3, 15, 5, 0)},
      {"the evening before summer time", europe, utc(2026, 3, 28, 22, 30), utc(2026, 3, 28, 23, 0)},
      {"the day of 23 hours", europe, utc(2026, 3, 29, 10, 0), utc(2026, 3, 29, 22, 0)},
      {"the day of 25 hours", europe, utc(2026, 10, 25, 10, 0), utc(2026, 10, 25, 23, 0)},
      {"a day with no midnight", jumping, utc(2026, 9, 6, 2, 30), utc(2026, 9, 6, 3, 0)},
  };
  for (const Case& c : cases) {
    InZone zone(c.zone);
    EXPECT_EQ(zz::shell::next_local_day(c.now), c.next) << c.what;
  }
}

}  // namespace
