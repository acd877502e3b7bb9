#pragma once

// Test doubles around AccountActions: a scripted service, worker and UI queues the test drains
// by hand (so it decides when a result arrives), the recording window, and a session owner,
// shell and desktop that record what the account asks of the rest of the program, and the
// profile panel the chats feature keeps, shown in the recording window.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/account_actions.h"
#include "account/profile_panel.h"
#include "model/json_access.h"
#include "window/recording_account_view.h"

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
  using Handler = std::function<api::ApiResult<Json>(const SentRequest&)>;
  using PublicHandler = std::function<api::ApiResult<PublicReply>(const SentRequest&)>;

  void on(const std::string& method_and_path, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[method_and_path] = std::move(handler);
  }
  void on_public(const std::string& path, PublicHandler handler) {
    std::lock_guard lock(mutex_);
    public_handlers_[path] = std::move(handler);
  }
  void reply(const std::string& method_and_path, const Json& answer) {
    on(method_and_path, [answer](const SentRequest&) { return api::ApiResult<Json>(answer); });
  }
  void fail(const std::string& method_and_path, api::ApiError error) {
    on(method_and_path, [error](const SentRequest&) { return api::ApiResult<Json>(error); });
  }
  void reply_public(const std::string& path, int status, const Json& body) {
    on_public(path, [status, body](const SentRequest&) { return api::ApiResult<PublicReply>(PublicReply{status, body}); });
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

  api::ApiResult<PublicReply> post_public(const std::string& path, const Json& body) override {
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
  api::ApiResult<Json> request(const std::string& method, const std::string& path, const Json& body) override {
    return dispatch(SentRequest{method, path, body, access_.value_or("")});
  }
  api::ApiResult<Json> upload(const std::string& method, const std::string& path, const std::string& field,
                              const std::string& file_path, const std::string& file_name,
                              const std::string& mime_type) override {
    return dispatch(SentRequest{"UPLOAD", path,
                                Json{{"method", method},
                                     {"field", field},
                                     {"file", file_path},
                                     {"name", file_name},
                                     {"type", mime_type}},
                                access_.value_or("")});
  }
  api::ApiResult<Json> request_with_token(const std::string& method, const std::string& path, const Json& body,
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
  api::ApiResult<Json> dispatch(SentRequest r) {
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      sent_.push_back(r);
      auto it = handlers_.find(r.method + " " + r.path);
      if (it != handlers_.end()) handler = it->second;
    }
    if (!handler) return api::ApiError::http(404, Json{{"error", "Not found"}});
    return handler(r);
  }

  mutable std::mutex mutex_;
  std::map<std::string, Handler> handlers_;
  std::map<std::string, PublicHandler> public_handlers_;
  std::vector<SentRequest> sent_;
  std::optional<std::string> access_;
  std::optional<std::string> refresh_;
};

inline window::ListRow make_row(std::string id, std::string title, std::string subtitle = {}) {
  window::ListRow row;
  row.id = std::move(id);
  row.title = std::move(title);
  row.subtitle = std::move(subtitle);
  return row;
}

// Workers and UI closures wait in queues until the test runs them.
struct ManualThreads {
  std::deque<std::function<void()>> workers;
  std::deque<std::function<void()>> ui;
  std::deque<std::function<void()>> timers;

  AccountThreads threads() {
    return {[this](std::function<void()> f) { workers.push_back(std::move(f)); },
            [this](std::function<void()> f) { ui.push_back(std::move(f)); },
            [this](std::function<void()> f) { timers.push_back(std::move(f)); }};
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
  void run_workers() { run_all(workers); }
  void run_ui() { run_all(ui); }
  void run_timers() { run_all(timers); }

 private:
  static void run_all(std::deque<std::function<void()>>& queue) {
    while (!queue.empty()) {
      auto f = std::move(queue.front());
      queue.pop_front();
      f();
    }
  }
};

// The shell's session controller as the account sees it. It records what it is asked and
// keeps its side of the contract the account relies on: a sign-out clears the client's
// tokens and the session and calls AccountActions::session_ended(); an expiry is a sign-out
// with the expiry notice.
struct FakeSessionOwner : SessionOwner {
  std::optional<store::Session> current;
  std::optional<store::Session> saved;  // what "session.bin" would hold
  std::uint64_t generation = 1;
  std::vector<std::string> events;       // "sign_in:<id>", "update", "save", "sign_out:<notice>", "expired"
  std::vector<std::string> sign_outs;    // the notices, in order
  int expirations = 0;
  std::optional<std::string> client_token_at_sign_in;  // the client's access token when asked
  // Set by the harness: what a real sign-out reaches.
  AccountApi* api = nullptr;
  std::function<void()> session_ended;

  std::optional<store::Session> session() const override { return current; }
  std::uint64_t view_generation() const override { return generation; }
  void raise_view_generation() override { ++generation; }
  void sign_in(const store::Session& s) override {
    ++generation;
    current = s;
    saved = s;
    if (api) client_token_at_sign_in = api->access_token();
    events.push_back("sign_in:" + s.user_id);
  }
  void update_session(const store::Session& s) override {
    current = s;
    events.push_back("update");
  }
  void save_session(const store::Session& s) override {
    current = s;
    saved = s;
    events.push_back("save");
  }
  void sign_out(const std::string& notice) override {
    events.push_back("sign_out:" + notice);
    sign_outs.push_back(notice);
    ++generation;
    current.reset();
    saved.reset();
    if (api) api->set_tokens(std::nullopt, std::nullopt);
    if (session_ended) session_ended();
  }
  void session_expired() override {
    ++expirations;
    events.push_back("expired");
    sign_out(std::string(kSessionExpiredText));
  }
};

// The shell's picker, confirmation dialog, toast and settings file.
struct FakeShell : ShellServices {
  std::vector<std::string> toasts;
  std::optional<model::PickerMode> mode;  // the open picker's
  std::string picker_title;
  std::string picker_context;
  std::vector<model::PickerItem> picker_rows;
  std::vector<std::string> confirmation;  // key, argument, question, action text
  store::Settings kept_settings;
  int settings_writes = 0;
  std::optional<std::string> offered_update;
  // What the account handed to the group info and the panel's avatar.
  std::vector<std::string> group_calls;
  std::optional<std::string> shown_group;

  void show_toast(const std::string& text) override { toasts.push_back(text); }
  void open_picker(model::PickerMode m, const std::string& title, const std::vector<model::PickerItem>& rows) override {
    mode = m;
    picker_title = title;
    picker_context.clear();
    picker_rows = rows;
  }
  void close_picker() override {
    mode.reset();
    picker_context.clear();
  }
  std::optional<model::PickerMode> picker_mode() const override { return mode; }
  void set_picker_items(const std::vector<model::PickerItem>& rows) override { picker_rows = rows; }
  void set_picker_context(const std::string& context) override { picker_context = context; }
  void set_picker_hint(const std::string& text) override { picker_hint = text; }
  void set_picker_busy(bool busy) override { picker_busy = busy; }
  void close_info_dialog() override { ++info_dialog_closes; }
  void reload_chat_list() override { ++chat_list_reloads; }
  void show_connection_status(std::string_view request, const std::string& text) override {
    connection_status = text;
    connection_status_request = request;
  }
  void request_answered(std::string_view) override { ++requests_answered; }
  std::string picker_hint;
  bool picker_busy = false;
  int info_dialog_closes = 0;
  int chat_list_reloads = 0;
  std::string connection_status;
  std::string connection_status_request;  // the kind of request it was told for
  int requests_answered = 0;
  void ask_confirmation(const std::string& key, const std::string& argument, const std::string& question,
                        const std::string& action_text) override {
    confirmation = {key, argument, question, action_text};
  }
  store::Settings settings() const override { return kept_settings; }
  void store_settings(const store::Settings& s) override {
    kept_settings = s;
    ++settings_writes;
  }
  std::optional<std::string> offered_update_version() const override { return offered_update; }
  void own_avatar_changed() override { ++own_avatar_changes; }
  int own_avatar_changes = 0;
  std::optional<std::string> shown_group_id() const override { return shown_group; }
  std::string open_chat_partner;
  std::string open_chat_partner_id() const override { return open_chat_partner; }
  void upload_group_photo(const std::string& chat_id, const std::filesystem::path& path) override {
    group_calls.push_back("photo:" + chat_id + ":" + path.filename().string());
  }
  void save_group_info() override { group_calls.push_back("save"); }
};

// What the profile panel shows of a user.
struct ShownPanel {
  bool panel_open = false;
  bool loading = false;
  bool is_own = false;
  bool offers_chat = false;
  std::string name, letter, handle, status, about, numeric_id, birthday, error;
};

// The profile panel the chats feature keeps, as the account fills it: what it was last told,
// and the avatars it was asked to show.
struct FakeProfilePanel : ProfilePanel, ShownPanel {
  std::vector<std::string> avatars;
  int clears = 0;

  void open_user(const std::string& shown_name, const std::string& avatar_url, bool own) override {
    avatars.push_back(avatar_url);
    static_cast<ShownPanel&>(*this) = ShownPanel{};
    panel_open = loading = true;
    is_own = own;
    name = shown_name;
    letter = model::avatar_letter(shown_name);
  }
  void show_user_details(const std::string& shown_name, const ProfileView& details, bool offers) override {
    loading = false;
    name = shown_name;
    handle = details.handle;
    status = details.status;
    about = details.about;
    numeric_id = details.numeric_id;
    birthday = details.birthday;
    offers_chat = offers;
    if (!details.avatar_url.empty()) avatars.push_back(details.avatar_url);
  }
  void show_no_details(const std::string& why) override {
    loading = false;
    if (!why.empty()) error = why;
  }
  void show_own_avatar(const std::string& avatar_url) override {
    if (panel_open && is_own) avatars.push_back(avatar_url);
  }
  void close_panel() override {
    panel_open = false;
    avatars.push_back("");
  }
  void clear_panel() override {
    ++clears;
    static_cast<ShownPanel&>(*this) = ShownPanel{};
  }
  ShownProfile shown_user() const override { return {name, handle, std::make_shared<const std::string>(about)}; }
};

// The desktop: the photo dialog waits until the test chooses a file (or cancels).
struct FakeDesktop : platform::Desktop {
  std::vector<std::function<void(std::filesystem::path)>> photo_dialogs;
  std::string theme_colors;
  int sounds = 0;
  bool autostart = false;
  bool autostart_writable = true;
  std::vector<std::string> tooltips;
  int tray_removals = 0;

  void pick_photo(std::function<void(std::filesystem::path)> chosen) override {
    photo_dialogs.push_back(std::move(chosen));
  }
  void apply_theme_colors(const std::string& theme_id) override { theme_colors = theme_id; }
  void play_message_sound() override { ++sounds; }
  void show_tray_balloon(const std::string&, const std::string&) override { ++balloons; }
  int balloons = 0;
  bool autostart_enabled() const override { return autostart; }
  bool set_autostart(bool on) override {
    if (!autostart_writable) return false;
    autostart = on;
    return true;
  }
  void set_tray_tooltip(const std::string& text) override { tooltips.push_back(text); }
  void remove_tray_icon() override { ++tray_removals; }
};

// The account wired to the doubles.
struct Harness {
  std::shared_ptr<FakeApi> api = std::make_shared<FakeApi>();
  window::RecordingAccountView view;
  ManualThreads threads;
  FakeSessionOwner owner;
  FakeShell shell;
  FakeProfilePanel panel;
  FakeDesktop desktop;
  std::unique_ptr<AccountActions> actions;

  Harness() {
    actions = std::make_unique<AccountActions>(api, view, owner, shell, panel, desktop, threads.threads());
    owner.api = api.get();
    owner.session_ended = [this] {
      if (actions) actions->session_ended();
    };
  }

  // Signs in as "u1" without the sign-in flow, as start-up does with a stored session.
  void signed_in(const std::string& user_id = "u1", const std::string& name = "Демо") {
    store::Session s;
    s.access_token = "at-" + user_id;
    s.refresh_token = "rt-" + user_id;
    s.user_id = user_id;
    s.user_name = name;
    owner.current = s;
    owner.saved = s;
    api->set_tokens(s.access_token, s.refresh_token);
  }
};

}  // namespace zz::account::test
