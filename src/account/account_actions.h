#pragma once

// The account actions: sign-in with its challenge and two-step branches, registration,
// recovery, sign-out and session end, the own and other users' profiles, the edit form,
// photos, theme and text size, local switches, blocked users, privacy, two-step verification
// settings, active sessions and the chat menu hand-off.
//
// Everything here runs on the UI thread. The window, the rest of the application state and
// the service are reached only through the three injected parts below, so the actions run
// the same against the real window and client as against test doubles:
//   - AccountApi: the blocking service calls, made on worker threads;
//   - RootProperties: the main window's root properties, by name;
//   - AccountHost: what other subsystems own (session store, socket, chat lists, picker,
//     settings file, toasts, timers). An unset hook does nothing and answers "nothing".
// Workers are started and their results handed back through AccountThreads.
//
// Stale results: every request carries the generation it started under. Sign-in steps carry
// the sign-in generation (raised by "Назад", a finished sign-in and the end of a session);
// settings and own-profile requests carry the account generation (raised by every sign-in
// and every session end); the user profile view carries the view generation of the
// application state and the viewed id. A result whose generation moved on is dropped.

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "account/login.h"
#include "account/rows.h"
#include "api/api_error.h"
#include "store/session.h"
#include "store/settings.h"

namespace zz::account {

using Json = nlohmann::json;

// Blocking service calls. Called on worker threads, except the token calls.
class AccountApi {
 public:
  struct PublicReply {
    int status = 0;
    Json body;  // null when the answer was not JSON
  };
  virtual ~AccountApi() = default;
  // Unauthenticated POST of the sign-in forms: every HTTP status is an answer; only an
  // unreachable server is an error.
  virtual ApiResult<PublicReply> post_public(const std::string& path, const Json& body) = 0;
  // Authenticated request with the client's token and one token renewal on 401. A null
  // body sends none.
  virtual ApiResult<Json> request(const std::string& method, const std::string& path,
                                  const Json& body) = 0;
  // Authenticated multipart upload of one file part, streamed from the file.
  virtual ApiResult<Json> upload(const std::string& path, const std::string& field,
                                 const std::string& file_path, const std::string& file_name,
                                 const std::string& mime_type) = 0;
  // A request with exactly this bearer token and no renewal: the sign-out of a session
  // whose tokens are being cleared.
  virtual ApiResult<Json> request_with_token(const std::string& method, const std::string& path,
                                             const Json& body, const std::string& access_token) = 0;
  virtual void set_tokens(std::optional<std::string> access, std::optional<std::string> refresh) = 0;
  virtual std::optional<std::string> access_token() const = 0;
};

// The main window's root properties, by their names.
class RootProperties {
 public:
  virtual ~RootProperties() = default;
  virtual void set_bool(std::string_view name, bool value) = 0;
  virtual void set_int(std::string_view name, int value) = 0;
  virtual void set_text(std::string_view name, const std::string& value) = 0;
  // Replaces a list model whole.
  virtual void set_rows(std::string_view name, const std::vector<Row>& rows) = 0;
  virtual bool get_bool(std::string_view name) const = 0;
  virtual std::string get_text(std::string_view name) const = 0;
};

// Hooks into what other subsystems own.
struct AccountHost {
  // Application state: the view generation (sign-in, sign-out and opening a chat raise it).
  std::function<std::uint64_t()> view_generation;
  std::function<void()> raise_view_generation;

  // The session of the application state and "session.bin".
  std::function<std::optional<Session>()> session;
  std::function<void(std::optional<Session>)> set_session;
  std::function<bool(const Session&)> save_session;  // false: the file could not be written
  std::function<void()> delete_session_file;

  // Stores the session, raises the view generation, sets `signed_in` and `own_name`, loads
  // the chat list and starts the socket thread. The own profile is loaded by the actions.
  std::function<void(const Session&)> enter_signed_in_state;

  // Session end.
  std::function<void(const std::string& source)> hang_up_call;
  std::function<void()> stop_socket;  // Shutdown to the socket thread; drops the sender
  // Empties the chat and message lists and their models, the open chat, the pending read
  // mark and the chat of the last notification.
  std::function<void()> clear_session_data;
  std::function<void(const std::string&)> set_tray_tooltip;
  std::function<void()> show_window_if_never_shown;
  // Closes the overlays the account actions do not own: picker, confirmation dialog (and
  // forgets the pending confirmation) and media viewer.
  std::function<void()> close_overlays;

  std::function<void(const std::string&)> show_toast;
  // A zero-delay single-shot UI timer.
  std::function<void(std::function<void()>)> defer;

  // Profile panel.
  std::function<void(const std::string& name, const std::string& avatar_url)> profile_panel_header;
  std::function<void(const std::string& url)> show_profile_avatar;  // with its one retry
  std::function<void()> refresh_profile_contact_flags;
  std::function<bool()> contacts_empty;
  std::function<void()> load_contacts;
  // The open chat's partner id: nothing without an open chat found in the chat list.
  std::function<std::optional<std::string>()> open_chat_partner_id;
  std::function<std::optional<std::string>()> info_panel_chat_id;
  std::function<void(const std::string& chat_id, const std::string& title,
                     const std::string& description)> start_group_info_save;

  // Own avatar: asks the media loader; fills `own_avatar_image`/`own_avatar_shown` when it has it.
  std::function<void(const std::string& url)> request_own_avatar;
  // The photo picker (file dialog and checks); it calls upload_own_avatar.
  std::function<void()> pick_avatar;

  // Picker dialog and confirmations.
  std::function<void(const std::string& mode, const std::string& title, const std::vector<Row>& items)>
      open_picker;
  std::function<void()> close_picker;
  std::function<std::optional<std::string>()> picker_mode;  // nothing while closed
  std::function<void(const std::vector<Row>& items)> set_picker_items;
  std::function<void(const std::string& context)> set_picker_context;
  std::function<void(const std::string& key, const std::string& argument, const std::string& question,
                     const std::string& action_text)> ask_confirmation;

  // Chats.
  std::function<void()> load_chat_list;
  std::function<void(const std::string& key)> chat_menu_action;

  // Settings ("settings.json"), theme colours, sound and start with Windows.
  std::function<Settings()> settings;
  std::function<void(const Settings&)> store_settings;  // keeps and saves them
  std::function<void(const std::string& theme_id)> apply_theme_colors;
  std::function<void()> play_message_sound;
  std::function<std::optional<std::string>()> offered_update_version;
  std::function<bool(bool on)> set_autostart;
  std::function<bool()> autostart_enabled;
};

struct AccountThreads {
  std::function<void(std::function<void()>)> run_worker;  // starts the work off the UI thread
  std::function<void(std::function<void()>)> post_to_ui;  // hands a closure back
};

// What the account actions keep in the application state.
struct AccountState {
  PendingLogin pending_login;
  bool auth_busy = false;
  std::uint64_t sign_in_generation = 0;
  bool two_factor_enabled = false;
  std::optional<std::string> pending_two_factor_mode;  // "2fa-on" or "2fa-off"
  Json privacy_settings;                               // null until the own profile is loaded
  std::string own_avatar_url;
  std::optional<std::string> viewed_profile_id;
  std::vector<Row> blocked_items;
  bool session_write_failure_shown = false;
};

inline constexpr std::string_view kSessionExpiredText = "Сеанс истёк, войдите снова";
inline constexpr std::string_view kSessionNotSavedText =
    "Не удалось сохранить вход на этом компьютере: после перезапуска нужно будет войти снова";

class AccountActions {
 public:
  AccountActions(std::shared_ptr<AccountApi> api, RootProperties& props, AccountHost host,
                 AccountThreads threads);
  ~AccountActions();
  AccountActions(const AccountActions&) = delete;
  AccountActions& operator=(const AccountActions&) = delete;

  const AccountState& state() const { return state_; }
  std::uint64_t account_generation() const { return account_generation_->load(); }
  // The clock of "today" in times shown; tests fix it.
  void set_clock(std::function<std::time_t()> now) { now_ = std::move(now); }

  // Sign-in screens.
  void on_login(const std::string& email, const std::string& password);
  void on_select_login_method(const std::string& method);
  void on_submit_login_code(const std::string& code);
  void on_sign_in_back();
  void on_register(const std::string& name, const std::string& email, const std::string& password);
  void on_forgot_password(const std::string& email);

  // Session end.
  void on_logout();
  void end_session(const std::string& message);
  // The common error step of signed-in actions: an expired session ends it, anything else
  // goes to the status line.
  void handle_request_error(const ApiError& error);
  void store_refreshed_tokens(const std::string& access, const std::optional<std::string>& refresh);

  // Profiles.
  void load_own_profile();
  void open_user_profile(const std::string& user_id, const std::string& name,
                         const std::string& avatar_url);
  void open_own_profile();
  void close_profile_panel();
  void open_profile_edit_form();
  void on_save_edit_form();
  void on_pick_photo();
  // The photo picker's checked choice for the own avatar: shows "Загрузка фото…", uploads
  // the file, then sets it as the avatar.
  void upload_own_avatar(const std::string& file_path, const std::string& file_name,
                         const std::string& mime_type);

  // Theme, text size and local switches.
  void apply_theme(const std::string& theme_id);
  void on_theme_selected(const std::string& theme_id) { apply_theme(theme_id); }
  void on_font_size_changed(int size);
  void on_sound_toggled(bool on);
  void on_notify_toggled(bool on);
  void on_autostart_toggled(bool on);
  void on_info_dialog_closed(bool dont_show);
  void save_file_result(const ApiResult<std::string>& result);

  // Blocked users.
  void on_open_blocked_users();
  void blocked_picker_choice(const std::string& user_id);  // a row of the "blocked" picker
  void confirm_unblock(const std::string& user_id);        // the confirmed "unblock"

  // Privacy.
  void refresh_privacy_view();
  void on_open_privacy_settings(const std::string& key);
  void open_privacy_picker(const std::string& key);
  void privacy_picker_choice(const std::string& key, const std::string& value);
  void on_read_receipts_toggled(bool on);
  void save_privacy_setting(const std::string& key, const Json& value);

  // Two-step verification and sessions.
  void on_request_2fa_change(bool enabled);
  void on_confirm_2fa_change(const std::string& code);
  void on_two_factor_dialog_cancel();
  void load_security_overview();
  void on_revoke_session(const std::string& session_id);
  void on_revoke_other_sessions();
  // The settings tab was opened: start with Windows, own profile and security overview.
  void on_settings_tab_opened();

  void on_chat_menu_action(const std::string& key);

 private:
  using Result = ApiResult<Json>;
  using PublicResult = ApiResult<AccountApi::PublicReply>;

  void revoke_sessions(std::string path, std::string done_text);
  bool sign_in_answer_usable(std::uint64_t generation, const PublicResult& result);

  // Runs `work` on a worker; `work` gets a poster that hands a member call back to the UI
  // thread, where it is dropped when the actions are gone.
  using UiCall = std::function<void(AccountActions&)>;
  using Poster = std::function<void(UiCall)>;
  void run(std::function<void(Poster)> work);
  void defer(std::function<void(AccountActions&)> fn);

  void set_auth_busy(bool busy);
  void login_result(std::uint64_t generation, const PublicResult& result);
  void apply_login_result(const LoginReply& reply);
  void select_method_result(std::uint64_t generation, const std::string& challenge_id,
                            const PublicResult& result);
  void login_confirm_result(std::uint64_t generation, const PublicResult& result);
  void register_result(std::uint64_t generation, const std::string& typed_email,
                       const PublicResult& result);
  void persist_session(const Session& session);
  void reset_account_state();
  // True when the error was an expired session, which has then been ended.
  bool ends_expired_session(const ApiError& error);
  bool current(std::uint64_t account_generation) const;

  std::shared_ptr<AccountApi> api_;
  RootProperties& props_;
  AccountHost host_;
  AccountThreads threads_;
  AccountState state_;
  // Read by workers between their requests, so that a photo uploaded for one account is
  // never put on the next one.
  std::shared_ptr<std::atomic<std::uint64_t>> account_generation_;
  std::shared_ptr<int> alive_;
  std::function<std::time_t()> now_;
};

// Root properties kept in memory: the tests' window, and a record of what was written.
class PropertyStore : public RootProperties {
 public:
  void set_bool(std::string_view name, bool value) override;
  void set_int(std::string_view name, int value) override;
  void set_text(std::string_view name, const std::string& value) override;
  void set_rows(std::string_view name, const std::vector<Row>& rows) override;
  bool get_bool(std::string_view name) const override;
  std::string get_text(std::string_view name) const override;
  int get_int(std::string_view name) const;
  std::vector<Row> get_rows(std::string_view name) const;
  bool has(std::string_view name) const;

 private:
  std::map<std::string, Json, std::less<>> values_;
  std::map<std::string, std::vector<Row>, std::less<>> rows_;
};

}  // namespace zz::account
