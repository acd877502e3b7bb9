// The chats over the real API client against the service double: the list and its folders
// after sign-in, new messages, a dropped connection, chat actions, contacts and the calls
// tab, by the requests the double received and what the window shows.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "account/client_api.h"
#include "shell/app_state.h"
#include "shell/confirmation.h"
#include "shell/session.h"
#include "shell/shell_fakes.h"
#include "shell/socket_dispatch.h"
#include "support/isolated_home.h"
#include "support/service_double.h"

namespace {

using namespace std::chrono_literals;
using zz::chats::Json;
using zz::shell::AppState;
using zz::socket::SocketMessage;

const std::filesystem::path kHome = zz::test::isolated_home();

constexpr const char* kAnnaChat = "6650b0000000000000000001";
constexpr const char* kGroup = "6650b0000000000000000002";
constexpr const char* kAnna = "6650a0000000000000000002";

class ChatsAgainstDouble : public ::testing::Test {
 protected:
  void SetUp() override {
    service_ = zz::test::ServiceDouble::start();
    ASSERT_NE(service_, nullptr);
    zz::shell::install_ui_loop(loop_);
    zz::api::ApiClientOptions options;
    options.host = service_->host();
    options.agent.extra_ca_file = service_->ca_file();
    client_ = std::make_shared<zz::api::ApiClient>(std::string(64, 'a'), "Test PC", options);
    auto state = std::make_unique<AppState>();
    state->window = window_;
    state->desktop = desktop_;
    state->connection = std::make_unique<zz::test::RecordingConnection>();
    state->api_client = client_;
    zz::account::AccountThreads threads = zz::shell::account_threads();
    threads.run_worker = [this](std::function<void()> work) {
      std::lock_guard lock(mutex_);
      workers_.emplace_back(std::move(work));
    };
    zz::shell::install_features(*state, std::make_shared<zz::account::ClientAccountApi>(client_), threads);
    zz::shell::install_app_state(std::move(state));
  }
  void TearDown() override {
    for (;;) {
      std::vector<std::thread> done;
      {
        std::lock_guard lock(mutex_);
        done.swap(workers_);
      }
      if (done.empty()) break;
      for (auto& t : done) t.join();
    }
    zz::shell::take_app_state();
    zz::shell::withdraw_ui_loop();
  }

  void on_state(const std::function<void(AppState&)>& f) { ASSERT_TRUE(zz::shell::with_app_state(f)); }
  // Runs the loop until `done` holds (results of real requests arrive on their own time).
  bool wait(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline) {
      loop_->advance(0ms);
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  void sign_in(const std::string& email = "demo@zazi.test") {
    Json tokens = service_->control("/__control/issue-tokens", Json{{"email", email}}).body;
    on_state([&](AppState& s) {
      s.session_controller->sign_in(zz::store::Session{tokens["accessToken"], tokens["refreshToken"].get<std::string>(),
                                                       tokens["user"]["_id"], tokens["user"]["name"]});
    });
  }
  std::vector<std::string> tab_titles() const {
    std::vector<std::string> out;
    for (const auto& t : window_->folder_model()) out.push_back(t.title);
    return out;
  }
  std::size_t requests_to(const std::string& method, const std::string& path) const {
    std::size_t n = 0;
    for (const Json& r : service_->requests()) n += r["method"] == method && r["path"] == path;
    return n;
  }
  void deliver(SocketMessage::Body body) {
    std::uint64_t g = 0;
    on_state([&](AppState& s) { g = s.socket_generations.current; });
    zz::shell::post_socket_message(SocketMessage{g, std::move(body)});
    loop_->run_posted();
  }
  bool signed_in_with_list() {
    return wait([&] { return window_->chat_model().size() == 6 && tab_titles().size() == 6; });
  }

  std::unique_ptr<zz::test::ServiceDouble> service_;
  std::shared_ptr<zz::test::ManualLoop> loop_ = std::make_shared<zz::test::ManualLoop>();
  std::shared_ptr<zz::window::RecordingRootView> window_ = std::make_shared<zz::window::RecordingRootView>();
  std::shared_ptr<zz::test::RecordingDesktop> desktop_ = std::make_shared<zz::test::RecordingDesktop>();
  std::shared_ptr<zz::api::ApiClient> client_;
  std::mutex mutex_;
  std::vector<std::thread> workers_;
};

TEST_F(ChatsAgainstDouble, ListAndTheServicesFolders) {
  sign_in();
  ASSERT_TRUE(signed_in_with_list());
  // The service's folders replace the defaults: its "all" and "personal" bring their extra
  // tabs, the hidden "bots" is left out, the custom folder comes last.
  EXPECT_EQ(tab_titles(),
            (std::vector<std::string>{"Все чаты", "Непрочитанные", "Личные", "Группы", "Каналы", "Работа"}));
  EXPECT_EQ(requests_to("GET", "/api/chat-folders"), 1u);
  // The latest activity first; the group's title keeps its quotes, the channel's is un-escaped.
  EXPECT_EQ(window_->chat_model()[0].id, kGroup);
  EXPECT_EQ(window_->chat_model()[0].title, "Проект «Зази»");
  bool channel_found = false;
  for (const auto& r : window_->chat_model()) channel_found |= r.title == "Новости & анонсы";
  EXPECT_TRUE(channel_found);
  EXPECT_EQ(window_->connection_status(), "Чатов: 6 · непрочитано: 8 · подключение…");
}

TEST_F(ChatsAgainstDouble, MessageInDataMovesItsRowFirstAndADropReloads) {
  sign_in();
  ASSERT_TRUE(signed_in_with_list());
  const Json payload = {{"data",
                         {{"message",
                           {{"_id", "m-live-1"},
                            {"chatId", kAnnaChat},
                            {"sender", {{"_id", kAnna}, {"name", "Анна Смирнова"}}},
                            {"content", "Новое"},
                            {"createdAt", "2099-01-01T00:00:00Z"}}}}}};
  deliver(SocketMessage::Event{"message", payload});
  ASSERT_FALSE(window_->chat_model().empty());
  EXPECT_EQ(window_->chat_model()[0].id, kAnnaChat);
  EXPECT_EQ(window_->chat_model()[0].unread, 1);
  EXPECT_EQ(window_->chat_model()[0].preview, "Новое");
  EXPECT_EQ(window_->connection_status(), "Чатов: 6 · непрочитано: 9 · подключение…");
  // The same message again (as "receive_message") counts once.
  deliver(SocketMessage::Event{"receive_message", payload});
  EXPECT_EQ(window_->chat_model()[0].unread, 1);
  // A connection that comes (back) reloads the list from the service, which never had the
  // message: the group is first again. A second Connected without a drop does not reload.
  deliver(SocketMessage::Connected{});
  ASSERT_TRUE(wait([&] { return requests_to("GET", "/api/chats") == 2 && window_->chat_model()[0].id == kGroup; }));
  deliver(SocketMessage::Connected{});
  deliver(SocketMessage::Disconnected{"network"});
  deliver(SocketMessage::Connected{});
  ASSERT_TRUE(wait([&] { return requests_to("GET", "/api/chats") == 3; }));
}

TEST_F(ChatsAgainstDouble, ActionsByRequestAndText) {
  sign_in();
  ASSERT_TRUE(signed_in_with_list());
  on_state([](AppState& s) { s.chat_list->open_chat(kGroup); });
  struct Case {
    std::string key;
    bool asks;
    std::string request;
    std::string toast;
  };
  const Case cases[] = {
      {"pin", false, std::string("POST /api/chats/") + kGroup + "/pin", "Чат закреплён"},
      {"pin", false, std::string("POST /api/chats/") + kGroup + "/pin", "Чат откреплён"},
      {"mute-480", false, std::string("POST /api/chats/") + kGroup + "/mute", "Уведомления чата выключены"},
      {"unmute", false, std::string("DELETE /api/chats/") + kGroup + "/mute", "Уведомления включены"},
      {"clear", true, std::string("POST /api/chats/") + kGroup + "/clear", "История очищена"},
      {"leave", true, std::string("POST /api/chats/") + kGroup + "/leave", "Вы покинули чат"},
  };
  for (const Case& c : cases) {
    service_->request("POST", "/__control/clear-requests");
    window_->set_toast_text("");
    on_state([&](AppState& s) { s.chat_list->on_chat_menu_action(c.key); });
    if (c.asks) {
      EXPECT_TRUE(window_->confirm_dialog_open()) << c.key;
      on_state([](AppState& s) { zz::shell::on_confirm_dialog_result(s, true); });
    }
    ASSERT_TRUE(wait([&] { return window_->toast_text() == c.toast; })) << c.key << ": " << window_->toast_text();
    Json log = service_->requests();
    ASSERT_EQ(log.size(), 1u) << c.key;
    EXPECT_EQ(log[0]["method"].get<std::string>() + " " + log[0]["path"].get<std::string>(), c.request) << c.key;
  }
  EXPECT_EQ(window_->open_chat_id(), "");
  EXPECT_EQ(window_->chat_model().size(), 5u);
  // A failed action shows the service's text and changes nothing.
  on_state([](AppState& s) { s.chat_list->open_chat(kAnnaChat); });
  service_->control("/__control/chats/next",
                    Json{{"path", std::string("/chats/") + kAnnaChat + "/pin"}, {"status", 500}, {"body", {{"error", "Сбой"}}}});
  on_state([](AppState& s) { s.chat_list->on_chat_menu_action("pin"); });
  ASSERT_TRUE(wait([&] { return window_->toast_text() == "Не получилось: Сбой"; }));
  EXPECT_FALSE(window_->chat_pinned());
}

TEST_F(ChatsAgainstDouble, ExpiredTokenSignsOut) {
  sign_in();
  ASSERT_TRUE(signed_in_with_list());
  service_->control("/__control/account/end-sessions", Json{{"email", "demo@zazi.test"}});
  on_state([](AppState& s) { s.chat_list->open_chat(kGroup); });
  on_state([](AppState& s) { s.chat_list->on_chat_menu_action("mute-60"); });
  ASSERT_TRUE(wait([&] { return !window_->signed_in(); }));
  EXPECT_EQ(window_->auth_message(), "Сеанс истёк, войдите снова");
  EXPECT_TRUE(window_->chat_model().empty());
}

TEST_F(ChatsAgainstDouble, ContactsAndCallsTabs) {
  sign_in();
  ASSERT_TRUE(signed_in_with_list());
  window_->set_current_tab(1);
  on_state([](AppState& s) { s.chat_list->on_side_tab_selected(1); });
  ASSERT_TRUE(wait([&] { return window_->contact_model().size() == 6 && !window_->contacts_loading(); }));
  EXPECT_EQ(window_->contact_model()[0].title, "anna");  // the user name comes before the name
  EXPECT_TRUE(window_->contact_model()[0].marked);
  on_state([](AppState& s) { s.chat_list->on_side_search_edited("@GLEB"); });
  ASSERT_EQ(window_->contact_model().size(), 1u);
  EXPECT_EQ(window_->contact_model()[0].subtitle, "@gleb_h");

  window_->set_current_tab(2);
  on_state([](AppState& s) { s.chat_list->on_side_tab_selected(2); });
  ASSERT_TRUE(wait([&] { return window_->call_log_model().size() == 6 && !window_->call_log_loading(); }));
  const auto calls = window_->call_log_model();
  EXPECT_EQ(calls[0].status, "Пропущенный");
  EXPECT_EQ(calls[1].status, "Без ответа");
  EXPECT_EQ(calls[2].status, "Исходящий · 01:05");
  EXPECT_EQ(calls[3].status, "Входящий · 42");
  EXPECT_TRUE(calls[3].video);
  EXPECT_EQ(calls[5].name, "Собеседник");
  // A row of a call in a listed chat opens it on the chats tab.
  on_state([](AppState& s) { s.chat_list->on_call_log_clicked("call-1"); });
  EXPECT_EQ(window_->open_chat_id(), kAnnaChat);
  EXPECT_EQ(window_->current_tab(), 0);
}

TEST_F(ChatsAgainstDouble, SignOutWhileLoadsAreDelayedAppliesNothing) {
  for (const char* path : {"/chats", "/contacts"})
    service_->control("/__control/chats/next", Json{{"path", path}, {"delayMs", 700}});
  sign_in();
  window_->set_current_tab(1);
  on_state([](AppState& s) { s.chat_list->on_side_tab_selected(1); });
  on_state([](AppState& s) { s.session_controller->sign_out(""); });
  ASSERT_TRUE(wait([&] { return requests_to("GET", "/api/contacts") == 1; }));
  std::this_thread::sleep_for(1200ms);
  loop_->advance(0ms);
  EXPECT_TRUE(window_->chat_model().empty());
  EXPECT_TRUE(window_->folder_model().empty());
  EXPECT_TRUE(window_->contact_model().empty());
  // The next account gets its own (default) folders: the double has none for Anna.
  sign_in("anna@zazi.test");
  ASSERT_TRUE(wait([&] { return !window_->chat_model().empty() && requests_to("GET", "/api/chat-folders") == 1; }));
  ASSERT_TRUE(wait([&] { return tab_titles().size() == 5; }));
  EXPECT_EQ(tab_titles(), (std::vector<std::string>{"Все", "Непрочитанные", "Личное", "Группы", "Каналы"}));
}

}  // namespace
