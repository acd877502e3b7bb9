#pragma once

// The account actions inside the application: their window view (root properties over the
// main window), their host (what the rest of the application owns) and the window callbacks
// they serve.

#include <memory>
#include <string_view>
#include <vector>

#include "account/account_actions.h"
#include "main/shell/main_window.h"

namespace zz {

struct AppState;

// The account actions' root properties over the shell's window view. Rows become model rows
// with the roles "id", "title", "subtitle", "letter", "avatar_url" and "flag", keyed by "id".
class WindowRootProperties : public account::RootProperties {
 public:
  explicit WindowRootProperties(std::shared_ptr<MainWindow> window) : window_(std::move(window)) {}
  void set_bool(std::string_view name, bool value) override;
  void set_int(std::string_view name, int value) override;
  void set_text(std::string_view name, const std::string& value) override;
  void set_rows(std::string_view name, const std::vector<account::Row>& rows) override;
  bool get_bool(std::string_view name) const override;
  std::string get_text(std::string_view name) const override;

 private:
  std::shared_ptr<MainWindow> window_;
};

std::vector<WindowRow> window_rows(const std::vector<account::Row>& rows);

// The host over the application state. The state owns the actions, so the hooks reach it
// directly; they run on the UI thread while the state is borrowed. Hooks that need the
// toolkit (the photo picker) are added by the caller before installing.
account::AccountHost make_account_host(AppState& state);

// Builds the actions over the state's window with workers on detached threads and results
// handed back through post_to_ui, and routes the confirmed "unblock" to them.
void install_account_actions(AppState& state, std::shared_ptr<account::AccountApi> api, account::AccountHost host);

// The window callbacks the account actions serve (sign-in screens, profile, settings page,
// picker rows of the "privacy" and "blocked" pickers).
void register_account_callbacks();

// The settings tab of the side column.
inline constexpr int kSettingsTab = 3;

}  // namespace zz
