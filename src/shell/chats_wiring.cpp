/*
 * Serves the chats feature from the application state and brings decoded pictures back to its
 * views. Requests about profiles go to the account and have no effect while there is none;
 * notifications go to the desktop and the window as the settings allow. For an arrived picture,
 * each view is checked for an avatar that matches, and only the views that show it are refreshed.
 */
#include "shell/chats_wiring.h"

#include <ctime>

#include "account/account_actions.h"
#include "chats/chats_feature.h"
#include "chats/picker_state.h"
#include "shell/app_state.h"
#include "shell/socket_dispatch.h"
#include "window/shell_view.h"

namespace zz::shell {

std::uint64_t ChatsServices::session_generation() const { return s_.socket_generations.current; }

// With current 5 and ended 4, generation 5 is live and 4 is not. Once ended reaches 5, generation
// 5 is dead too, although it is still the current one; a result that carries it can thus be told
// from a live session's.
bool ChatsServices::session_live(std::uint64_t generation) const {
  return s_.session && generation == s_.socket_generations.current && generation > s_.socket_generations.ended;
}

void ChatsServices::refresh_connection_status() { zz::shell::refresh_connection_status(s_); }

void ChatsServices::notify_message(const std::string& title, const std::string& body, const std::string& chat_id) {
  // Sound and balloon are separate settings: with notify off the sound still plays, but
  // balloon_chat_id keeps its earlier value and the window does not alert.
  if (s_.settings.sound) s_.desktop->play_message_sound();
  if (!s_.settings.notify) return;
  s_.desktop->show_tray_balloon(title, body);
  s_.balloon_chat_id = chat_id;
  if (s_.window_shown) s_.window->alert();
}

void ChatsServices::announce_message(const std::string& text) {
  // Emptied first: the same words a second time are still a change to tell.
  s_.window->set_announcement("");
  s_.window->set_announcement(text);
}

void ChatsServices::open_user_profile(const std::string& user_id, const std::string& name,
                                      const std::string& avatar_url) {
  if (s_.account) s_.account->profile().open_user_profile(user_id, name, avatar_url);
}

void ChatsServices::open_own_profile() {
  if (s_.account) s_.account->profile().open_own_profile();
}

void ChatsServices::close_profile_panel() {
  if (s_.account) s_.account->profile().close_panel();
}

std::optional<std::string> ChatsServices::viewed_profile_id() const {
  // Empty without an account, as well as when the account has no viewed profile.
  if (!s_.account) return std::nullopt;
  return s_.account->state().viewed_profile_id;
}

void ChatsServices::settings_tab_opened() {
  if (s_.account) s_.account->on_side_tab_selected(3);
}

std::time_t ChatsServices::now() const { return clock ? clock() : std::time(nullptr); }

// False also when no clipboard is bound, so the caller can tell that nothing was copied.
bool ChatsServices::set_clipboard_text(const std::string& text) { return clipboard && clipboard(text); }

namespace {

// Whether any of the entries has an avatar the picture is.
template <typename Entries, typename Url>
bool any_avatar(const Entries& entries, Url url, const media::PictureMatch& shows) {
  // The caller supplies the getter because the records name their avatar field differently. The
  // first match is enough, since the caller refreshes the whole view.
  for (const auto& entry : entries)
    if (shows(url(entry), media::ImageVariant::Avatar)) return true;
  return false;
}

}  // namespace

// The checks are independent, not alternatives: one person's picture may be in a chat row, a
// contact and the call history at once, and each of these views then needs its refresh.
void chat_list_picture_arrived(AppState& state, const media::PictureMatch& shows) {
  if (!state.chat_list) return;
  chats::ChatsFeature& list = *state.chat_list;
  if (any_avatar(
          state.chats, [](const auto& chat) { return chat.avatar; }, shows))
    list.chat_avatar_arrived();
  if (any_avatar(list.contacts(), [](const auto& contact) { return contact.avatar_url; }, shows))
    list.refresh_contacts_view();
  if (any_avatar(list.call_log(), [](const auto& entry) { return entry.partner_avatar_url; }, shows))
    list.refresh_call_log_view();
  if (shows(list.profile_avatar_url(), media::ImageVariant::Avatar)) list.refresh_profile_avatar();
  // There is no picker state to search when this is null. Only the rows now shown are searched,
  // and the loop stops at the first match because one refresh covers all the rows.
  if (const chats::PickerState* picker = list.picker()) {
    for (std::size_t i = 0; i < picker->shown_items.size(); ++i) {
      if (shows(picker->shown(i).avatar_url, media::ImageVariant::Avatar)) {
        list.refresh_picker_rows();
        break;
      }
    }
  }
}

}  // namespace zz::shell
