#pragma once

// The self-updater inside the application: its host over the application state, the two
// timer actions and the window callbacks it serves.

#include <filesystem>
#include <string>
#include <vector>

#include "updater/update_flow.h"
#include "window/updater_callbacks.h"

namespace zz::shell {

struct AppState;

class AppUpdateHost : public updater::UpdateHost {
 public:
  explicit AppUpdateHost(AppState& state) : s_(state) {}

  bool window_shown() const override;
  bool signed_in() const override;
  bool call_active() const override;
  bool transfers_in_progress() const override;
  updater::UpdatePreferences preferences() const override;
  std::string service_host() const override;
  void save_preferences(const updater::UpdatePreferences& preferences) override;
  window::UpdaterView& window() override;
  void show_toast(std::string text) override;
  bool start_check(bool manual) override;
  bool start_download(updater::UpdateOffer offer, bool install_now) override;
  void quit_app() override;
  void ask_install_during_transfers() override;

 private:
  AppState& s_;
};

// The timer actions: 5 s after start; every 6 hours.
void run_startup_update_check(AppState& state);
void run_periodic_update_check(AppState& state);

// The window callbacks the updater serves.
class UpdaterCallbackRoutes final : public window::UpdaterCallbacks {
 public:
  explicit UpdaterCallbackRoutes(AppState& state) : s_(state) {}
  void on_check_for_updates() override;
  void on_update_now() override;
  void on_auto_update_toggled(bool on) override;
  void on_info_dont_show_again_toggled(bool on) override;

 private:
  AppState& s_;
};

// The program file an update left behind ("exe.old" beside the running program), if the
// running program's path is known.
std::optional<std::filesystem::path> leftover_program_file();

}  // namespace zz::shell
