#pragma once

// The chats: the chat list with its folders and search, contacts and the call history, the
// side lists' clicks, the chat header menu's actions, and the chat rows' share of new
// messages. UI thread only; requests run on workers and come back through the threads given.
//
// Results of list loads carry the session's generation and apply only while it is live, so
// nothing of an account that signed out reaches the next one.

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "account/account_api.h"
#include "account/account_context.h"
#include "account/account_host.h"
#include "chats/chat_store.h"
#include "chats/chats_host.h"
#include "chats/lists.h"
#include "chats/open_chat_view.h"
#include "chats/picker.h"
#include "model/chat.h"
#include "window/root_callbacks.h"
#include "window/root_view.h"

namespace zz::chats {

struct ChatsThreads {
  account::AccountThreads base;  // workers, hand-back, zero-delay single-shot
  std::function<void(std::chrono::milliseconds, std::function<void()>)> single_shot;
};

// The list data the feature shares with the rest of the program (the application state owns
// it): the chat records, changed only through the store, and the open chat's id.
struct SharedChatData {
  ChatStore& chats;
  std::optional<std::string>& open_chat_id;
};

// The confirmation texts of the actions that ask first.
struct ActionQuestion {
  const char* question;
  const char* confirm;
};
std::optional<ActionQuestion> chat_action_question(const std::string& key);

// The request of a chat action; nothing for a key no action has (or an empty chat id).
struct ActionRequest {
  std::string method;
  std::string path;
  Json body;  // null: none
};
std::optional<ActionRequest> chat_action_request(const std::string& key, const std::string& chat_id,
                                                 const std::string& partner_id, bool was_blocked);

// The message object of a "message" or "receive_message" payload (bare, {"message"} or
// {"data": {"message"}}).
const Json& unwrap_message_payload(const Json& payload);

class ChatsFeature final : public window::ChatsCallbacks, public ChatStoreObserver {
 public:
  ChatsFeature(std::shared_ptr<account::AccountApi> api, window::RootView& view, account::SessionOwner& owner,
               account::ShellServices& shell, ChatsHost& host, OpenChatView& open_chat_view, SharedChatData data,
               ChatsThreads threads);
  ~ChatsFeature() override;
  ChatsFeature(const ChatsFeature&) = delete;
  ChatsFeature& operator=(const ChatsFeature&) = delete;

  // The open chat's view (the messages feature replaces the header-only one).
  void set_open_chat_view(OpenChatView& view) { open_chat_view_ = &view; }
  // The image-store lookup of avatars (until the media cache is there, rows show letters).
  void set_avatar_lookup(AvatarLookup lookup) { avatars_ = std::move(lookup); }

  // Session: the signed-in state was entered (loads the chat list) or ended (every list,
  // model and search of the account is emptied).
  void session_started();
  void session_ended();

  // Loads.
  void load_chat_list();
  void load_contacts();
  void load_call_log();
  // The connection came back: a list loaded before is reloaded.
  void reconnected();

  // Views.
  void refresh_chat_list_view();
  void refresh_contacts_view();
  void refresh_call_log_view();
  void select_side_tab(int tab);
  void open_chat(const std::string& chat_id);
  void apply_chat_flags(const model::ChatEntry& chat);

  // Socket events.
  void message_event(const Json& payload);
  void pinned_update(const Json& payload);

  // Chat actions: the menu's key (asks first for the destructive ones) and the action itself
  // (a confirmed question comes back here).
  void chat_menu_action(const std::string& key);
  void run_chat_action(const std::string& key, const std::string& chat_id);

  // The picker dialog of every mode: its candidates, search and marks are kept here. Modes
  // "chat", "group", "channel", "add" and "members" are served here; another feature adds its
  // mode by a handler of row clicks, which gets the row and the picker's context.
  using PickerActivation = std::function<void(const std::string& row_id, const std::string& context)>;
  void set_picker_mode_handler(const std::string& mode, PickerActivation handler);
  void open_picker(const std::string& mode, const std::string& title, std::vector<PickerItem> items);
  void close_picker();
  // The open picker this feature keeps; nothing while closed or while another one is shown.
  const PickerState* picker() const;
  void set_picker_target(const std::string& chat_id);
  void set_picker_context(const std::string& context);
  // New candidates for the open picker (a list loaded after opening), filtered by its search.
  void set_picker_items(std::vector<PickerItem> items);
  // A row click (the window defers it by one turn).
  void picker_item_activated(const std::string& row_id);
  void open_new_chat_picker(const std::string& kind);
  void open_private_chat_with(const std::string& user_id, const std::string& name);
  // A chat the service created: first in the list, on the chats tab, opened.
  void apply_created_chat(const Json& answer);

  // Chat info and members: the profile panel for the open group or channel (a private chat
  // shows its partner), its member list, adding members, and removing the member it shows
  // (the confirmed question comes back to remove_member with "chat:user").
  void open_chat_info();
  void remove_member(const std::string& chat_and_user);
  std::optional<std::string> info_chat_id() const { return info_chat_id_; }
  // Group editing from the panel: the edit form's name and description (kind "group"), sent
  // for the chat the panel shows; and a new photo for a chat.
  void start_group_info_save();
  void upload_group_photo(const std::string& chat_id, const std::filesystem::path& path);
  // The panel was filled anew or closed: the group it showed and the member context are
  // forgotten, its group rows emptied, and its avatar is that of the URL.
  void profile_panel_refilled(const std::string& avatar_url);
  // The contact button's flags for the user the panel shows (none shown: both off).
  void refresh_profile_contact_flags();
  // The panel's avatar from the image cache; when not there yet, once more 700 ms later if
  // the panel still shows that avatar.
  void show_profile_avatar_with_retry(const std::string& avatar_url);
  // A picture arrived: the panel's avatar (the URL it shows) and the picker's rows take it.
  const std::string& profile_avatar_url() const { return profile_avatar_url_; }
  void refresh_profile_avatar();
  void refresh_picker_rows() { refresh_search_results_view(); }
  // The member list of that chat, as if its info panel were open (none: nothing is listed).
  void open_members_of(std::optional<std::string> chat_id);

  const std::vector<ChatFolder>& folders() const { return folders_; }
  const std::vector<ContactEntry>& contacts() const { return contacts_; }
  const std::vector<CallLogEntry>& call_log() const { return call_log_; }
  const std::vector<std::size_t>& visible_chats() const { return visible_; }
  int selected_folder() const { return selected_folder_; }

  // ChatStoreObserver: the list's rows, the open chat's flags and the group panel follow the
  // records.
  void chats_replaced() override;
  void chat_changed(const ChatChange& change) override;
  void chat_removed(const std::string& chat_id) override;

  // A message of the open chat was edited or deleted: when it was its chat's last message the
  // row follows (an edit in place; after a delete, `previous` is the message now last, when
  // the open chat's list knows it, otherwise the list is loaded again for the service's).
  void last_message_edited(const model::MessageEntry& edited);
  void message_removed(const std::string& message_id, const std::optional<model::MessageEntry>& previous);

  // window::ChatsCallbacks
  void on_chat_menu_action(const std::string& action) override;
  void on_folder_selected(int index) override;
  void on_call_log_clicked(const std::string& row_id) override;
  void on_open_chat(const std::string& chat_id) override;
  void on_contact_clicked(const std::string& user_id) override;
  void on_side_tab_selected(int tab) override;
  void on_toggle_contact() override;
  void on_reload_side_list() override;
  void on_side_search_edited(const std::string& text) override;
  void on_new_chat_menu(const std::string& action) override;
  void on_picker_search_edited(const std::string& text) override;
  void on_create_chat_submit() override;
  void on_start_private_chat() override;
  void on_open_chat_info() override;
  void on_open_members() override;
  void on_open_add_members() override;
  void on_remove_member() override;
  void on_copy_invite_link() override;
  void on_edit_group_info() override;

 private:
  using Apply = std::function<void(ChatsFeature&, api::ApiResult<Json>)>;
  // Sends on a worker; `apply` runs on the UI thread while the feature exists.
  void send(std::string method, std::string path, Json body, Apply apply);
  // Any call of the service on a worker, its result applied like send's.
  using Call = std::function<api::ApiResult<Json>(account::AccountApi&)>;
  void run_call(Call call, Apply apply);
  // `call` on a worker; `apply` gets what it returned on the UI thread while the feature exists.
  template <typename Result>
  void on_worker(std::function<Result(account::AccountApi&)> call, std::function<void(ChatsFeature&, Result)> apply);
  void handle_request_error(const api::ApiError& error);
  // An expired session ends it; anything else is "Не получилось: …".
  void show_failure(const api::ApiError& error);
  std::string own_user_id() const;

  // GET `path` and `read` its answer on the worker too (a long list is milliseconds of reading
  // the window need not wait for); `apply` gets the records as on_worker says.
  template <typename Records>
  void get_and_read(std::string path, std::function<api::ApiResult<Records>(api::ApiResult<Json>)> read,
                    std::function<void(ChatsFeature&, api::ApiResult<Records>)> apply);
  void apply_chat_list(std::uint64_t generation, api::ApiResult<std::vector<model::ChatEntry>> result);
  void apply_chat_folders(std::uint64_t generation, const api::ApiResult<Json>& result);
  void apply_contacts(std::uint64_t generation, api::ApiResult<std::vector<ContactEntry>> result);
  void apply_call_history(std::uint64_t generation, const api::ApiResult<Json>& result);
  void apply_chat_action(const std::string& key, const std::string& chat_id, bool was_pinned, bool was_blocked,
                         const api::ApiResult<Json>& result);
  void update_folder_tabs();
  // After a record changed in place: its visible row (or the list, when it now passes the
  // filter it did not, or fails it).
  void refresh_chat_row(std::size_t index);
  // The chat moved up from `from` to `to` (a new message): the rows of the other chats stay
  // as they were.
  void move_chat_row(std::size_t from, std::size_t to);
  // The group panel from its chat's record (name, letter, members, avatar).
  void refresh_group_panel();
  // True the first time a message id is seen (a bounded memory of recent ids).
  bool remember_message(const std::string& message_id);
  PickerState* open_picker_state();
  void refresh_search_results_view();
  void refresh_picker_candidates();
  void start_picker_search(const std::string& query, const std::string& mode, std::uint64_t generation);
  void apply_picker_search(std::uint64_t generation, const api::ApiResult<Json>& result);
  // The picker of that opening, if it is still the one shown.
  PickerState* picker_of(std::uint64_t instance);
  // The panel's avatar from the cache, or its letter; true when the picture is shown.
  bool set_profile_panel_avatar(const std::string& avatar_url);

  std::shared_ptr<account::AccountApi> api_;
  window::RootView& view_;
  account::SessionOwner& owner_;
  account::ShellServices& shell_;
  ChatsHost& host_;
  OpenChatView* open_chat_view_;
  SharedChatData data_;
  ChatsThreads threads_;
  AvatarLookup avatars_;

  std::vector<ChatFolder> folders_;
  int selected_folder_ = 0;
  std::string search_text_;
  std::vector<std::size_t> visible_;
  // The rows last shown, one per entry of visible_: a change to one chat rebuilds one row.
  std::vector<window::ChatRow> rows_;
  std::vector<window::ChatRow> spare_rows_;  // rows_'s former rows, kept for their storage
  std::vector<ContactEntry> contacts_;
  std::vector<CallLogEntry> call_log_;
  std::deque<std::string> recent_ids_;
  std::unordered_set<std::string> recent_id_set_;
  std::optional<PickerState> picker_;
  std::uint64_t picker_instances_ = 0;
  // Raised by every search edit and never reset: a timer or answer of an earlier edit, or of
  // an earlier picker, finds it moved on.
  std::uint64_t picker_search_generation_ = 0;
  std::map<std::string, PickerActivation, std::less<>> picker_handlers_;
  std::optional<std::string> info_chat_id_;
  bool info_is_admin_ = false;
  std::optional<std::string> member_group_id_;
  std::string profile_avatar_url_;

  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace zz::chats
