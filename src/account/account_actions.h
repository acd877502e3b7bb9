#pragma once

// The account: sign-in, profiles, privacy, security and preferences, one part each, over one
// shared context. AccountActions owns the parts, hands them out, and serves the window's
// account callbacks by forwarding to them.
//
// The window is reached through window::AccountView, the session through SessionOwner, the
// shell's dialogs and settings through ShellServices, the profile panel (the chats feature's)
// through ProfilePanel and the desktop through platform::Desktop; the service through
// AccountApi. UI thread only.

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "account/account_api.h"
#include "account/account_context.h"
#include "account/account_host.h"
#include "account/preference_actions.h"
#include "account/privacy_actions.h"
#include "account/profile_actions.h"
#include "account/profile_panel.h"
#include "account/security_actions.h"
#include "account/sign_in_actions.h"
#include "platform/desktop.h"
#include "window/account_callbacks.h"
#include "window/account_view.h"

namespace zz::account {

class AccountActions : public window::AccountCallbacks {
 public:
  AccountActions(std::shared_ptr<AccountApi> api, window::AccountView& view, SessionOwner& owner, ShellServices& shell,
                 ProfilePanel& profile_panel, platform::Desktop& desktop, AccountThreads threads);
  ~AccountActions() override;
  AccountActions(const AccountActions&) = delete;
  AccountActions& operator=(const AccountActions&) = delete;

  SignInActions& sign_in() { return sign_in_; }
  ProfileActions& profile() { return profile_; }
  PrivacyActions& privacy() { return privacy_; }
  SecurityActions& security() { return security_; }
  PreferenceActions& preferences() { return preferences_; }

  const AccountState& state() const { return ctx_.state; }
  // The clock of "today" in the times the account shows (the system's until set).
  void set_clock(std::function<std::time_t()> now) { ctx_.now = std::move(now); }
  std::uint64_t account_generation() const { return ctx_.account_generation(); }
  // The local day changed: the times the account's lists show are made against the new day.
  void local_day_changed() { security_.local_day_changed(ctx_.now()); }

  // Called by the session owner while it ends the session: every part forgets the account,
  // and whatever is still on its way for it is dropped.
  void session_ended();
  // A session began for this user: the header's own name, the sign-in form idle.
  void session_entered(const std::string& user_name);
  // The sign-in form's line after a sign-out: why the session ended (empty when asked for).
  void show_sign_out_notice(const std::string& notice) { sign_in_.show_notice(notice); }
  // The stored choices the settings page shows (notifications, sounds, start with the
  // desktop, message font size).
  void show_stored_choices() { preferences_.show_stored_choices(); }
  // The common error step of signed-in requests made elsewhere: an expired session goes to
  // SessionOwner::session_expired(), anything else to the status line.
  void handle_request_error(const api::ApiError& error, std::string_view request);
  // A downloaded file's save: the saved path or the failure as a notice.
  void save_file_result(const api::ApiResult<std::string>& result);

  // window::AccountCallbacks
  void on_login(const std::string& email, const std::string& password) override;
  void on_select_login_method(const std::string& method_id) override;
  void on_submit_login_code(const std::string& code) override;
  void on_sign_in_back() override;
  void on_register(const std::string& name, const std::string& email, const std::string& password) override;
  void on_forgot_password(const std::string& email) override;
  void on_logout() override;
  void on_open_own_profile() override;
  void on_profile_panel_close() override;
  void on_edit_profile() override;
  void on_save_edit_form() override;
  void on_edit_form_close() override;
  void on_edit_form_name_edited(const std::string& text) override;
  void on_edit_form_username_edited(const std::string& text) override;
  void on_edit_form_bio_edited(const std::string& text) override;
  void on_pick_photo() override;
  // The settings tab's share of a side-tab switch (the chats feature owns the switch).
  void on_side_tab_selected(int tab);
  void on_theme_selected(const std::string& theme_id) override;
  void on_font_size_changed(int size) override;
  void on_sound_toggled(bool on) override;
  void on_notify_toggled(bool on) override;
  void on_autostart_toggled(bool on) override;
  void on_info_dialog_closed(bool dont_show_again) override;
  void on_open_blocked_users() override;
  void on_open_privacy_settings(const std::string& key) override;
  void on_read_receipts_toggled(bool on) override;
  void on_request_2fa_change(bool enable) override;
  void on_confirm_2fa_change(const std::string& code) override;
  void on_two_factor_dialog_cancel() override;
  void on_revoke_session(const std::string& session_id) override;
  void on_revoke_other_sessions() override;

 private:
  AccountContext ctx_;
  PrivacyActions privacy_;
  SecurityActions security_;
  ProfileActions profile_;
  SignInActions sign_in_;
  PreferenceActions preferences_;
};

}  // namespace zz::account
