#pragma once

// The chat records of the signed-in account, kept in the list's order (pinned first, then the
// newest activity first). Each record is held once, in a slot of its own where it was made, and
// the order names the slots (model::SlotOrder): a move takes one slot out and puts it in again,
// shifting no record and no slot beyond its own block, and an id finds its slot through an
// index, and so its place. Every change of a record goes through this store, and the store
// tells the views that show records (the chat list, the open chat's header, the profile
// panel of a group) what changed; they read the record back from here. UI thread only.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/chat.h"
#include "model/format.h"
#include "model/slot_order.h"

namespace zz::chats {

// What changed in one record.
enum class ChatField : std::uint32_t {
  last_message = 1u << 0,     // preview, time, last message id
  unread = 1u << 1,
  title = 1u << 2,
  avatar = 1u << 3,
  members = 1u << 4,          // participants, their count, the owner
  flags = 1u << 5,            // muted, blocked (a pin change sorts the list: chats_replaced)
  pinned_messages = 1u << 6,
  history_cleared = 1u << 7,  // the user cleared the chat's messages: an open view empties
};

class ChatFields {
 public:
  constexpr ChatFields() = default;
  constexpr ChatFields(ChatField f) : bits_(static_cast<std::uint32_t>(f)) {}  // NOLINT: one field is a set
  constexpr ChatFields operator|(ChatFields other) const { return ChatFields(bits_ | other.bits_); }
  constexpr bool has(ChatField f) const { return (bits_ & static_cast<std::uint32_t>(f)) != 0; }
  constexpr bool any_of(ChatFields other) const { return (bits_ & other.bits_) != 0; }

 private:
  constexpr explicit ChatFields(std::uint32_t bits) : bits_(bits) {}
  std::uint32_t bits_ = 0;
};
constexpr ChatFields operator|(ChatField a, ChatField b) { return ChatFields(a) | ChatFields(b); }

// One record changed in place.
struct ChatChange {
  const model::ChatEntry& chat;
  std::size_t index;                      // its position now
  std::optional<std::size_t> moved_from;  // its former position, when it moved up (a new message)
  ChatFields fields;
};

class ChatStore;

// A view of the records. The store calls it after the change; the view reads the store.
class ChatStoreObserver {
 public:
  virtual ~ChatStoreObserver() = default;
  // The list as a whole changed: loaded, emptied, sorted again, a chat added.
  virtual void chats_replaced() = 0;
  virtual void chat_changed(const ChatChange& change) = 0;
  // Several records of `store` changed in place in the same fields, none moved (`indices`
  // ascending): by default each told as chat_changed; a view that shows many records takes
  // them in one pass.
  virtual void chats_changed(const ChatStore& store, const std::vector<std::size_t>& indices, ChatFields fields);
  // The chat left the list (deleted or left by the user).
  virtual void chat_removed(const std::string& chat_id) = 0;
};

// What a new message leaves in its chat's record.
struct LastMessage {
  std::string id;
  std::string preview;  // the list's line ("Вы: " before an own message)
  std::string time_source;
  std::string time_text;
};

class ChatStore {
 public:
  ChatStore() = default;
  ChatStore(const ChatStore&) = delete;
  ChatStore& operator=(const ChatStore&) = delete;

  // The clock the records' times are shown against (the system's unless set): it tells the
  // store which of them a change of the day can change.
  void set_clock(std::function<std::time_t()> now);

  // Views are told in the order they were added. They live as long as the store (the shell
  // keeps both) and are not told anything while the program takes them down.
  void add_observer(ChatStoreObserver& observer);
  void remove_observer(ChatStoreObserver& observer);

  // --- Reading
  model::ChatRange all() const { return {chats_, order_}; }
  std::size_t size() const { return order_.size(); }
  bool empty() const { return order_.empty(); }
  // The record at place i (the next place after the one read last in one step).
  const model::ChatEntry& operator[](std::size_t i) const { return *chats_[order_.at(i)]; }
  model::ChatRange::iterator begin() const { return all().begin(); }
  model::ChatRange::iterator end() const { return all().end(); }
  // Its place in the order.
  std::optional<std::size_t> index_of(std::string_view chat_id) const;
  const model::ChatEntry* find(std::string_view chat_id) const;
  // The unread messages of every record, as model::unread_total counts them: kept as counts
  // change (the status line asks after every message; a walk over 100 000 records took more
  // than the message's whole update).
  std::uint32_t unread_total() const;

  // --- Changing
  // A list answer (already in the list's order) replaces every record; the replaced records
  // are handed back (a long list is freed off the UI thread). An answer asked at `asked`
  // (change_stamp() when its request left) never takes a record back behind what changed
  // after that: a chat whose last message changed since keeps it (unless the answer's was sent
  // later than one that arrived); one read since keeps its count, and one that got new messages
  // since counts those the answer's last message is older than on top of the answer's count;
  // the list is sorted again when a kept message moves a chat. A chat removed after that stays
  // out (unless the service sent it again since, `put_first`).
  using Records = std::vector<std::unique_ptr<model::ChatEntry>>;
  // The records by id (the key is the record's own id, the value its place in the Records it was
  // made with, its slot); an answer's is made where it is read.
  using Index = std::unordered_map<std::string_view, std::uint32_t>;
  Records replace_all(Records chats, std::optional<std::uint64_t> asked = std::nullopt, Index index = {});
  Records replace_all(std::vector<model::ChatEntry> chats, std::optional<std::uint64_t> asked = std::nullopt);
  // The index the last replace_all took the place of, for the caller to free with the records
  // it handed back (its 100 000 nodes held the window thread for 7-11 ms).
  Index take_former_index() { return std::exchange(former_index_, {}); }
  // Counts the changes of last messages and unread counts, and the removals: taken when a list
  // is asked.
  std::uint64_t change_stamp() const { return changes_; }
  // Whether such a change was made after `stamp`.
  bool changed_since(std::uint64_t stamp) const { return changes_ > stamp; }
  // The records such a change after `stamp` was made to, and those removed after it: the ids
  // a list answer asked at `stamp` does not take as it came (replace_all).
  std::vector<std::string> changed_ids_since(std::uint64_t stamp) const;
  // Sign-out: no records.
  void clear();
  // A record the service created (or sent again): any record of its id goes, the new one
  // comes first of its kind (first of all when pinned, else first after the pinned chats).
  void put_first(model::ChatEntry chat);
  // A chat deleted or left; false when it was not listed.
  bool remove(std::string_view chat_id);
  // Changes one record's fields through `edit` and tells which. A change of the pinned flag
  // sorts the list again (chats_replaced). False when the chat is not listed.
  bool change(std::string_view chat_id, ChatFields fields, const std::function<void(model::ChatEntry&)>& edit);
  // The chat was read: its unread count goes to 0 (views are told only when it was not 0).
  void mark_read(std::string_view chat_id);
  // A new message of a listed chat: it becomes the chat's last message (preview and time),
  // unread counts one more when `count_unread`, and the chat moves to the first place of its
  // kind. False when the chat is not listed.
  bool message_arrived(std::string_view chat_id, LastMessage last, bool count_unread);
  // The chat whose last message has this id, if any.
  std::optional<std::size_t> chat_with_last_message(std::string_view message_id) const;
  // The user cleared the chat's history: no preview, no pinned messages, nothing unread.
  void clear_history(std::string_view chat_id);
  // The local day changed (`now` is in the new one): the time text of each record it can
  // change is made again from its time, so that a time of the day before shows its date and
  // one of the new day its hour; views are told once of all the records whose text changed
  // (last_message), the order stays. Only the records dated on the day the texts were made
  // for or later are read (a day later, the others show a date still); when the clock went
  // back, every one.
  void local_day_changed(std::time_t now);

 private:
  template <typename Call>
  void tell(Call call);
  // A change of these fields of the chat, made now; an unread count changed is one set (read,
  // cleared), not one counted up by a new message.
  void note_change(std::string_view chat_id, ChatFields fields);
  // A new message became the chat's last one, `counted` when it counted one more unread.
  void note_arrival(std::string_view chat_id, const std::string& sent_at, bool counted);
  // What changed after `asked` stays in the answer's records (`order` their order, slots of
  // `answer`; `index` their index when it names each of them).
  void keep_changes_since(Records& answer, std::vector<std::uint32_t>& order, std::uint64_t asked,
                          const Index* index) const;
  // The index of the records by id made again from the order.
  void index_all();
  // The record of this id, or null; its slot.
  model::ChatEntry* record(std::string_view chat_id) const;
  std::optional<std::uint32_t> slot_of(std::string_view chat_id) const;
  // The first place of a chat's kind: 0 for a pinned chat, else the first place after the
  // pinned ones (at most `limit`).
  std::size_t first_place_of_kind(bool pinned, std::size_t limit) const;
  // Every record of this id leaves the order and its slot is freed (an answer may list an id
  // twice); false when none was listed.
  bool take_out(const std::string& chat_id);
  // Notes `chat` in dated_ when its time is on today_ or later, and takes it out otherwise.
  void note_day(const model::ChatEntry& chat);
  // dated_ made again against the day of `now`, from every record or, `in_order` (a list
  // answer, sorted as the list is), from the pinned and the newest ones up to the first of an
  // earlier day.
  void note_days(std::time_t now, bool in_order);
  std::time_t clock_now() const;
  // A record's unread count went from `before` to `after`: the kept total follows.
  void recount_unread(std::int32_t before, std::int32_t after);

  Records chats_;  // by slot; a slot freed holds nothing until taken again
  model::SlotOrder order_;
  std::vector<std::uint32_t> free_slots_;
  Index by_id_;
  Index former_index_;  // until taken: see take_former_index
  // unread_total() of chats_, once counted (counted again after the list is replaced).
  mutable std::optional<std::uint32_t> unread_total_;
  // The latest changes of each chat that had any (by stamp), for answers asked before them.
  struct Changed {
    std::uint64_t last_message = 0;
    bool arrival = false;          // the last message changed by a new message (not an edit or delete)
    std::uint64_t unread_set = 0;  // the count set (read), not counted up
    // The new messages counted unread since it was set: their stamps and service times.
    std::vector<std::pair<std::uint64_t, std::string>> counted;
    // Whether any of these was changed after `stamp`.
    bool after(std::uint64_t stamp) const;
  };
  std::unordered_map<std::string, Changed> changed_;
  // The chats removed, by id, with the stamp of their removal: an answer asked before it does
  // not bring one back.
  std::unordered_map<std::string, std::uint64_t> removed_;
  std::uint64_t changes_ = 0;
  std::vector<ChatStoreObserver*> observers_;
  std::function<std::time_t()> clock_;
  // The local days of the records' times (the zone's offsets, once per UTC day).
  model::LocalTimeFormatter days_{0};
  // The local day the records' time texts were made for: the day of the last day's change,
  // or of the clock when the list came.
  std::optional<std::int64_t> today_;
  // The records whose time text a day's change can change, by id, with the local day of their
  // time: those on today_ or later (shown as an hour, or a date still to come). A day's
  // change reads these alone; a list of 100 000 chats has only the few of the last day here.
  std::unordered_map<std::string, std::int64_t> dated_;
};

}  // namespace zz::chats
