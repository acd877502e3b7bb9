/*
 * Routes the window's account callbacks and the session owner's events to five parts built over
 * one shared context, ctx_. Callbacks go straight through with no checks of their own, so
 * conditions and state live in the parts and in ctx_.state. The end of a session is the one event
 * handed to every part, and the account generation is raised before it. Request errors from
 * elsewhere and the results of saved files go through the error steps of ctx_, so an expired
 * session reaches the owner by the same path as for the parts.
 */
#include "account/account_actions.h"

#include "platform/trace.h"

namespace zz::account {

// Members are built in the order the class declares them, not the order of this list. ctx_ has to
// stay first, privacy_ ahead of profile_, and profile_ and security_ ahead of the parts that take
// them; moving a declaration would hand a constructor a part not yet built. The view, owner, shell
// and desktop are kept as references and must outlive this object.
AccountActions::AccountActions(std::shared_ptr<AccountApi> api, window::AccountView& view, SessionOwner& owner,
                               ShellServices& shell, ProfilePanel& profile_panel, platform::Desktop& desktop,
                               AccountThreads threads)
    : ctx_(std::move(api), view, owner, shell, desktop, std::move(threads)),
      privacy_(ctx_),
      security_(ctx_),
      profile_(ctx_, privacy_, profile_panel),
      sign_in_(ctx_, profile_),
      preferences_(ctx_, profile_, security_) {}

// Destruction runs in reverse, so the parts go first and the context they refer to goes last.
AccountActions::~AccountActions() = default;

void AccountActions::session_ended() {
  // Raised before any part is reset: a request started under generation 4 no longer passes
  // ctx_.current(4) once the counter is 5, so its late result cannot refill state cleared below.
  ctx_.raise_account_generation();
  sign_in_.session_ended();
  profile_.session_ended();
  security_.session_ended();
  privacy_.session_ended();
  preferences_.session_ended();
}

void AccountActions::session_entered(const std::string& user_name) {
  profile_.session_entered(user_name);
  sign_in_.session_entered();
}

void AccountActions::handle_request_error(const api::ApiError& error, std::string_view request) {
  ctx_.handle_request_error(error, request);
}

void AccountActions::save_file_result(const api::ApiResult<std::string>& result) {
  // An expired session gets no save notice: the check itself hands the error to the owner, whose
  // sign-out brings its own text. Only other failures reach the toast.
  if (result) {
    ctx_.shell.show_toast("Сохранено: " + result.value());
  } else if (!ctx_.ends_expired_session(result.error())) {
    ctx_.shell.show_toast(zz::api::failure_notice("Не удалось сохранить: ", result.error()));
  }
}

void AccountActions::on_login(const std::string& email, const std::string& password) {
  sign_in_.login(email, password);
}
void AccountActions::on_select_login_method(const std::string& method_id) { sign_in_.select_method(method_id); }
// Brings the code alone; the sign-in it belongs to has to come from what the earlier steps left in
// the shared state.
void AccountActions::on_submit_login_code(const std::string& code) { sign_in_.submit_code(code); }
void AccountActions::on_sign_in_back() { sign_in_.back(); }
void AccountActions::on_register(const std::string& name, const std::string& email, const std::string& password) {
  sign_in_.register_account(name, email, password);
}
void AccountActions::on_forgot_password(const std::string& email) { sign_in_.forgot_password(email); }
void AccountActions::on_logout() { sign_in_.logout(); }

void AccountActions::on_open_own_profile() { profile_.open_own_profile(); }
void AccountActions::on_profile_panel_close() { profile_.close_panel(); }
void AccountActions::on_edit_profile() { profile_.open_edit_form(); }
void AccountActions::on_save_edit_form() { profile_.save_edit_form(); }
void AccountActions::on_edit_form_close() { profile_.close_edit_form(); }
// The three text callbacks meet in one method, told apart by the EditFormField value, so a new
// field needs both a value and a callback.
void AccountActions::on_edit_form_name_edited(const std::string& text) {
  profile_.edit_form_edited(EditFormField::name, text);
}
void AccountActions::on_edit_form_username_edited(const std::string& text) {
  profile_.edit_form_edited(EditFormField::username, text);
}
void AccountActions::on_edit_form_bio_edited(const std::string& text) {
  profile_.edit_form_edited(EditFormField::bio, text);
}
void AccountActions::on_pick_photo() { profile_.pick_photo(); }

void AccountActions::on_side_tab_selected(int tab) { preferences_.side_tab_selected(tab); }
void AccountActions::on_theme_selected(const std::string& theme_id) { preferences_.apply_theme(theme_id); }
void AccountActions::on_font_size_changed(int size) { preferences_.set_font_size(size); }
void AccountActions::on_sound_toggled(bool on) { preferences_.set_sound(on); }
void AccountActions::on_notify_toggled(bool on) { preferences_.set_notify(on); }
void AccountActions::on_autostart_toggled(bool on) { preferences_.set_autostart(on); }
void AccountActions::on_info_dialog_closed(bool dont_show_again) { preferences_.close_info_dialog(dont_show_again); }

void AccountActions::on_open_blocked_users() { privacy_.open_blocked_users(); }
void AccountActions::on_open_privacy_settings(const std::string& key) { privacy_.open_setting(key); }
void AccountActions::on_read_receipts_toggled(bool on) { privacy_.set_read_receipts(on); }

void AccountActions::on_request_2fa_change(bool enable) { security_.request_two_factor_change(enable); }
// Does not say whether two-factor is being turned on or off: that was given to
// on_request_2fa_change and is kept between the two calls as the pending mode.
void AccountActions::on_confirm_2fa_change(const std::string& code) { security_.confirm_two_factor_change(code); }
void AccountActions::on_two_factor_dialog_cancel() { security_.cancel_two_factor_dialog(); }
void AccountActions::on_revoke_session(const std::string& session_id) { security_.revoke_session(session_id); }
void AccountActions::on_revoke_other_sessions() { security_.revoke_other_sessions(); }

}  // namespace zz::account
