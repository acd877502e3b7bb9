#pragma once

// The chats feature: the window's chats callbacks over its parts (the side lists, the chat
// header menu's actions, the picker dialog every feature uses, and the profile panel, which the
// account fills with users' profiles), joined to the chat store as views of the records. UI
// thread only; requests run on workers and come back through the threads given.
//
// Results of list loads carry the session's generation and apply only while it is live, so
// nothing of an account that signed out reaches the next one.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/account_api.h"
#include "account/account_host.h"
#include "account/profile_panel.h"
#include "chats/chat_actions.h"
#include "chats/chat_info_panel.h"
#include "chats/chat_list.h"
#include "chats/chat_picker.h"
#include "chats/chat_store.h"
#include "chats/chats_context.h"
#include "chats/chats_host.h"
#include "chats/open_chat_view.h"
#include "window/chats_callbacks.h"

namespace zz::window {
class ChatsView;
}  // namespace zz::window

namespace zz::chats {

class ChatsFeature final : public window::ChatsCallbacks, public ChatStoreObserver {
 public:
  ChatsFeature(std::shared_ptr<account::AccountApi> api, window::ChatsView& view, account::SessionOwner& owner,
               account::ShellServices& shell, ChatsHost& host, account::GroupEditForm& edit_form,
               OpenChatView& open_chat_view, ChatStore& chats, ChatsThreads threads);
  ~ChatsFeature() override;
  ChatsFeature(const ChatsFeature&) = delete;
  ChatsFeature& operator=(const ChatsFeature&) = delete;

  // The parts.
  ChatList& list() { return list_; }
  ChatPicker& picker_dialog() { return picker_; }
  ChatInfoPanel& info_panel() { return info_; }

  // The open chat's view (the messages feature replaces the header-only one).
  void set_open_chat_view(OpenChatView& view) { ctx_.open_chat_view = &view; }
  // The image-store lookup of avatars (until the media cache is there, rows show letters),
  // and the one that only looks: the chat rows out of sight take a picture that is in memory
  // already and start no load.
  void set_avatar_lookup(AvatarLookup lookup) { ctx_.avatars = std::move(lookup); }
  void set_cached_avatar_lookup(AvatarLookup lookup) { ctx_.cached_avatars = std::move(lookup); }
  // A picture arrived: the chat rows in sight that show it take it.
  void chat_avatar_arrived() { list_.chat_avatar_arrived(); }

  // Session: the signed-in state was entered (loads the chat list and the chosen side tab's
  // list) or ended (every list, model and search of the account is emptied).
  void session_started() { list_.session_started(); }
  // The next session's first chat list comes from this request when it can (ChatListHeadStart).
  void set_list_head_start(std::shared_ptr<ChatListHeadStart> head) { list_.set_head_start(std::move(head)); }
  void session_ended();

  // The side lists (see ChatList).
  void load_chat_list() { list_.load_chat_list(); }
  void load_contacts() { list_.load_contacts(); }
  void load_call_log() { list_.load_call_log(); }
  void reconnected() { list_.reconnected(); }
  void refresh_chat_list_view() { list_.refresh_chat_list_view(); }
  void refresh_contacts_view() { list_.refresh_contacts_view(); }
  void refresh_call_log_view() { list_.refresh_call_log_view(); }
  // The local day changed: the side lists' times and the profile panel's last-seen time are
  // shown against it (see ChatList, ChatInfoPanel).
  void local_day_changed();
  void select_side_tab(int tab) { list_.select_side_tab(tab); }
  // The side column switches to `tab` as a click on it would (the program's own switch).
  void show_side_tab(int tab) { list_.show_side_tab(tab); }
  void open_chat(const std::string& chat_id) { list_.open_chat(chat_id); }
  void apply_chat_flags(const model::ChatEntry& chat) { list_.apply_chat_flags(chat); }
  // Message events: the records change, then the open chat's view is told.
  void message_event(const Json& payload) { list_.message_event(payload); }
  void message_arrived(ArrivedMessage message) { list_.message_arrived(std::move(message)); }
  void message_edited_event(const Json& payload) { list_.message_edited_event(payload); }
  void message_deleted_event(const Json& payload) { list_.message_deleted_event(payload); }
  void pinned_update(const Json& payload) { list_.pinned_update(payload); }
  void last_message_edited(const model::MessageEntry& edited) { list_.last_message_edited(edited); }
  void message_removed(const std::string& message_id, const std::optional<model::MessageEntry>& previous) {
    list_.message_removed(message_id, previous);
  }
  // What the open chat asks of the records (see OpenChatRecords).
  void mark_read(const std::string& chat_id) { ctx_.chats.mark_read(chat_id); }
  void message_unpinned(const std::string& chat_id, const std::string& message_id) {
    list_.message_unpinned(chat_id, message_id);
  }
  const std::vector<ChatFolder>& folders() const { return list_.folders(); }
  const std::vector<ContactEntry>& contacts() const { return list_.contacts(); }
  const std::vector<CallLogEntry>& call_log() const { return list_.call_log(); }
  int selected_folder() const { return list_.selected_folder(); }

  void run_chat_action(const std::string& key, const std::string& chat_id) { actions_.run(key, chat_id); }

  // The picker dialog (see ChatPicker).
  using PickerActivation = ChatPicker::Activation;
  void set_picker_mode_handler(PickerMode mode, PickerActivation handler) {
    picker_.set_mode_handler(mode, std::move(handler));
  }
  void open_picker(PickerMode mode, const std::string& title, std::vector<PickerItem> items) {
    picker_.open(mode, title, std::move(items));
  }
  void close_picker() { picker_.close(); }
  const PickerState* picker() const { return picker_.picker(); }
  void set_picker_target(const std::string& chat_id) { picker_.set_target(chat_id); }
  void set_picker_context(const std::string& context) { picker_.set_context(context); }
  void set_picker_items(std::vector<PickerItem> items) { picker_.set_items(std::move(items)); }
  void set_picker_hint(const std::string& text) { picker_.set_hint(text); }
  std::string picker_hint() const { return picker_.hint(); }
  void set_picker_busy(bool busy) { picker_.set_busy(busy); }
  void show_picker_search(const std::string& text) { picker_.show_search(text); }
  void picker_item_activated(const std::string& row_id) { picker_.item_activated(row_id); }
  void refresh_picker_rows() { picker_.refresh_rows(); }
  void open_new_chat_picker(const std::string& kind) { picker_.open_new_chat_picker(kind); }
  void open_private_chat_with(const std::string& user_id, const std::string& name) {
    picker_.open_private_chat_with(user_id, name);
  }
  void apply_created_chat(const Json& answer) { picker_.apply_created_chat(answer); }

  // The profile panel (see ChatInfoPanel).
  void open_chat_info() { info_.open_chat_info(); }
  void remove_member(const std::string& chat_and_user) { info_.remove_member(chat_and_user); }
  std::optional<std::string> info_chat_id() const { return info_.info_chat_id(); }
  void start_group_info_save() { info_.start_group_info_save(); }
  void upload_group_photo(const std::string& chat_id, const std::filesystem::path& path) {
    info_.upload_group_photo(chat_id, path);
  }
  void refresh_profile_contact_flags() { info_.refresh_profile_contact_flags(); }
  const std::string& profile_avatar_url() const { return info_.profile_avatar_url(); }
  void refresh_profile_avatar() { info_.refresh_profile_avatar(); }
  void open_members_of(std::optional<std::string> chat_id) { info_.open_members_of(std::move(chat_id)); }

  // ChatStoreObserver: the list, then the profile panel.
  void chats_replaced() override;
  void chat_changed(const ChatChange& change) override;
  void chats_changed(const ChatStore& store, const std::vector<std::size_t>& indices, ChatFields fields) override;
  void chat_removed(const std::string& chat_id) override;

  // window::ChatsCallbacks
  void on_chat_menu_action(const std::string& action) override { actions_.menu_action(action); }
  void on_folder_selected(int index) override { list_.folder_selected(index); }
  void on_call_log_clicked(const std::string& row_id) override { list_.call_log_clicked(row_id); }
  void on_open_chat(const std::string& chat_id) override { list_.open_chat(chat_id); }
  void on_contact_clicked(const std::string& user_id) override { list_.contact_clicked(user_id); }
  void on_side_tab_selected(int tab) override { list_.select_side_tab(tab); }
  void on_toggle_contact() override { info_.toggle_contact(); }
  void on_reload_side_list() override { list_.reload_side_list(); }
  void on_chat_rows_shown(int first, int last) override { list_.chat_rows_shown(first, last); }
  void on_side_search_edited(const std::string& text) override { list_.side_search_edited(text); }
  void on_new_chat_menu(const std::string& action) override { picker_.open_new_chat_picker(action); }
  void on_picker_search_edited(const std::string& text) override { picker_.search_edited(text); }
  void on_picker_name_edited(const std::string& text) override { picker_.name_edited(text); }
  void on_create_chat_submit() override { picker_.submit(); }
  void on_start_private_chat() override { info_.start_private_chat(); }
  void on_open_chat_info() override { info_.open_chat_info(); }
  void on_open_members() override { info_.open_members(); }
  void on_open_add_members() override { info_.open_add_members(); }
  void on_remove_member() override { info_.ask_remove_member(); }
  void on_copy_invite_link() override { info_.copy_invite_link(); }
  void on_edit_group_info() override { info_.edit_group_info(); }
  void on_show_full_text(const std::string& which) override { info_.show_full_text(which); }
  void on_close_full_text() override { info_.close_full_text(); }
  void on_copy_full_text() override { info_.copy_full_text(); }

 private:
  ChatsContext ctx_;
  ChatList list_;
  ChatActions actions_;
  ChatPicker picker_;
  ChatInfoPanel info_;
};

}  // namespace zz::chats
