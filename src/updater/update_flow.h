#pragma once

// The UI-thread side of the self-updater: when checks run, how their outcomes reach the
// settings page, the update banner and the info dialog, when the offered file is downloaded
// and installed, and the what's-new dialog after an update.
//
// Everything here runs on the UI thread. The application owns an UpdateState and hands each
// call an UpdateHost: its window, settings, toasts, workers and process control. Nothing here
// knows the toolkit, so the whole flow runs in tests against a recording host and window.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "updater/update_check.h"
#include "updater/update_install.h"
#include "updater/update_state.h"

namespace zz::window {
class UpdaterView;
}  // namespace zz::window

namespace zz::updater {

// The settings the flow reads and writes ("auto_update", "update_dismissed",
// "whats_new_version", "whats_new_notes").
struct UpdatePreferences {
  bool auto_update = true;
  std::string update_dismissed;
  std::string whats_new_version;
  std::string whats_new_notes;
};

// What the flow needs of the application.
class UpdateHost {
 public:
  virtual ~UpdateHost() = default;

  virtual bool window_shown() const = 0;   // the main window is shown (not hidden in the tray)
  virtual bool signed_in() const = 0;      // a session is present
  virtual bool call_active() const = 0;    // a call exists
  // An upload or a file download of the user's is running. An automatic install never
  // cuts one off; it waits for a later check.
  virtual bool transfers_in_progress() const = 0;
  virtual UpdatePreferences preferences() const = 0;
  virtual std::string service_host() const = 0;

  // Copies the values into the settings and saves the settings file.
  virtual void save_preferences(const UpdatePreferences& preferences) = 0;
  // The main window: the settings page's switch and status, the update banner and the info
  // dialog ("update" offers, "whats-new" after an update).
  virtual window::UpdaterView& window() = 0;
  virtual void show_toast(std::string text) = 0;

  // Start a detached worker running update_check_worker / update_download_worker whose
  // outcome is posted back to update_check_result / update_download_result on the UI thread.
  // False when the thread could not be started.
  virtual bool start_check(bool manual) = 0;
  virtual bool start_download(UpdateOffer offer, bool install_now) = 0;

  // The install: the running program file, starting the new one, and the orderly end.
  virtual ProgramPath program_path() const { return running_program_path(); }
  virtual std::string start_program(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    return start_detached_program(program, arguments);
  }
  virtual void quit_app() = 0;
  // An asked install would cut off a running upload: the user is asked first, and a yes
  // comes back as install_despite_transfers.
  virtual void ask_install_during_transfers() = 0;
};

// Starts a check unless a check or download is running (then the request is dropped).
void check_for_updates(UpdateState& state, UpdateHost& host, bool manual);
// The posted outcome of a check.
void update_check_result(UpdateState& state, UpdateHost& host, const UpdateCheckOutcome& outcome);
// The user chose to install though an upload is running: the downloaded file is installed.
void install_despite_transfers(UpdateState& state, UpdateHost& host);
// Downloads the offer, or installs the file already downloaded when install_now is set.
void download_or_install_update(UpdateState& state, UpdateHost& host, bool install_now);
// The posted outcome of a download.
void update_download_result(UpdateState& state, UpdateHost& host, const UpdateDownloadOutcome& outcome);
// Swaps the verified file in and restarts; on success the host is asked to quit.
void apply_update_and_restart(UpdateState& state, UpdateHost& host, const std::filesystem::path& new_file);

// UI callbacks.
void on_check_for_updates(UpdateState& state, UpdateHost& host);
void on_update_now(UpdateState& state, UpdateHost& host);
void on_auto_update_toggled(UpdateState& state, UpdateHost& host, bool on);
// The info dialog's "don't show again" box was ticked or cleared.
void on_info_dont_show_again_toggled(UpdateHost& host, bool on);
// The settings page's version line and auto-update switch, from the stored choice.
void show_update_choices(UpdateHost& host);
// The info dialog ("update" or "whats-new") is put away.
void close_info_dialog(UpdateHost& host);

// Timer actions: once 5 s after start, and every 6 hours (first run 6 hours after start).
inline constexpr int kStartupCheckDelayMs = 5000;
inline constexpr int kPeriodicCheckIntervalMs = 21600 * 1000;
void startup_update_and_whats_new(UpdateState& state, UpdateHost& host);
void periodic_update_check(UpdateState& state, UpdateHost& host);

}  // namespace zz::updater
