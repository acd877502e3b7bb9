/*
 * Connects the updater's logic to the application state through AppUpdateHost, a thin adapter over
 * a borrowed AppState. Hooks and window callbacks build a host for the length of one call and pass
 * it to the updater with the state's update record. Checks and downloads run on worker threads
 * that never touch the state; their outcomes are posted to the UI thread, where a new host is
 * built to apply them.
 */
#include "main/shell/update_wiring.h"

#include "api/api_client.h"
#include "api/service_host.h"
#include "main/shell/app_state.h"
#include "main/shell/trace_log.h"
#include "main/shell/ui_callbacks.h"
#include "main/shell/ui_thread.h"
#include "main/shell/window_helpers.h"
#include "store/settings.h"

namespace zz {

bool AppUpdateHost::window_shown() const { return s_.window_shown; }

bool AppUpdateHost::signed_in() const { return s_.session.has_value(); }

// An unset hook counts as no active call, so it is tested before being called.
bool AppUpdateHost::call_active() const { return s_.hooks.call_active && s_.hooks.call_active(s_); }

bool AppUpdateHost::transfers_in_progress() const {
  return s_.hooks.transfers_in_progress && s_.hooks.transfers_in_progress(s_);
}

// Hands out a copy: changes to it reach the settings only through save_preferences, which must
// list the same four fields.
updater::UpdatePreferences AppUpdateHost::preferences() const {
  updater::UpdatePreferences p;
  p.auto_update = s_.settings.auto_update;
  p.update_dismissed = s_.settings.update_dismissed;
  p.whats_new_version = s_.settings.whats_new_version;
  p.whats_new_notes = s_.settings.whats_new_notes;
  return p;
}

std::string AppUpdateHost::service_host() const {
  // The zz:: is needed: unqualified, the name would find this member and recurse without end.
  return s_.api_client ? s_.api_client->host() : zz::service_host();
}

void AppUpdateHost::save_preferences(const updater::UpdatePreferences& p) {
  s_.settings.auto_update = p.auto_update;
  s_.settings.update_dismissed = p.update_dismissed;
  s_.settings.whats_new_version = p.whats_new_version;
  s_.settings.whats_new_notes = p.whats_new_notes;
  // The whole settings object is handed over, including the fields the updater does not know
  // about.
  save_settings(s_.settings);
}

void AppUpdateHost::set_flag(std::string_view property, bool value) {
  // Without a window the value is dropped, not kept for a later one.
  if (s_.window) zz::set_flag(*s_.window, property, value);
}

void AppUpdateHost::set_text(std::string_view property, std::string value) {
  if (s_.window) zz::set_text(*s_.window, property, std::move(value));
}

void AppUpdateHost::show_toast(std::string text) { zz::show_toast(s_, text); }

bool AppUpdateHost::start_check(bool manual) {
  if (!s_.api_client) return false;
  // Only the client and the flag are captured, not this or s_: the host is a local of its caller
  // and may be gone while the worker runs. False means that no check was started.
  return spawn_thread(nullptr, [client = s_.api_client, manual] {
    updater::update_check_worker(client, manual, [](updater::UpdateCheckOutcome outcome) {
      post_to_ui([outcome = std::move(outcome)](AppState& s) {
        AppUpdateHost host(s);
        updater::update_check_result(s.update, host, outcome);
      });
    });
  });
}

bool AppUpdateHost::start_download(updater::UpdateOffer offer, bool install_now) {
  if (!s_.api_client) return false;
  updater::UpdateDownloadJob job{std::move(offer), s_.api_client, install_now};
  // The lambda is mutable so that the job can be moved out of its capture; it is therefore good
  // for one run only.
  return spawn_thread(nullptr, [job = std::move(job)]() mutable {
    updater::update_download_worker(std::move(job), [](updater::UpdateDownloadOutcome outcome) {
      post_to_ui([outcome = std::move(outcome)](AppState& s) {
        AppUpdateHost host(s);
        updater::update_download_result(s.update, host, outcome);
      });
    });
  });
}

void AppUpdateHost::quit_app() { zz::quit_app(s_); }

// The hooks capture nothing and use the state passed at each call, so they hold no reference to
// the one wired here.
void wire_update_hooks(AppState& state) {
  state.hooks.startup_update_and_whats_new = [](AppState& s) {
    AppUpdateHost host(s);
    updater::startup_update_and_whats_new(s.update, host);
  };
  state.hooks.periodic_update_check = [](AppState& s) {
    AppUpdateHost host(s);
    updater::periodic_update_check(s.update, host);
  };
}

void register_update_callbacks() {
  register_ui_callback(UiCallback{"on_check_for_updates", {}, false, [](AppState& s, const CallbackArgs&) {
                                    AppUpdateHost host(s);
                                    updater::on_check_for_updates(s.update, host);
                                    return false;
                                  }});
  register_ui_callback(UiCallback{"on_update_now", {}, false, [](AppState& s, const CallbackArgs&) {
                                    AppUpdateHost host(s);
                                    updater::on_update_now(s.update, host);
                                    return false;
                                  }});
  register_ui_callback(UiCallback{"on_auto_update_toggled", {CallbackArg::Flag}, false,
                                  [](AppState& s, const CallbackArgs& a) {
                                    AppUpdateHost host(s);
                                    // A missing or mistyped argument arrives as false, the same as
                                    // switching automatic updates off.
                                    updater::on_auto_update_toggled(s.update, host, arg_flag(a, 0));
                                    return false;
                                  }});
}

std::optional<std::filesystem::path> leftover_program_file() {
  const updater::ProgramPath program = updater::running_program_path();
  // An error and an empty path both end in no result, so old_program_path is never given an empty
  // path.
  if (!program.error.empty() || program.path.empty()) return std::nullopt;
  return updater::old_program_path(program.path);
}

}  // namespace zz
