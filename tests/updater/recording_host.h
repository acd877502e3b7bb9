#pragma once

// An UpdateHost that records what the flow does: the window's values and writes (a recording
// window), toasts, saved settings, the workers it asks for and the programs it starts. The "running program" is a file in a
// scratch folder, so the install's file moves are real.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "updater/update_flow.h"
#include "window/recording_updater_view.h"

namespace zz::test {

class RecordingHost : public updater::UpdateHost {
 public:
  // Reads the flow sees.
  bool shown = true;
  bool session = true;
  bool call = false;
  bool transfers = false;
  updater::UpdatePreferences prefs;
  std::string host = "svc.test";
  std::filesystem::path program;          // the "running program" file
  std::string program_error;              // set: the program path is unknown
  std::string start_error;                // set: starting the new program fails
  bool workers_start = true;              // false: threads cannot be started
  bool real_start = false;                // true: the new program is really started

  // What the flow did.
  window::RecordingUpdaterView view;
  std::vector<std::string> toasts;
  int saves = 0;
  std::vector<bool> checks;                                       // manual flag of each check
  std::vector<std::pair<updater::UpdateOffer, bool>> downloads;   // offer, install_now
  std::vector<std::pair<std::filesystem::path, std::vector<std::string>>> started;
  int quits = 0;
  int install_questions = 0;  // asks whether to install though an upload is running

  bool window_shown() const override { return shown; }
  bool signed_in() const override { return session; }
  bool call_active() const override { return call; }
  bool transfers_in_progress() const override { return transfers; }
  updater::UpdatePreferences preferences() const override { return prefs; }
  std::string service_host() const override { return host; }
  void save_preferences(const updater::UpdatePreferences& p) override {
    prefs = p;
    ++saves;
  }
  window::UpdaterView& window() override { return view; }
  void show_toast(std::string text) override { toasts.push_back(std::move(text)); }
  bool start_check(bool manual) override {
    if (workers_start) checks.push_back(manual);
    return workers_start;
  }
  bool start_download(updater::UpdateOffer offer, bool install_now) override {
    if (workers_start) downloads.emplace_back(std::move(offer), install_now);
    return workers_start;
  }
  updater::ProgramPath program_path() const override { return {program, program_error}; }
  std::string start_program(const std::filesystem::path& p, const std::vector<std::string>& args) override {
    started.emplace_back(p, args);
    if (real_start) return updater::start_detached_program(p, args);
    return start_error;
  }
  void quit_app() override { ++quits; }
  void ask_install_during_transfers() override { ++install_questions; }
};

}  // namespace zz::test
