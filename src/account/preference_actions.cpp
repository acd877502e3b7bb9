/*
 * Carries the user's preference choices to the window (ctx_.view), the desktop (ctx_.desktop) and
 * the stored settings (change_settings). Theme, text size, sound and notifications are kept in the
 * settings, while the autostart state is asked of the desktop whenever it is shown. Opening the
 * settings tab also makes the profile and security actions load their data.
 */
#include "account/preference_actions.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "account/preferences.h"
#include "account/profile_actions.h"
#include "account/security_actions.h"
#include "model/themes.h"

namespace zz::account {

void PreferenceActions::show_theme_list() {
  using model::ThemeColour;
  std::vector<window::ThemeRow> rows;
  for (const model::ThemeDefinition& theme : model::theme_table()) {
    window::ThemeRow row;
    row.id = std::string(theme.id);
    row.title = std::string(theme.display_name);
    row.preview_background = model::theme_colour_text(theme.colour(ThemeColour::background));
    row.preview_bubble_outgoing = model::theme_colour_text(theme.colour(ThemeColour::bubble_outgoing));
    row.preview_accent = model::theme_colour_text(theme.colour(ThemeColour::accent));
    row.preview_list_background = model::theme_colour_text(theme.colour(ThemeColour::list_background));
    rows.push_back(std::move(row));
  }
  ctx_.view.set_theme_rows(rows);
}

void PreferenceActions::apply_theme(const std::string& theme_id) {
  // From here on the table's id is used instead of the caller's, so desktop, window and settings
  // agree even when theme_id is unknown.
  std::string id(model::theme_or_default(theme_id).id);
  ctx_.desktop.apply_theme_colors(id);
  ctx_.view.set_theme_id(id);
  change_settings(ctx_.shell, [&](store::Settings& settings) {
    // False reports that nothing changed, which spares the write; the other setters here return
    // true without comparing.
    if (settings.theme == id) return false;
    settings.theme = id;
    return true;
  });
}

void PreferenceActions::show_stored_choices() {
  // One copy, so the values shown below come from the same state of the settings.
  const store::Settings settings = ctx_.shell.settings();
  ctx_.view.set_notify_on(settings.notify);
  ctx_.view.set_sound_on(settings.sound);
  ctx_.view.set_autostart_on(ctx_.desktop.autostart_enabled());
  // Clamped again because the stored number need not have come from set_font_size: a stored 40 is
  // shown as 22.
  ctx_.view.set_message_font_size(clamp_font_size(static_cast<int>(settings.font_size)));
}

void PreferenceActions::set_font_size(int size) {
  // Clamping must precede the cast to unsigned below, where a negative size would turn into a huge
  // one. A request for 8 is stored and shown as 12.
  int clamped = clamp_font_size(size);
  change_settings(ctx_.shell, [&](store::Settings& settings) {
    settings.font_size = static_cast<std::uint32_t>(clamped);
    return true;
  });
  ctx_.view.set_message_font_size(clamped);
}

void PreferenceActions::set_sound(bool on) {
  change_settings(ctx_.shell, [&](store::Settings& settings) {
    settings.sound = on;
    return true;
  });
  ctx_.view.set_sound_on(on);
  if (on) ctx_.desktop.play_message_sound();
}

void PreferenceActions::set_notify(bool on) {
  change_settings(ctx_.shell, [&](store::Settings& settings) {
    settings.notify = on;
    return true;
  });
  ctx_.view.set_notify_on(on);
}

void PreferenceActions::set_autostart(bool on) {
  if (!ctx_.desktop.set_autostart(on)) ctx_.shell.show_toast("Не удалось изменить автозапуск");
  ctx_.view.set_autostart_on(ctx_.desktop.autostart_enabled());
}

void PreferenceActions::close_info_dialog(bool dont_show_again) {
  // Read before the dialog is closed, so the test below does not depend on what closing does to
  // the mode.
  std::string mode = ctx_.view.info_dialog_mode();
  ctx_.shell.close_info_dialog();
  if (mode != "update" || !dont_show_again) return;
  std::optional<std::string> version = ctx_.shell.offered_update_version();
  if (!version) return;
  change_settings(ctx_.shell, [&](store::Settings& settings) {
    settings.update_dismissed = *version;
    return true;
  });
}

void PreferenceActions::side_tab_selected(int tab) {
  if (tab == kSettingsTab) settings_tab_opened();
}

void PreferenceActions::settings_tab_opened() {
  ctx_.view.set_autostart_on(ctx_.desktop.autostart_enabled());
  profile_.load_own_profile();
  security_.load_overview();
}

void PreferenceActions::session_ended() { ctx_.shell.close_info_dialog(); }

}  // namespace zz::account
