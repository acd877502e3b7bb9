#include "shell/account_wiring.h"

#include "shell/app_state.h"
#include "shell/confirmation.h"
#include "shell/trace_log.h"
#include "shell/ui_thread.h"
#include "shell/window_helpers.h"
#include "store/settings.h"

namespace zz::shell {

void open_picker(AppState& state, const std::string& mode, const std::string& title,
                 const std::vector<window::ListRow>& rows) {
  state.picker_context.clear();
  window::RootView& w = *state.window;
  w.set_picker_mode(mode);
  w.set_picker_title(title);
  w.set_picker_hint("");
  w.set_picker_search("");
  w.set_picker_busy(false);
  w.set_picker_multi(false);
  w.set_picker_name_shown(false);
  w.set_picker_model(rows);
  w.set_picker_open(true);
}

void close_picker(AppState& state) {
  state.picker_context.clear();
  state.window->set_picker_open(false);
  state.window->set_picker_mode("");
}

std::optional<std::string> open_picker_mode(const AppState& state) {
  if (!state.window->picker_open()) return std::nullopt;
  return state.window->picker_mode();
}

void AccountServices::show_toast(const std::string& text) { zz::shell::show_toast(s_, text); }

void AccountServices::open_picker(const std::string& mode, const std::string& title,
                                  const std::vector<window::ListRow>& rows) {
  zz::shell::open_picker(s_, mode, title, rows);
}

void AccountServices::close_picker() { zz::shell::close_picker(s_); }

std::optional<std::string> AccountServices::picker_mode() const { return open_picker_mode(s_); }

void AccountServices::set_picker_rows(const std::vector<window::ListRow>& rows) { s_.window->set_picker_model(rows); }

void AccountServices::set_picker_context(const std::string& context) { s_.picker_context = context; }

void AccountServices::ask_confirmation(const std::string& key, const std::string& argument,
                                       const std::string& question, const std::string& action_text) {
  request_confirmation(s_, key, argument, question, action_text);
}

store::Settings AccountServices::settings() const { return s_.settings; }

void AccountServices::store_settings(const store::Settings& settings) {
  s_.settings = settings;
  store::save_settings(settings);
}

std::optional<std::string> AccountServices::offered_update_version() const {
  if (!s_.update.offer) return std::nullopt;
  return s_.update.offer->version;
}

void ShellCallbackRoutes::on_confirm_dialog_result(bool confirmed) { zz::shell::on_confirm_dialog_result(s_, confirmed); }

void ShellCallbackRoutes::on_scheduled_action() { on_confirm_dialog_extra(s_); }

void ShellCallbackRoutes::on_picker_item_activated(const std::string& row_id) {
  const std::optional<std::string> mode = open_picker_mode(s_);
  if (mode == "privacy") {
    if (s_.account) s_.account->privacy().picker_choice(s_.picker_context, row_id);
  } else if (mode == "blocked") {
    if (s_.account) s_.account->privacy().blocked_choice(row_id);
  } else if (s_.chat_list) {
    // The chats serve the other modes (or hand a row to the feature that added its mode),
    // after the click's own event.
    ui_single_shot(std::chrono::milliseconds(0), [row_id](AppState& s) {
      if (s.chat_list) s.chat_list->picker_item_activated(row_id);
    });
  } else {
    trace_log("picker row of the \"" + mode.value_or("") + "\" picker dropped: no feature of the program serves it yet");
  }
}

void ShellCallbackRoutes::on_picker_close() {
  if (s_.chat_list) s_.chat_list->close_picker();
  close_picker(s_);
}

}  // namespace zz::shell
