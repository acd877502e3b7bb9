#pragma once

// The side lists: the chat list with its folders and search, contacts and the call history,
// their clicks, and the chat records' share of new messages (preview, time, unread, order).
// The rows follow the chat store; a change of one chat rebuilds one row. Loads, answers and
// the side area are in chat_list.cpp, the rows in chat_list_rows.cpp, the socket's message
// events in chat_list_events.cpp, contacts and calls in side_lists.cpp.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "chats/chat_rows.h"
#include "chats/chat_store.h"
#include "chats/chats_context.h"
#include "chats/list_head_start.h"
#include "chats/lists.h"
#include "chats/open_chat_view.h"
#include "model/message.h"

namespace zz::chats {

// The message object of a "message" or "receive_message" payload (bare, {"message"} or
// {"data": {"message"}}).
const Json& unwrap_message_payload(const Json& payload);
// A new message as read where it arrived (off the window thread: a text of megabytes is
// copied and unescaped there), and its line for the chat list (its preview on one line).
struct ArrivedMessage {
  std::optional<model::MessageEntry> entry;  // nothing when the payload names no message
  std::string preview_line;
};
ArrivedMessage read_arrived_message(const Json& payload);
// The id a "message_deleted" payload names ({"messageId"}, {"_id"} or bare); empty without one.
std::string deleted_message_id(const Json& payload);

class ChatList final : public ChatStoreObserver {
 public:
  explicit ChatList(ChatsContext& ctx);
  // The contacts were loaded anew (the picker's candidates and the panel's button follow).
  void set_contacts_changed(std::function<void()> changed) { contacts_changed_ = std::move(changed); }

  void session_ended();

  // The first load of the next session takes this request's answer when it was sent with that
  // session's token and read whole; otherwise it sends its own.
  void set_head_start(std::shared_ptr<ChatListHeadStart> head) { head_start_ = std::move(head); }

  // The signed-in state was entered: loads the chat list, and the list of the side tab that
  // shows (a tab chosen in the session before stays chosen).
  void session_started();
  // Loads.
  void load_chat_list();
  void load_contacts();
  void load_call_log();
  // The connection came back: a list loaded before is reloaded, then the open chat catches up
  // (after the reload, so the unread count it clears is the reloaded one).
  void reconnected();

  // The local day changed: the chat rows, contacts' last-seen lines and the call history show
  // their times against the new day (a time of the day before takes its date), each row whose
  // text changed written again.
  void local_day_changed();

  // Views.
  void refresh_chat_list_view();
  void refresh_contacts_view();
  void refresh_call_log_view();
  void select_side_tab(int tab);
  // A side tab's panel shows: it loads what it lists (the chat list loads apart).
  void load_tab_panel(int tab);
  // Shows the side list's first tab with an empty search.
  void show_chats_tab();
  void show_side_tab(int tab);
  void open_chat(const std::string& chat_id);
  void apply_chat_flags(const model::ChatEntry& chat);

  // Socket events. A message's new, edited or deleted: the record first, then the open chat.
  void message_event(const Json& payload);
  // The same for a message read already (read_arrived_message).
  void message_arrived(ArrivedMessage message);
  void message_edited_event(const Json& payload);
  void message_deleted_event(const Json& payload);
  void pinned_update(const Json& payload);
  // A message was edited or deleted: when it was its chat's last message the line follows
  // (an edit in place; after a delete, `previous` is the message now last, when the open
  // chat's list knows it, otherwise the list is loaded again for the service's). A deleted
  // message also leaves every pinned list that holds it.
  void last_message_edited(const model::MessageEntry& edited);
  void message_removed(const std::string& message_id, const std::optional<model::MessageEntry>& previous);
  // A pin the open chat dropped (for the user only).
  void message_unpinned(const std::string& chat_id, const std::string& message_id);

  // Clicks.
  void folder_selected(int index);
  void side_search_edited(const std::string& text);
  void contact_clicked(const std::string& user_id);
  void call_log_clicked(const std::string& row_id);
  void reload_side_list();
  // The list shows rows first..last: their avatars and those of the rows around them load.
  void chat_rows_shown(int first, int last);
  // A picture arrived: the rows in sight (and around them) whose avatar it is take it; the
  // others take it from memory when they come into sight.
  void chat_avatar_arrived();

  // The first `count` sample rows (chat_row_samples) for the window to make out of sight, so
  // that the first list's rows find their components made; while the list has rows of its own
  // there is nothing to warm (wants_row_samples false).
  void show_row_samples(std::size_t count);
  bool wants_row_samples() const { return handed_ == 0; }

  // The changes told between these (the socket's events the window thread takes in one turn)
  // write each changed row once, and the status line once, at the end; a move is told as it
  // is made. They nest.
  void begin_changes();
  void end_changes();

  // ChatStoreObserver: the rows and the open chat's flags follow the records.
  void chats_replaced() override;
  void chat_changed(const ChatChange& change) override;
  // The visible rows of those chats made again and each written to the view once, in place.
  void chats_changed(const ChatStore& store, const std::vector<std::size_t>& indices, ChatFields fields) override;
  void chat_removed(const std::string& chat_id) override;

  const std::vector<ChatFolder>& folders() const { return folders_; }
  const std::vector<ContactEntry>& contacts() const { return contacts_; }
  const std::vector<CallLogEntry>& call_log() const { return call_log_; }
  int selected_folder() const { return selected_folder_; }

 private:
  // The list's own request, read as it arrives.
  void request_chat_list(std::uint64_t generation, std::uint64_t number);
  // The records and rows of a list answer replace those shown; `number`: its load's (an answer
  // of a load before the one shown is dropped), `requested`: when its request left, `asked`:
  // the records' change stamp then (what changed after it stays).
  void chat_list_read(std::uint64_t generation, std::uint64_t number, std::chrono::steady_clock::time_point requested,
                      std::uint64_t asked, api::ApiResult<ReadChatList> chats);
  void apply_chat_list(std::uint64_t generation, std::uint64_t asked, api::ApiResult<ReadChatList> result);
  void apply_chat_folders(std::uint64_t generation, const api::ApiResult<Json>& result);
  void apply_contacts(std::uint64_t generation, std::uint64_t asked, api::ApiResult<std::vector<ContactEntry>> result);
  void apply_call_history(std::uint64_t generation, std::uint64_t asked, const api::ApiResult<Json>& result);
  void update_folder_tabs();
  // The prepared rows, one per record of the answer in its order, become one per record of the
  // store: those of changed_since_asked_ made from the records, the others taken (none when
  // the records are not the answer's); prepared_order_ names the rows in the store's order.
  void align_prepared_rows();
  // Notes the answer's record of each prepared row and which are of chats changed meanwhile.
  void note_prepared_records(const ChatStore::Records& answer, const ChatStore::Index& index);
  // rows_ becomes the prepared rows of the chats in visible_, with their avatars.
  void take_prepared_rows();
  // When the view holds `held` whole and rows_ are the same chats in the same order (a reload
  // of the list shown): the rows that differ go to the view one by one, and true. A whole-list
  // write instead has the view compare every row it holds, packing each new one, in one turn
  // (19-37 ms at 20 000 chats).
  bool show_changed_rows(const ChatRowList& held);
  // After a record changed in place: its visible row (or the list, when it now passes the
  // filter it did not, or fails it).
  void refresh_chat_row(std::size_t index);
  // The chat moved up from `from` to `to` (a new message): the rows of the other chats stay
  // as they were.
  void move_chat_row(std::size_t from, std::size_t to);
  // The chat rows to the view, the avatars of those in sight and around them asked for first.
  void show_chat_rows();
  // The view's next slice of rows_ at a later turn, while `turn` is the latest hand-over.
  void hand_over_later(std::uint64_t turn);
  // Loads (or takes from memory) the avatars of the rows in sight and around them; true when
  // a row took one.
  bool want_shown_avatars();
  // Those rows in sight and around them that took an avatar, each to the view as one row.
  void show_avatar_rows();
  // Sign-out: no rows, no contacts or calls, in the view too.
  void clear_chat_rows();
  void clear_side_lists();
  // Row k (of rows_) to the view, now or at the end of the changes open.
  void write_row(std::size_t k);
  // The status line's counts, now or at the end of the changes open.
  void refresh_status();
  // True the first time a message id is seen (a bounded memory of recent ids).
  bool remember_message(const std::string& message_id);

  ChatsContext& ctx_;
  std::shared_ptr<ChatListHeadStart> head_start_;
  bool catch_up_after_load_ = false;  // the open chat catches up once the reloaded list is in
  // The loads of the chat list, counted as they are asked, and the one whose answer is shown.
  std::uint64_t list_requests_ = 0;
  std::uint64_t list_shown_ = 0;
  std::function<void()> contacts_changed_;

  std::vector<ChatFolder> folders_;
  int selected_folder_ = 0;
  std::string search_text_;
  ShownChats visible_;
  // The rows the list showed last (the top of the list until it tells).
  std::size_t shown_first_ = 0;
  std::size_t shown_last_ = 15;
  // The rows last shown, one per entry of visible_: a change to one chat rebuilds one row.
  ChatRowList rows_;
  std::vector<window::ChatRow> spare_rows_;  // rows_'s former rows, kept for their storage
  // The first rows of rows_ the view holds: all of them, but for the turns a long list is
  // handed over in slices (`slicing_`); `hand_over_` counts the writes, and a slice of an
  // older one is not handed.
  std::size_t handed_ = 0;
  bool slicing_ = false;
  std::uint64_t hand_over_ = 0;
  std::vector<std::size_t> avatar_rows_;  // the rows want_shown_avatars() changed
  // While a list answer replaces the records: its rows, one per record, taken by the rows'
  // refill in place of making them.
  std::vector<window::ChatRow> prepared_rows_;
  std::vector<std::uint64_t> prepared_marks_;  // each prepared row's mark, 0 where made again
  // When not empty: the k-th record's prepared row is prepared_rows_[prepared_order_[k]].
  std::vector<std::uint32_t> prepared_order_;
  // With the prepared rows, where noted: the record each was made from, and the places of
  // those of the chats changed meanwhile (in order).
  std::vector<const model::ChatEntry*> prepared_records_;
  std::vector<std::uint32_t> prepared_changed_;
  ChatRowList former_rows_;  // the rows they replaced, freed with the records
  // Meanwhile, the ids of the records changed (or removed) after the answer was asked.
  std::unordered_set<std::string_view> changed_since_asked_;
  // While changes are open: how many, and the ids of the rows and the status line to write at
  // their end.
  int changes_open_ = 0;
  std::unordered_set<std::string> rows_to_write_;
  bool status_to_write_ = false;
  std::vector<ContactEntry> contacts_;
  std::vector<CallLogEntry> call_log_;
  // The loads of each, counted as they are asked, and the count of the one shown last: the
  // loads run side by side, and an answer asked before it is older than what it showed (a
  // contact just added would go again). Never reset.
  std::uint64_t contacts_asks_ = 0;
  std::uint64_t contacts_shown_ = 0;
  std::uint64_t call_log_asks_ = 0;
  std::uint64_t call_log_shown_ = 0;
  std::deque<std::string> recent_ids_;
  std::unordered_set<std::string> recent_id_set_;
};

}  // namespace zz::chats
