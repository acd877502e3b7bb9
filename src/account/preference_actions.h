#pragma once

// Theme, message text size, sound, notifications, start with the desktop session, the info
// dialog and the settings tab being opened. The themes come from the one theme table
// (model/themes.h), the size range from preferences.h.

#include <string>

#include "account/account_context.h"

namespace zz::account {

class ProfileActions;
class SecurityActions;

// The side panel's settings tab, as the window numbers its tabs.
inline constexpr int kSettingsTab = 3;

class PreferenceActions {
 public:
  PreferenceActions(AccountContext& ctx, ProfileActions& profile, SecurityActions& security)
      : ctx_(ctx), profile_(profile), security_(security) {}

  // The settings page's theme list: one row per theme of the table, in its order, with the
  // id, the name and the preview colours (background, outgoing bubble, accent, list).
  void show_theme_list();
  // An unknown id applies the first theme; the settings are written only on a change.
  void apply_theme(const std::string& theme_id);
  void set_font_size(int size);
  void show_stored_choices();
  void set_sound(bool on);
  void set_notify(bool on);
  // Shows the entry's real state afterwards, with a notice when it could not be changed.
  void set_autostart(bool on);
  // "Больше не показывать" on the update notice remembers the offered version.
  void close_info_dialog(bool dont_show_again);
  void side_tab_selected(int tab);
  // Start with the desktop session, the own profile and the security overview.
  void settings_tab_opened();

  // The session ended: the info dialog closes.
  void session_ended();

 private:
  AccountContext& ctx_;
  ProfileActions& profile_;
  SecurityActions& security_;
};

}  // namespace zz::account
