/*
 * Joins the account feature to the rest of the program through the shared AppState.
 * AccountServices carries the feature's requests outward: picker and info-panel calls go to the
 * chat list, others to settings, toasts, confirmations and updates. ShellCallbackRoutes brings
 * window events in the other direction. While no chat list exists, calls that need it do nothing
 * or give an empty answer. The two functions at the end keep the user's own picture current, from
 * the media cache to the profile.
 */
#include "shell/account_wiring.h"

#include "account/account_actions.h"
#include "chats/chats_feature.h"
#include "chats/picker_state.h"
#include "shell/app_state.h"
#include "shell/confirmation.h"
#include "shell/media_wiring.h"
#include "shell/socket_dispatch.h"
#include "shell/trace_log.h"
#include "shell/ui_thread.h"
#include "shell/update_wiring.h"
#include "shell/window_helpers.h"
#include "store/settings.h"
#include "window/shell_view.h"

namespace zz::shell {

// Nullopt covers both a missing chat list and a picker that is not open, so callers cannot tell
// the two apart.
std::optional<model::PickerMode> open_picker_mode(const AppState& state) {
  const chats::PickerState* picker = state.chat_list ? state.chat_list->picker() : nullptr;
  if (!picker) return std::nullopt;
  return picker->mode;
}

// The full qualification is needed: inside the class the plain name finds this member first and
// hides the free function. The same holds for the other forwards written this way.
void AccountServices::show_toast(const std::string& text) { zz::shell::show_toast(s_, text); }

void AccountServices::open_picker(model::PickerMode mode, const std::string& title,
                                  const std::vector<model::PickerItem>& items) {
  // Without a chat list the request is dropped without a message; picker_mode() then answers
  // nullopt, which shows the caller that nothing opened.
  if (s_.chat_list) s_.chat_list->open_picker(mode, title, items);
}

void AccountServices::close_picker() {
  if (s_.chat_list) s_.chat_list->close_picker();
}

std::optional<model::PickerMode> AccountServices::picker_mode() const {
  return open_picker_mode(s_);
}

void AccountServices::set_picker_items(const std::vector<model::PickerItem>& items) {
  if (s_.chat_list) s_.chat_list->set_picker_items(items);
}

void AccountServices::set_picker_hint(const std::string& text) {
  if (s_.chat_list) s_.chat_list->set_picker_hint(text);
}

void AccountServices::set_picker_busy(bool busy) {
  if (s_.chat_list) s_.chat_list->set_picker_busy(busy);
}

void AccountServices::close_info_dialog() {
  // A short-lived adapter: the updater's function sees the shell through it for this one call.
  AppUpdateHost host(s_);
  updater::close_info_dialog(host);
}

void AccountServices::show_connection_status(std::string_view request, const std::string& text) {
  zz::shell::show_connection_status(s_, request, text);
}
void AccountServices::request_answered(std::string_view request) { zz::shell::request_answered(s_, request); }

void AccountServices::reload_chat_list() {
  if (s_.chat_list) s_.chat_list->load_chat_list();
}

void AccountServices::set_picker_context(const std::string& context) {
  if (s_.chat_list) s_.chat_list->set_picker_context(context);
}

void AccountServices::ask_confirmation(const std::string& key, const std::string& argument,
                                       const std::string& question, const std::string& action_text) {
  request_confirmation(s_, key, argument, question, action_text);
}

// Answers a copy, so editing it changes nothing until it is passed to store_settings.
store::Settings AccountServices::settings() const { return s_.settings; }

// Replaces the whole settings object, not single fields. A caller should start from a fresh
// settings() copy, because fields changed since an older copy was taken would be overwritten.
void AccountServices::store_settings(const store::Settings& settings) {
  // Assigned first because the save is given only the state. The new values stay in memory
  // whatever the save's outcome.
  s_.settings = settings;
  save_settings_or_tell(s_);
}

std::optional<std::string> AccountServices::offered_update_version() const {
  if (!s_.update.offer) return std::nullopt;
  return s_.update.offer->version;
}

// The account state has to hold the new address before this call, since the refresh reads
// own_avatar_url from there.
void AccountServices::own_avatar_changed() {
  refresh_own_avatar(s_);
}

std::optional<std::string> AccountServices::shown_group_id() const {
  if (!s_.chat_list) return std::nullopt;
  return s_.chat_list->info_chat_id();
}

// An empty string stands for several cases: no chat is open, the open id is not among the known
// chats, or the chat's own partner id is empty.
std::string AccountServices::open_chat_partner_id() const {
  const std::optional<std::string> open = open_chat_id(s_);
  if (!open) return {};
  const model::ChatEntry* chat = s_.chats.find(*open);
  return chat ? chat->partner_id : std::string();
}

void AccountServices::upload_group_photo(const std::string& chat_id, const std::filesystem::path& path) {
  if (s_.chat_list) s_.chat_list->upload_group_photo(chat_id, path);
}

void AccountServices::save_group_info() {
  if (s_.chat_list) s_.chat_list->start_group_info_save();
}

// The info panel belongs to the chat list, so this and the panel calls below test the list before
// reaching through it.
void AccountServices::open_user(const std::string& name, const std::string& avatar_url, bool own) {
  if (s_.chat_list) s_.chat_list->info_panel().open_user(name, avatar_url, own);
}

void AccountServices::show_user_details(const std::string& name, const account::ProfileView& details,
                                        bool offers_chat) {
  if (s_.chat_list) s_.chat_list->info_panel().show_user_details(name, details, offers_chat);
}

void AccountServices::show_no_details(const std::string& error) {
  if (s_.chat_list) s_.chat_list->info_panel().show_no_details(error);
}

void AccountServices::show_own_avatar(const std::string& avatar_url) {
  if (s_.chat_list) s_.chat_list->info_panel().show_own_avatar(avatar_url);
}

void AccountServices::close_panel() {
  if (s_.chat_list) s_.chat_list->info_panel().close_panel();
}

void AccountServices::clear_panel() {
  if (s_.chat_list) s_.chat_list->info_panel().clear_panel();
}

// Without a chat list this is a default-constructed profile, not an error.
account::ShownProfile AccountServices::shown_user() const {
  if (!s_.chat_list) return {};
  return s_.chat_list->info_panel().shown_user();
}

void ShellCallbackRoutes::on_confirm_dialog_result(bool confirmed) { zz::shell::on_confirm_dialog_result(s_, confirmed); }

// The window's scheduled action ends up as the confirmation dialog's extra choice, beside the
// plain yes or no handled above.
void ShellCallbackRoutes::on_scheduled_action() { on_confirm_dialog_extra(s_); }

// The work is put off to a later turn of the UI loop, so the window's callback returns before the
// row is acted on.
void ShellCallbackRoutes::on_picker_item_activated(const std::string& row_id) {
  if (!s_.chat_list) {
    trace_log("picker row dropped: no feature serves it");
    return;
  }
  // row_id is captured by value because the caller's string may be gone when this runs. The state
  // comes in as an argument, so the lambda does not depend on this object still existing.
  ui_single_shot(std::chrono::milliseconds(0), [row_id](AppState& s) {
    // Tested again, as the chat list may have gone between the click and this turn.
    if (s.chat_list) s.chat_list->picker_item_activated(row_id);
  });
}

void ShellCallbackRoutes::on_picker_close() {
  if (s_.chat_list) s_.chat_list->close_picker();
}

// Unlike the chat list, the window is not tested here or in the next method: s_.window has to be
// set before these callbacks can arrive.
void ShellCallbackRoutes::on_emoji_panel_toggled(bool open) { s_.window->set_emoji_panel_open(open); }

void ShellCallbackRoutes::on_emoji_tab_selected(int tab) { s_.window->set_emoji_panel_tab(tab); }

// Looks the picture up by the account's current address and hands the resulting key to the
// profile, an empty one included. Without media it returns early, leaving the shown avatar as it
// was.
void refresh_own_avatar(AppState& state) {
  if (!state.media) return;
  std::optional<std::string> key;
  if (state.account) key = state.media->pictures().image_for_url(state.account->state().own_avatar_url, media::ImageVariant::Avatar);
  if (state.account) state.account->profile().show_own_avatar(key);
}

// `shows` tells whether the arrived picture is the one for a given address and variant, so
// pictures of other people do not cause a refresh. The account is tested first because its state
// supplies the address.
void account_picture_arrived(AppState& state, const media::PictureMatch& shows) {
  if (state.account && shows(state.account->state().own_avatar_url, media::ImageVariant::Avatar)) refresh_own_avatar(state);
}

}  // namespace zz::shell
