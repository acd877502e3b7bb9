#pragma once

// The open chat's message list: the history pages (the newest on opening, older ones above
// the reader's place, the page around a jump's target), the rows the window shows of it,
// echoes settled by the confirmed message, the real-time changes of listed messages, the
// catch-up after a reconnect and the read marks sent for what was shown. A part of the
// messages feature: it loads for the chat the feature has open, and alone writes the list's
// properties (rows, paging, the new-below button) and moves it.
//
// The list (`messages()`) and the window's `message_model` stay index for index: every
// change of one message replaces, inserts or removes that one row, an older page inserts its
// own rows; only loads rebuild all. A message is formatted into its row when it is listed and
// again only when it or what its row shows of it changes (or the local day changes, for the
// rows whose time then shows its date), and found by its id through an index, so a page costs
// what is in it, however long the list above it has grown.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/api_error.h"
#include "messages/id_index.h"
#include "messages/message_row.h"
#include "messages/messages_context.h"
#include "model/message.h"

namespace zz::window {
class MessagesView;
}  // namespace zz::window

namespace zz::messages {

using Json = nlohmann::json;

struct PendingMarkRead {
  std::string chat_id;
  std::string message_id;
};

// What the list asks of the feature around it.
class TimelineOwner {
 public:
  virtual ~TimelineOwner() = default;
  // A page came: the pinned bar may now show a listed message's text.
  virtual void refresh_pinned_bar(const std::string& chat_id) = 0;
  // The rows' state kept by the other parts (voice playback, files loading).
  virtual void add_row_state(RowContext& ctx) const = 0;
};

class Timeline {
 public:
  Timeline(MessagesContext& ctx, window::MessagesView& view, TimelineOwner& owner);
  Timeline(const Timeline&) = delete;
  Timeline& operator=(const Timeline&) = delete;

  // The list emptied for a chat just opened (or reopened): rows, paging and the jump state;
  // answers on their way are dropped. A waiting read mark stays: it is sent for its own chat.
  void clear();
  // The open chat's history cleared: `clear`, and a waiting read mark goes too.
  void empty();
  // Asks for the newest page of `chat_id` (the open chat); the answer fills the list.
  void load_newest(const std::string& chat_id);
  // See MessagesFeature::connection_lost and MessagesFeature::catch_up.
  void connection_lost();
  void catch_up();
  // The chat list answered: `newest` names the open chat's newest message as the records now
  // have it (empty when none). See MessagesFeature::chat_list_answered.
  void chat_list_answered(const std::string& newest, const std::string& newest_at);
  // A message was deleted: a catch-up no longer waits for an answer holding it.
  void message_gone(std::string_view id);
  // A cut was seen and the list is not yet known whole again (a catch-up runs, waits to be
  // asked again, or waits for the chat list's answer to judge what it took in by).
  bool catching_up() const { return catch_up_.pending; }
  void load_older();
  // The page around `message_id`, its row first on screen and marked for a while.
  void jump_to(const std::string& message_id);
  // Back to the newest messages: scrolled there, or after a jump the newest page loaded; what
  // is shown stays until that page is in (a failed load keeps it, told on the status line).
  void jump_to_latest();
  // A list away from the newest messages (after a jump) is loaded anew at them, as above.
  void back_to_newest();

  // A new message of any chat, listed when it is the open chat's; true when it counts as
  // read now (see MessagesFeature::message_arrived).
  bool message_arrived(model::MessageEntry entry);
  // A message edited elsewhere: its row follows when listed.
  void message_edited(const model::MessageEntry& edited);
  void reactions_changed(const Json& payload);
  void set_reactions(const std::string& id, std::vector<model::Reaction> reactions);
  void poll_changed(const Json& payload);
  void messages_read(const Json& payload);

  // Sends a waiting read mark of the open chat when the window is active.
  void flush_pending_mark_read();
  // A waiting read mark that the active window would send.
  bool mark_waiting() const { return pending_mark_read_.has_value(); }
  // The signed-in session ended: the list, its rows and its state are forgotten.
  void session_ended();

  // The listed messages, oldest first (a deque: a page goes in first without moving them).
  using MessageList = std::deque<model::MessageEntry>;

  // One row at a time: the list and the window's rows.
  const MessageList& messages() const { return messages_; }
  std::optional<std::size_t> index_of(std::string_view id) const;
  void append(model::MessageEntry entry);
  // An own message's echo: listed, and the list moved to its end once laid out.
  void append_and_follow(model::MessageEntry entry);
  void replace(std::size_t index, model::MessageEntry entry);
  void remove(std::size_t index);
  // Takes the message out of the list when it is listed.
  void remove_listed(std::string_view id);
  void refresh_row(const std::string& id);
  // Rebuilds, one row at a time, the rows whose pictures `shows` names.
  void refresh_rows_showing(const std::function<bool(const std::string& url, PictureUse use)>& shows);
  // The local day changed: the rows whose time text now reads otherwise (a time of the day
  // before takes its date) are made again; the others stay.
  void local_day_changed();
  // The newest confirmed message listed (the chat list's line after a delete falls back to it).
  std::optional<model::MessageEntry> last_confirmed() const;

  bool detached() const { return detached_; }
  std::uint32_t unseen_while_detached() const { return unseen_while_detached_; }
  std::uint64_t history_generation() const { return history_generation_; }
  const std::optional<PendingMarkRead>& pending_mark_read() const { return pending_mark_read_; }

 private:
  using Outcome = api::ApiResult<Json>;

  RowContext row_context() const;
  // The feature's wall clock, whose day a listed message's time is shown against.
  std::time_t today() const;
  // A message about to be listed takes its time text against today(); one without a readable
  // time (an echo's "сейчас") keeps its own.
  void date_for_listing(model::MessageEntry& entry) const;
  void date_all_for_listing(std::vector<model::MessageEntry>& entries) const;
  window::MessageRow row_of(const model::MessageEntry& entry) const;
  // The list becomes `list`, indexed, and the window's rows are made anew from it.
  void list_all(std::vector<model::MessageEntry> list);
  // Ids of messages_[from, to) into the index (a listed id keeps its first place).
  void index_range(std::size_t from, std::size_t to);
  // The index entry of messages_[index]; nullptr for a second copy of an id listed before it.
  std::int64_t* indexed_at(std::size_t index);
  void unindex(std::size_t index);

  void history_result(std::string chat_id, std::uint64_t generation, std::chrono::steady_clock::time_point started,
                      const Outcome& outcome);
  void older_page_result(std::uint64_t generation, const Outcome& outcome);
  // The catch-up's steps (timeline_catch_up.cpp): its requests, each answer judged, a failed
  // or stale one asked again after a back-off, and what the answers held put into the list.
  void catch_up_request(std::optional<std::string> before);
  void catch_up_result(std::uint64_t run, bool newest, const Outcome& outcome);
  void catch_up_reload();
  void catch_up_reload_result(std::uint64_t run, const Outcome& outcome);
  // The request asked once more after the back-off of the failures so far; a failure is told.
  void catch_up_again(std::function<void()> request, const api::ApiError* failure);
  bool catch_up_current(std::uint64_t run) const;
  bool catch_up_reaches_first_live(const std::vector<model::MessageEntry>& page) const;
  // Whether the page holds the newest message the chat list answered after the cut, or one
  // after it (true when no list answered yet).
  bool catch_up_reaches_list_newest(const std::vector<model::MessageEntry>& page) const;
  // Both: a newest page that does not reach them was taken before the cut.
  bool catch_up_page_is_current(const std::vector<model::MessageEntry>& page) const;
  // Marks the cut: the newest confirmed message listed is what the answers must reach back to.
  void note_cut();
  // The answers joined and their messages are in: the run is over, or, while no chat list has
  // answered since the cut, it waits for one (asked again) and runs once more when it comes.
  void catch_up_done();
  // The chat list asked again after the back-off of its failures since the cut (once at a
  // time), while it has not answered and a catch-up waits for it.
  void ask_list_again();
  bool catch_up_reaches_anchor(const std::vector<model::MessageEntry>& gathered, bool newest) const;
  // Puts the joined answers' messages the list lacks where they stand; false when none of
  // them is listed to place them by.
  bool catch_up_merge(const std::string& chat_id, std::vector<model::MessageEntry> page);
  // The list becomes `page` and, after it, what is listed that the page does not hold and is
  // newer than it (what came while it loaded, echoes on their way).
  void list_page_and_newer(std::vector<model::MessageEntry> page);
  void jump_result(std::string chat_id, std::string target, std::uint64_t generation, std::uint64_t asked,
                   const Outcome& outcome);
  // The newest page for a list away from it, and its answer.
  void load_latest();
  void latest_result(const std::string& chat_id, std::uint64_t generation, const Outcome& outcome);
  // A failure of the list's loads that lasts until a load succeeds (the catch-up's, the newest
  // page's after a jump): told as any failed load, and the status line keeps telling it until
  // `failure_over` (a success, a cut, another chat, the session's end).
  void failure_lasts(const api::ApiError& error);
  void failure_over();
  // Puts the records before the list, without the ones already listed; the count kept.
  std::size_t prepend(std::vector<model::MessageEntry> records);
  // Puts `entries` (none of them listed) before messages_[index] as one insertion of rows.
  void insert_at(std::size_t index, std::vector<model::MessageEntry> entries);

  // Sends the mark unless the chat's last mark named this message or a newer one: the service
  // may take a later mark as the read position, so a mark never goes back.
  void emit_mark_read(const std::string& chat_id, const std::string& message_id);
  // The chat read up to `newest` (a page just listed ends there): marked now while the window
  // is active, else once it is.
  void read_up_to(const std::string& chat_id, const std::string& newest);
  void set_detached(bool detached);
  void set_older(bool available, bool loading);
  void set_unseen(std::uint32_t count);

  MessagesContext& ctx_;
  window::MessagesView& view_;
  TimelineOwner& owner_;
  MessageList messages_;
  // The place of each listed id as an ordinal: messages_[i] has first_ordinal_ + i, so a page
  // put first numbers only its own messages (first_ordinal_ goes down by its size).
  IdIndex ordinal_of_;
  std::int64_t first_ordinal_ = 0;
  std::uint64_t history_generation_ = 0;
  // The jumps asked: only the last one's answer lists its messages (two run side by side, and
  // the first may answer last). Never reset.
  std::uint64_t jump_asks_ = 0;
  bool older_available_ = false;
  bool older_loading_ = false;
  bool detached_ = false;
  std::uint32_t unseen_while_detached_ = 0;
  std::optional<std::string> highlighted_id_;
  std::optional<PendingMarkRead> pending_mark_read_;
  struct Marked {
    std::string message_id;
    std::string created_at;  // empty when the message was not listed
  };
  std::unordered_map<std::string, Marked> last_marked_;  // by chat, this session

  // After a cut of the real-time connection the list may lack what came while it was down. It
  // is caught up once what was answered since joins the newest message listed before the cut
  // (`anchor`) to the first one that came over the new connection (`first_live`).
  struct CatchUp {
    bool pending = false;  // a cut since the list was last known whole
    std::optional<std::string> anchor;
    std::string anchor_at;  // its service time
    std::optional<std::string> first_live;
    std::string first_live_at;
    // The chat's newest message as the chat list answered after the cut: an answer is current
    // only when it reaches it too (nothing may come live for long, or the answer may be quicker).
    std::optional<std::string> list_newest;
    std::string list_newest_at;
    std::vector<model::MessageEntry> gathered;  // the pages answered, oldest first
    std::size_t older_pages = 0;
    std::uint32_t failures = 0;  // the back-off's step
    std::uint64_t run = 0;       // answers and timers of an earlier run are dropped
    // What was answered is in, but no chat list answered since the cut to judge it by.
    bool waiting_for_list = false;
  };
  CatchUp catch_up_;
  // A cut was seen and no chat list has answered since: a catch-up done before that answer is
  // checked against it once it comes.
  bool list_awaited_ = false;
  // The chat list asked again by the catch-up: the back-off's step, whether a timer waits, and
  // the cuts seen (a timer of an earlier connection or session does nothing).
  std::uint32_t list_failures_ = 0;
  bool list_ask_waiting_ = false;
  std::uint64_t cuts_ = 0;
  // Cut, and the catch-up of the reconnect not asked yet.
  bool connection_down_ = false;
  // The newest page after a jump is on its way: a cut meanwhile is caught up once it lands.
  bool latest_loading_ = false;
  bool failure_told_ = false;  // the status line tells a failure of this list
  // Ends any run: the state is forgotten, answers and timers on their way dropped.
  void forget_catch_up();
};

}  // namespace zz::messages
