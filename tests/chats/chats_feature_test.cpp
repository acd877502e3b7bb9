// The chats feature inside the application state, as start-up wires it: a scripted service,
// the recording window and a hand-driven event loop.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "account/profile.h"
#include "chats/chat_info_panel.h"
#include "chats/many_chats.h"
#include "messages/messages_feature.h"
#include "model/text.h"
#include "shell/account_wiring.h"
#include "shell/app_state.h"
#include "shell/chats_wiring.h"
#include "shell/confirmation.h"
#include "shell/session.h"
#include "shell/shell_fakes.h"
#include "shell/socket_dispatch.h"
#include "shell/window_helpers.h"
#include "support/isolated_home.h"

// Blocks of a megabyte or more asked for on one thread while it is being watched: what the
// window thread copies of a text of megabytes. While counting, every allocation on that thread.
namespace chats_test_allocations {
std::atomic<bool> watching{false};
std::atomic<int> large{0};
std::thread::id watched;
std::atomic<bool> counting{false};
std::atomic<long> counted{0};
}  // namespace chats_test_allocations

void* operator new(std::size_t n) {
  namespace a = chats_test_allocations;
  if (a::counting.load(std::memory_order_relaxed) && std::this_thread::get_id() == a::watched) a::counted.fetch_add(1);
  if (n >= (std::size_t{1} << 20) && a::watching.load(std::memory_order_relaxed) &&
      std::this_thread::get_id() == a::watched)
    a::large.fetch_add(1);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using zz::chats::Json;
using zz::shell::AppState;
using zz::socket::SocketMessage;

const std::filesystem::path kHome = zz::test::isolated_home();

Json feature_chat(const std::string& id, const std::string& name, const std::string& time, const std::string& type = "group") {
  return Json{{"_id", id}, {"name", name}, {"type", type}, {"updatedAt", time}};
}

Json private_chat(const std::string& id, const std::string& partner, const std::string& name, const std::string& time) {
  return Json{{"_id", id},
              {"type", "private"},
              {"updatedAt", time},
              {"participants", {{{"_id", "me"}, {"name", "Я"}}, {{"_id", partner}, {"name", name}}}}};
}

struct ChatsFixture : zz::test::ShellFixture {
  ChatsFixture() {
    api->reply("GET /chats", Json::array({feature_chat("c1", "Первый", "2024-05-03T10:00:00Z"),
                                          private_chat("c2", "u2", "Вера", "2024-05-02T10:00:00Z"),
                                          feature_chat("c3", "Третий", "2024-05-01T10:00:00Z", "channel")}));
    api->fail("GET /chat-folders", zz::api::ApiError::http(500, Json{{"error", "boom"}}));
  }
  void sign_in(const std::string& user = "me") {
    on_state([&](AppState& s) { s.session_controller->sign_in(zz::store::Session{"tok", "r", user, "Я"}); });
    loop->run_posted();
  }
  void sign_out() { on_state([](AppState& s) { s.session_controller->sign_out(""); }); }
  zz::chats::ChatsFeature& chats() {
    zz::chats::ChatsFeature* out = nullptr;
    on_state([&](AppState& s) { out = s.chat_list.get(); });
    return *out;
  }
  std::uint64_t generation() {
    std::uint64_t g = 0;
    on_state([&](AppState& s) { g = s.socket_generations.current; });
    return g;
  }
  void event(const std::string& name, const Json& payload) {
    zz::shell::post_socket_message(SocketMessage{generation(), SocketMessage::Event{name, payload}});
    loop->run_posted();
  }
  void run(const std::function<void(zz::chats::ChatsFeature&)>& f) {
    f(chats());
    loop->advance(std::chrono::milliseconds(0));
  }
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (const auto& r : window->chat_model()) out.push_back(r.id + ":" + std::to_string(r.unread));
    return out;
  }
  std::vector<std::string> tabs() const {
    std::vector<std::string> out;
    for (const auto& r : window->folder_model()) out.push_back(r.title);
    return out;
  }
  std::size_t sent_count(const std::string& method, const std::string& path) const {
    std::size_t n = 0;
    for (const auto& r : api->sent()) n += (r.method == method && r.path == path);
    return n;
  }
};

TEST(ChatList, SignInLoadsChatsThenFolders) {
  ChatsFixture f;
  f.api->reply("GET /chat-folders", Json{{"builtIn", {{{"kind", "all"}, {"title", "Все"}}}},
                                         {"folders", {{{"title", "Работа"}, {"chatIds", {"c3"}}}}}});
  f.sign_in();
  EXPECT_EQ(f.rows(), (std::vector<std::string>{"c1:0", "c2:0", "c3:0"}));
  EXPECT_EQ(f.tabs(), (std::vector<std::string>{"Все", "Непрочитанные", "Работа"}));
  EXPECT_EQ(f.window->connection_status(), "Чатов: 3 · непрочитано: 0 · подключение…");
  f.run([](auto& c) { c.on_folder_selected(2); });
  EXPECT_EQ(f.rows(), (std::vector<std::string>{"c3:0"}));
  // Later loads do not ask for the folders again.
  f.run([](auto& c) { c.on_reload_side_list(); });
  EXPECT_EQ(f.sent_count("GET", "/chat-folders"), 1u);
  EXPECT_EQ(f.sent_count("GET", "/chats"), 2u);
}

// The folders come after the first list, which is shown under the default ones. The rows are
// written again only when the folder now shown lets other chats through; the tabs only when
// they differ (at 20 000 chats each writing is a rebuild and a comparison of every row). An
// answer with no folders, or none, leaves the defaults shown with the list.
TEST(ChatList, TheFolderAnswerRewritesOnlyWhatItChanges) {
  const std::vector<std::string> all_rows{"c1:0", "c2:0", "c3:0"};
  const std::vector<std::string> default_tabs{"Все", "Непрочитанные", "Личное", "Группы", "Каналы"};
  struct Case {
    const char* name;
    Json answer;
    std::vector<std::string> tabs;
    std::vector<std::string> rows;
    std::size_t tab_writes;
    std::size_t row_writes;
  };
  const std::vector<Case> cases = {
      {"the defaults again",
       Json{{"builtIn",
             {{{"kind", "all"}, {"title", "Все"}},
              {{"kind", "personal"}, {"title", "Личное"}},
              {{"kind", "channels"}, {"title", "Каналы"}}}}},
       default_tabs, all_rows, 1, 1},
      {"a folder of the user's own beside all chats",
       Json{{"builtIn", {{{"kind", "all"}, {"title", "Все"}}}},
            {"folders", {{{"title", "Работа"}, {"chatIds", {"c3"}}}}}},
       {"Все", "Непрочитанные", "Работа"},
       all_rows,
       2,
       1},
      {"another folder first",
       Json{{"builtIn", {{{"kind", "personal"}, {"title", "Личное"}}, {{"kind", "all"}, {"title", "Все"}}}}},
       {"Личное", "Группы", "Все", "Непрочитанные"},
       {"c2:0"},
       2,
       2},
      {"no folders in the answer", Json::object(), default_tabs, all_rows, 1, 1},
      {"the request failed (null: the fixture's failure stays)", Json(nullptr), default_tabs, all_rows, 1, 1},
  };
  for (const Case& c : cases) {
    ChatsFixture f;
    if (!c.answer.is_null()) f.api->reply("GET /chat-folders", c.answer);
    f.sign_in();
    EXPECT_EQ(f.tabs(), c.tabs) << c.name;
    EXPECT_EQ(f.rows(), c.rows) << c.name;
    EXPECT_EQ(f.window->times_set("folder_model"), c.tab_writes) << c.name;
    EXPECT_EQ(f.window->times_set("chat_model"), c.row_writes) << c.name;
  }
}

// A reload whose chats are those the list shows, in the same order (a reconnection's, mostly),
// hands the window the rows that changed, one by one: a whole-list write has the window compare
// every row it holds by packing the new one, 20 000 of them in one turn.
TEST(ChatList, AReloadOfTheChatsShownWritesOnlyTheRowsThatChanged) {
  const Json first = feature_chat("c1", "Первый", "2024-05-03T10:00:00Z");
  const Json second = private_chat("c2", "u2", "Вера", "2024-05-02T10:00:00Z");
  const Json third = feature_chat("c3", "Третий", "2024-05-01T10:00:00Z", "channel");
  Json renamed = second;
  renamed["participants"][1]["name"] = "Вера Павловна";
  struct Case {
    const char* name;
    Json answer;
    std::vector<std::string> titles;
    std::size_t list_writes;  // whole-list writes after the first
    std::size_t row_writes;   // rows written one by one
  };
  const std::vector<Case> cases = {
      {"the same chats", Json::array({first, second, third}), {"Первый", "Вера", "Третий"}, 0, 0},
      {"one chat renamed", Json::array({first, renamed, third}), {"Первый", "Вера Павловна", "Третий"}, 0, 1},
      {"a chat gone", Json::array({first, third}), {"Первый", "Третий"}, 1, 0},
      {"another order",
       Json::array({feature_chat("c3", "Третий", "2024-05-04T10:00:00Z", "channel"), first, second}),
       {"Третий", "Первый", "Вера"},
       1,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChatsFixture f;
    f.sign_in();
    ASSERT_EQ(f.window->times_set("chat_model"), 1u);
    f.window->clear_calls();
    f.api->reply("GET /chats", c.answer);
    f.run([](auto& chats) { chats.on_reload_side_list(); });
    std::vector<std::string> titles;
    for (const auto& r : f.window->chat_model()) titles.push_back(r.title);
    EXPECT_EQ(titles, c.titles);
    EXPECT_EQ(f.window->times_set("chat_model"), c.list_writes);
    EXPECT_EQ(f.window->times_set("replace_chat_model_row"), c.row_writes);
  }
}

// An answer that is not a list (cut short, or an object where the list belongs) is a failure:
// the list shown stays and the status line says so; a later good answer puts the count back.
TEST(ChatList, WrongShapedAnswersKeepWhatWasShown) {
  const std::vector<std::pair<const char*, Json>> bodies = {
      {"null (a body that was not JSON)", Json(nullptr)},
      {"an object", Json{{"chat", Json::array()}}},
      {"chats that are not a list", Json{{"chats", Json::object()}}},
      {"a text", Json("ok")},
      {"a list of nothing but junk", Json::parse(R"([1,"x",null,true,{"name":"без id"},{"type":"group"}])")},
      {"chats of nothing but junk", Json::parse(R"({"chats":[[],{"_id":""}]})")},
  };
  for (const auto& [what, body] : bodies) {
    SCOPED_TRACE(what);
    ChatsFixture f;
    f.sign_in();
    ASSERT_EQ(f.rows(), (std::vector<std::string>{"c1:0", "c2:0", "c3:0"}));
    f.api->reply("GET /chats", body);
    f.run([](auto& c) { c.on_reload_side_list(); });
    EXPECT_EQ(f.rows(), (std::vector<std::string>{"c1:0", "c2:0", "c3:0"}));
    EXPECT_EQ(f.window->connection_status(), "Неверный ответ сервера");
    f.api->reply("GET /chats", Json{{"chats", Json::array({feature_chat("c9", "Новый", "2024-05-04T10:00:00Z")})}});
    f.run([](auto& c) { c.on_reload_side_list(); });
    EXPECT_EQ(f.rows(), (std::vector<std::string>{"c9:0"}));
    EXPECT_EQ(f.window->connection_status(), "Чатов: 1 · непрочитано: 0 · подключение…");
  }
}

TEST(Contacts, WrongShapedAnswersAndAServerErrorPass) {
  ChatsFixture f;
  f.api->reply("GET /contacts", Json::array({{{"_id", "u2"}, {"name", "Вера"}}}));
  f.sign_in();
  f.window->set_current_tab(1);
  f.run([](auto& c) { c.on_side_tab_selected(1); });
  ASSERT_EQ(f.window->contact_model().size(), 1u);
  const std::string normal = f.window->connection_status();
  // A 200 whose body is not a list: the contacts shown stay.
  for (const Json& body : {Json(nullptr), Json{{"contacts", Json::array()}}, Json(""),
                           Json::parse(R"([1,"x",null,true,{"status":"online"},{"_id":""}])")}) {
    f.api->reply("GET /contacts", body);
    f.run([](auto& c) { c.on_side_tab_selected(1); });
    EXPECT_EQ(f.window->contact_model().size(), 1u) << body.dump();
    EXPECT_EQ(f.window->connection_status(), "Неверный ответ сервера") << body.dump();
    EXPECT_FALSE(f.window->contacts_loading());
  }
  f.api->fail("GET /contacts", zz::api::ApiError::http(502, nullptr));
  f.run([](auto& c) { c.on_side_tab_selected(1); });
  EXPECT_EQ(f.window->connection_status(), "Ошибка сервера (502)");
  // The next good load takes the error away.
  f.api->reply("GET /contacts", Json::array());
  f.run([](auto& c) { c.on_side_tab_selected(1); });
  EXPECT_TRUE(f.window->contact_model().empty());
  EXPECT_EQ(f.window->connection_status(), normal);
}

// The call log as the contacts: a 200 that is no list of call records (junk in the list would
// be drawn as calls of "Собеседник") is told, and the calls shown stay.
TEST(CallLog, WrongShapedAnswersKeepWhatWasShown) {
  const Json shown_call = {{"_id", "k1"}, {"partner", {{"_id", "u9"}, {"name", "Первый звонящий"}}}};
  const std::vector<std::pair<const char*, Json>> bodies = {
      {"null (a body that was not JSON)", Json(nullptr)},
      {"an object", Json{{"calls", Json::array()}}},
      {"a text", Json("ok")},
      {"a list of numbers", Json::array({1, 2, 3})},
      {"a list of texts and lists", Json::array({"x", Json::array({shown_call})})},
      {"a list of junk: records without a partner",
       Json::parse(R"([1,"x",null,true,{"_id":5},{"_id":"zz","type":7}])")},
  };
  for (const auto& [what, body] : bodies) {
    SCOPED_TRACE(what);
    ChatsFixture f;
    f.api->reply("GET /calls/history", Json::array({shown_call}));
    f.sign_in();
    f.window->set_current_tab(2);
    f.run([](auto& c) { c.on_side_tab_selected(2); });
    ASSERT_EQ(f.window->call_log_model().size(), 1u);
    const std::string normal = f.window->connection_status();
    f.api->reply("GET /calls/history", body);
    f.run([](auto& c) { c.on_side_tab_selected(2); });
    ASSERT_EQ(f.window->call_log_model().size(), 1u);
    EXPECT_EQ(f.window->call_log_model()[0].name, "Первый звонящий");
    EXPECT_EQ(f.window->connection_status(), "Неверный ответ сервера");
    EXPECT_FALSE(f.window->call_log_loading());
    // The next good load takes the error away.
    f.api->reply("GET /calls/history", Json::array());
    f.run([](auto& c) { c.on_side_tab_selected(2); });
    EXPECT_TRUE(f.window->call_log_model().empty());
    EXPECT_EQ(f.window->connection_status(), normal);
    // Junk among call records is passed over, never shown as a call of "Собеседник".
    f.api->reply(
        "GET /calls/history",
        Json::array(
            {"x", shown_call, 7, nullptr, {{"_id", 5}}, {{"_id", "zz"}, {"type", 7}}, {{"partner", {{"_id", "u1"}}}}}));
    f.run([](auto& c) { c.on_side_tab_selected(2); });
    ASSERT_EQ(f.window->call_log_model().size(), 1u);
    EXPECT_EQ(f.window->call_log_model()[0].name, "Первый звонящий");
    EXPECT_EQ(f.window->connection_status(), normal);
  }
}

// A list of 20 000 chats, each with an avatar of its own: only the rows in sight and a screen
// of rows either side ask for their pictures, at start and after a scroll; a row out of sight
// takes a picture that is in memory already and asks for none; a picture that arrives goes to
// the rows in sight that show it.
TEST(ChatList, AvatarsAreAskedForOnlyForTheRowsInSight) {
  ChatsFixture f;
  constexpr int kChats = 20000;
  Json many = Json::array();
  for (int i = 0; i < kChats; ++i) {
    Json chat = feature_chat("c" + std::to_string(i), "Чат " + std::to_string(i), "2024-05-03T10:00:00Z");
    chat["avatar"] = "/uploads/c" + std::to_string(i) + ".png";
    many.push_back(std::move(chat));
  }
  f.api->reply("GET /chats", many);
  std::set<std::string> asked;  // the URLs whose load the list started
  std::set<std::string> in_memory = {"/uploads/c12345.png"};
  f.on_state([&](AppState& s) {
    s.chat_list->set_avatar_lookup([&](const std::string& url) -> std::optional<std::string> {
      if (in_memory.contains(url)) return "key:" + url;
      asked.insert(url);
      return std::nullopt;
    });
    s.chat_list->set_cached_avatar_lookup([&](const std::string& url) -> std::optional<std::string> {
      if (in_memory.contains(url)) return "key:" + url;
      return std::nullopt;
    });
  });
  f.sign_in();
  f.loop->advance(std::chrono::milliseconds(0));  // the turns that hand the list over
  const auto rows = f.window->chat_model();
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kChats));
  const auto url_of = [&rows](std::size_t k) { return "/uploads/" + rows[k].id + ".png"; };
  // The top of the list: its first rows and a screen below them.
  EXPECT_TRUE(asked.contains(url_of(0)));
  EXPECT_TRUE(asked.contains(url_of(20)));
  EXPECT_LE(asked.size(), 40u);
  // The picture in memory is on its row, far out of sight.
  std::size_t in_memory_row = 0;
  for (std::size_t k = 0; k < rows.size(); ++k)
    if (rows[k].id == "c12345") in_memory_row = k;
  EXPECT_TRUE(rows[in_memory_row].has_avatar);
  EXPECT_EQ(rows[in_memory_row].avatar, "key:/uploads/c12345.png");

  // Scrolled far down: the rows now in sight, and those around them.
  asked.clear();
  f.run([](auto& c) { c.on_chat_rows_shown(10000, 10012); });
  for (std::size_t k = 10000; k <= 10012; ++k) EXPECT_TRUE(asked.contains(url_of(k))) << k;
  EXPECT_TRUE(asked.contains(url_of(9990)));
  EXPECT_TRUE(asked.contains(url_of(10022)));
  EXPECT_LE(asked.size(), 13u + 2 * 15u);
  // Their pictures arrive: the rows in sight show them; the top rows stay as they were.
  in_memory.insert(asked.begin(), asked.end());
  f.run([](auto& c) { c.chat_avatar_arrived(); });
  const auto after = f.window->chat_model();
  for (std::size_t k = 10000; k <= 10012; ++k) {
    EXPECT_TRUE(after[k].has_avatar) << k;
    EXPECT_EQ(after[k].avatar, "key:" + url_of(k)) << k;
  }
  EXPECT_FALSE(after[0].has_avatar);
  // A view not laid out yet names every row from its first: no more than a screen's worth load.
  asked.clear();
  f.run([](auto& c) { c.on_chat_rows_shown(5000, kChats - 1); });
  EXPECT_TRUE(asked.contains(url_of(5000)));
  EXPECT_LE(asked.size(), 100u + 1u + 2 * 15u);
}

// A long first list reaches the window a slice a turn, so that no turn of the window thread
// takes it all (the window's model packed 20 000 rows in one turn, 19-37 ms of it): the
// first turn shows its top, the next ones add the rest in order. What happens between the
// turns (a message, a search) ends in the list a single write would have shown.
Json message(const std::string& id, const std::string& chat_id, const std::string& sender, const std::string& text);

TEST(ChatList, ALongFirstListReachesTheWindowASliceATurn) {
  constexpr int kChats = 20000;
  constexpr std::size_t kMostRowsOfATurn = 2000;
  struct Case {
    const char* name;
    std::function<void(ChatsFixture&)> between;  // after the first turn
    std::size_t rows;                            // the list at the end
    const char* first_unpinned;                  // its first row after the pinned ones, when known
  };
  const Case cases[] = {
      {"nothing between", [](ChatsFixture&) {}, kChats, ""},
      {"a message to a chat far down",
       [](ChatsFixture& f) { f.event("message", message("m1", "chat-19999", "u5", "привет")); }, kChats, "chat-19999"},
      {"a search typed", [](ChatsFixture& f) { f.run([](auto& c) { c.on_side_search_edited("номер 1999"); }); }, 11,
       ""},
  };
  for (const Case& c : cases) {
    ChatsFixture f;
    f.api->reply("GET /chats", zz::test::many_chats(kChats));
    f.sign_in();
    const auto first = f.window->chat_model();
    EXPECT_GT(first.size(), 0u) << c.name;
    EXPECT_LE(first.size(), kMostRowsOfATurn) << c.name;
    c.between(f);
    f.loop->advance(std::chrono::milliseconds(0));
    const auto rows = f.window->chat_model();
    EXPECT_EQ(rows.size(), c.rows) << c.name;
    if (c.rows == kChats && *c.first_unpinned == '\0') {
      // The first turn showed the top of the whole list.
      ASSERT_LE(first.size(), rows.size()) << c.name;
      EXPECT_TRUE(std::equal(first.begin(), first.end(), rows.begin())) << c.name;
    }
    // Each turn handed the window a slice at most.
    for (const auto& call : f.window->calls())
      if (call.property == "chat_model" || call.property == "insert_chat_model_rows") {
        const std::string count = call.property == "chat_model" ? call.value.substr(1, call.value.size() - 2)
                                                                : call.value.substr(call.value.find(' ') + 1);
        EXPECT_LE(std::stoul(count), kMostRowsOfATurn) << c.name << ": " << call.property << " " << call.value;
      }
    // The same rows as the list written whole now (choosing the folder shown writes it so).
    f.run([](auto& chats) { chats.on_folder_selected(0); });
    EXPECT_EQ(f.window->chat_model(), rows) << c.name;
    if (*c.first_unpinned != '\0') {
      std::size_t k = 0;
      while (k < rows.size() && std::stoi(rows[k].id.substr(5)) % zz::test::kManyChatsPinEvery == 0) ++k;
      ASSERT_LT(k, rows.size()) << c.name;
      EXPECT_EQ(rows[k].id, c.first_unpinned) << c.name;
    }
  }
}

TEST(ChatList, FailedFoldersKeepTheDefaults) {
  ChatsFixture f;
  f.sign_in();
  EXPECT_EQ(f.tabs(), (std::vector<std::string>{"Все", "Непрочитанные", "Личное", "Группы", "Каналы"}));
  EXPECT_TRUE(f.window->toast_text().empty());
}

TEST(ChatList, FolderAndSearchHandlers) {
  ChatsFixture f;
  f.sign_in();
  struct Step {
    const char* name;
    std::function<void(zz::chats::ChatsFeature&)> act;
    std::vector<std::string> rows;
  };
  const Step steps[] = {
      {"channels", [](auto& c) { c.on_folder_selected(4); }, {"c3:0"}},
      {"negative index selects the first", [](auto& c) { c.on_folder_selected(-3); }, {"c1:0", "c2:0", "c3:0"}},
      {"personal", [](auto& c) { c.on_folder_selected(2); }, {"c2:0"}},
      {"search over every folder", [](auto& c) { c.on_side_search_edited("  ТРЕТ "); }, {"c3:0"}},
      {"switching tabs empties the search", [](auto& c) { c.on_side_tab_selected(0); }, {"c2:0"}},
  };
  for (const Step& s : steps) {
    f.run(s.act);
    EXPECT_EQ(f.rows(), s.rows) << s.name;
  }
  EXPECT_EQ(f.window->selected_folder(), 2);
}

TEST(SideTabs, WhatEachTabLoads) {
  struct Case {
    int tab;
    std::vector<std::string> requests;  // sent after the switch
  };
  const Case cases[] = {
      {0, {}},
      {1, {"GET /contacts"}},
      {2, {"GET /calls/history"}},
      {7, {}},
  };
  for (const Case& c : cases) {
    ChatsFixture f;
    f.api->reply("GET /contacts", Json::array());
    f.api->reply("GET /calls/history", Json::array());
    f.sign_in();
    f.window->set_side_search_text("old");
    const std::size_t before = f.api->sent().size();
    f.window->set_current_tab(c.tab);
    f.run([&](auto& chats) { chats.on_side_tab_selected(c.tab); });
    std::vector<std::string> sent;
    auto all = f.api->sent();
    for (std::size_t i = before; i < all.size(); ++i) sent.push_back(all[i].method + " " + all[i].path);
    EXPECT_EQ(sent, c.requests) << c.tab;
    EXPECT_EQ(f.window->side_search_text(), "") << c.tab;
  }
}

// What the user chooses reaches its owner as a callback, and the owner writes it back (QML
// writes no window property): the tab and the search text (chats), the emoji panel (shell).
TEST(SideTabs, ChoicesAreWrittenBackByTheirOwner) {
  ChatsFixture f;
  f.api->reply("GET /contacts", Json::array());
  f.sign_in();
  struct Step {
    const char* name;
    std::function<void(AppState&)> act;
    int tab;
    std::string search;
    bool emoji_open;
    int emoji_tab;
  };
  const Step steps[] = {
      {"contacts tab", [](AppState& s) { s.chat_list->on_side_tab_selected(1); }, 1, "", false, 0},
      {"search typed", [](AppState& s) { s.chat_list->on_side_search_edited("ан"); }, 1, "ан", false, 0},
      {"back to chats", [](AppState& s) { s.chat_list->on_side_tab_selected(0); }, 0, "", false, 0},
      {"emoji panel opened", [](AppState& s) { s.shell_callbacks->on_emoji_panel_toggled(true); }, 0, "", true, 0},
      {"sticker tab", [](AppState& s) { s.shell_callbacks->on_emoji_tab_selected(2); }, 0, "", true, 2},
      {"emoji panel closed", [](AppState& s) { s.shell_callbacks->on_emoji_panel_toggled(false); }, 0, "", false, 2},
  };
  for (const Step& step : steps) {
    f.on_state(step.act);
    EXPECT_EQ(f.window->current_tab(), step.tab) << step.name;
    EXPECT_EQ(f.window->side_search_text(), step.search) << step.name;
    EXPECT_EQ(f.window->emoji_panel_open(), step.emoji_open) << step.name;
    EXPECT_EQ(f.window->emoji_panel_tab(), step.emoji_tab) << step.name;
  }
}

TEST(SideTabs, SettingsTabShowsTheAutostartState) {
  ChatsFixture f;
  f.sign_in();
  f.desktop->autostart = true;
  f.window->set_autostart_on(false);
  f.run([](auto& c) { c.on_side_tab_selected(3); });
  EXPECT_TRUE(f.window->autostart_on());
}

TEST(SideTabs, SearchOnTheCallsTabFiltersTheChats) {
  ChatsFixture f;
  f.api->reply("GET /calls/history", Json::array({{{"_id", "k1"}, {"partner", {{"_id", "u9"}, {"name", "Первый звонящий"}}}}}));
  f.sign_in();
  f.window->set_current_tab(2);
  f.run([](auto& c) { c.on_side_tab_selected(2); });
  f.run([](auto& c) { c.on_side_search_edited("перв"); });
  EXPECT_EQ(f.rows(), (std::vector<std::string>{"c1:0"}));
  EXPECT_EQ(f.window->call_log_model().size(), 1u);
  EXPECT_FALSE(f.window->call_log_loading());
}

TEST(SideLists, CallLogClicks) {
  ChatsFixture f;
  f.api->reply("GET /calls/history",
               Json::array({{{"_id", "k-chat"}, {"chatId", "c3"}, {"partner", {{"_id", "u99"}}}},
                            // The chat list is walked once, both tests per chat: c2 (u2's) comes first.
                            {{"_id", "k-first"}, {"chatId", "c3"}, {"partner", {{"_id", "u2"}}}},
                            {{"_id", "k-partner"}, {"chatId", "gone"}, {"partner", {{"_id", "u2"}, {"name", "Вера"}}}},
                            {{"_id", "k-profile"}, {"partner", {{"_id", "u77"}, {"name", "Чужой"}}}},
                            {{"_id", "k-none"}}}));
  f.sign_in();
  f.window->set_current_tab(2);
  f.run([](auto& c) { c.on_side_tab_selected(2); });
  struct Case {
    const char* row;
    std::string open_chat;
    int tab;
    std::optional<std::string> viewed;
  };
  const Case cases[] = {
      {"k-chat", "c3", 0, std::nullopt},
      {"k-first", "c2", 0, std::nullopt},
      {"k-partner", "c2", 0, std::nullopt},
      {"k-profile", "", 2, "u77"},
      {"k-none", "", 2, std::nullopt},
      {"k-unknown", "", 2, std::nullopt},
  };
  for (const Case& c : cases) {
    f.on_state([](AppState& s) {
      s.messages->close_open_chat();
      s.account->profile().close_panel();
    });
    f.window->set_current_tab(2);
    f.window->set_side_search_text("x");
    f.run([&](auto& chats) { chats.on_call_log_clicked(c.row); });
    f.on_state([&](AppState& s) {
      EXPECT_EQ(zz::shell::open_chat_id(s).value_or(""), c.open_chat) << c.row;
      EXPECT_EQ(s.account->state().viewed_profile_id, c.viewed) << c.row;
    });
    EXPECT_EQ(f.window->current_tab(), c.tab) << c.row;
    if (c.tab == 0) {
      EXPECT_EQ(f.window->side_search_text(), "") << c.row;
    }
  }
}

// The contacts and the call history loaded twice at once (the tab opened again, "Обновить",
// a contact added): the answer asked first may land last, and it never takes back what the
// one asked after it showed.
TEST(SideLists, AnAnswerAskedBeforeTheLastShownIsDropped) {
  const Json call_1 = {{"_id", "k1"}, {"partner", {{"_id", "u9"}, {"name", "Первый звонящий"}}}};
  const Json call_2 = {{"_id", "k2"}, {"partner", {{"_id", "u8"}, {"name", "Второй звонящий"}}}};
  struct Case {
    const char* name;
    int tab;
    const char* request;
    Json older;  // what the service held when asked first
    Json newer;
    bool first_lands_last;
  };
  const Case cases[] = {
      {"contacts, the first lands last", 1, "GET /contacts", Json::array({{{"_id", "u2"}, {"name", "Вера"}}}),
       Json::array({{{"_id", "u2"}, {"name", "Вера"}}, {{"_id", "u5"}, {"name", "Олег"}}}), true},
      {"contacts, in order", 1, "GET /contacts", Json::array({{{"_id", "u2"}, {"name", "Вера"}}}),
       Json::array({{{"_id", "u2"}, {"name", "Вера"}}, {{"_id", "u5"}, {"name", "Олег"}}}), false},
      {"calls, the first lands last", 2, "GET /calls/history", Json::array({call_1}), Json::array({call_2, call_1}),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChatsFixture f;
    f.sign_in();
    f.window->set_current_tab(c.tab);
    f.hold_workers = true;
    f.run([&](auto& chats) { chats.on_side_tab_selected(c.tab); });
    f.hold_workers = false;
    ASSERT_EQ(f.held_workers.size(), 1u);
    const auto release_first = [&] {
      f.api->reply(c.request, c.older);
      auto first = std::move(f.held_workers.front());
      f.held_workers.pop_front();
      first();
      f.loop->run_posted();
    };
    if (!c.first_lands_last) release_first();
    f.api->reply(c.request, c.newer);
    f.run([](auto& chats) { chats.on_reload_side_list(); });
    if (c.first_lands_last) release_first();
    const std::size_t shown = c.tab == 1 ? f.window->contact_model().size() : f.window->call_log_model().size();
    EXPECT_EQ(shown, 2u);
  }
}

// Loads of the contacts, the call history, the sessions and the chat list on their way side
// by side, some failing: a failure shows nothing and makes no answer stale, so an older list
// landing after it still shows (and ends the failure told); an answer is dropped only when a
// newer one was shown, and a dropped answer ends no failure.
TEST(SideLists, AFailedLoadMakesNoAnswerStale) {
  const Json two_contacts = Json::array({{{"_id", "u2"}, {"name", "Вера"}}, {{"_id", "u5"}, {"name", "Олег"}}});
  const Json three_contacts = Json::array(
      {{{"_id", "u2"}, {"name", "Вера"}}, {{"_id", "u5"}, {"name", "Олег"}}, {{"_id", "u6"}, {"name", "Ян"}}});
  const auto call = [](const char* id, const char* partner) {
    return Json{{"_id", id}, {"partner", {{"_id", partner}, {"name", partner}}}};
  };
  const Json two_calls = Json::array({call("k1", "u9"), call("k2", "u8")});
  const Json three_calls = Json::array({call("k1", "u9"), call("k2", "u8"), call("k3", "u7")});
  const Json two_sessions = Json::array({Json{{"id", "s1"}}, Json{{"id", "s2"}}});
  const Json three_sessions = Json::array({Json{{"id", "s1"}}, Json{{"id", "s2"}}, Json{{"id", "s3"}}});
  struct List {
    const char* name;
    const char* request;
    std::function<void(ChatsFixture&, bool first)> ask;
    std::function<std::size_t(ChatsFixture&)> rows;
    Json two, three;
    std::function<void(ChatsFixture&)> fail;  // the service's next answer fails
    std::string failure;                      // what the status line says of it
  };
  const auto side_tab = [](int tab) {
    return [tab](ChatsFixture& f, bool first) {
      if (first) {
        f.window->set_current_tab(tab);
        f.run([tab](auto& chats) { chats.on_side_tab_selected(tab); });
      } else {
        f.run([](auto& chats) { chats.on_reload_side_list(); });
      }
    };
  };
  const List lists[] = {
      {"contacts", "GET /contacts", side_tab(1), [](ChatsFixture& f) { return f.window->contact_model().size(); },
       two_contacts, three_contacts,
       [](ChatsFixture& f) {
         f.api->fail("GET /contacts", zz::api::ApiError::http(500, Json{{"error", "Внутренняя ошибка"}}));
       },
       "Внутренняя ошибка"},
      {"calls", "GET /calls/history", side_tab(2), [](ChatsFixture& f) { return f.window->call_log_model().size(); },
       two_calls, three_calls,
       [](ChatsFixture& f) {
         f.api->fail("GET /calls/history", zz::api::ApiError::http(500, Json{{"error", "Внутренняя ошибка"}}));
       },
       "Внутренняя ошибка"},
      // A session list that cannot be read is the failure its status line tells.
      {"sessions", "GET /users/sessions",
       [](ChatsFixture& f, bool) {
         f.on_state([](AppState& s) { s.account->security().load_overview(); });
         f.loop->run_posted();
       },
       [](ChatsFixture& f) { return f.window->session_rows().size(); }, two_sessions, three_sessions,
       [](ChatsFixture& f) {
         f.api->reply("GET /users/sessions", Json{{"sessions", "?"}});
       },
       "Неверный ответ сервера"},
      {"chats", "GET /chats", [](ChatsFixture& f, bool) { f.run([](auto& chats) { chats.on_reload_side_list(); }); },
       [](ChatsFixture& f) { return f.window->chat_model().size(); },
       Json::array({feature_chat("c1", "Первый", "2024-05-03T10:00:00Z"),
                    feature_chat("c4", "Четвёртый", "2024-05-04T10:00:00Z")}),
       Json::array({feature_chat("c1", "Первый", "2024-05-03T10:00:00Z"),
                    feature_chat("c4", "Четвёртый", "2024-05-04T10:00:00Z"),
                    feature_chat("c5", "Пятый", "2024-05-05T10:00:00Z")}),
       [](ChatsFixture& f) {
         f.api->fail("GET /chats", zz::api::ApiError::http(500, Json{{"error", "Внутренняя ошибка"}}));
       },
       "Внутренняя ошибка"},
  };
  enum Answer { fails, two, three };
  struct Order {
    const char* name;
    std::vector<Answer> asked;  // what the service answers each request, in the order asked
    std::vector<int> landing;   // the requests in the order their answers land
    std::size_t rows;
    bool failure_told;
  };
  const Order orders[] = {
      {"the second fails at once, the first lands after it", {two, fails}, {1, 0}, 2, false},
      {"in order: the first shows, the second fails", {two, fails}, {0, 1}, 2, true},
      {"the first fails after the second showed", {fails, three}, {1, 0}, 3, false},
      {"in order: the first fails, the second shows", {fails, three}, {0, 1}, 3, false},
      {"a dropped answer ends no failure", {two, three, fails}, {1, 2, 0}, 3, true},
  };
  for (const List& list : lists) {
    for (const Order& order : orders) {
      SCOPED_TRACE(std::string(list.name) + ": " + order.name);
      ChatsFixture f;
      f.api->reply("GET /chat-folders", Json::array());
      f.api->reply("GET /users/security-status", Json{{"twoFactorEnabled", false}});
      f.sign_in();
      f.hold_workers = true;
      for (std::size_t i = 0; i < order.asked.size(); ++i) list.ask(f, i == 0);
      f.hold_workers = false;
      ASSERT_EQ(f.held_workers.size(), order.asked.size());
      std::vector<std::function<void()>> held(f.held_workers.begin(), f.held_workers.end());
      f.held_workers.clear();
      for (const int k : order.landing) {
        // What the service held when it was asked.
        const Answer a = order.asked[static_cast<std::size_t>(k)];
        if (a == fails) list.fail(f);
        if (a != fails) f.api->reply(list.request, a == two ? list.two : list.three);
        held[static_cast<std::size_t>(k)]();
        f.loop->run_posted();
      }
      EXPECT_EQ(list.rows(f), order.rows);
      const std::string line = f.window->connection_status();
      if (order.failure_told) {
        EXPECT_EQ(line, list.failure);
      } else {
        EXPECT_EQ(line.rfind("Чатов: ", 0), 0u) << line;
      }
    }
  }
}

TEST(Contacts, LoadToggleAndClick) {
  ChatsFixture f;
  f.api->reply("GET /contacts", Json::array({{{"_id", "u2"}, {"name", "Вера"}, {"status", "online"}}}));
  f.api->reply("POST /contacts/remove", Json::object());
  f.sign_in();
  f.window->set_current_tab(1);
  f.run([](auto& c) { c.on_side_tab_selected(1); });
  ASSERT_EQ(f.window->contact_model().size(), 1u);
  EXPECT_EQ(f.window->contact_model()[0].subtitle, "в сети");
  EXPECT_FALSE(f.window->contacts_loading());
  f.run([](auto& c) { c.on_contact_clicked("u2"); });
  f.on_state([](AppState& s) { EXPECT_EQ(s.account->state().viewed_profile_id, "u2"); });
  // The contact button's flags come from the list at the opening.
  EXPECT_TRUE(f.window->profile_not_me());
  ASSERT_TRUE(f.window->profile_in_contacts());
  const std::size_t loads = f.sent_count("GET", "/contacts");
  f.api->reply("GET /contacts", Json::array());
  f.run([](auto& c) { c.on_toggle_contact(); });
  auto removes = f.api->sent_to("/contacts/remove");
  ASSERT_EQ(removes.size(), 1u);
  EXPECT_EQ(removes[0].body, (Json{{"userId", "u2"}}));
  EXPECT_EQ(f.window->toast_text(), "Убрано из контактов");
  EXPECT_FALSE(f.window->profile_in_contacts());
  EXPECT_EQ(f.sent_count("GET", "/contacts"), loads + 1);  // the changed list is fetched
}

// Each opening of a user's profile sets the contact flags afresh: the own profile has no
// contact button, a stranger gets "add", a contact "remove"; closing clears them.
TEST(Contacts, ProfileOpeningSetsTheContactFlags) {
  ChatsFixture f;
  f.api->reply("GET /contacts", Json::array({{{"_id", "u2"}, {"name", "Вера"}}}));
  f.sign_in();
  f.run([](auto& c) { c.on_side_tab_selected(1); });
  struct Case {
    const char* user;
    bool not_me;
    bool contact;
  };
  const Case cases[] = {{"u2", true, true}, {"u9", true, false}, {"me", false, false}, {"u2", true, true}};
  for (const Case& c : cases) {
    f.on_state([&](AppState& s) { s.account->profile().open_user_profile(c.user, "Имя"); });
    EXPECT_EQ(f.window->profile_not_me(), c.not_me) << c.user;
    EXPECT_EQ(f.window->profile_in_contacts(), c.contact) << c.user;
  }
  f.on_state([](AppState& s) { s.account->profile().close_panel(); });
  EXPECT_FALSE(f.window->profile_not_me());
  EXPECT_FALSE(f.window->profile_in_contacts());
}

TEST(Session, SignOutDropsLateAnswersAndTheNextAccountGetsItsFolders) {
  ChatsFixture f;
  f.api->reply("GET /chat-folders", Json{{"folders", {{{"title", "Старые"}, {"chatIds", {"c1"}}}}}});
  // The answer to "/chats" waits in the loop while the session ends.
  f.on_state([](AppState& s) { s.session_controller->sign_in(zz::store::Session{"tok", "r", "me", "Я"}); });
  f.sign_out();
  f.loop->run_posted();
  EXPECT_TRUE(f.window->chat_model().empty());
  EXPECT_TRUE(f.window->folder_model().empty());
  f.on_state([](AppState& s) { EXPECT_TRUE(s.chats.empty()); });

  f.sign_in();
  f.api->reply("GET /chat-folders", Json{{"folders", {{{"title", "Новые"}}}}});
  // Folders came for the first account; sign out and in again: the next one asks for its own.
  f.sign_out();
  EXPECT_TRUE(f.window->folder_model().empty());
  f.sign_in("other");
  EXPECT_EQ(f.tabs(), (std::vector<std::string>{"Все", "Новые"}));
}

Json message(const std::string& id, const std::string& chat_id, const std::string& sender, const std::string& text) {
  return Json{{"_id", id},
              {"chatId", chat_id},
              {"sender", {{"_id", sender}, {"name", sender == "me" ? "Я" : "Гость"}}},
              {"content", text},
              {"createdAt", "2024-06-01T10:00:00Z"}};
}

using Ev = std::pair<std::string, Json>;
using Events = std::vector<Ev>;

TEST(NewMessage, ChatRowCases) {
  struct Case {
    const char* name;
    Events events;
    bool muted = false;
    bool open_c3 = false;
    bool active = false;
    std::vector<std::string> rows;
    std::string preview_of_first;
    int balloons = 0;
    std::size_t chat_loads = 1;
  };
  const Json in_data = Json{{"data", Json{{"message", message("m1", "c3", "u5", "при\nвет")}}}};
  const Json wrapped = Json{{"message", message("m1", "c3", "u5", "x")}};
  const Json bare = message("m1", "c3", "u5", "x");
  const Json null_message = Json{{"message", nullptr}};
  const Case cases[] = {
      {"incoming in data", Events{Ev{"message", in_data}}, false, false, false, {"c3:1", "c1:0", "c2:0"}, "при вет", 1, 1},
      {"own", Events{Ev{"receive_message", message("m1", "c3", "me", "я")}}, false, false, false,
       {"c3:0", "c1:0", "c2:0"}, "Вы: я", 0, 1},
      {"muted counts without notifying", Events{Ev{"message", bare}}, true, false, false, {"c3:1", "c1:0", "c2:0"}, "x",
       0, 1},
      {"open and active is read at once", Events{Ev{"message", wrapped}}, false, true, true, {"c3:0", "c1:0", "c2:0"},
       "x", 0, 1},
      {"open but not active counts", Events{Ev{"message", bare}}, false, true, false, {"c3:1", "c1:0", "c2:0"}, "x", 1,
       1},
      {"one id twice (both events)", Events{Ev{"message", bare}, Ev{"receive_message", wrapped}}, false, false, false,
       {"c3:1", "c1:0", "c2:0"}, "x", 1, 1},
      {"unknown chat reloads the list", Events{Ev{"message", message("m1", "c9", "u5", "x")}}, false, false, false,
       {"c1:0", "c2:0", "c3:0"}, "", 1, 2},
      {"null message changes nothing", Events{Ev{"message", null_message}}, false, false, false,
       {"c1:0", "c2:0", "c3:0"}, "", 0, 1},
  };
  for (const Case& c : cases) {
    ChatsFixture f;
    f.sign_in();
    f.on_state([&](AppState& s) {
      s.chats.change("c3", zz::chats::ChatField::flags, [&](zz::model::ChatEntry& chat) { chat.is_muted = c.muted; });
      s.settings.sound = true;
      s.settings.notify = true;
    });
    if (c.open_c3) f.run([](auto& chats) { chats.on_open_chat("c3"); });
    f.window->active = c.active;
    f.on_state([&](AppState& s) { s.window_shown = c.active; });  // an active window is a shown one
    for (const auto& [name, payload] : c.events) f.event(name, payload);
    EXPECT_EQ(f.rows(), c.rows) << c.name;
    if (!c.preview_of_first.empty()) {
      EXPECT_EQ(f.window->chat_model()[0].preview, c.preview_of_first) << c.name;
    }
    EXPECT_EQ(f.desktop->balloons.size(), static_cast<std::size_t>(c.balloons)) << c.name;
    EXPECT_EQ(f.desktop->message_sounds, c.balloons) << c.name;
    EXPECT_EQ(f.sent_count("GET", "/chats"), c.chat_loads) << c.name;
  }
}

TEST(NewMessage, BalloonTextAndStatusTotal) {
  ChatsFixture f;
  f.sign_in();
  f.event("message", message("m1", "c2", "u2", std::string(250, 'a') + "\r\nb"));
  ASSERT_EQ(f.desktop->balloons.size(), 1u);
  // The sender named as the chat is no prefix; the body is cut to 200 characters.
  EXPECT_EQ(f.desktop->balloons[0], "Вера | Гость: " + std::string(193, 'a'));
  EXPECT_EQ(f.window->connection_status(), "Чатов: 3 · непрочитано: 1 · подключение…");
  f.event("message", message("m2", "c9", "u2", "x"));
  EXPECT_EQ(f.desktop->balloons.back(), "Новое сообщение | Гость: x");
  f.on_state([](AppState& s) { EXPECT_EQ(s.balloon_chat_id, "c9"); });
}

TEST(NewMessage, MovingOneRowOfAHundredChangesOneRow) {
  ChatsFixture f;
  Json many = Json::array();
  for (int i = 0; i < 100; ++i) {
    char time[32];
    std::snprintf(time, sizeof time, "2024-05-01T10:%02d:%02dZ", (99 - i) / 60, (99 - i) % 60);
    many.push_back(feature_chat("k" + std::to_string(i), "Чат " + std::to_string(i), time));
  }
  f.api->reply("GET /chats", many);
  f.sign_in();
  const auto before = f.window->chat_model();
  f.event("message", message("m1", "k40", "u5", "new"));
  const auto after = f.window->chat_model();
  ASSERT_EQ(after.size(), 100u);
  EXPECT_EQ(after[0].id, "k40");
  std::vector<zz::window::ChatRow> expected = before;
  expected.erase(expected.begin() + 40);
  std::vector<zz::window::ChatRow> rest(after.begin() + 1, after.end());
  EXPECT_EQ(rest, expected);
}

// A new message rebuilds only its own row; under every filter the rows are those a full
// redraw of the list gives, and a chat passes or fails the filter by its new state.
TEST(NewMessage, RowsAreThoseOfAFullRedrawUnderEachFilter) {
  struct Case {
    const char* name;
    std::function<void(zz::chats::ChatsFeature&)> filter;
    std::vector<std::string> rows;  // after the messages
  };
  const Case cases[] = {
      {"all", [](auto&) {}, {"c3:0", "c2:1", "c1:0"}},
      {"unread: an incoming message brings its chat in", [](auto& c) { c.on_folder_selected(1); }, {"c2:1"}},
      {"groups", [](auto& c) { c.on_folder_selected(3); }, {"c1:0"}},
      {"search", [](auto& c) { c.on_side_search_edited("прив"); }, {"c2:1"}},
      {"folder out of range", [](auto& c) { c.on_folder_selected(40); }, {"c3:0", "c2:1", "c1:0"}},
  };
  for (const Case& c : cases) {
    ChatsFixture f;
    f.sign_in();
    f.run(c.filter);
    f.event("message", message("m1", "c2", "u2", "привет"));
    f.event("message", message("m2", "c3", "me", "своё"));
    EXPECT_EQ(f.rows(), c.rows) << c.name;
    const auto shown = f.window->chat_model();
    f.run([](auto& chats) { chats.refresh_chat_list_view(); });
    EXPECT_EQ(f.window->chat_model(), shown) << c.name;
  }
}

// A new message writes the window only the rows it changed and where they moved, never the
// whole list (at 100 000 chats the view's comparison of a whole write held the window for
// 60 ms a message); the rows are those a full redraw gives.
TEST(NewMessage, WritesOnlyTheRowsItChangedAndWhereTheyMoved) {
  struct Case {
    const char* name;
    std::function<void(zz::chats::ChatsFeature&)> filter;
    std::vector<std::pair<std::string, std::string>> messages;  // chat, sender
    std::vector<std::string> rows;                              // after the messages
    std::vector<std::string> writes;                            // the window's row operations
  };
  const Case cases[] = {
      {"to the first chat", [](auto&) {}, {{"c1", "u2"}}, {"c1:1", "c2:0", "c3:0"}, {"replace_chat_model_row 0"}},
      {"to chats further down",
       [](auto&) {},
       {{"c2", "u2"}, {"c3", "me"}},
       {"c3:0", "c2:1", "c1:0"},
       {"move_chat_model_row 1 0", "replace_chat_model_row 0", "move_chat_model_row 2 0", "replace_chat_model_row 0"}},
      {"unread: an incoming message brings its chat in, an own one none",
       [](auto& c) { c.on_folder_selected(1); },
       {{"c2", "u2"}, {"c3", "me"}},
       {"c2:1"},
       {"insert_chat_model_row 0"}},
      {"search: the chat that now matches comes in",
       [](auto& c) { c.on_side_search_edited("прив"); },
       {{"c2", "u2"}},
       {"c2:1"},
       {"insert_chat_model_row 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChatsFixture f;
    f.sign_in();
    f.run(c.filter);
    f.window->clear_calls();
    int n = 0;
    for (const auto& [chat, sender] : c.messages)
      f.event("message", message("m" + std::to_string(++n), chat, sender, "привет"));
    EXPECT_EQ(f.rows(), c.rows);
    std::vector<std::string> writes;
    for (const auto& call : f.window->calls())
      if (call.property.find("chat_model") != std::string::npos) writes.push_back(call.property + " " + call.value);
    EXPECT_EQ(writes, c.writes);
    const auto shown = f.window->chat_model();
    f.run([](auto& chats) { chats.refresh_chat_list_view(); });
    EXPECT_EQ(f.window->chat_model(), shown);
  }
}

// Events that come faster than the window thread takes them are handled in one turn, the
// chat list writing each row it changed and the status line once at its end: the rows, the
// status line and the open chat's flags are those of the same events taken one by one, under
// every filter (moves up past each other, a chat twice, an edit of a last message, a message
// delivered twice, a pin, a chat the list does not have, which loads it again).
TEST(NewMessage, EventsTakenInOneTurnEndAsTakenOneByOne) {
  struct Event {
    const char* name;
    Json payload;
  };
  const std::vector<Event> events = {
      {"message", message("b1", "c3", "u2", "первое")},
      {"message", message("b2", "c2", "u2", "второе")},
      {"message", message("b3", "c3", "u2", "третье")},
      {"message", message("b3", "c3", "u2", "третье")},  // delivered again
      {"message_edited", message("b2", "c2", "u2", "второе, исправлено")},
      {"message", message("b4", "c1", "me", "своё")},
      {"pinned_update", Json{{"chatId", "c2"}, {"pinnedMessages", Json::array({message("b2", "c2", "u2", "x")})}}},
      {"message", message("b5", "c2", "u2", "пятое")},
      {"message", message("b6", "c9", "u2", "в чате, которого нет")},
      {"message", message("b7", "c1", "u2", "седьмое")},
  };
  struct Case {
    const char* name;
    std::function<void(zz::chats::ChatsFeature&)> filter;
  };
  const Case cases[] = {
      {"all", [](auto&) {}},
      {"unread", [](auto& c) { c.on_folder_selected(1); }},
      {"search", [](auto& c) { c.on_side_search_edited("е"); }},
  };
  struct Shown {
    std::vector<std::string> rows;
    std::string status;
    std::size_t status_writes = 0;
    std::size_t row_writes = 0;
  };
  const auto run = [&](const Case& c, bool one_turn) {
    ChatsFixture f;
    f.sign_in();
    f.run(c.filter);
    f.run([](auto& chats) { chats.open_chat("c2"); });
    f.window->clear_calls();
    for (const Event& e : events) {
      zz::shell::post_socket_message(SocketMessage{f.generation(), SocketMessage::Event{e.name, e.payload}});
      if (!one_turn) f.loop->run_posted();
    }
    f.loop->advance(std::chrono::milliseconds(0));
    Shown shown;
    for (const auto& r : f.window->chat_model())
      shown.rows.push_back(r.id + ":" + std::to_string(r.unread) + ":" + r.preview + ":" + r.time);
    shown.status = f.window->connection_status();
    shown.status_writes = f.window->times_set("connection_status");
    shown.row_writes = f.window->times_set("replace_chat_model_row");
    return shown;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Shown one_by_one = run(c, false);
    const Shown together = run(c, true);
    EXPECT_EQ(together.rows, one_by_one.rows);
    EXPECT_EQ(together.status, one_by_one.status);
    // Once for the turn, and by the list answer the unknown chat asked for, which comes after it.
    EXPECT_LT(together.status_writes, one_by_one.status_writes);
    EXPECT_LT(together.row_writes, one_by_one.row_writes);
    EXPECT_FALSE(one_by_one.rows.empty());
  }
}

// Messages that come faster than frames wait for the frame's end and are shown together: the
// first after a quiet while at once, the others of its frame at the frame's end in one writing
// of the rows and the status line. An action handed over after a message (a worker's answer)
// is never applied before it. Once they stop, so does the frame's timer, and the next message
// shows at once again.
TEST(NewMessage, MessagesFasterThanFramesAreShownOnceAFrame) {
  zz::shell::set_socket_pace(std::chrono::milliseconds(16));
  struct Unpaced {
    ~Unpaced() { zz::shell::set_socket_pace(std::chrono::milliseconds(0)); }
  } unpaced;
  ChatsFixture f;
  f.sign_in();
  f.loop->advance(std::chrono::milliseconds(100));
  const std::size_t timers = f.loop->pending_timers();
  f.window->clear_calls();
  const auto post = [&](const std::string& id, const std::string& chat) {
    zz::shell::post_socket_message(
        SocketMessage{f.generation(), SocketMessage::Event{"message", message(id, chat, "u2", "текст " + id)}});
    f.loop->run_posted();
  };
  const auto status_writes = [&] { return f.window->times_set("connection_status"); };
  const std::vector<std::string> before = f.rows();

  post("p1", "c3");
  EXPECT_EQ(f.rows(), (std::vector<std::string>{"c3:1", "c1:0", "c2:0"})) << "the first shows at once";
  EXPECT_EQ(status_writes(), 1u);
  const std::size_t row_writes = f.window->times_set("replace_chat_model_row");
  for (const auto& [id, chat] :
       std::vector<std::pair<std::string, std::string>>{{"p2", "c2"}, {"p3", "c3"}, {"p4", "c2"}, {"p5", "c1"}}) {
    f.loop->advance(std::chrono::milliseconds(3));
    post(id, chat);
  }
  EXPECT_EQ(f.rows(), (std::vector<std::string>{"c3:1", "c1:0", "c2:0"})) << "the rest wait for the frame's end";
  EXPECT_EQ(status_writes(), 1u);
  f.loop->advance(std::chrono::milliseconds(4));
  EXPECT_EQ(f.rows(), (std::vector<std::string>{"c1:1", "c2:2", "c3:2"}));
  EXPECT_EQ(status_writes(), 2u) << "once for the four";
  EXPECT_LE(f.window->times_set("replace_chat_model_row") - row_writes, 3u) << "each changed row once";

  // Within the next frame: a message, then an answer handed over after it.
  post("p6", "c3");
  std::vector<std::string> seen_by_answer;
  zz::shell::post_to_ui([&](AppState& s) {
    const std::optional<std::size_t> at = s.chats.index_of("c3");
    seen_by_answer.push_back(at ? std::to_string(s.chats[*at].unread_count) : "none");
  });
  f.loop->run_posted();
  EXPECT_EQ(seen_by_answer, (std::vector<std::string>{"3"})) << "the answer came after the message";
  EXPECT_EQ(f.rows(), (std::vector<std::string>{"c3:3", "c1:1", "c2:2"}));

  f.loop->advance(std::chrono::milliseconds(100));
  EXPECT_EQ(f.loop->pending_timers(), timers) << "the frame's timer stops with the messages";
  post("p7", "c2");
  EXPECT_EQ(f.rows(), (std::vector<std::string>{"c2:3", "c3:3", "c1:1"})) << "after a quiet while, at once";
  EXPECT_NE(before, f.rows());
}

// A list answer's rows are made on its worker without the avatar cache, which belongs to the
// window thread: under every filter the rows shown after a reload are those a redraw from the
// records makes, avatars included.
TEST(ChatList, ReloadedRowsAreThoseOfAFullRedrawUnderEachFilter) {
  struct Case {
    const char* name;
    std::function<void(zz::chats::ChatsFeature&)> filter;
    std::vector<std::string> rows;  // after the reload
  };
  const Case cases[] = {
      {"all", [](auto&) {}, {"c4:2", "c1:0", "c2:0"}},
      {"unread", [](auto& c) { c.on_folder_selected(1); }, {"c4:2"}},
      {"groups", [](auto& c) { c.on_folder_selected(3); }, {"c4:2", "c1:0"}},
      {"search", [](auto& c) { c.on_side_search_edited("вер"); }, {"c2:0"}},
  };
  Json pictured = feature_chat("c4", "Четвёртый", "2024-05-09T10:00:00Z");
  pictured["avatar"] = "/uploads/c4.png";
  pictured["unreadCount"] = 2;
  for (const Case& c : cases) {
    ChatsFixture f;
    f.on_state([](AppState& s) {
      s.chat_list->set_avatar_lookup([](const std::string& url) -> std::optional<std::string> {
        if (url.empty()) return std::nullopt;
        return "key:" + url;
      });
    });
    f.sign_in();
    f.run(c.filter);
    f.api->reply("GET /chats", Json::array({feature_chat("c1", "Первый", "2024-05-03T10:00:00Z"),
                                            private_chat("c2", "u2", "Вера", "2024-05-02T10:00:00Z"), pictured}));
    f.run([](auto& chats) { chats.on_reload_side_list(); });
    EXPECT_EQ(f.rows(), c.rows) << c.name;
    const auto shown = f.window->chat_model();
    bool pictured_shown = false;
    for (const auto& r : shown)
      pictured_shown = pictured_shown || (r.id == "c4" && r.has_avatar && r.avatar == "key:/uploads/c4.png");
    EXPECT_EQ(pictured_shown, c.rows.front() == "c4:2") << c.name;
    f.run([](auto& chats) { chats.refresh_chat_list_view(); });
    EXPECT_EQ(f.window->chat_model(), shown) << c.name;
  }
}

// A chat whose last message is `text` (id `message_id`, sent at `time`), `unread` unread.
Json chat_with_last(const std::string& id, const std::string& name, const std::string& message_id,
                    const std::string& text, const std::string& time, int unread, const std::string& type = "group") {
  Json chat = feature_chat(id, name, time, type);
  chat["unreadCount"] = unread;
  chat["lastMessage"] =
      Json{{"_id", message_id}, {"content", text}, {"sender", {{"_id", "u5"}, {"name", "Гость"}}}, {"createdAt", time}};
  return chat;
}

// A chat list answer that left the service before newer live changes never takes a row back
// behind them: a chat that got a message or was read after the list was asked keeps its last
// message and unread count (the row moved up stays up); where the answer's last message is newer
// than one that came live it takes the answer's line; a chat changed only before the request,
// and one not changed at all, take the answer. A chat deleted or left after the request does
// not come back with the answer, unless the service made it again since.
TEST(ChatList, ALateAnswerNeverTakesARowBackBehindWhatCameLive) {
  using Step = std::function<void(AppState&)>;
  auto live = [](const std::string& id, const std::string& text, const std::string& time) -> Step {
    return [=](AppState& s) {
      Json m = message(id, "c3", "u5", text);
      m["createdAt"] = time;
      s.chat_list->message_arrived(zz::chats::read_arrived_message(m));
    };
  };
  auto answer = [](const Json& c3) {
    return Json::array({c3, chat_with_last("c1", "Первый", "k1", "старое", "2024-05-03T10:00:00Z", 4),
                        private_chat("c2", "u2", "Вера", "2024-05-02T10:00:00Z")});
  };
  struct Case {
    const char* name;
    Json answer;
    Step before_request;
    Step after_request;  // before the answer comes
    Step after_answer;
    std::vector<std::string> rows;  // id:unread
    std::string first_line;         // the first row's
  };
  auto gone = [](AppState& s) { s.chats.remove("c3"); };
  auto made_again = [](AppState& s) {
    s.chats.remove("c3");
    zz::model::ChatEntry again;
    again.id = "c3";
    again.title = "Третий";
    again.kind = "channel";
    s.chats.put_first(again);
  };
  const Case cases[] = {
      {"a message came after the request",
       answer(chat_with_last("c3", "Третий", "m3", "LATE-3", "2024-06-01T10:00:00Z", 3, "channel")),
       {},
       live("m4", "+1", "2024-06-01T10:05:00Z"),
       {},
       {"c3:4", "c1:4", "c2:0"},
       "+1"},
      {"a message came after the request to a chat the answer lists lower",
       answer(chat_with_last("c3", "Третий", "m3", "LATE-3", "2024-05-01T10:00:00Z", 3, "channel")),
       {},
       live("m4", "+1", "2024-06-01T10:05:00Z"),
       {},
       {"c3:4", "c1:4", "c2:0"},
       "+1"},
      {"the chat was read after the request",
       answer(chat_with_last("c3", "Третий", "m3", "LATE-3", "2024-06-01T10:00:00Z", 3, "channel")),
       {},
       [](AppState& s) { s.chats.mark_read("c3"); },
       {},
       {"c3:0", "c1:4", "c2:0"},
       "LATE-3"},
      {"the answer's message is newer than the one that came live",
       answer(chat_with_last("c3", "Третий", "m5", "LATE-5", "2024-06-01T10:10:00Z", 2, "channel")),
       {},
       live("m4", "+1", "2024-06-01T10:05:00Z"),
       live("m5", "LATE-5", "2024-06-01T10:10:00Z"),
       {"c3:2", "c1:4", "c2:0"},
       "LATE-5"},
      {"changed before the request: the answer",
       answer(chat_with_last("c3", "Третий", "m6", "LATE-6", "2024-06-01T10:06:00Z", 2, "channel")),
       live("m4", "+1", "2024-06-01T10:05:00Z"),
       {},
       {},
       {"c3:2", "c1:4", "c2:0"},
       "LATE-6"},
      {"deleted after the request",
       answer(chat_with_last("c3", "Третий", "m3", "LATE-3", "2024-06-01T10:00:00Z", 3, "channel")),
       {},
       gone,
       {},
       {"c1:4", "c2:0"},
       "старое"},
      {"deleted before the request: the answer",
       answer(chat_with_last("c3", "Третий", "m3", "LATE-3", "2024-06-01T10:00:00Z", 3, "channel")),
       gone,
       {},
       {},
       {"c3:3", "c1:4", "c2:0"},
       "LATE-3"},
      {"deleted after the request and made again",
       answer(chat_with_last("c3", "Третий", "m3", "LATE-3", "2024-06-01T10:00:00Z", 3, "channel")),
       {},
       made_again,
       {},
       {"c3:3", "c1:4", "c2:0"},
       "LATE-3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChatsFixture f;
    f.sign_in();
    if (c.before_request) f.on_state(c.before_request);
    f.api->reply("GET /chats", c.answer);
    f.on_state([&](AppState& s) {
      s.chat_list->load_chat_list();
      if (c.after_request) c.after_request(s);
    });
    f.loop->run_posted();
    if (c.after_answer) f.on_state(c.after_answer);
    f.loop->advance(std::chrono::milliseconds(0));
    EXPECT_EQ(f.rows(), c.rows);
    ASSERT_FALSE(f.window->chat_model().empty());
    EXPECT_EQ(f.window->chat_model()[0].preview, c.first_line);
    // The records say what the rows show.
    f.on_state([&](AppState& s) {
      std::vector<std::string> records;
      for (const auto& chat : s.chats) records.push_back(chat.id + ":" + std::to_string(chat.unread_count));
      EXPECT_EQ(records, c.rows);
    });
    // Every field of every row is what the records drawn anew make.
    const auto shown = f.window->chat_model();
    f.run([](auto& chats) { chats.refresh_chat_list_view(); });
    EXPECT_EQ(f.window->chat_model(), shown);
  }
}

TEST(PinnedUpdate, ReplacesThePinnedMessages) {
  ChatsFixture f;
  f.sign_in();
  f.event("chat_pinned_update", Json{{"chatId", "c1"}, {"pinnedMessages", {{{"_id", "p1"}, {"content", "важное"}}}}});
  f.event("chat_pinned_update", Json{{"chatId", ""}, {"pinnedMessages", Json::array()}});
  f.on_state([](AppState& s) {
    ASSERT_EQ(s.chats[0].pinned_messages.size(), 1u);
    EXPECT_EQ(s.chats[0].pinned_messages[0].message_id, "p1");
  });
}

TEST(Reconnect, ReloadsOnlyAfterADrop) {
  ChatsFixture f;
  f.sign_in();
  const auto g = f.generation();
  auto deliver = [&](SocketMessage::Body body) {
    zz::shell::post_socket_message(SocketMessage{g, std::move(body)});
    f.loop->run_posted();
  };
  deliver(SocketMessage::Connected{});
  EXPECT_EQ(f.sent_count("GET", "/chats"), 2u);  // chats were there before the first connection
  deliver(SocketMessage::Connected{});
  EXPECT_EQ(f.sent_count("GET", "/chats"), 2u);
  deliver(SocketMessage::Disconnected{"gone"});
  deliver(SocketMessage::Connected{});
  EXPECT_EQ(f.sent_count("GET", "/chats"), 3u);
}

TEST(OpenChat, HeaderFlagsAndUnread) {
  ChatsFixture f;
  f.sign_in();
  f.event("message", message("m1", "c2", "u2", "x"));
  f.run([](auto& c) { c.on_open_chat("c2"); });
  EXPECT_EQ(f.window->open_chat_id(), "c2");
  EXPECT_EQ(f.window->chat_title(), "Вера");
  EXPECT_EQ(f.window->chat_subtitle(), "личный чат");
  EXPECT_EQ(f.window->chat_avatar_letter(), "В");
  EXPECT_TRUE(f.window->chat_can_block());
  EXPECT_FALSE(f.window->chat_can_leave());
  EXPECT_EQ(f.rows()[0], "c2:0");
  f.run([](auto& c) { c.on_open_chat("c1"); });
  EXPECT_EQ(f.window->chat_subtitle(), "группа · участников: 0");
  EXPECT_TRUE(f.window->chat_can_leave());
}

// --- Chat actions

struct ActionFixture : ChatsFixture {
  ActionFixture() {
    sign_in();
    run([](auto& c) { c.on_open_chat("c2"); });
  }
  void menu(const std::string& key) {
    window->clear_calls();
    on_state([&](AppState& s) { s.chat_list->on_chat_menu_action(key); });
    loop->advance(std::chrono::milliseconds(0));
  }
  void answer(bool confirmed) {
    on_state([&](AppState& s) { zz::shell::on_confirm_dialog_result(s, confirmed); });
    loop->advance(std::chrono::milliseconds(0));
  }
};

// The next list is compared with the rows shown by marks made with the rows it came with; a
// row written since (the chat muted here) is compared whole, so the list, where another device
// took the mute back, shows the chat as it first came.
TEST(ChatList, ARowWrittenSinceTheLastListIsComparedWholeWithTheNext) {
  ActionFixture f;
  f.api->reply("POST /chats/c2/mute", Json::object());
  f.menu("mute-0");
  ASSERT_TRUE(f.window->chat_model()[1].muted);
  f.window->clear_calls();
  f.run([](auto& chats) { chats.on_reload_side_list(); });
  EXPECT_FALSE(f.window->chat_model()[1].muted);
  EXPECT_EQ(f.window->times_set("replace_chat_model_row"), 1u);
  EXPECT_EQ(f.window->times_set("chat_model"), 0u);
  // The rows are those of a full redraw.
  const auto shown = f.window->chat_model();
  f.run([](auto& chats) { chats.refresh_chat_list_view(); });
  EXPECT_EQ(f.window->chat_model(), shown);
}

TEST(ChatActions, DestructiveOnesAskFirst) {
  struct Case {
    const char* key;
    const char* question;
    const char* button;
    std::string request;
    std::string toast;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"delete", "Удалить чат из списка? Историю нельзя будет вернуть.", "Удалить", "DELETE /chats/c2", "Чат удалён",
       {"c1:0", "c3:0"}},
      {"leave", "Покинуть группу или канал? Вернуться можно только по приглашению.", "Покинуть", "POST /chats/c2/leave",
       "Вы покинули чат", {"c1:0", "c3:0"}},
      {"clear", "Очистить историю этого чата у вас? Сообщения останутся у собеседника.", "Очистить",
       "POST /chats/c2/clear", "История очищена", {"c1:0", "c2:0", "c3:0"}},
  };
  for (const Case& c : cases) {
    ActionFixture f;
    f.api->reply("DELETE /chats/c2", Json::object());
    f.api->reply("POST /chats/c2/leave", Json::object());
    f.api->reply("POST /chats/c2/clear", Json::object());
    const std::size_t before = f.api->sent().size();
    f.menu(c.key);
    EXPECT_TRUE(f.window->confirm_dialog_open()) << c.key;
    EXPECT_EQ(f.window->confirm_text(), c.question) << c.key;
    EXPECT_EQ(f.window->confirm_ok_text(), c.button) << c.key;
    f.answer(false);
    EXPECT_EQ(f.api->sent().size(), before) << c.key << ": a cancelled question sends nothing";
    f.menu(c.key);
    f.answer(true);
    auto sent = f.api->sent();
    ASSERT_EQ(sent.size(), before + 1) << c.key;
    EXPECT_EQ(sent.back().method + " " + sent.back().path, c.request) << c.key;
    EXPECT_EQ(f.window->toast_text(), c.toast) << c.key;
    EXPECT_EQ(f.rows(), c.rows) << c.key;
  }
  // The open chat that was deleted is closed.
  ActionFixture f;
  f.api->reply("DELETE /chats/c2", Json::object());
  f.menu("delete");
  f.answer(true);
  EXPECT_EQ(f.window->open_chat_id(), "");
  f.on_state([](AppState& s) { EXPECT_FALSE(zz::shell::open_chat_id(s).has_value()); });
}

TEST(ChatActions, ImmediateOnes) {
  struct Case {
    const char* key;
    std::string request;
    Json body;
    std::string toast;
    bool muted, pinned, blocked;
  };
  const Case cases[] = {
      {"mute-60", "POST /chats/c2/mute", Json{{"durationMinutes", 60}}, "Уведомления чата выключены", true, false, false},
      {"mute-0", "POST /chats/c2/mute", Json::object(), "Уведомления чата выключены", true, false, false},
      {"unmute", "DELETE /chats/c2/mute", Json(), "Уведомления включены", false, false, false},
      {"pin", "POST /chats/c2/pin", Json::object(), "Чат закреплён", false, true, false},
      {"block", "POST /users/block", Json{{"blocked", true}, {"userId", "u2"}}, "Пользователь заблокирован", false, false,
       true},
  };
  for (const Case& c : cases) {
    ActionFixture f;
    f.api->reply("POST /chats/c2/mute", Json::object());
    f.api->reply("DELETE /chats/c2/mute", Json::object());
    f.api->reply("POST /chats/c2/pin", Json::object());
    f.api->reply("POST /users/block", Json::object());
    f.menu(c.key);
    EXPECT_FALSE(f.window->confirm_dialog_open()) << c.key;
    auto sent = f.api->sent();
    EXPECT_EQ(sent.back().method + " " + sent.back().path, c.request) << c.key;
    EXPECT_EQ(sent.back().body, c.body) << c.key;
    EXPECT_EQ(f.window->toast_text(), c.toast) << c.key;
    EXPECT_EQ(f.window->chat_muted(), c.muted) << c.key;
    EXPECT_EQ(f.window->chat_pinned(), c.pinned) << c.key;
    EXPECT_EQ(f.window->chat_blocked(), c.blocked) << c.key;
    if (c.pinned) {
      EXPECT_EQ(f.rows().front(), "c2:0") << c.key;
    }
    if (c.muted) {
      EXPECT_TRUE(f.window->chat_model()[1].muted) << c.key;
    }
  }
}

TEST(ChatActions, FailuresAndExpiry) {
  ActionFixture f;
  f.api->fail("POST /chats/c2/pin", zz::api::ApiError::http(403, Json{{"error", "Нельзя"}}));
  f.menu("pin");
  EXPECT_EQ(f.window->toast_text(), "Не получилось: Нельзя");
  EXPECT_FALSE(f.window->chat_pinned());
  EXPECT_TRUE(f.window->signed_in());
  f.api->fail("POST /chats/c2/mute", zz::api::ApiError::session_expired());
  f.menu("mute-60");
  EXPECT_FALSE(f.window->signed_in());
  EXPECT_EQ(f.window->auth_message(), "Сеанс истёк, войдите снова");
}

TEST(ChatActions, NothingWithoutAnOpenChatOrForAChatGone) {
  ChatsFixture f;
  f.sign_in();
  const std::size_t before = f.api->sent().size();
  f.on_state([](AppState& s) { s.chat_list->on_chat_menu_action("pin"); });
  f.on_state([](AppState& s) { s.chat_list->run_chat_action("pin", "gone"); });
  f.loop->advance(std::chrono::milliseconds(0));
  EXPECT_EQ(f.api->sent().size(), before);
  EXPECT_FALSE(f.window->confirm_dialog_open());
}


// --- Picker, new chats and groups

namespace picker_tests {

struct PickerFixture : ChatsFixture {
  PickerFixture() {
    api->reply("GET /contacts", Json::array({{{"_id", "u5"}, {"name", "Олег"}, {"status", "online"}},
                                             {{"_id", "u6"}, {"name", "Пётр"}, {"handle", "petr"}}}));
    sign_in();
  }
  void menu(const std::string& key) {
    on_state([&](AppState& s) { s.chat_list->on_new_chat_menu(key); });
    loop->advance(std::chrono::milliseconds(0));
  }
  void type(const std::string& text) {
    on_state([&](AppState& s) { s.chat_list->on_picker_search_edited(text); });
  }
  void click(const std::string& id) {
    on_state([&](AppState& s) { s.shell_callbacks->on_picker_item_activated(id); });
    loop->advance(std::chrono::milliseconds(0));
  }
  void submit() {
    on_state([](AppState& s) { s.chat_list->on_create_chat_submit(); });
    loop->advance(std::chrono::milliseconds(0));
  }
  std::vector<std::string> picker_ids() const {
    std::vector<std::string> out;
    for (const auto& r : window->picker_model()) out.push_back(r.id + (r.marked ? "*" : ""));
    return out;
  }
  std::vector<zz::account::test::SentRequest> posts_to(const std::string& path) const {
    std::vector<zz::account::test::SentRequest> out;
    for (const auto& r : api->sent_to(path))
      if (r.method == "POST") out.push_back(r);
    return out;
  }
  std::vector<std::string> searches() const {
    std::vector<std::string> out;
    for (const auto& r : api->sent())
      if (r.path.rfind("/search", 0) == 0) out.push_back(r.path);
    return out;
  }
};

TEST(Picker, NewChatCandidatesAndContactsArriving) {
  PickerFixture f;
  f.menu("chat");
  EXPECT_TRUE(f.window->picker_open());
  EXPECT_EQ(f.window->picker_mode(), "chat");
  EXPECT_EQ(f.window->picker_title(), "Новый чат");
  EXPECT_EQ(f.window->picker_hint(), "Найдите человека по имени, @ссылке или числовому ID.");
  // The contacts were empty: they load, and on arrival fill the open picker before the
  // partners of private chats.
  EXPECT_EQ(f.picker_ids(), (std::vector<std::string>{"u5", "u6", "u2"}));
  EXPECT_EQ(f.window->picker_model()[2].subtitle, "из ваших чатов");
}

// The dialog's typed texts reach the feature as callbacks, and it keeps them; a new opening
// empties both.
TEST(Picker, TypedTextsAreKeptByTheFeature) {
  PickerFixture f;
  f.menu("group");
  f.type("ол");
  f.on_state([](AppState& s) { s.chat_list->on_picker_name_edited("Дача"); });
  EXPECT_EQ(f.window->picker_search(), "ол");
  EXPECT_EQ(f.window->picker_name(), "Дача");
  f.menu("channel");
  EXPECT_EQ(f.window->picker_search(), "");
  EXPECT_EQ(f.window->picker_name(), "");
}

TEST(Picker, ModesSetTheDialog) {
  struct Case {
    const char* key;
    std::string mode, title, hint, ok;
    bool multi, name;
  };
  const Case cases[] = {
      {"group", "group", "Новая группа", "Отметьте участников. Добавить людей можно и позже.", "Создать группу", true, true},
      {"channel", "channel", "Новый канал", "Подписчиков можно отметить сразу или пригласить позже.", "Создать канал",
       true, true},
      {"Group", "chat", "Новый чат", "Найдите человека по имени, @ссылке или числовому ID.", "", false, false},
  };
  for (const Case& c : cases) {
    PickerFixture f;
    f.menu("chat");
    f.type("ол");
    f.window->set_picker_name("старое");
    f.menu(c.key);
    EXPECT_EQ(f.window->picker_mode(), c.mode) << c.key;
    EXPECT_EQ(f.window->picker_title(), c.title) << c.key;
    EXPECT_EQ(f.window->picker_hint(), c.hint) << c.key;
    EXPECT_EQ(f.window->picker_ok_text(), c.ok) << c.key;
    EXPECT_EQ(f.window->picker_multi(), c.multi) << c.key;
    EXPECT_EQ(f.window->picker_name_shown(), c.name) << c.key;
    EXPECT_EQ(f.window->picker_name(), "") << c.key;
    EXPECT_EQ(f.window->picker_search(), "") << c.key;
  }
}

TEST(PickerSearch, TimersAndEncoding) {
  PickerFixture f;
  f.api->reply("GET /search?q=%D0%BE%D0%BB%D0%B5", Json{{"users", {{{"_id", "u9"}, {"name", "Олеся"}}, {{"_id", "me"}}}}});
  f.menu("chat");
  // Quick edits: one search, 400 ms after the last, for the trimmed text, byte by byte.
  f.type("о");
  EXPECT_FALSE(f.window->picker_busy());
  f.type("ол");
  EXPECT_TRUE(f.window->picker_busy());
  f.loop->advance(std::chrono::milliseconds(300));
  f.type(" оле ");
  f.loop->advance(std::chrono::milliseconds(399));
  EXPECT_TRUE(f.searches().empty());
  f.loop->advance(std::chrono::milliseconds(1));
  EXPECT_EQ(f.searches(), (std::vector<std::string>{"/search?q=%D0%BE%D0%BB%D0%B5"}));
  EXPECT_FALSE(f.window->picker_busy());
  // The local match first, then the hit (the own user is never one).
  EXPECT_EQ(f.picker_ids(), (std::vector<std::string>{"u5", "u9"}));
  f.loop->advance(std::chrono::milliseconds(1000));
  EXPECT_EQ(f.searches().size(), 1u);
}

// A screen reader hears how many messages the in-chat search found each time a search ends,
// the same count again included, and nothing for the keystrokes in between.
TEST(PickerSearch, AFinishedMessageSearchIsAnnounced) {
  PickerFixture f;
  const Json two = Json::array({{{"_id", "m1"}, {"chatId", "c2"}, {"senderId", "u2"}, {"text", "тест"}},
                                {{"_id", "m2"}, {"chatId", "c2"}, {"senderId", "u2"}, {"text", "тесто"}}});
  f.api->reply("GET /chats/c2/messages-search?q=%D1%82%D0%B5", two);
  f.api->reply("GET /chats/c2/messages-search?q=%D1%82%D0%B5%D1%81", two);
  f.api->reply("GET /chats/c2/messages-search?q=%D1%82%D0%B5%D1%81%D1%8C", Json::array());
  f.run([](auto& c) { c.on_open_chat("c2"); });
  f.on_state([](AppState& s) { s.messages->on_open_chat_search(); });
  ASSERT_EQ(f.window->picker_mode(), "msgsearch");
  const auto told = [&] {
    std::vector<std::string> out;
    for (const auto& c : f.window->calls())
      if (c.property == "announcement" && c.value != "\"\"") out.push_back(c.value);
    return out;
  };
  f.window->clear_calls();
  f.type("т");
  f.type("те");
  f.loop->advance(std::chrono::milliseconds(399));
  EXPECT_TRUE(told().empty()) << "told before the search ran";
  f.loop->advance(std::chrono::milliseconds(1));
  EXPECT_EQ(told(), (std::vector<std::string>{"\"Найдено: 2\""}));
  f.type("тес");
  f.loop->advance(std::chrono::milliseconds(400));
  f.type("тесь");
  f.loop->advance(std::chrono::milliseconds(400));
  EXPECT_EQ(told(), (std::vector<std::string>{"\"Найдено: 2\"", "\"Найдено: 2\"", "\"Ничего не найдено\""}));
}

// A search answer whose list holds nothing but junk (no id, or a message with nothing to show)
// is told as an unreadable answer: never "Ничего не найдено", nor a hit of "Сообщение" with an
// empty line. Records left out on purpose (the signed-in user, a system message) are no junk.
TEST(PickerSearch, AnswersOfNothingButJunkAreTold) {
  struct Case {
    const char* what;
    bool in_chat;
    Json answer;
    std::string hint;
  };
  const Case cases[] = {
      {"people without ids", false, Json::parse(R"({"users":[1,"x",null,{"name":"без id"},{"_id":""}]})"),
       "Поиск не удался: Неверный ответ сервера"},
      {"only the signed-in user", false, Json::parse(R"({"users":[{"_id":"me","name":"Я"}]})"),
       "Найдите человека по имени, @ссылке или числовому ID."},
      {"messages with nothing to show", true, Json::parse(R"([1,"x",null,true,{"_id":5},{"_id":"zz","type":7}])"),
       "Поиск не удался: Неверный ответ сервера"},
      {"only a system message", true,
       Json::parse(R"([{"_id":"m1","type":"system","content":"sys_call_missed","createdAt":"2024-05-01T10:00:00Z"}])"),
       "Ничего не найдено"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PickerFixture f;
    f.api->reply("GET /search?q=zz", c.answer);
    f.api->reply("GET /chats/c2/messages-search?q=zz", c.answer);
    if (c.in_chat) {
      f.run([](auto& chats) { chats.on_open_chat("c2"); });
      f.on_state([](AppState& s) { s.messages->on_open_chat_search(); });
    } else {
      f.menu("chat");
    }
    f.type("zz");
    f.loop->advance(std::chrono::milliseconds(400));
    ASSERT_EQ(f.api->sent_to(c.in_chat ? "/chats/c2/messages-search?q=zz" : "/search?q=zz").size(), 1u);
    EXPECT_FALSE(f.window->picker_busy());
    EXPECT_EQ(f.window->picker_hint(), c.hint);
    EXPECT_TRUE(f.picker_ids().empty());
  }
}

TEST(PickerSearch, NoServiceSearchInMembersMode) {
  PickerFixture f;
  f.on_state([](AppState& s) {
    s.chat_list->open_picker(zz::model::PickerMode::members, "Участники · 2", {{"u5", "Олег", "", ""}, {"u6", "Пётр", "", ""}});
  });
  f.type("пётр");
  f.loop->advance(std::chrono::milliseconds(1000));
  EXPECT_TRUE(f.searches().empty());
  EXPECT_FALSE(f.window->picker_busy());
  EXPECT_EQ(f.picker_ids(), (std::vector<std::string>{"u6"}));
}

TEST(PickerSearch, AnswerForAPickerReopenedMeanwhileIsDropped) {
  PickerFixture f;
  f.menu("chat");
  zz::chats::ChatsFeature* chats = &f.chats();
  f.api->on("GET /search?q=ab", [chats](const zz::account::test::SentRequest&) {
    // The user opens another picker while the request is on its way.
    chats->open_new_chat_picker("group");
    return zz::api::ApiResult<Json>(Json{{"users", {{{"_id", "u9"}, {"name", "Ab"}}}}});
  });
  f.type("ab");
  f.loop->advance(std::chrono::milliseconds(400));
  EXPECT_EQ(f.searches().size(), 1u);
  EXPECT_EQ(f.window->picker_mode(), "group");
  EXPECT_EQ(f.picker_ids(), (std::vector<std::string>{"u5", "u6", "u2"}));
}

TEST(PickerSearch, MarkedRowsStayAtTheTop) {
  PickerFixture f;
  f.menu("group");
  f.click("u6");
  f.click("u2");
  EXPECT_EQ(f.window->picker_hint(), "Отмечено: 2");
  f.type("олег");
  EXPECT_EQ(f.picker_ids(), (std::vector<std::string>{"u2*", "u6*", "u5"}));
  f.click("u2");
  f.click("u6");
  EXPECT_EQ(f.window->picker_hint(), "");
}

TEST(NewPrivateChat, ExistingChatOpensWithoutARequest) {
  PickerFixture f;
  f.menu("chat");
  f.window->set_current_tab(1);
  const std::size_t before = f.api->sent().size();
  f.click("u2");
  EXPECT_EQ(f.api->sent().size(), before);
  EXPECT_FALSE(f.window->picker_open());
  EXPECT_EQ(f.window->open_chat_id(), "c2");
  EXPECT_EQ(f.window->current_tab(), 0);
}

TEST(NewPrivateChat, CreatedChatComesFirstAndOpens) {
  struct Case {
    const char* name;
    Json answer;
    std::string toast;
    std::string open;
  };
  const Json created = private_chat("c7", "u5", "Олег", "2020-01-01T00:00:00Z");
  const Case cases[] = {
      {"wrapped", Json{{"chat", created}}, "Открываю чат с Олег…", "c7"},
      {"bare", created, "Открываю чат с Олег…", "c7"},
      {"unreadable", Json{{"ok", true}}, "Чат создан — обновляю список", ""},
  };
  for (const Case& c : cases) {
    PickerFixture f;
    f.api->reply("POST /chats", c.answer);
    f.menu("chat");
    f.click("u5");
    auto posts = f.posts_to("/chats");
    ASSERT_FALSE(posts.empty()) << c.name;
    EXPECT_EQ(posts.back().body, (Json{{"participants", {"u5"}}, {"type", "private"}})) << c.name;
    EXPECT_EQ(f.window->open_chat_id(), c.open) << c.name;
    if (!c.open.empty()) {
      EXPECT_EQ(f.rows().front(), c.open + ":0") << c.name;
    } else {
      EXPECT_EQ(f.window->toast_text(), c.toast) << c.name;
      EXPECT_EQ(f.sent_count("GET", "/chats"), 2u) << c.name;
    }
  }
  PickerFixture f;
  f.api->fail("POST /chats", zz::api::ApiError::http(403, Json{{"error", "Запрещено"}}));
  f.menu("chat");
  f.click("u6");
  EXPECT_EQ(f.window->toast_text(), "Не удалось начать чат: Запрещено");
}

TEST(NewGroup, ValidationHints) {
  struct Case {
    const char* mode;
    std::string name;
    std::vector<std::string> marks;
    std::string hint;  // empty: sent
  };
  const Case cases[] = {
      {"group", "   ", {"u5"}, "Введите название"},
      {"group", "Клуб", {}, "Отметьте хотя бы одного участника"},
      {"channel", "Канал", {}, ""},
      {"group", " Клуб ", {"u5", "u6"}, ""},
  };
  for (const Case& c : cases) {
    PickerFixture f;
    f.api->reply("POST /chats", Json::object());
    f.menu(c.mode);
    for (const auto& id : c.marks) f.click(id);
    f.window->set_picker_name(c.name);
    f.submit();
    const auto posts = f.posts_to("/chats");
    if (!c.hint.empty()) {
      EXPECT_EQ(f.window->picker_hint(), c.hint) << c.mode << c.name;
      EXPECT_TRUE(posts.empty()) << c.mode << c.name;
    } else {
      ASSERT_EQ(posts.size(), 1u) << c.mode << c.name;
      Json participants = Json::array();
      for (const auto& id : c.marks) participants.push_back(id);
      EXPECT_EQ(posts[0].body.dump(),
                Json({{"name", std::string(zz::model::trim_white_space(c.name))}, {"participants", participants},
                      {"type", c.mode}})
                    .dump());
    }
  }
}

TEST(NewGroup, CreatedGroupComesFirstAndOpens) {
  PickerFixture f;
  f.api->reply("POST /chats", Json{{"_id", "g1"}, {"name", "Клуб"}, {"type", "group"}});
  f.menu("group");
  f.click("u5");
  f.window->set_picker_name("Клуб");
  f.submit();
  EXPECT_FALSE(f.window->picker_open());
  EXPECT_EQ(f.rows().front(), "g1:0");
  EXPECT_EQ(f.window->open_chat_id(), "g1");
  EXPECT_EQ(f.window->chat_title(), "Клуб");
}

TEST(NewGroup, FailureForAnotherPickerLeavesItAlone) {
  PickerFixture f;
  zz::chats::ChatsFeature* chats = &f.chats();
  f.api->on("POST /chats", [chats](const zz::account::test::SentRequest&) {
    chats->open_new_chat_picker("channel");
    return zz::api::ApiResult<Json>(zz::api::ApiError::http(500, Json{{"error", "Сбой"}}));
  });
  f.menu("group");
  f.click("u5");
  f.window->set_picker_name("Клуб");
  f.submit();
  EXPECT_TRUE(f.window->picker_open());
  EXPECT_EQ(f.window->picker_mode(), "channel");
  EXPECT_EQ(f.window->picker_hint(), "Подписчиков можно отметить сразу или пригласить позже.");
}

TEST(AddMembers, PartialFailureCountsAndReloads) {
  PickerFixture f;
  f.api->on("POST /chats/c1/participants", [](const zz::account::test::SentRequest& r) {
    if (r.body["userId"] == "u6") return zz::api::ApiResult<Json>(zz::api::ApiError::http(403, Json{{"error", "Нельзя"}}));
    return zz::api::ApiResult<Json>(Json::object());
  });
  f.on_state([](AppState& s) {
    s.chat_list->open_picker(zz::model::PickerMode::add, "Добавить участников",
                             {{"u2", "Вера", "", ""}, {"u5", "Олег", "", ""}, {"u6", "Пётр", "", ""}});
    s.chat_list->set_picker_target("c1");
  });
  f.submit();
  EXPECT_EQ(f.window->picker_hint(), "Отметьте, кого добавить");
  for (const char* id : {"u2", "u5", "u6"}) f.click(id);
  const std::size_t loads = f.sent_count("GET", "/chats");
  f.submit();
  EXPECT_EQ(f.api->sent_to("/chats/c1/participants").size(), 3u);
  EXPECT_EQ(f.window->picker_hint(), "Добавлено 2 из 3: Нельзя");
  EXPECT_TRUE(f.window->picker_open());
  EXPECT_FALSE(f.window->picker_busy());
  EXPECT_EQ(f.sent_count("GET", "/chats"), loads + 1);
  // All added: the picker closes with the count.
  f.api->on("POST /chats/c1/participants", [](const zz::account::test::SentRequest&) {
    return zz::api::ApiResult<Json>(Json::object());
  });
  f.submit();
  EXPECT_FALSE(f.window->picker_open());
  EXPECT_EQ(f.window->toast_text(), "Добавлено участников: 3");
}

TEST(PickerModes, OtherFeaturesAddTheirs) {
  PickerFixture f;
  std::vector<std::string> got;
  f.on_state([&](AppState& s) {
    s.chat_list->set_picker_mode_handler(
        zz::model::PickerMode::forward, [&](const std::string& id, const std::string& context) { got.push_back(id + "|" + context); });
    s.chat_list->open_picker(zz::model::PickerMode::forward, "Переслать", {{"c1", "Первый", "", ""}, {"c2", "Второй", "", ""}});
    s.chat_list->set_picker_context("m7");
  });
  f.type("втор");
  EXPECT_EQ(f.picker_ids(), std::vector<std::string>{"c2"});
  f.click("c2");
  EXPECT_EQ(got, std::vector<std::string>{"c2|m7"});
}

// The account's privacy and blocked-users pickers are kept like every other: their search
// filters them and a row reaches the account after the click's own event.
TEST(PickerModes, AccountPickersGoThroughThePickerState) {
  PickerFixture f;
  f.api->reply("POST /users/update", Json::object());
  f.on_state([](AppState& s) { s.account->privacy().open_picker("online"); });
  EXPECT_EQ(f.window->picker_mode(), "privacy");
  EXPECT_EQ(f.picker_ids(), (std::vector<std::string>{"everyone", "contacts", "nobody"}));
  f.type("  НИК");
  EXPECT_EQ(f.picker_ids(), std::vector<std::string>{"nobody"});
  EXPECT_TRUE(f.searches().empty());
  f.on_state([](AppState& s) { s.shell_callbacks->on_picker_item_activated("nobody"); });
  EXPECT_TRUE(f.posts_to("/users/update").empty()) << "the row is served after the click's own event";
  f.loop->advance(std::chrono::milliseconds(0));
  f.loop->run_posted();
  ASSERT_EQ(f.posts_to("/users/update").size(), 1u);
  EXPECT_EQ(f.posts_to("/users/update")[0].body, (Json{{"settings", {{"privacy", {{"online", "nobody"}}}}}}));
  EXPECT_FALSE(f.window->picker_open());
  EXPECT_TRUE(f.window->picker_model().empty());

  f.api->reply("GET /users/blocked", Json::array({{{"_id", "b1"}, {"name", "Борис"}, {"handle", "boris"}},
                                                  {{"_id", "b2"}, {"name", "Спамер"}}}));
  f.on_state([](AppState& s) { s.account->privacy().open_blocked_users(); });
  f.loop->run_posted();
  EXPECT_EQ(f.window->picker_mode(), "blocked");
  EXPECT_EQ(f.picker_ids(), (std::vector<std::string>{"b1", "b2"}));
  f.type("спам");
  EXPECT_EQ(f.picker_ids(), std::vector<std::string>{"b2"});
  f.click("b2");
  // Asked over the list, which goes with the answer.
  EXPECT_TRUE(f.window->picker_open());
  EXPECT_TRUE(f.window->confirm_dialog_open());
  EXPECT_EQ(f.window->confirm_ok_text(), "Разблокировать");
  f.on_state([](AppState& s) { zz::shell::on_confirm_dialog_result(s, false); });
  EXPECT_FALSE(f.window->picker_open());
  EXPECT_FALSE(f.window->confirm_dialog_open());
}

Json group_with_members() {
  return Json{{"_id", "g1"},
              {"name", "Клуб"},
              {"type", "group"},
              {"owner", "u5"},
              {"updatedAt", "2024-06-01T00:00:00Z"},
              {"participants", {{{"_id", "me"}, {"name", "Я"}}, {{"_id", "u5"}, {"name", "Олег"}}, {{"_id", "u6"}}}}};
}

// A signed-in fixture whose list also holds a group with members.
struct PickerFixtureBase : PickerFixture {
  PickerFixtureBase() {
    api->reply("GET /chats", Json::array({group_with_members(), feature_chat("c1", "Первый", "2024-05-03T10:00:00Z"),
                                          private_chat("c2", "u2", "Вера", "2024-05-02T10:00:00Z")}));
    run([](auto& c) { c.on_reload_side_list(); });
  }
};

// --- Chat info and members

TEST(ChatInfo, DetailsAnswers) {
  struct Case {
    const char* name;
    Json answer;
    bool admin;
    std::string status;
  };
  const Case cases[] = {
      {"owner as text", Json{{"owner", "me"}, {"participantsCount", 12}}, true, "группа · участников: 12"},
      {"owner as {_id}", Json{{"owner", {{"_id", "me"}}}, {"participantsCount", -1}}, true, "группа · участников: 3"},
      {"owner as {id} only", Json{{"owner", {{"id", "me"}}}, {"participantsCount", 1.5}}, false,
       "группа · участников: 3"},
      {"admin by id", Json{{"owner", "u5"}, {"admins", {"x", {{"_id", "me"}}}}}, true, "группа · участников: 3"},
  };
  for (const Case& c : cases) {
    PickerFixtureBase f;
    f.api->reply("GET /chats/g1/info",
                 [&] {
                   Json a = c.answer;
                   a["description"] = "<b>о клубе</b>";
                   a["inviteLink"] = "https://zazi.test/j/1";
                   return a;
                 }());
    f.run([](auto& chats) { chats.on_open_chat("g1"); });
    f.run([](auto& chats) { chats.on_open_chat_info(); });
    EXPECT_TRUE(f.window->profile_panel_open()) << c.name;
    EXPECT_EQ(f.window->profile_name(), "Клуб") << c.name;
    EXPECT_TRUE(f.window->profile_is_group_or_channel()) << c.name;
    EXPECT_EQ(f.window->profile_status(), c.status) << c.name;
    EXPECT_EQ(f.window->profile_description(), "<b>о клубе</b>") << c.name;
    EXPECT_EQ(f.window->profile_invite_link(), "https://zazi.test/j/1") << c.name;
    // Editing follows the details alone; anyone in a group may add members.
    EXPECT_EQ(f.window->profile_can_manage(), c.admin) << c.name;
    EXPECT_TRUE(f.window->profile_shows_members()) << c.name;
    // Members open the list; an admin may remove someone else from it.
    f.run([](auto& chats) { chats.on_open_members(); });
    EXPECT_EQ(f.window->picker_title(), "Участники · 3") << c.name;
    std::vector<std::string> titles;
    for (const auto& r : f.window->picker_model()) titles.push_back(r.title + "|" + r.subtitle);
    EXPECT_EQ(titles, (std::vector<std::string>{"Вы|", "Олег|владелец", "Участник|"})) << c.name;
    f.click("u6");
    EXPECT_FALSE(f.window->picker_open()) << c.name;
    f.on_state([&](AppState& s) { EXPECT_EQ(s.account->state().viewed_profile_id, "u6") << c.name; });
    EXPECT_EQ(f.window->profile_can_remove(), c.admin) << c.name;
  }
}

// The line under a group's or channel's name: the list's count at once, then the details'.
// Once the details gave their count, a reload of the list (a reconnect, "Обновить") or a
// change of the chat's name, photo or members changes only what the list knows (name,
// letter, photo); until then, and when the details give no count, the line follows the list.
TEST(ChatInfo, TheDetailsCountOutlivesAListRefresh) {
  auto chat = [](const char* type, const char* name, const char* avatar, int members) {
    Json c = feature_chat("g9", name, "2024-07-01T00:00:00Z", type);
    c["owner"] = "u5";
    if (*avatar) c["avatar"] = avatar;
    Json people = Json::array({{{"_id", "me"}, {"name", "Я"}}});
    for (int i = 1; i < members; ++i) people.push_back({{"_id", "m" + std::to_string(i)}});
    c["participants"] = people;
    return c;
  };
  struct Case {
    const char* name;
    Json listed;
    std::optional<Json> details;  // none: the details fail
    std::string status;           // once the details are in
    Json reloaded;                // the chat as listed after
    std::string name_after, letter_after, status_after;
  };
  const Case cases[] = {
      {"a channel's subscribers, the list unchanged", chat("channel", "Новости", "", 2), Json{{"participantsCount", 2}},
       "канал · подписчиков: 2", chat("channel", "Новости", "", 2), "Новости", "Н", "канал · подписчиков: 2"},
      {"a channel renamed, with a new photo", chat("channel", "Новости", "", 2), Json{{"participantsCount", 2}},
       "канал · подписчиков: 2", chat("channel", "Вести", "/uploads/v.png", 3), "Вести", "В", "канал · подписчиков: 2"},
      {"a group's count, its members changed", chat("group", "Клуб", "", 3), Json{{"participantsCount", 12}},
       "группа · участников: 12", chat("group", "Клуб", "", 4), "Клуб", "К", "группа · участников: 12"},
      {"details without a count", chat("group", "Клуб", "", 3), Json{{"participantsCount", -1}},
       "группа · участников: 3", chat("group", "Клуб", "", 4), "Клуб", "К", "группа · участников: 4"},
      {"details failed", chat("channel", "Новости", "", 3), std::nullopt, "канал · участников: 3",
       chat("channel", "Вести", "", 4), "Вести", "В", "канал · участников: 4"},
  };
  for (const Case& c : cases) {
    PickerFixture f;
    f.api->reply("GET /chats", Json::array({c.listed}));
    f.run([](auto& chats) { chats.on_reload_side_list(); });
    if (c.details) {
      f.api->reply("GET /chats/g9/info", *c.details);
    } else {
      f.api->fail("GET /chats/g9/info", zz::api::ApiError::http(500, Json{{"error", "boom"}}));
    }
    f.run([](auto& chats) { chats.on_open_chat("g9"); });
    f.run([](auto& chats) { chats.on_open_chat_info(); });
    ASSERT_TRUE(f.window->profile_panel_open()) << c.name;
    EXPECT_EQ(f.window->profile_status(), c.status) << c.name;

    f.api->reply("GET /chats", Json::array({c.reloaded}));
    f.run([](auto& chats) { chats.on_reload_side_list(); });
    EXPECT_EQ(f.window->profile_name(), c.name_after) << c.name;
    EXPECT_EQ(f.window->profile_letter(), c.letter_after) << c.name;
    EXPECT_EQ(f.window->profile_status(), c.status_after) << c.name;
    // A reconnect reloads the list as well.
    const auto g = f.generation();
    const std::size_t loads = f.sent_count("GET", "/chats");
    for (SocketMessage::Body body :
         {SocketMessage::Body{SocketMessage::Connected{}}, SocketMessage::Body{SocketMessage::Disconnected{"gone"}},
          SocketMessage::Body{SocketMessage::Connected{}}}) {
      zz::shell::post_socket_message(SocketMessage{g, std::move(body)});
      f.loop->run_posted();
    }
    EXPECT_GT(f.sent_count("GET", "/chats"), loads) << c.name;
    EXPECT_EQ(f.window->profile_status(), c.status_after) << c.name;
  }
}

// Members added from the panel change the count the details named: the panel asks for them
// again, as the list's reload after the addition is newer than the details it holds. An
// addition that added no one leaves them.
TEST(ChatInfo, MembersAddedFromThePanelAreCountedAtOnce) {
  struct Case {
    const char* name;
    const char* type;
    std::vector<std::string> refused;  // of u5 and u6, both asked
    std::string before, after;
  };
  const Case cases[] = {
      {"a group, both added", "group", {}, "группа · участников: 5", "группа · участников: 7"},
      {"a group, one of two added", "group", {"u6"}, "группа · участников: 5", "группа · участников: 7"},
      {"a channel, both added", "channel", {}, "канал · подписчиков: 5", "канал · подписчиков: 7"},
      {"no one added", "group", {"u5", "u6"}, "группа · участников: 5", "группа · участников: 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PickerFixture f;
    Json chat = feature_chat("g9", "Клуб", "2024-07-01T00:00:00Z", c.type);
    chat["owner"] = "me";
    chat["participants"] = Json::array({{{"_id", "me"}, {"name", "Я"}}});
    f.api->reply("GET /chats", Json::array({chat}));
    f.run([](auto& chats) { chats.on_reload_side_list(); });
    f.api->reply("GET /chats/g9/info", Json{{"owner", "me"}, {"participantsCount", 5}});
    f.run([](auto& chats) { chats.on_open_chat("g9"); });
    f.run([](auto& chats) { chats.on_open_chat_info(); });
    ASSERT_EQ(f.window->profile_status(), c.before);

    f.api->on("POST /chats/g9/participants", [&](const zz::account::test::SentRequest& r) {
      const std::string who = r.body.value("userId", "");
      if (std::find(c.refused.begin(), c.refused.end(), who) != c.refused.end())
        return zz::api::ApiResult<Json>(zz::api::ApiError::http(403, Json{{"error", "Нельзя"}}));
      return zz::api::ApiResult<Json>(Json::object());
    });
    f.api->reply("GET /chats/g9/info", Json{{"owner", "me"}, {"participantsCount", 7}});
    f.run([](auto& chats) { chats.on_open_add_members(); });
    ASSERT_EQ(f.window->picker_mode(), "add");
    f.click("u5");
    f.click("u6");
    f.submit();
    EXPECT_EQ(f.api->sent_to("/chats/g9/participants").size(), 2u);
    f.loop->run_posted();
    EXPECT_TRUE(f.window->profile_panel_open());
    EXPECT_EQ(f.window->profile_status(), c.after);
  }
}

// Two loads of a group's details on their way (the panel opened again, members added, an edit
// saved): the answer asked first may land last. It never takes back what the panel shows from
// a newer one: the count after an addition, a description saved meanwhile.
TEST(ChatInfo, DetailsAskedBeforeWhatThePanelShowsAreDropped) {
  using Step = std::function<void(PickerFixture&)>;
  struct Case {
    const char* name;
    Step second;  // asks or shows the newer details while the first answer is held
    bool first_lands_last;
    std::string status;
    std::string description;
  };
  const Step reopen = [](PickerFixture& f) {
    f.api->reply("GET /chats/g9/info", Json{{"owner", "me"}, {"participantsCount", 6}, {"description", "новое"}});
    f.run([](auto& chats) { chats.on_open_chat_info(); });
  };
  const Step add_member = [](PickerFixture& f) {
    f.api->reply("POST /chats/g9/participants", Json::object());
    f.api->reply("GET /chats/g9/info", Json{{"owner", "me"}, {"participantsCount", 6}, {"description", "новое"}});
    f.run([](auto& chats) { chats.on_open_add_members(); });
    f.click("u5");
    f.submit();
    f.loop->run_posted();
  };
  const Step save = [](PickerFixture& f) {
    f.api->reply("PUT /chats/g9", Json::object());
    f.run([](auto& chats) { chats.on_edit_group_info(); });
    f.window->set_edit_form_name("Клуб");
    f.window->set_edit_form_bio("новое");
    f.on_state([](AppState& s) { s.account->on_save_edit_form(); });
    f.loop->run_posted();
  };
  const Case cases[] = {
      {"opened again, the first lands last", reopen, true, "группа · участников: 6", "новое"},
      {"opened again, in order", reopen, false, "группа · участников: 6", "новое"},
      {"a member added, the first lands last", add_member, true, "группа · участников: 6", "новое"},
      // No details shown yet: the list's count stands.
      {"an edit saved, the first lands last", save, true, "группа · участников: 1", "новое"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PickerFixture f;
    Json chat = feature_chat("g9", "Клуб", "2024-07-01T00:00:00Z");
    chat["owner"] = "me";
    chat["participants"] = Json::array({{{"_id", "me"}, {"name", "Я"}}});
    f.api->reply("GET /chats", Json::array({chat}));
    f.run([](auto& chats) { chats.on_reload_side_list(); });
    f.run([](auto& chats) { chats.on_open_chat("g9"); });
    f.hold_workers = true;
    f.run([](auto& chats) { chats.on_open_chat_info(); });
    f.hold_workers = false;
    ASSERT_EQ(f.held_workers.size(), 1u);
    const auto release_first = [&] {
      // What the service held when it was asked.
      f.api->reply("GET /chats/g9/info", Json{{"owner", "me"}, {"participantsCount", 5}, {"description", "старое"}});
      auto first = std::move(f.held_workers.front());
      f.held_workers.pop_front();
      first();
      f.loop->run_posted();
    };
    if (!c.first_lands_last) release_first();
    c.second(f);
    if (c.first_lands_last) release_first();
    EXPECT_TRUE(f.window->profile_panel_open());
    EXPECT_EQ(f.window->profile_status(), c.status);
    EXPECT_EQ(f.window->profile_description(), c.description);
  }
}

// A description of megabytes, also as one unbroken word, reaches the panel bounded (a few
// screens, a break opportunity in every long run, "…" where it is cut), so the panel lays out
// little; so does the edit form's field.
TEST(ChatInfo, AHugeDescriptionIsShownBoundedAndEditedWhole) {
  std::string words;
  while (words.size() < 5'000'000) words += "описание клуба ";
  struct Case {
    const char* name;
    std::string description;
  };
  const Case cases[] = {
      {"5 MB of words", words},
      {"one unbroken 5 MB word", std::string(5'000'000, 'x')},
      {"a short one stays as it is", "<b>о клубе</b>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PickerFixtureBase f;
    f.api->reply("GET /chats/g1/info", Json{{"owner", "me"}, {"description", c.description}});
    f.run([](auto& chats) { chats.on_open_chat("g1"); });
    f.run([](auto& chats) { chats.on_open_chat_info(); });
    const std::string shown = f.window->profile_description();
    if (c.description.size() < 100) {
      EXPECT_EQ(shown, c.description);
    } else {
      EXPECT_LE(zz::model::utf8_length(shown), 2100u);
      EXPECT_TRUE(shown.ends_with("…"));
      std::size_t run = 0, longest = 0;
      for (std::size_t pos = 0; pos < shown.size();) {
        const char32_t ch = zz::model::utf8_next(shown, pos);
        run = ch == U' ' || ch == U'\u200B' ? 0 : run + 1;
        longest = std::max(longest, run);
      }
      EXPECT_LE(longest, 41u);
      // What is shown is the description's beginning, with only breaks added.
      std::string plain = shown.substr(0, shown.size() - std::string("…").size());
      plain = zz::model::replace_all(plain, "\u200B", "");
      EXPECT_EQ(c.description.substr(0, plain.size()), plain);
    }
    // The edit form's field gets the description's beginning; the form keeps it whole.
    f.run([](auto& chats) { chats.on_edit_group_info(); });
    EXPECT_EQ(f.window->edit_form_bio(), std::string(zz::account::edit_field_text(c.description)));
    EXPECT_LE(zz::model::utf8_length(f.window->edit_form_bio()), zz::account::kEditFieldLength);
  }
}

// The pieces the full text view lists, for texts of every shape: each is the text's bytes at
// its offset, at most kTextPieceLength code points; between two pieces lies nothing (the first
// continues its paragraph in the second), or the one line break a piece was cut at; every cut falls between grapheme clusters (an emoji or a
// letter with its marks stays whole, unless one cluster is longer than a piece); and a text of
// words is cut after a space, never inside a word.
TEST(ChatInfo, TextPiecesCoverTheWholeTextBounded) {
  std::string words, paragraphs, emoji, crlf;
  while (words.size() < 5'000'000) words += "описание клуба ";
  while (paragraphs.size() < 200'000) paragraphs += "Первая строка абзаца.\nВторая строка, длиннее первой.\n\n";
  while (emoji.size() < 300'000) emoji += "👨‍👩‍👧‍👦👍🏽🇷🇺é";
  while (crlf.size() < 50'000) crlf += "строка\r\n";
  struct Case {
    const char* name;
    std::string text;
    bool cuts_after_space;
  };
  const Case cases[] = {
      {"5 MB of words", words, true},
      {"one unbroken 5.4 MB word", std::string(5'400'000, 'x'), false},
      {"paragraphs", paragraphs, false},
      {"one run of emoji and accents", emoji, false},
      {"lines ending in CR LF", crlf, false},
      {"one letter with 3000 marks",
       "a" +
           [] {
             std::string marks;
             for (int i = 0; i < 3000; ++i) marks += "\u0301";
             return marks;
           }(),
       false},
      {"short", "о клубе", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<bool> boundaries(c.text.size() + 1);
    std::size_t longest_cluster = 0;
    zz::model::for_each_grapheme(c.text, [&](std::size_t begin, std::size_t end) {
      boundaries[begin] = boundaries[end] = true;
      longest_cluster = std::max(longest_cluster,
                                 zz::model::utf8_length(std::string_view(c.text).substr(begin, end - begin)));
      return true;
    });
    const std::vector<zz::window::TextPieceRow> pieces = zz::chats::text_pieces(c.text);
    std::size_t at = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const zz::window::TextPieceRow& p = pieces[i];
      const std::size_t offset = std::stoul(p.id);
      const std::string_view gap = std::string_view(c.text).substr(at, offset - at);
      ASSERT_TRUE(offset >= at && (gap.empty() || gap == "\n" || gap == "\r\n")) << i << ": gap of " << gap.size();
      ASSERT_EQ(c.text.compare(offset, p.text.size(), p.text), 0) << i;
      EXPECT_LE(zz::model::utf8_length(p.text), zz::chats::kTextPieceLength) << i;
      if (longest_cluster <= zz::chats::kTextPieceLength) {
        EXPECT_TRUE(boundaries[offset]) << i;
        EXPECT_TRUE(boundaries[offset + p.text.size()]) << i;
      }
      if (c.cuts_after_space && i + 1 < pieces.size()) {
        EXPECT_TRUE(p.text.ends_with(' ')) << i;
      }
      // A piece cut inside its paragraph says so; one cut at a line break, or the last, does not.
      if (i > 0) {
        EXPECT_EQ(pieces[i - 1].continues, offset == at) << i;
      }
      at = offset + p.text.size();
    }
    EXPECT_EQ(at, c.text.size());
    EXPECT_EQ(pieces.empty(), c.text.empty());
    if (!pieces.empty()) {
      EXPECT_FALSE(pieces.back().continues);
    }
  }
}

// A description longer than its row offers its whole text: the full text view opens on it
// with its pieces, made on a worker and handed over a portion a turn; "Копировать всё" copies the whole description; "Назад"
// and closing the panel close the view and let its pieces go. A short one offers nothing.
// The info's answer is read on a worker; what the window thread does with a description of
// megabytes is take it over, never copy it: a copy of 5.4 MB held the window for 100 ms.
TEST(ChatInfo, AHugeDescriptionIsTakenOverByTheWindowThreadNotCopied) {
  namespace a = chats_test_allocations;
  PickerFixtureBase f;
  // The answer as the worker reads it (here on the test's thread, so not watched meanwhile).
  f.api->on("GET /chats/g1/info", [](const auto&) {
    a::watching = false;
    zz::api::ApiResult<Json> answer(Json{{"owner", "me"}, {"description", std::string(5'400'000, 'x')}});
    a::watching = true;
    return answer;
  });
  f.run([](auto& chats) { chats.on_open_chat("g1"); });
  a::watched = std::this_thread::get_id();
  a::large = 0;
  a::watching = true;
  f.run([](auto& chats) { chats.on_open_chat_info(); });
  a::watching = false;
  EXPECT_TRUE(f.window->profile_description_cut());
  EXPECT_EQ(a::large.load(), 0) << "blocks of a megabyte or more made on the window thread";
}

TEST(ChatInfo, AHugeDescriptionIsShownWholeOnRequest) {
  std::string words;
  while (words.size() < 5'000'000) words += "описание клуба ";
  struct Case {
    const char* name;
    std::string description;
    bool cut;
  };
  const Case cases[] = {
      {"5 MB of words", words, true},
      {"one unbroken 5.4 MB word", std::string(5'400'000, 'x'), true},
      {"2 000 letters, all shown", std::string(2000, 'x'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PickerFixtureBase f;
    std::vector<std::string> clipboard;
    f.on_state([&](AppState& s) {
      s.chats_services->clipboard = [&clipboard](const std::string& text) {
        clipboard.push_back(text);
        return true;
      };
    });
    f.api->reply("GET /chats/g1/info", Json{{"owner", "me"}, {"description", c.description}});
    f.run([](auto& chats) { chats.on_open_chat("g1"); });
    f.run([](auto& chats) { chats.on_open_chat_info(); });
    EXPECT_EQ(f.window->profile_description_cut(), c.cut);
    f.window->clear_calls();
    f.run([](auto& chats) { chats.on_show_full_text("description"); });
    EXPECT_TRUE(f.window->full_text_open());
    EXPECT_EQ(f.window->full_text_title(), "Описание");
    // The window is handed the pieces a portion at a time, in order: no write carries more
    // than kPiecePortionBytes of them (or a single piece).
    const std::vector<zz::window::TextPieceRow> listed = f.window->full_text_rows();
    std::size_t handed = 0;
    for (const zz::window::RecordedCall& call : f.window->calls()) {
      std::size_t from = 0, n = 0;
      if (call.property == "full_text_rows") {
        n = std::stoul(call.value.substr(1));
      } else if (call.property == "insert_full_text_rows_rows") {
        from = std::stoul(call.value);
        n = std::stoul(call.value.substr(call.value.find(' ') + 1));
        EXPECT_EQ(from, handed);
      } else {
        continue;
      }
      ASSERT_LE(from + n, listed.size());
      std::size_t bytes = 0;
      for (std::size_t i = from; i < from + n; ++i) bytes += listed[i].id.size() + listed[i].text.size();
      EXPECT_TRUE(n <= 1 || bytes <= zz::chats::kPiecePortionBytes) << n << " pieces, " << bytes << " bytes";
      handed = from + n;
    }
    EXPECT_EQ(handed, listed.size());
    std::string whole;
    for (const auto& piece : listed) whole += piece.text;
    EXPECT_EQ(whole.size(), c.description.size());
    EXPECT_TRUE(whole == c.description);
    f.run([](auto& chats) { chats.on_copy_full_text(); });
    ASSERT_EQ(clipboard.size(), 1u);
    EXPECT_TRUE(clipboard[0] == c.description);
    f.run([](auto& chats) { chats.on_close_full_text(); });
    EXPECT_FALSE(f.window->full_text_open());
    EXPECT_TRUE(f.window->full_text_rows().empty());
    EXPECT_TRUE(f.window->profile_panel_open());
    // Open again, then the panel closes: the view goes with it.
    f.run([](auto& chats) { chats.on_show_full_text("description"); });
    f.on_state([](AppState& s) { s.account->on_profile_panel_close(); });
    EXPECT_FALSE(f.window->full_text_open());
    EXPECT_TRUE(f.window->full_text_rows().empty());
  }
}

TEST(ChatInfo, PrivateChatShowsThePartner) {
  PickerFixtureBase f;
  f.run([](auto& chats) { chats.on_open_chat("c2"); });
  f.run([](auto& chats) { chats.on_open_chat_info(); });
  f.on_state([](AppState& s) { EXPECT_EQ(s.account->state().viewed_profile_id, "u2"); });
  EXPECT_TRUE(f.api->sent_to("/chats/c2/info").empty());
}

// "Написать" opens the private chat with the person shown: it is not offered for the partner
// of the private chat already open, whichever way the profile was opened.
TEST(ChatInfo, WriteIsOfferedForAnyoneButTheOpenChatsPartner) {
  struct Case {
    const char* name;
    const char* open_chat;
    const char* user;  // nullptr: the open chat's own info
    bool offers_chat;
  };
  const Case cases[] = {
      {"the open private chat's info", "c2", nullptr, false},
      {"its partner opened by id", "c2", "u2", false},
      {"someone else with a private chat open", "c2", "u6", true},
      {"the partner with a group open", "g1", "u2", true},
      {"a member with a group open", "g1", "u6", true},
  };
  for (const Case& c : cases) {
    PickerFixtureBase f;
    f.api->reply("GET /users/profile/u2", Json{{"_id", "u2"}, {"name", "Вера"}});
    f.api->reply("GET /users/profile/u6", Json{{"_id", "u6"}, {"name", "Гость"}});
    f.run([&](auto& chats) { chats.on_open_chat(c.open_chat); });
    if (c.user) {
      f.on_state([&](AppState& s) { s.account->profile().open_user_profile(c.user, "Кто-то"); });
    } else {
      f.run([](auto& chats) { chats.on_open_chat_info(); });
    }
    f.loop->run_posted();
    ASSERT_TRUE(f.window->profile_panel_open()) << c.name;
    EXPECT_FALSE(f.window->profile_loading()) << c.name;
    EXPECT_EQ(f.window->profile_offers_chat(), c.offers_chat) << c.name;
  }
}

// The panel's "write a message" on a member's profile: the panel closes (its owner closes it)
// and the private chat with the member the panel shows is asked for.
TEST(ChatInfo, WriteMessageClosesThePanelAndStartsTheShownUsersChat) {
  PickerFixtureBase f;
  f.run([](auto& chats) { chats.on_open_chat("g1"); });
  f.run([](auto& chats) { chats.on_open_chat_info(); });
  f.run([](auto& chats) { chats.on_open_members(); });
  f.click("u6");
  ASSERT_TRUE(f.window->profile_panel_open());
  f.run([](auto& chats) { chats.on_start_private_chat(); });
  EXPECT_FALSE(f.window->profile_panel_open());
  auto posts = f.posts_to("/chats");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].body, (Json{{"participants", {"u6"}}, {"type", "private"}}));
}

TEST(Members, AddCandidatesLeaveMembersOut) {
  PickerFixtureBase f;
  f.run([](auto& chats) { chats.on_open_chat("g1"); });
  f.run([](auto& chats) { chats.on_open_chat_info(); });
  f.run([](auto& chats) { chats.on_open_add_members(); });
  EXPECT_EQ(f.window->picker_mode(), "add");
  EXPECT_EQ(f.picker_ids(), (std::vector<std::string>{"u2"}));  // Олег and u6 are members
  f.on_state([](AppState& s) { EXPECT_EQ(s.chat_list->picker()->target_chat_id, "g1"); });
}

// A group of thousands of members: opening its list hands the dialog a page of rows, and the
// rest (its items made on a worker) follows a page per turn of the event loop, added after the rows shown (the rows the
// list shows first are never written again, so it keeps its place). A search while rows are
// still coming shows its matches alone, and an empty search all members again; the same
// members made again (a picture arrived) are written in place; a closed picker gets no more
// rows.
TEST(Members, ALargeGroupsListOpensAPageAtATime) {
  constexpr int kMembers = 20000;
  Json members = Json::array();
  for (int i = 0; i < kMembers; ++i)
    members.push_back(Json{{"_id", "m" + std::to_string(i)}, {"name", "Участник " + std::to_string(i)}});
  struct Case {
    const char* name;
    std::function<void(PickerFixtureBase&)> meanwhile;  // before the rows all came
    std::size_t rows;                                   // then shown, after every turn
    std::size_t whole_writes;
  };
  const Case cases[] = {
      {"left alone", [](PickerFixtureBase&) {}, kMembers, 1},
      {"a picture arrived",
       [](PickerFixtureBase& f) { f.on_state([](AppState& s) { s.chat_list->picker_dialog().refresh_rows(); }); },
       kMembers, 1},
      {"a search typed", [](PickerFixtureBase& f) { f.type("Участник 1999"); }, 11, 2},
      {"the search emptied again",
       [](PickerFixtureBase& f) {
         f.type("Участник 1999");
         f.type("");
       },
       kMembers, 3},
      {"closed", [](PickerFixtureBase& f) { f.on_state([](AppState& s) { s.chat_list->close_picker(); }); }, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PickerFixtureBase f;
    f.api->reply("GET /chats", Json::array({Json{{"_id", "big"},
                                                 {"name", "Большая"},
                                                 {"type", "group"},
                                                 {"owner", "m1"},
                                                 {"participants", members}}}));
    f.run([](auto& c) { c.on_reload_side_list(); });
    f.on_state([](AppState& s) { s.chat_list->open_members_of("big"); });
    EXPECT_EQ(f.window->picker_title(), "Участники · " + std::to_string(kMembers));
    ASSERT_TRUE(f.window->picker_open());
    const std::vector<zz::window::AvatarRow> first = f.window->picker_model();
    EXPECT_GT(first.size(), 0u);
    EXPECT_LE(first.size(), 1000u) << "the opening made every member's row at once";
    c.meanwhile(f);
    const std::size_t writes = f.window->times_set("picker_model");
    // Left for later turns: the pages, or the whole list made on a worker, handed back.
    EXPECT_GT(f.loop->pending_timers() + f.loop->pending_posted(), 0u) << "nothing left for later turns";
    f.loop->advance(std::chrono::seconds(1));
    const std::vector<zz::window::AvatarRow> rows = f.window->picker_model();
    ASSERT_EQ(rows.size(), c.rows);
    // The pages were added to the rows shown, not written over them.
    EXPECT_EQ(f.window->times_set("picker_model"), writes);
    EXPECT_EQ(writes, c.whole_writes);
    // Each later page went in as one insertion, which the model keeps as typed rows: a search
    // that replaces them all then frees no map per row (row by row, the first key of a search
    // in 100 000 members held the window for a third of a second).
    EXPECT_EQ(f.window->times_set("insert_picker_model_row"), 0u);
    EXPECT_LE(f.window->times_set("insert_picker_model_rows"), std::size_t{kMembers / 500 + 2});
    if (c.rows == kMembers) {
      for (int i : {0, 1, 999, kMembers - 1}) {
        EXPECT_EQ(rows[static_cast<std::size_t>(i)].id, "m" + std::to_string(i));
        EXPECT_EQ(rows[static_cast<std::size_t>(i)].title, "Участник " + std::to_string(i));
      }
      EXPECT_EQ(rows[1].subtitle, "владелец");
      f.on_state([](AppState& s) {
        EXPECT_EQ(s.chat_list->picker()->shown_items.size(), static_cast<std::size_t>(kMembers));
      });
    }
    if (c.rows == 11) {
      EXPECT_EQ(rows[0].id, "m1999");
    }
  }
}

TEST(Members, RemovalAsksThenSends) {
  PickerFixtureBase f;
  f.api->reply("GET /chats/g1/info", Json{{"owner", "me"}});
  f.api->reply("POST /chats/g1/participants", Json::object());
  f.run([](auto& chats) { chats.on_open_chat("g1"); });
  f.run([](auto& chats) { chats.on_open_chat_info(); });
  f.run([](auto& chats) { chats.on_open_members(); });
  f.click("u6");
  f.window->set_profile_name("Пётр");
  f.run([](auto& chats) { chats.on_remove_member(); });
  EXPECT_EQ(f.window->confirm_text(), "Удалить «Пётр» из группы?");
  EXPECT_EQ(f.window->confirm_ok_text(), "Удалить");
  f.on_state([](AppState& s) { zz::shell::on_confirm_dialog_result(s, false); });
  f.loop->advance(std::chrono::milliseconds(0));
  EXPECT_TRUE(f.api->sent_to("/chats/g1/participants").empty());
  const std::size_t loads = f.sent_count("GET", "/chats");
  f.run([](auto& chats) { chats.on_remove_member(); });
  f.on_state([](AppState& s) { zz::shell::on_confirm_dialog_result(s, true); });
  f.loop->advance(std::chrono::milliseconds(0));
  auto sent = f.api->sent_to("/chats/g1/participants");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, (Json{{"action", "remove"}, {"userId", "u6"}}));
  EXPECT_EQ(f.window->toast_text(), "Участник удалён из группы");
  EXPECT_FALSE(f.window->profile_panel_open());
  EXPECT_EQ(f.sent_count("GET", "/chats"), loads + 1);
}

}  // namespace picker_tests

}  // namespace
