#pragma once

// Test doubles around AccountActions: a scripted service, worker and UI queues the test drains
// by hand (so it decides when a result arrives), and a host that records what the actions ask
// of the rest of the program.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "account/account_actions.h"

namespace zz::account::test {

struct SentRequest {
  std::string method;
  std::string path;
  Json body;
  std::string token;  // the bearer token the request carried
};

// Answers by "METHOD path"; an unscripted request answers 404 like the service.
class FakeApi : public AccountApi {
 public:
  using Handler = std::function<ApiResult<Json>(const SentRequest&)>;
  using PublicHandler = std::function<ApiResult<PublicReply>(const SentRequest&)>;

  void on(const std::string& method_and_path, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[method_and_path] = std::move(handler);
  }
  void on_public(const std::string& path, PublicHandler handler) {
    std::lock_guard lock(mutex_);
    public_handlers_[path] = std::move(handler);
  }
  void reply(const std::string& method_and_path, const Json& answer) {
    on(method_and_path, [answer](const SentRequest&) { return ApiResult<Json>(answer); });
  }
  void fail(const std::string& method_and_path, ApiError error) {
    on(method_and_path, [error](const SentRequest&) { return ApiResult<Json>(error); });
  }
  void reply_public(const std::string& path, int status, const Json& body) {
    on_public(path, [status, body](const SentRequest&) { return ApiResult<PublicReply>(PublicReply{status, body}); });
  }

  std::vector<SentRequest> sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  std::vector<SentRequest> sent_to(const std::string& path) const {
    std::vector<SentRequest> out;
    for (auto& r : sent()) {
      if (r.path == path) out.push_back(r);
    }
    return out;
  }

  ApiResult<PublicReply> post_public(const std::string& path, const Json& body) override {
    SentRequest r{"POST", path, body, ""};
    PublicHandler handler;
    {
      std::lock_guard lock(mutex_);
      sent_.push_back(r);
      auto it = public_handlers_.find(path);
      if (it != public_handlers_.end()) handler = it->second;
    }
    if (!handler) return PublicReply{404, Json{{"error", "Not found"}}};
    return handler(r);
  }
  ApiResult<Json> request(const std::string& method, const std::string& path, const Json& body) override {
    return dispatch(SentRequest{method, path, body, access_.value_or("")});
  }
  ApiResult<Json> upload(const std::string& path, const std::string& field, const std::string& file_path,
                         const std::string& file_name, const std::string& mime_type) override {
    return dispatch(SentRequest{"UPLOAD", path,
                                Json{{"field", field}, {"file", file_path}, {"name", file_name}, {"type", mime_type}},
                                access_.value_or("")});
  }
  ApiResult<Json> request_with_token(const std::string& method, const std::string& path, const Json& body,
                                     const std::string& access_token) override {
    return dispatch(SentRequest{method, path, body, access_token});
  }
  void set_tokens(std::optional<std::string> access, std::optional<std::string> refresh) override {
    std::lock_guard lock(mutex_);
    access_ = std::move(access);
    refresh_ = std::move(refresh);
  }
  std::optional<std::string> access_token() const override {
    std::lock_guard lock(mutex_);
    return access_;
  }
  std::optional<std::string> refresh_token() const {
    std::lock_guard lock(mutex_);
    return refresh_;
  }

 private:
  ApiResult<Json> dispatch(SentRequest r) {
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      sent_.push_back(r);
      auto it = handlers_.find(r.method + " " + r.path);
      if (it != handlers_.end()) handler = it->second;
    }
    if (!handler) return ApiError::http(404, Json{{"error", "Not found"}});
    return handler(r);
  }

  mutable std::mutex mutex_;
  std::map<std::string, Handler> handlers_;
  std::map<std::string, PublicHandler> public_handlers_;
  std::vector<SentRequest> sent_;
  std::optional<std::string> access_;
  std::optional<std::string> refresh_;
};

// Workers and UI closures wait in queues until the test runs them.
struct ManualThreads {
  std::deque<std::function<void()>> workers;
  std::deque<std::function<void()>> ui;
  std::deque<std::function<void()>> timers;

  AccountThreads threads() {
    return {[this](std::function<void()> f) { workers.push_back(std::move(f)); },
            [this](std::function<void()> f) { ui.push_back(std::move(f)); }};
  }
  // Runs every worker, then every posted result, then every zero-delay timer, until all
  // queues are empty.
  void drain() {
    while (!workers.empty() || !ui.empty() || !timers.empty()) {
      run_workers();
      run_ui();
      run_timers();
    }
  }
  void run_workers() {
    while (!workers.empty()) {
      auto f = std::move(workers.front());
      workers.pop_front();
      f();
    }
  }
  void run_ui() {
    while (!ui.empty()) {
      auto f = std::move(ui.front());
      ui.pop_front();
      f();
    }
  }
  void run_timers() {
    while (!timers.empty()) {
      auto f = std::move(timers.front());
      timers.pop_front();
      f();
    }
  }
};

// The rest of the program, as the actions see it.
struct FakeHost {
  std::uint64_t view_generation = 1;
  std::optional<Session> session;
  std::optional<Session> saved_session;  // what "session.bin" holds
  bool session_file_writable = true;
  int session_file_deletions = 0;
  std::vector<std::string> toasts;
  std::vector<std::string> events;  // the order of the session-end steps and other calls
  std::optional<std::string> picker_mode;
  std::string picker_title;
  std::string picker_context;
  std::vector<Row> picker_items;
  std::vector<std::string> confirmation;  // key, argument, question, action text
  Settings settings;
  int settings_writes = 0;
  std::string theme_colors;
  int sounds = 0;
  bool autostart = false;
  bool autostart_writable = true;
  std::optional<std::string> offered_update;
  bool contacts_empty = true;
  int contact_loads = 0;
  int chat_list_loads = 0;
  std::optional<std::string> open_chat_partner;
  std::optional<std::string> info_chat_id;
  std::vector<std::string> group_saves;
  std::vector<std::string> own_avatar_requests;
  std::vector<std::string> profile_avatars;
  std::vector<std::string> chat_menu_keys;
  int avatar_picks = 0;

  AccountHost hooks(ManualThreads& threads) {
    AccountHost h;
    h.view_generation = [this] { return view_generation; };
    h.raise_view_generation = [this] {
      ++view_generation;
      events.push_back("raise_view_generation");
    };
    h.session = [this] { return session; };
    h.set_session = [this](std::optional<Session> s) {
      session = std::move(s);
      events.push_back(session ? "set_session" : "clear_session");
    };
    h.save_session = [this](const Session& s) {
      if (!session_file_writable) return false;
      saved_session = s;
      return true;
    };
    h.delete_session_file = [this] {
      ++session_file_deletions;
      saved_session.reset();
      events.push_back("delete_session_file");
    };
    h.enter_signed_in_state = [this](const Session& s) {
      ++view_generation;
      session = s;
      events.push_back("enter_signed_in_state");
    };
    h.hang_up_call = [this](const std::string& source) { events.push_back("hang_up_call:" + source); };
    h.stop_socket = [this] { events.push_back("stop_socket"); };
    h.clear_session_data = [this] { events.push_back("clear_session_data"); };
    h.set_tray_tooltip = [this](const std::string& t) { events.push_back("tooltip:" + t); };
    h.show_window_if_never_shown = [this] { events.push_back("show_window"); };
    h.close_overlays = [this] {
      picker_mode.reset();
      confirmation.clear();
      events.push_back("close_overlays");
    };
    h.show_toast = [this](const std::string& t) { toasts.push_back(t); };
    h.defer = [&threads](std::function<void()> f) { threads.timers.push_back(std::move(f)); };
    h.profile_panel_header = [this](const std::string&, const std::string&) { events.push_back("profile_header"); };
    h.show_profile_avatar = [this](const std::string& url) { profile_avatars.push_back(url); };
    h.contacts_empty = [this] { return contacts_empty; };
    h.load_contacts = [this] { ++contact_loads; };
    h.open_chat_partner_id = [this] { return open_chat_partner; };
    h.info_panel_chat_id = [this] { return info_chat_id; };
    h.start_group_info_save = [this](const std::string& id, const std::string& title, const std::string& d) {
      group_saves.push_back(id + "|" + title + "|" + d);
    };
    h.request_own_avatar = [this](const std::string& url) { own_avatar_requests.push_back(url); };
    h.pick_avatar = [this] { ++avatar_picks; };
    h.open_picker = [this](const std::string& mode, const std::string& title, const std::vector<Row>& items) {
      picker_mode = mode;
      picker_title = title;
      picker_items = items;
    };
    h.close_picker = [this] { picker_mode.reset(); };
    h.picker_mode = [this] { return picker_mode; };
    h.set_picker_items = [this](const std::vector<Row>& items) { picker_items = items; };
    h.set_picker_context = [this](const std::string& c) { picker_context = c; };
    h.ask_confirmation = [this](const std::string& k, const std::string& a, const std::string& q,
                                const std::string& t) { confirmation = {k, a, q, t}; };
    h.load_chat_list = [this] { ++chat_list_loads; };
    h.chat_menu_action = [this](const std::string& key) { chat_menu_keys.push_back(key); };
    h.settings = [this] { return settings; };
    h.store_settings = [this](const Settings& s) {
      settings = s;
      ++settings_writes;
    };
    h.apply_theme_colors = [this](const std::string& id) { theme_colors = id; };
    h.play_message_sound = [this] { ++sounds; };
    h.offered_update_version = [this] { return offered_update; };
    h.set_autostart = [this](bool on) {
      if (!autostart_writable) return false;
      autostart = on;
      return true;
    };
    h.autostart_enabled = [this] { return autostart; };
    return h;
  }
};

// Actions wired to the three doubles.
struct Harness {
  std::shared_ptr<FakeApi> api = std::make_shared<FakeApi>();
  PropertyStore props;
  ManualThreads threads;
  FakeHost host;
  std::unique_ptr<AccountActions> actions;

  Harness() { actions = std::make_unique<AccountActions>(api, props, host.hooks(threads), threads.threads()); }

  // Signs in as "u1" without the sign-in flow, as start-up does with a stored session.
  void signed_in(const std::string& user_id = "u1", const std::string& name = "Демо") {
    Session s;
    s.access_token = "at-" + user_id;
    s.refresh_token = "rt-" + user_id;
    s.user_id = user_id;
    s.user_name = name;
    host.session = s;
    api->set_tokens(s.access_token, s.refresh_token);
  }
};

}  // namespace zz::account::test
