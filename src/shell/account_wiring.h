#pragma once

// The shell's side of the account feature and of the shell's own dialogs: the services the
// account asks of the shell (picker, confirmation, toast, settings file, the chats feature's
// profile panel) and the window callbacks the shell serves (confirmation dialog, picker).

#include <optional>
#include <string>
#include <vector>

#include "account/account_host.h"
#include "account/profile_panel.h"
#include "media/media_pictures.h"
#include "window/shell_callbacks.h"

namespace zz::shell {

struct AppState;

// The open picker's mode; nothing while it is closed. The chats feature keeps the open
// picker's state (candidates, search, marks) for every mode.
std::optional<model::PickerMode> open_picker_mode(const AppState& state);

// The signed-in user's own avatar: the picture's image-store key when decoded (a load starts
// otherwise), the letter while there is none.
void refresh_own_avatar(AppState& state);
// A decoded picture: the own avatar takes it up when it is that picture.
void account_picture_arrived(AppState& state, const media::PictureMatch& shows);

// The profile panel the account fills is the chats feature's: without it, nothing is shown.
class AccountServices final : public account::ShellServices, public account::ProfilePanel {
 public:
  explicit AccountServices(AppState& state) : s_(state) {}
  void show_toast(const std::string& text) override;
  void open_picker(model::PickerMode mode, const std::string& title,
                   const std::vector<model::PickerItem>& items) override;
  void close_picker() override;
  std::optional<model::PickerMode> picker_mode() const override;
  void set_picker_items(const std::vector<model::PickerItem>& items) override;
  void set_picker_context(const std::string& context) override;
  void set_picker_hint(const std::string& text) override;
  void set_picker_busy(bool busy) override;
  void close_info_dialog() override;
  void reload_chat_list() override;
  void show_connection_status(std::string_view request, const std::string& text) override;
  void request_answered(std::string_view request) override;
  void ask_confirmation(const std::string& key, const std::string& argument, const std::string& question,
                        const std::string& action_text) override;
  store::Settings settings() const override;
  void store_settings(const store::Settings& settings) override;
  std::optional<std::string> offered_update_version() const override;
  void own_avatar_changed() override;
  std::optional<std::string> shown_group_id() const override;
  std::string open_chat_partner_id() const override;
  void upload_group_photo(const std::string& chat_id, const std::filesystem::path& path) override;
  void save_group_info() override;

  // account::ProfilePanel
  void open_user(const std::string& name, const std::string& avatar_url, bool own) override;
  void show_user_details(const std::string& name, const account::ProfileView& details, bool offers_chat) override;
  void show_no_details(const std::string& error) override;
  void show_own_avatar(const std::string& avatar_url) override;
  void close_panel() override;
  void clear_panel() override;
  account::ShownProfile shown_user() const override;

 private:
  AppState& s_;
};

class ShellCallbackRoutes final : public window::ShellCallbacks {
 public:
  explicit ShellCallbackRoutes(AppState& state) : s_(state) {}
  void on_confirm_dialog_result(bool confirmed) override;
  void on_scheduled_action() override;
  // A row click goes, after the click's own event, to the chats feature, which keeps the
  // picker and hands the row to the handler of its mode.
  void on_picker_item_activated(const std::string& row_id) override;
  void on_picker_close() override;
  // The emoji panel's own state: open, and its tab.
  void on_emoji_panel_toggled(bool open) override;
  void on_emoji_tab_selected(int tab) override;

 private:
  AppState& s_;
};

}  // namespace zz::shell
