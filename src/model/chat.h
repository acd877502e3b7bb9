#pragma once

// One chat of the chat list with its members and pinned messages. Titles, the partner of
// a private chat and the pinned flag depend on who is signed in, so the readers take the
// own user id (empty when signed out).

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/format.h"
#include "model/json_access.h"
#include "model/slot_order.h"

namespace zz::model {

struct ChatParticipant {
  std::string id;  // never empty
  std::string name;
  std::string avatar;
  bool operator==(const ChatParticipant&) const = default;
};

// A record's members, shared by the record's copies and never changed once read: copying a
// group of a hundred thousand members copies none of them, and a worker may read them while
// the window thread goes on.
class ParticipantList {
 public:
  ParticipantList() = default;
  explicit ParticipantList(std::vector<ChatParticipant> list);
  bool empty() const { return size() == 0; }
  std::size_t size() const { return list_ ? list_->size() : 0; }
  const ChatParticipant& operator[](std::size_t i) const { return (*list_)[i]; }
  std::vector<ChatParticipant>::const_iterator begin() const { return all().begin(); }
  std::vector<ChatParticipant>::const_iterator end() const { return all().end(); }

 private:
  const std::vector<ChatParticipant>& all() const;
  std::shared_ptr<const std::vector<ChatParticipant>> list_;  // null while there are none
};

struct PinnedMessage {
  std::string message_id;  // never empty
  std::string text;        // the line of the pinned bar, its start (model/text.h kShownLineLength)
};

// A text made from another (the lower-cased form a search matches, an avatar letter), kept
// with the text it was made from and made again only after that text changed: a list filters
// thousands of chats on every key press, and their titles rarely change. The text it was made
// from is known by its length and a 64-bit hash, not kept: a copy of every title and preview
// of an account of 100 000 chats is tens of megabytes. Two texts of one length and one hash
// are taken for the same (one chance in 2^64 that a changed text keeps its old made text).
struct DerivedText {
  template <typename Make>
  const std::string& of(const std::string& text, Make make) {
    const std::uint64_t key = std::hash<std::string_view>{}(text);
    if (!made || from_size != text.size() || from_hash != key) {
      value = make(text);
      from_hash = key;
      from_size = static_cast<std::uint32_t>(text.size());
      made = true;
    }
    return value;
  }

 private:
  std::string value;
  std::uint64_t from_hash = 0;
  std::uint32_t from_size = 0;
  bool made = false;
};

// Made data kept with a record behind one pointer, allocated when first asked for, so that a
// record that never needs it stays as cheap to move. A copy starts without it (it is made
// again from the copy's own fields).
template <typename T>
class LazyBox {
 public:
  LazyBox() = default;
  LazyBox(const LazyBox&) : box_() {}
  // A copy starts without the made data, a copy of itself too.
  // NOLINTNEXTLINE(bugprone-unhandled-self-assignment)
  LazyBox& operator=(const LazyBox&) {
    box_.reset();
    return *this;
  }
  LazyBox(LazyBox&&) noexcept = default;
  LazyBox& operator=(LazyBox&&) noexcept = default;
  ~LazyBox() = default;
  T& get() {
    if (!box_) box_ = std::make_unique<T>();
    return *box_;
  }
  // The made data when it has been asked for, else null (nothing is made).
  T* made() const { return box_.get(); }

 private:
  std::unique_ptr<T> box_;
};

// What a chat's row and the search make from its title and preview.
struct ChatDerivedTexts {
  DerivedText search_title;    // lower-cased title
  DerivedText search_preview;  // lower-cased preview
  DerivedText letter;          // avatar letter of the title
};

struct ChatEntry {
  std::string id;          // never empty
  std::string title;       // never empty
  std::string kind;        // "private", "group", "channel", "bot" or as the service sends it
  std::string avatar;
  std::string partner_id;  // the other user of a private or bot chat
  std::string preview;     // one line: the last message
  std::string last_message_id;  // the last message's id (empty when unknown)
  std::string time_source; // the service's UTC time of the last activity; the sort key
  std::string time_text;   // local time, short form
  // The members with an id, in the order sent, but the signed-in user: he is in nearly every
  // chat, and a copy of him in each of an account's 100 000 chats was 19 MB. He is kept as
  // `own_participant`, one record that the chats read from one list share, at his place
  // `own_participant_at` among the others. listed_participants gives the whole list.
  ParticipantList participants;
  std::shared_ptr<const ChatParticipant> own_participant;  // null when he is not listed
  std::uint32_t own_participant_at = 0;
  std::size_t participants_count = 0;  // all elements sent, with or without id
  std::string owner_id;
  std::vector<PinnedMessage> pinned_messages;
  // As the service sent it, which can be negative; show it through shown_unread_count.
  std::int32_t unread_count = 0;
  bool is_muted = false;
  bool is_pinned = false;  // pinned by the signed-in user
  bool blocked_by_me = false;
  // Made from the fields above when first asked for; nothing to keep up to date by hand.
  mutable LazyBox<ChatDerivedTexts> derived;
};

// The records of a list in its order, held by value (a vector of them) or by reference (the
// chat store holds each record once, where it was made, and keeps their order apart, so that a
// move or a new list moves no record): what reads a list takes either way. A range over an
// order reads the next place after the one read last in one step, another by the order's blocks.
class ChatRange {
 public:
  using Refs = std::vector<std::unique_ptr<ChatEntry>>;
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = ChatEntry;
    using difference_type = std::ptrdiff_t;
    using pointer = const ChatEntry*;
    using reference = const ChatEntry&;
    iterator() = default;
    // `at` is the place, or in an order the slot (SlotOrder::kNone past the last).
    iterator(const ChatEntry* values, const std::unique_ptr<ChatEntry>* refs, const SlotOrder* order, std::size_t at)
        : values_(values), refs_(refs), order_(order), at_(at) {}
    reference operator*() const { return values_ ? values_[at_] : *refs_[at_]; }
    pointer operator->() const { return &**this; }
    iterator& operator++() {
      at_ = order_ ? order_->next(static_cast<SlotOrder::Slot>(at_)) : at_ + 1;
      return *this;
    }
    iterator operator++(int) {
      iterator was = *this;
      ++*this;
      return was;
    }
    bool operator==(const iterator& other) const { return at_ == other.at_; }

   private:
    const ChatEntry* values_ = nullptr;
    const std::unique_ptr<ChatEntry>* refs_ = nullptr;
    const SlotOrder* order_ = nullptr;
    std::size_t at_ = 0;
  };
  ChatRange() = default;
  ChatRange(const std::vector<ChatEntry>& values)  // NOLINT: a list of records is their range
      : values_(values.data()), size_(values.size()) {}
  ChatRange(const Refs& refs)  // NOLINT: as above
      : refs_(refs.data()), size_(refs.size()) {}
  // The records of `held` in the order of `order` (each of its slots a record of `held`).
  ChatRange(const Refs& held, const SlotOrder& order) : refs_(held.data()), order_(&order), size_(order.size()) {}
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const ChatEntry& operator[](std::size_t i) const {
    if (values_) return values_[i];
    return *refs_[order_ ? order_->at(i) : i];
  }
  iterator begin() const { return {values_, refs_, order_, order_ ? order_->first() : 0}; }
  iterator end() const { return {values_, refs_, order_, order_ ? SlotOrder::kNone : size_}; }

 private:
  const ChatEntry* values_ = nullptr;
  const std::unique_ptr<ChatEntry>* refs_ = nullptr;
  const SlotOrder* order_ = nullptr;
  std::size_t size_ = 0;
};

// The members of a chat with an id, the signed-in user among them, in the order sent.
std::vector<ChatParticipant> listed_participants(const ChatEntry& chat);
// How many they are, and the i-th of them (i below that), read in place: listing the members
// of a group of a hundred thousand copies none of them.
std::size_t listed_participant_count(const ChatEntry& chat);
const ChatParticipant& listed_participant(const ChatEntry& chat, std::size_t i);
// Whether the user is among them.
bool has_participant(const ChatEntry& chat, std::string_view user_id);

// Nothing when the chat has no id.
std::optional<ChatEntry> read_chat_entry(const Json& chat, std::string_view own_user_id);
// The same into `out`, a record made for it (a list reads into its own storage), with the
// time shown through `times` (one formatter for a whole list); false when the chat has no id,
// and `out` is then to be dropped. `own` is the signed-in user's record the list's chats
// share: taken when it is the one this chat lists, else replaced by the one it lists.
bool read_chat_entry_into(ChatEntry& out, const Json& chat, std::string_view own_user_id, LocalTimeFormatter& times,
                          std::shared_ptr<const ChatParticipant>& own);

// The members of a chat object its reader looks at; a list reads only these from its text.
inline constexpr std::array<std::string_view, 17> kChatMemberNames = {
    "_id",         "id",        "type",           "participants", "name",       "avatar",
    "lastMessage", "updatedAt", "createdAt",      "unreadCount",  "isPinned",   "pinnedBy",
    "owner",       "creator",   "pinnedMessages", "isMuted",      "blockedByMe"};
// The same reading from the values of those members, in that order (null where the chat has
// none); `members` null for an element that is no object.
bool read_chat_entry_into(ChatEntry& out, const Json* const* members, std::string_view own_user_id,
                          LocalTimeFormatter& times, std::shared_ptr<const ChatParticipant>& own);

// A participant given as an object or a bare id; nothing when the id is empty.
std::optional<ChatParticipant> read_chat_participant(const Json& element);

// A "pinnedMessages" array (null when missing); elements without id are dropped.
std::vector<PinnedMessage> read_pinned_messages(const Json& value);
std::optional<PinnedMessage> read_pinned_message(const Json& element);

// Unread counts as the UI shows them: a negative count shows as none, sums saturate
// instead of wrapping.
std::uint32_t shown_unread_count(std::int32_t count);
std::uint32_t add_unread(std::uint32_t total, std::int32_t count);
std::uint32_t unread_total(ChatRange chats);
// One more unread message: a negative count restarts at 1, the top of the range holds.
std::int32_t unread_plus_one(std::int32_t count);

}  // namespace zz::model
