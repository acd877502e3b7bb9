#pragma once

// The shell's side of the account feature and of the shell's own dialogs: the services the
// account asks of the shell (picker, confirmation, toast, settings file) and the window
// callbacks the shell serves (confirmation dialog, picker).

#include <optional>
#include <string>
#include <vector>

#include "account/account_host.h"
#include "window/root_callbacks.h"

namespace zz::shell {

struct AppState;

// The picker dialog: opens it for a mode with its rows, closes it, tells its mode.
void open_picker(AppState& state, const std::string& mode, const std::string& title,
                 const std::vector<window::ListRow>& rows);
void close_picker(AppState& state);
// The open picker's mode; nothing while it is closed.
std::optional<std::string> open_picker_mode(const AppState& state);

class AccountServices final : public account::ShellServices {
 public:
  explicit AccountServices(AppState& state) : s_(state) {}
  void show_toast(const std::string& text) override;
  void open_picker(const std::string& mode, const std::string& title,
                   const std::vector<window::ListRow>& rows) override;
  void close_picker() override;
  std::optional<std::string> picker_mode() const override;
  void set_picker_rows(const std::vector<window::ListRow>& rows) override;
  void set_picker_context(const std::string& context) override;
  void ask_confirmation(const std::string& key, const std::string& argument, const std::string& question,
                        const std::string& action_text) override;
  store::Settings settings() const override;
  void store_settings(const store::Settings& settings) override;
  std::optional<std::string> offered_update_version() const override;

 private:
  AppState& s_;
};

class ShellCallbackRoutes final : public window::ShellCallbacks {
 public:
  explicit ShellCallbackRoutes(AppState& state) : s_(state) {}
  void on_confirm_dialog_result(bool confirmed) override;
  void on_scheduled_action() override;
  // What a row chooses depends on the picker that is open: the account's "privacy" and
  // "blocked" pickers; rows of other pickers belong to features not built yet.
  void on_picker_item_activated(const std::string& row_id) override;
  void on_picker_close() override;

 private:
  AppState& s_;
};

}  // namespace zz::shell
