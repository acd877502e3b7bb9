/*
 * Carries calls both ways between the messages feature and the rest of the program.
 * MessagesServices takes the feature's requests out to the chat list, socket, account and dialogs;
 * MessagesChatView brings the chat list's events and the changes of chat records in. Both find
 * their targets through the application state at each call. Paths that can change the open chat's
 * picture end in refresh_chat_header_avatar, after the feature has taken the change.
 */
#include "shell/messages_wiring.h"

#include <ctime>

#include "account/account_actions.h"
#include "chats/chats_feature.h"
#include "messages/messages_feature.h"
#include "shell/media_wiring.h"
#include "shell/messages_media.h"

#include "shell/account_wiring.h"
#include "shell/app_state.h"
#include "shell/confirmation.h"
#include "shell/session.h"
#include "shell/socket_dispatch.h"
#include "shell/trace_log.h"
#include "shell/ui_thread.h"
#include "shell/window_helpers.h"

namespace zz::shell {

// The shell:: prefix is needed: inside the class the bare name finds this member, which takes no
// argument, and hides the free function.
std::string MessagesServices::own_user_id() const { return shell::own_user_id(s_); }

const chats::ChatStore& MessagesServices::chats() const { return s_.chats; }

void MessagesServices::mark_read(const std::string& chat_id) {
  // Without a chat list the change is dropped, not kept for later; the other record changes below
  // do the same.
  if (s_.chat_list) s_.chat_list->mark_read(chat_id);
}

void MessagesServices::message_unpinned(const std::string& chat_id, const std::string& message_id) {
  if (s_.chat_list) s_.chat_list->message_unpinned(chat_id, message_id);
}

void MessagesServices::message_edited(const model::MessageEntry& edited) {
  if (s_.chat_list) s_.chat_list->last_message_edited(edited);
}

void MessagesServices::message_removed(const std::string& message_id,
                                       const std::optional<model::MessageEntry>& previous) {
  if (s_.chat_list) s_.chat_list->message_removed(message_id, previous);
}

void MessagesServices::reload_chat_list() {
  // The reload is the chat list's own step for a reconnection, not a separate request made here.
  if (s_.chat_list) s_.chat_list->reconnected();
}

void MessagesChatView::open_chat(const std::string& chat_id) {
  // The feature takes the new chat first, because the refresh asks which chat is open and would
  // otherwise show the earlier one's avatar.
  s_.messages->open_chat(chat_id);
  refresh_chat_header_avatar(s_);
}

std::optional<std::string> MessagesChatView::open_chat_id() const {
  // Before the messages feature is there, no chat counts as open.
  return s_.messages ? s_.messages->open_chat_id() : std::nullopt;
}

bool MessagesChatView::message_arrived(model::MessageEntry message) {
  return s_.messages->message_arrived(std::move(message));
}

void MessagesChatView::message_edited(const model::MessageEntry& edited) { s_.messages->message_edited(edited); }

std::optional<model::MessageEntry> MessagesChatView::message_deleted(const std::string& message_id) {
  return s_.messages->message_deleted(message_id);
}

void MessagesChatView::catch_up() { s_.messages->catch_up(); }

void MessagesChatView::chat_list_answered() { s_.messages->chat_list_answered(); }


void MessagesChatView::chats_replaced() {
  s_.messages->chats_replaced();
  // With no chat open there is no header picture to bring up to date.
  if (s_.messages->open_chat_id()) refresh_chat_header_avatar(s_);
}

void MessagesChatView::chat_changed(const chats::ChatChange& change) {
  s_.messages->chat_changed(change);
  // The open id is optional, and an empty one equals no chat's id, so no separate check is needed.
  // A change to another chat, or to fields other than title and avatar, leaves the header alone.
  if (s_.messages->open_chat_id() == change.chat.id &&
      change.fields.any_of(chats::ChatField::title | chats::ChatField::avatar))
    refresh_chat_header_avatar(s_);
}

void MessagesChatView::chat_removed(const std::string& chat_id) {
  // Asked before the removal: afterwards the feature may have no open chat, the comparison would
  // fail and the removed chat's avatar would stay in the header.
  const bool was_open = s_.messages->open_chat_id() == chat_id;
  s_.messages->chat_removed(chat_id);
  if (was_open) refresh_chat_header_avatar(s_);
}

bool MessagesServices::window_active() const { return main_window_is_active(s_); }

void MessagesServices::emit_socket_event(const std::string& name, const messages::Json& payload) {
  // An event without a socket sender is dropped, not queued.
  if (!s_.socket_sender) return;
  s_.socket_sender->send(socket::SocketCommand{socket::SocketCommand::Emit{name, payload}});
}

void MessagesServices::show_toast(const std::string& text) { shell::show_toast(s_, text); }

void MessagesServices::handle_request_error(const api::ApiError& error, std::string_view request) {
  if (s_.account) s_.account->handle_request_error(error, request);
}

void MessagesServices::request_answered(std::string_view request) { zz::shell::request_answered(s_, request); }

void MessagesServices::show_lasting_failure(const std::string& text) {
  // The text is stored before the refresh, so that the status is worked out with it.
  s_.lasting_failure = text;
  refresh_connection_status(s_);
}

// The test comes first because calling an empty std::function throws; without a clipboard the
// answer is false.
bool MessagesServices::set_clipboard_text(const std::string& text) { return clipboard && clipboard(text); }

void MessagesServices::ask_confirmation(const std::string& key, const std::string& argument,
                                        const std::string& question, const std::string& action_text) {
  request_confirmation(s_, key, argument, question, action_text);
}

void MessagesServices::ask_confirmation_with_extra(const std::string& key, const std::string& argument,
                                                   const std::string& question, const std::string& action_text,
                                                   const std::string& extra_text) {
  request_confirmation(s_, key, argument, question, action_text, extra_text);
}

void MessagesServices::open_picker(model::PickerMode mode, const std::string& title,
                                   std::vector<chats::PickerItem> items) {
  if (s_.chat_list) s_.chat_list->open_picker(mode, title, std::move(items));
}

void MessagesServices::set_picker_items(std::vector<chats::PickerItem> items) {
  // The chat list keeps the picker's candidates; its search filters the new ones too.
  if (s_.chat_list) s_.chat_list->set_picker_items(std::move(items));
}

void MessagesServices::set_picker_hint(const std::string& text) {
  if (s_.chat_list) s_.chat_list->set_picker_hint(text);
}

std::string MessagesServices::picker_hint() const { return s_.chat_list ? s_.chat_list->picker_hint() : std::string(); }

void MessagesServices::set_picker_busy(bool busy) {
  if (s_.chat_list) s_.chat_list->set_picker_busy(busy);
}

void MessagesServices::close_picker() {
  if (s_.chat_list) s_.chat_list->close_picker();
}

std::optional<model::PickerMode> MessagesServices::picker_mode() const {
  return open_picker_mode(s_);
}

std::uint64_t MessagesServices::view_generation() const { return s_.view_generation; }

messages::MessagesThreads messages_threads() {
  messages::MessagesThreads threads;
  threads.run_worker = worker_runner("messages");
  threads.post_to_ui = ui_poster();
  threads.single_shot = [](std::chrono::milliseconds delay, std::function<void()> fn) {
    // The timer hands its callback the state, which the feature's function does not take, so a
    // wrapper drops it. `fn` is moved in because it must live until the delay ends.
    ui_single_shot(delay, [fn = std::move(fn)](AppState&) { fn(); });
  };
  threads.local_hour_minute = [] {
    const std::time_t now = std::time(nullptr);
    // Zeroed first, so a failed conversion reads as 0:00. At five past nine in the evening the
    // pair is (21, 5).
    std::tm local{};
    localtime_r(&now, &local);
    return std::pair<int, int>(local.tm_hour, local.tm_min);
  };
  return threads;
}

void typing_and_read_tick(AppState& state) {
  if (state.messages) state.messages->typing_and_read_tick();
}

bool typing_and_read_tick_wanted(const AppState& state) {
  // False without the feature, so no tick is wanted while nothing could use it.
  return state.messages && state.messages->typing_and_read_tick_wanted();
}

void main_window_activated(AppState& state) {
  if (state.messages) state.messages->flush_pending_mark_read();
}

void refresh_chat_header_avatar(AppState& state) {
  if (!state.media) return;
  // Stays empty when no chat is open, the chat is not in the records or its picture is not ready.
  // The empty key is still passed on, so an earlier chat's avatar does not linger. When a load
  // this lookup starts is decoded, messages_picture_arrived leads back here.
  std::optional<std::string> key;
  if (const std::optional<std::string> open = open_chat_id(state)) {
    if (const model::ChatEntry* chat = state.chats.find(*open))
      key = state.media->pictures().image_for_url(chat->avatar, media::ImageVariant::Avatar);
  }
  if (state.messages) state.messages->show_header_avatar(key);
}

void messages_picture_arrived(AppState& state, const media::PictureMatch& shows) {
  if (state.messages) {
    state.messages->refresh_sticker_grid();
    // Rows name a use, while the match knows variants. The mapping must be the one messages_media
    // loads with, or a row waiting for a thumbnail would be compared with another variant and
    // missed.
    state.messages->refresh_rows_showing(
        [&shows](const std::string& url, messages::PictureUse use) { return shows(url, picture_variant(use)); });
  }
  // Done for any decoded picture, without matching it: the lookup by the open chat's avatar finds
  // out whether a key is there now.
  refresh_chat_header_avatar(state);
}

}  // namespace zz::shell
