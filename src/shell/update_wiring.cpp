/*
 * Connects the updater's flow to the application. Timer actions and window callbacks each build a
 * short-lived AppUpdateHost around the state and pass it to the updater, which asks its questions
 * and gives its orders through it. Checks and downloads run on a worker; their outcome is posted
 * back to the UI thread, where a new host is built to apply it to the updater's part of the state.
 */
#include "shell/update_wiring.h"

#include "api/api_client.h"
#include "api/service_host.h"
#include "messages/messages_feature.h"
#include "shell/app_state.h"
#include "shell/call_wiring.h"
#include "shell/confirmation.h"
#include "shell/trace_log.h"
#include "shell/ui_thread.h"
#include "shell/window_helpers.h"
#include "store/settings.h"

namespace zz::shell {

bool AppUpdateHost::window_shown() const { return s_.window_shown; }

bool AppUpdateHost::signed_in() const { return s_.session.has_value(); }

// The qualifier selects the free function; the bare name would find this member itself.
bool AppUpdateHost::call_active() const { return shell::call_active(s_); }

// Files and voice notes still uploading would be cut off by a restart.
bool AppUpdateHost::transfers_in_progress() const { return s_.messages && s_.messages->uploads_running(); }

updater::UpdatePreferences AppUpdateHost::preferences() const {
  // These four fields are copied by hand here and in save_preferences; a new preference must be
  // added to both or it is lost on the way.
  updater::UpdatePreferences p;
  p.auto_update = s_.settings.auto_update;
  p.update_dismissed = s_.settings.update_dismissed;
  p.whats_new_version = s_.settings.whats_new_version;
  p.whats_new_notes = s_.settings.whats_new_notes;
  return p;
}

std::string AppUpdateHost::service_host() const {
  // Before a client exists the host name comes from the general setting of the api layer.
  return s_.api_client ? s_.api_client->host() : zz::api::service_host();
}

void AppUpdateHost::save_preferences(const updater::UpdatePreferences& p) {
  s_.settings.auto_update = p.auto_update;
  s_.settings.update_dismissed = p.update_dismissed;
  s_.settings.whats_new_version = p.whats_new_version;
  s_.settings.whats_new_notes = p.whats_new_notes;
  // The settings in memory are already changed here, so the new values hold for this run even if
  // the write fails.
  save_settings_or_tell(s_);
}

window::UpdaterView& AppUpdateHost::window() { return s_.updater_window(); }

void AppUpdateHost::show_toast(std::string text) { zz::shell::show_toast(s_, text); }

// True means only that a worker took the check; its result arrives later through
// update_check_result. False means there is no client or no worker.
bool AppUpdateHost::start_check(bool manual) {
  if (!s_.api_client) return false;
  // Captures its own copy of the client and not this: the host usually lives on the stack of a
  // callback that has returned long before the worker ends.
  return run_on_worker(nullptr, [client = s_.api_client, manual] {
    updater::update_check_worker(client, manual, [](updater::UpdateCheckOutcome outcome) {
      post_to_ui([outcome = std::move(outcome)](AppState& s) {
        // The state is the one lent to the posted action, so if none is installed by then, the
        // outcome is dropped.
        AppUpdateHost host(s);
        updater::update_check_result(s.update, host, outcome);
      });
    });
  });
}

bool AppUpdateHost::start_download(updater::UpdateOffer offer, bool install_now) {
  if (!s_.api_client) return false;
  updater::UpdateDownloadJob job{std::move(offer), s_.api_client, install_now};
  // mutable lets the body move the job out, which leaves nothing for a second run; the body is
  // meant to run once.
  return run_on_worker(nullptr, [job = std::move(job)]() mutable {
    updater::update_download_worker(std::move(job), [](updater::UpdateDownloadOutcome outcome) {
      post_to_ui([outcome = std::move(outcome)](AppState& s) {
        AppUpdateHost host(s);
        updater::update_download_result(s.update, host, outcome);
      });
    });
  });
}

void AppUpdateHost::quit_app() { zz::shell::quit_app(s_); }

void AppUpdateHost::ask_install_during_transfers() {
  request_confirmation(s_, "update-now", "", std::string(kUploadStillRunning) + " Обновить сейчас? Отправка прервётся.",
                       "Обновить");
}

void run_startup_update_check(AppState& state) {
  AppUpdateHost host(state);
  updater::startup_update_and_whats_new(state.update, host);
}

void run_periodic_update_check(AppState& state) {
  AppUpdateHost host(state);
  updater::periodic_update_check(state.update, host);
}

void UpdaterCallbackRoutes::on_check_for_updates() {
  AppUpdateHost host(s_);
  updater::on_check_for_updates(s_.update, host);
}

void UpdaterCallbackRoutes::on_update_now() {
  AppUpdateHost host(s_);
  updater::on_update_now(s_.update, host);
}

void UpdaterCallbackRoutes::on_auto_update_toggled(bool on) {
  AppUpdateHost host(s_);
  updater::on_auto_update_toggled(s_.update, host, on);
}

void UpdaterCallbackRoutes::on_info_dont_show_again_toggled(bool on) {
  AppUpdateHost host(s_);
  updater::on_info_dont_show_again_toggled(host, on);
}

std::optional<std::filesystem::path> leftover_program_file() {
  const updater::ProgramPath program = updater::running_program_path();
  // With an error or an empty path there is nothing to derive the old file's name from, so no path
  // is answered.
  if (!program.error.empty() || program.path.empty()) return std::nullopt;
  return updater::old_program_path(program.path);
}

}  // namespace zz::shell
