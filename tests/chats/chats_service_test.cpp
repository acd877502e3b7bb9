// The chats over the real API client against the service double: the list and its folders
// after sign-in, new messages, a dropped connection, chat actions, contacts and the calls
// tab, by the requests the double received and what the window shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "account/client_api.h"
#include "chats/list_head_start.h"
#include "messages/client_messages_api.h"
#include "shell/app_state.h"
#include "shell/chats_wiring.h"
#include "shell/confirmation.h"
#include "shell/connection.h"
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

const std::filesystem::path kServiceHome = zz::test::isolated_home();

constexpr const char* kAnnaChat = "6650b0000000000000000001";
constexpr const char* kGroup = "6650b0000000000000000002";
constexpr const char* kAnna = "6650a0000000000000000002";

// The demo account's chats in the double: the chat-list seed's six, the two chats of every
// message kind and the test group of the demo screens.
constexpr std::size_t kDemoChats = 9;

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
    state->set_window(window_);
    state->desktop = desktop_;
    if (real_socket_) {
      // The socket thread trusts the double's certificate through the same setting as the
      // program's own runs.
      ::setenv("DUVUVURA_ZAZI_CA_FILE", service_->ca_file().c_str(), 1);
      state->connection = zz::shell::make_thread_connection();
    } else {
      state->connection = std::make_unique<zz::test::RecordingConnection>();
    }
    state->api_client = client_;
    zz::account::AccountThreads threads = zz::shell::account_threads();
    threads.run_worker = [this](std::function<void()> work) {
      std::lock_guard lock(mutex_);
      workers_.emplace_back(std::move(work));
    };
    zz::messages::MessagesThreads message_threads = zz::shell::messages_threads();
    message_threads.run_worker = threads.run_worker;
    zz::shell::install_features(*state, std::make_shared<zz::account::ClientAccountApi>(client_),
                                std::make_shared<zz::messages::ClientMessagesApi>(client_), threads, message_threads);
    zz::shell::install_app_state(std::move(state));
  }
  void TearDown() override {
    if (real_socket_) {
      on_state([](AppState& s) { s.connection->stop_and_join(std::chrono::seconds(5)); });
      ::unsetenv("DUVUVURA_ZAZI_CA_FILE");
    }
    join_workers();
    zz::shell::take_app_state();
    zz::shell::withdraw_ui_loop();
  }
  // Waits for every worker the requests started, also those started by workers' results.
  void join_workers() {
    for (;;) {
      std::vector<std::thread> done;
      {
        std::lock_guard lock(mutex_);
        done.swap(workers_);
      }
      if (done.empty()) break;
      for (auto& t : done) t.join();
    }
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
    user_id_ = tokens["user"]["_id"].get<std::string>();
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
    return wait([&] { return window_->chat_model().size() == kDemoChats && tab_titles().size() == 6; });
  }

  bool real_socket_ = false;
  std::string user_id_;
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
  EXPECT_EQ(window_->connection_status(), "Чатов: " + std::to_string(kDemoChats) + " · непрочитано: 8 · подключение…");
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
  EXPECT_EQ(window_->connection_status(), "Чатов: " + std::to_string(kDemoChats) + " · непрочитано: 9 · подключение…");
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
  // Opening loads the history; that request must be in (answered) before the log is cleared,
  // or on a slow machine it lands in the first action's log.
  ASSERT_TRUE(wait([&] {
    return requests_to("GET", std::string("/api/chats/") + kGroup + "/messages") == 1 && !window_->message_model().empty();
  }));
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
    ASSERT_EQ(log.size(), 1u) << c.key << ": " << log.dump();
    EXPECT_EQ(log[0]["method"].get<std::string>() + " " + log[0]["path"].get<std::string>(), c.request) << c.key;
  }
  EXPECT_EQ(window_->open_chat_id(), "");
  EXPECT_EQ(window_->chat_model().size(), kDemoChats - 1);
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
  // The double's sixth element is no call ("not a call"): passed over, not shown as one.
  ASSERT_TRUE(wait([&] { return window_->call_log_model().size() == 5 && !window_->call_log_loading(); }));
  const auto calls = window_->call_log_model();
  EXPECT_EQ(calls[0].status, "Пропущенный");
  EXPECT_EQ(calls[1].status, "Без ответа");
  EXPECT_EQ(calls[2].status, "Исходящий · 01:05");
  EXPECT_EQ(calls[3].status, "Входящий · 42");
  EXPECT_TRUE(calls[3].video);
  EXPECT_EQ(calls[4].name, "Собеседник");  // a call without a partner
  // A row of a call in a listed chat opens it on the chats tab.
  on_state([](AppState& s) { s.chat_list->on_call_log_clicked("call-1"); });
  EXPECT_EQ(window_->open_chat_id(), kAnnaChat);
  EXPECT_EQ(window_->current_tab(), 0);
}

// The double answers a side list with a 200 whose list holds nothing but junk: the list shown
// stays and the status line tells «Неверный ответ сервера»; the next real answer is shown.
TEST_F(ChatsAgainstDouble, AListOfNothingButJunkKeepsTheShownList) {
  sign_in();
  ASSERT_TRUE(signed_in_with_list());
  // Elements with neither an id nor a name; a call needs its partner, its chat or its time
  // besides its id.
  const Json junk = Json::parse(R"([1,"x",null,true,{"status":"online"},{"_id":""}])");
  const Json junk_calls = Json::parse(R"([1,"x",null,true,{"_id":5},{"_id":"zz","type":7}])");
  const auto ids = [](const auto& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.id);
    return out;
  };
  struct Case {
    const char* path;
    int tab;
    std::function<std::vector<std::string>()> shown;
    Json junk;
  };
  const Case cases[] = {
      {"/chats", 0, [&] { return ids(window_->chat_model()); }, Json{{"chats", junk}}},
      {"/contacts", 1, [&] { return ids(window_->contact_model()); }, junk},
      {"/calls/history", 2, [&] { return ids(window_->call_log_model()); }, junk_calls},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    window_->set_current_tab(c.tab);
    on_state([&](AppState& s) { s.chat_list->on_side_tab_selected(c.tab); });
    ASSERT_TRUE(
        wait([&] { return !c.shown().empty() && !window_->contacts_loading() && !window_->call_log_loading(); }));
    const std::vector<std::string> shown = c.shown();
    ASSERT_EQ(service_
                  ->control("/__control/chats/next",
                            Json{{"method", "GET"}, {"path", c.path}, {"status", 200}, {"body", c.junk}})
                  .status,
              200);
    window_->set_connection_status("");
    on_state([](AppState& s) { s.chat_list->on_reload_side_list(); });
    ASSERT_TRUE(wait([&] { return !window_->connection_status().empty(); }));
    EXPECT_EQ(window_->connection_status(), "Неверный ответ сервера");
    EXPECT_EQ(c.shown(), shown);
    // The next answer is the double's own.
    window_->set_connection_status("");
    on_state([](AppState& s) { s.chat_list->on_reload_side_list(); });
    ASSERT_TRUE(wait([&] { return !window_->connection_status().empty(); }));
    EXPECT_NE(window_->connection_status(), "Неверный ответ сервера");
    EXPECT_EQ(c.shown(), shown);
  }
}

// The panel of a group: its details, the copied invite link, name and description saved
// from the edit form, a new photo, and closing the panel forgets the group.
TEST_F(ChatsAgainstDouble, GroupInfoLinkSaveAndPhoto) {
  sign_in();
  ASSERT_TRUE(signed_in_with_list());
  std::vector<std::string> clipboard;
  std::vector<std::string> cached;  // avatar URLs the stand-in cache holds
  on_state([&](AppState& s) {
    s.chats_services->clipboard = [&clipboard](const std::string& text) {
      clipboard.push_back(text);
      return true;
    };
    s.chat_list->set_avatar_lookup([&cached](const std::string& url) -> std::optional<std::string> {
      if (std::find(cached.begin(), cached.end(), url) == cached.end()) return std::nullopt;
      return "avatar:" + url;
    });
    s.chat_list->open_chat(kGroup);
    s.chat_list->on_open_chat_info();
  });
  ASSERT_TRUE(wait([&] { return window_->profile_invite_link() == "https://zazi.test/j/zz"; }));
  EXPECT_EQ(window_->profile_description(), "Рабочий чат проекта");
  EXPECT_EQ(requests_to("GET", std::string("/api/chats/") + kGroup + "/info"), 1u);
  on_state([](AppState& s) { s.chat_list->on_copy_invite_link(); });
  EXPECT_EQ(clipboard, std::vector<std::string>{"https://zazi.test/j/zz"});
  EXPECT_EQ(window_->toast_text(), "Ссылка-приглашение скопирована");

  // The edit form starts from the list's title and the panel's description.
  on_state([](AppState& s) { s.chat_list->on_edit_group_info(); });
  EXPECT_TRUE(window_->edit_form_open());
  EXPECT_EQ(window_->edit_form_kind(), "group");
  EXPECT_EQ(window_->edit_form_name(), "Проект «Зази»");
  EXPECT_EQ(window_->edit_form_bio(), "Рабочий чат проекта");

  struct Refusal {
    std::string name, description, error;
  };
  const Refusal refusals[] = {
      {"   ", "", "Название — от 1 до 50 символов"},
      {std::string(51, 'x'), "", "Название — от 1 до 50 символов"},
      {"Имя", std::string(256, 'd'), "Описание — не больше 255 символов"},
  };
  service_->request("POST", "/__control/clear-requests");
  for (const Refusal& r : refusals) {
    window_->set_edit_form_name(r.name);
    window_->set_edit_form_bio(r.description);
    on_state([](AppState& s) { s.account->on_save_edit_form(); });
    EXPECT_EQ(window_->edit_form_error(), r.error) << r.name.size();
    EXPECT_FALSE(window_->edit_form_busy());
  }
  EXPECT_TRUE(service_->requests().empty());
  // Fifty letters of two bytes each are within the limit.
  std::string fifty;
  for (int i = 0; i < 50; ++i) fifty += "ж";

  // A refused save shows the service's text in the form, which stays open.
  const std::string chat_path = std::string("/chats/") + kGroup;
  service_->control("/__control/chats/next",
                    Json{{"method", "PUT"}, {"path", chat_path}, {"status", 403}, {"body", {{"error", "Только для админов"}}}});
  window_->set_edit_form_name(fifty);
  window_->set_edit_form_bio("  a < b  ");
  on_state([](AppState& s) { s.account->on_save_edit_form(); });
  ASSERT_TRUE(wait([&] { return window_->edit_form_error() == "Только для админов"; }));
  EXPECT_TRUE(window_->edit_form_open());
  EXPECT_EQ(window_->chat_title(), "Проект «Зази»");

  on_state([](AppState& s) { s.account->on_save_edit_form(); });
  ASSERT_TRUE(wait([&] { return !window_->edit_form_open(); }));
  Json log = service_->requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1]["method"], "PUT");
  EXPECT_EQ(log[1]["path"], "/api" + chat_path);
  EXPECT_EQ(Json::parse(log[1]["body"].get<std::string>()), (Json{{"description", "a < b"}, {"name", fifty}}));
  // Shown as typed: nothing is escaped.
  EXPECT_EQ(window_->profile_description(), "a < b");
  EXPECT_EQ(window_->profile_name(), fifty);
  EXPECT_EQ(window_->chat_title(), fifty);
  EXPECT_EQ(window_->chat_model()[0].title, fifty);
  EXPECT_EQ(window_->toast_text(), "Сохранено");

  // The photo: a file that is no picture is refused before any request; a picture is sent as
  // the chat's "avatar" part and its new address shown once the cache has it.
  const std::filesystem::path dir = kServiceHome / "group-photo";
  std::filesystem::create_directories(dir);
  for (const char* name : {"notes.txt", "club.png"}) {
    std::ofstream(dir / name, std::ios::binary) << std::string(300, '\x42');
  }
  service_->request("POST", "/__control/clear-requests");
  on_state([](AppState& s) { s.account->on_pick_photo(); });
  loop_->advance(0ms);
  ASSERT_EQ(desktop_->photo_choices.size(), 1u);
  desktop_->photo_choices[0](dir / "notes.txt");
  EXPECT_EQ(window_->toast_text(), "Выберите фото: JPG, PNG, WEBP или GIF");
  on_state([](AppState& s) { s.account->on_pick_photo(); });
  loop_->advance(0ms);
  ASSERT_EQ(desktop_->photo_choices.size(), 2u);
  desktop_->photo_choices[1](dir / "club.png");
  EXPECT_EQ(window_->toast_text(), "Загрузка фото группы…");
  ASSERT_TRUE(wait([&] { return window_->toast_text() == "Фото группы обновлено"; }));
  log = service_->requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["method"], "PUT");
  EXPECT_EQ(log[0]["path"], "/api" + chat_path);
  EXPECT_EQ(log[0]["headers"]["content-type"].get<std::string>().rfind("multipart/form-data", 0), 0u);
  std::string avatar;
  on_state([&](AppState& s) { avatar = s.chats.find(kGroup)->avatar; });
  EXPECT_EQ(avatar.rfind("/uploads/group-", 0), 0u) << avatar;
  // Not cached yet: the letter shows, and the retry 700 ms later finds the picture.
  EXPECT_FALSE(window_->profile_avatar_shown());
  cached.push_back(avatar);
  loop_->advance(699ms);
  EXPECT_FALSE(window_->profile_avatar_shown());
  loop_->advance(1ms);
  EXPECT_TRUE(window_->profile_avatar_shown());
  EXPECT_EQ(window_->profile_avatar_image(), "avatar:" + avatar);

  // Closing the panel forgets the group: the edit action does nothing after it.
  on_state([](AppState& s) { s.account->on_profile_panel_close(); });
  EXPECT_FALSE(window_->profile_panel_open());
  on_state([](AppState& s) {
    EXPECT_FALSE(s.chat_list->info_chat_id().has_value());
    s.chat_list->on_edit_group_info();
  });
  EXPECT_FALSE(window_->edit_form_open());
  EXPECT_FALSE(window_->profile_is_group_or_channel());
}

// The whole way of an event: the service emits on its socket, the program's socket thread
// reads it and hands it to the UI thread, and the list moves the chat's row first.
class ChatsOverTheSocket : public ChatsAgainstDouble {
 protected:
  ChatsOverTheSocket() { real_socket_ = true; }
};

TEST_F(ChatsOverTheSocket, EmittedMessageMovesItsRowAndADroppedConnectionReloads) {
  sign_in();
  ASSERT_TRUE(signed_in_with_list());
  ASSERT_TRUE(wait([&] { return window_->connected(); })) << "the socket thread did not connect";
  // The connection may have come after the first load and reloaded the list: let that settle.
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(wait([&] { return window_->chat_model().size() == kDemoChats; }));
  const std::size_t loads = requests_to("GET", "/api/chats");
  const Json payload = {{"data",
                         {{"message",
                           {{"_id", "m-socket-1"},
                            {"chatId", kAnnaChat},
                            {"sender", {{"_id", kAnna}, {"name", "Анна Смирнова"}}},
                            {"content", "По сокету"},
                            {"createdAt", "2099-01-01T00:00:00Z"}}}}}};
  Json sent = service_->control("/__control/emit", Json{{"userId", user_id_}, {"event", "message"}, {"payload", payload}}).body;
  ASSERT_EQ(sent.value("delivered", 0), 1);
  ASSERT_TRUE(wait([&] { return !window_->chat_model().empty() && window_->chat_model()[0].id == kAnnaChat; }));
  EXPECT_EQ(window_->chat_model()[0].unread, 1);
  EXPECT_EQ(window_->chat_model()[0].preview, "По сокету");
  EXPECT_EQ(window_->connection_status(), "Чатов: " + std::to_string(kDemoChats) + " · непрочитано: 9 · в сети");
  // The service drops every connection: the thread connects again and the list is reloaded.
  service_->control("/__control/restart", Json{{"downMs", 300}});
  ASSERT_TRUE(wait([&] { return requests_to("GET", "/api/chats") > loads && window_->chat_model()[0].id == kGroup; }));
}

// A private chat's only message, the user's own, deleted for everyone through the menu: the
// answer and the service's event both leave the row as the service now lists the chat, with
// no message, as it was before the message was written.
TEST_F(ChatsOverTheSocket, TheOnlyMessageDeletedForEveryoneLeavesNoLineInTheRow) {
  constexpr const char* kBorisChat = "6650b0000000000000000006";
  sign_in();
  ASSERT_TRUE(signed_in_with_list());
  ASSERT_TRUE(wait([&] { return window_->connected(); })) << "the socket thread did not connect";
  const auto preview = [&] {
    for (const auto& r : window_->chat_model())
      if (r.id == kBorisChat) return r.preview;
    return std::string("no row");
  };
  const std::string without_messages = preview();
  on_state([&](AppState& s) { s.chat_list->open_chat(kBorisChat); });
  ASSERT_TRUE(wait([&] { return requests_to("GET", std::string("/api/chats/") + kBorisChat + "/messages") >= 1; }));
  on_state([](AppState& s) { s.messages->on_send_text("Единственное"); });
  ASSERT_TRUE(wait([&] {
    const auto rows = window_->message_model();
    return rows.size() == 1 && rows[0].id.rfind("local:", 0) != 0 && preview() == "Вы: Единственное";
  }));
  const std::string id = window_->message_model()[0].id;
  const std::size_t loads = requests_to("GET", "/api/chats");
  on_state([&](AppState& s) { s.messages->on_message_menu_action(id, "delete-all"); });
  on_state([](AppState& s) { zz::shell::on_confirm_dialog_result(s, true); });
  ASSERT_TRUE(wait([&] { return window_->toast_text() == "Удалено у всех" && window_->message_model().empty(); }));
  ASSERT_TRUE(wait([&] { return requests_to("GET", "/api/chats") > loads; }));
  EXPECT_TRUE(wait([&] { return preview() == without_messages; })) << preview();
  EXPECT_EQ(requests_to("DELETE", "/api/messages/" + id), 1u);
}

// The list's answer is read as it arrives: one written in pieces over a while is read whole;
// one whose connection closes before its end is «Неверный ответ сервера», and the list shown
// stays as it was.
TEST_F(ChatsAgainstDouble, AListArrivingInPiecesIsReadAndACutOneKeepsTheShownList) {
  sign_in();
  ASSERT_TRUE(signed_in_with_list());
  const auto shown_ids = [&] {
    std::vector<std::string> ids;
    for (const auto& r : window_->chat_model()) ids.push_back(r.id);
    return ids;
  };
  const std::vector<std::string> shown = shown_ids();
  struct Case {
    const char* what;
    Json fault;
    bool read;
  };
  const std::vector<Case> cases = {
      {"in 60 pieces", {{"pieces", 60}, {"pieceDelayMs", 10}}, true},
      {"cut after 2 000 bytes", {{"pieces", 5}, {"pieceDelayMs", 10}, {"cutAfter", 2000}}, false},
      {"cut after its first byte", {{"cutAfter", 1}}, false},
      {"in 3 pieces, one at once", {{"pieces", 3}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json fault = c.fault;
    fault["method"] = "GET";
    fault["path"] = "/chats";
    ASSERT_EQ(service_->control("/__control/chats/next", fault).status, 200);
    window_->set_connection_status("");
    on_state([](AppState& s) { s.chat_list->load_chat_list(); });
    ASSERT_TRUE(wait([&] { return !window_->connection_status().empty(); }));
    if (c.read) {
      EXPECT_EQ(window_->connection_status().rfind("Чатов: " + std::to_string(kDemoChats), 0), 0u)
          << window_->connection_status();
    } else {
      EXPECT_EQ(window_->connection_status(), "Неверный ответ сервера");
    }
    EXPECT_EQ(shown_ids(), shown);
  }
}

// A stored session's chat list requested before the window is made (ChatListHeadStart): the
// first load takes its answer when it was read whole for that session's token, before or after
// the answer came; anything else sends the list's own request, which renews a refused token or
// ends the session as it does without the early request.
TEST_F(ChatsAgainstDouble, TheEarlyListIsTakenWhenReadWholeForTheSessionElseSentAgain) {
  enum class Ends { kListShown, kSignedOut };
  struct Case {
    const char* what;
    bool early_token_refused;   // the early request's token (the session's too, unless below)
    bool other_session;         // the session that starts has another (valid) token
    bool refresh_refused;       // the session's refresh token is refused too
    Json early_fault;           // on the early request; "hold" keeps it until the load claimed it
    std::size_t list_requests;  // GET /api/chats in all
    Ends ends;
  };
  const std::vector<Case> cases = {
      {"read whole before the load", false, false, false, Json(), 1, Ends::kListShown},
      {"read whole after the load", false, false, false, {{"hold", true}}, 1, Ends::kListShown},
      {"cut off", false, false, false, {{"cutAfter", 100}}, 2, Ends::kListShown},
      {"answered 500", false, false, false, {{"status", 500}}, 2, Ends::kListShown},
      // Early 401, the list's own 401, then its request again with the renewed token.
      {"refused token, renewed", true, false, false, Json(), 3, Ends::kListShown},
      {"refused session", true, false, true, Json(), 2, Ends::kSignedOut},
      {"another session's token", false, true, false, {{"hold", true}}, 2, Ends::kListShown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    on_state([](AppState& s) { s.session_controller->sign_out(""); });
    service_->control("/__control/clear-requests", Json::object());
    Json tokens = service_->control("/__control/issue-tokens", Json{{"email", "demo@zazi.test"}}).body;
    const std::string user = tokens["user"]["_id"];
    zz::store::Session session{tokens["accessToken"], tokens["refreshToken"].get<std::string>(), user, "Демо"};
    if (c.early_token_refused) session.access_token = "refused-access-token";
    if (c.refresh_refused) session.refresh_token = "refused-refresh-token";
    if (!c.early_fault.is_null()) {
      Json fault = c.early_fault;
      fault["method"] = "GET";
      fault["path"] = "/chats";
      ASSERT_EQ(service_->control("/__control/chats/next", fault).status, 200);
    }
    auto head = std::make_shared<zz::chats::ChatListHeadStart>();
    head->begin(session.access_token);
    std::jthread early([head, client = client_, user] {
      zz::account::ClientAccountApi api(client);
      head->run(api, user);
    });
    const bool held = c.early_fault.is_object() && c.early_fault.value("hold", false);
    if (!held) {
      early.join();
    } else {
      ASSERT_TRUE(wait([&] { return requests_to("GET", "/api/chats") == 1; }));
    }
    if (c.other_session) {
      Json other = service_->control("/__control/issue-tokens", Json{{"email", "demo@zazi.test"}}).body;
      session.access_token = other["accessToken"];
      session.refresh_token = other["refreshToken"].get<std::string>();
    }
    on_state([&](AppState& s) {
      s.chat_list->set_list_head_start(head);
      s.session_controller->resume(session);
    });
    if (held) {
      service_->control("/__control/chats/release", Json::object());
      early.join();
    }
    if (c.ends == Ends::kListShown) {
      ASSERT_TRUE(signed_in_with_list());
    } else {
      ASSERT_TRUE(wait([&] { return !window_->signed_in(); }));
      EXPECT_EQ(window_->auth_message(), "Сеанс истёк, войдите снова");
      EXPECT_TRUE(window_->chat_model().empty());
    }
    EXPECT_EQ(requests_to("GET", "/api/chats"), c.list_requests);
    // A second load sends its own request: the early answer is taken once.
    if (c.ends == Ends::kListShown) {
      on_state([](AppState& s) { s.chat_list->load_chat_list(); });
      ASSERT_TRUE(wait([&] { return requests_to("GET", "/api/chats") == c.list_requests + 1; }));
    }
  }
}

// Two reconnects close together: each sends the chat list's request, and their answers may
// land in either order. Between the two requests the service changed (as while the socket was
// down, no event told it): Anna wrote into her chat (6 unread now) and created a group with a
// message in it. Whichever answer lands last, the rows show the newer state: an answer asked
// before the one shown takes nothing back, and the new group stays with its unread message.
TEST_F(ChatsAgainstDouble, AnOlderListAnswerLandingLastTakesNothingBack) {
  sign_in();
  ASSERT_TRUE(signed_in_with_list());
  const std::string demo = user_id_;
  const Json anna = service_->control("/__control/issue-tokens", Json{{"email", "anna@zazi.test"}}).body;
  const std::string anna_token = anna["accessToken"];
  const auto join_workers = [&] {
    ChatsAgainstDouble::join_workers();
    loop_->advance(0ms);
  };
  const auto row_of = [&](const std::string& id) -> std::optional<zz::window::ChatRow> {
    for (const auto& r : window_->chat_model())
      if (r.id == id) return r;
    return std::nullopt;
  };
  const auto hold_next_list = [&] {
    ASSERT_EQ(service_
                  ->control("/__control/chats/next",
                            Json{{"method", "GET"}, {"path", "/chats"}, {"hold", true}, {"snapshot", true}})
                  .status,
              200);
  };
  struct Case {
    const char* what;
    bool older_lands_last;
  };
  const Case cases[] = {{"the older answer lands last", true}, {"the newer answer lands last", false}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++n;
    const std::string text = "Новее " + std::to_string(n);
    const std::string group_text = "В новой группе " + std::to_string(n);
    const std::size_t chats_before = window_->chat_model().size();
    const std::size_t loads = requests_to("GET", "/api/chats");
    // The first reconnect's request: held as the service answered it then, or answered at once.
    if (c.older_lands_last) hold_next_list();
    on_state([](AppState& s) { s.chat_list->reconnected(); });
    ASSERT_TRUE(wait([&] { return requests_to("GET", "/api/chats") == loads + 1; }));
    if (!c.older_lands_last) join_workers();
    // Meanwhile the service changes.
    ASSERT_EQ(service_
                  ->control("/__control/messages/act", Json{{"email", "anna@zazi.test"},
                                                            {"chatId", kAnnaChat},
                                                            {"action", "write"},
                                                            {"text", text},
                                                            {"unread", 6}})
                  .status,
              200);
    const auto created = service_->request(
        "POST", "/api/chats",
        Json{{"type", "group"}, {"name", "Группа " + std::to_string(n)}, {"participants", {demo}}}, anna_token);
    ASSERT_EQ(created.status, 201);
    const std::string group = created.body["_id"];
    ASSERT_EQ(service_
                  ->control("/__control/messages/act", Json{{"email", "anna@zazi.test"},
                                                            {"chatId", group},
                                                            {"action", "write"},
                                                            {"text", group_text},
                                                            {"unread", 1}})
                  .status,
              200);
    // The second reconnect's request, answered with the service as it is now.
    if (!c.older_lands_last) hold_next_list();
    on_state([](AppState& s) { s.chat_list->reconnected(); });
    ASSERT_TRUE(wait([&] { return requests_to("GET", "/api/chats") == loads + 2; }));
    if (c.older_lands_last) {
      ASSERT_TRUE(wait([&] { return row_of(group).has_value(); }));
    }
    EXPECT_EQ(service_->control("/__control/chats/release").body.value("held", 0), 1);
    join_workers();
    EXPECT_EQ(window_->chat_model().size(), chats_before + 1);
    const std::optional<zz::window::ChatRow> anna_row = row_of(kAnnaChat);
    ASSERT_TRUE(anna_row.has_value());
    EXPECT_EQ(anna_row->preview, text);
    EXPECT_EQ(anna_row->unread, 6);
    const std::optional<zz::window::ChatRow> group_row = row_of(group);
    ASSERT_TRUE(group_row.has_value()) << "the group created meanwhile vanished";
    EXPECT_EQ(group_row->preview, group_text);
    EXPECT_EQ(group_row->unread, 1);
    // The newest activity leads.
    EXPECT_EQ(window_->chat_model()[0].id, group);
  }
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
