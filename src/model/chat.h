#pragma once

// One chat of the chat list with its members and pinned messages. Titles, the partner of
// a private chat and the pinned flag depend on who is signed in, so the readers take the
// own user id (empty when signed out).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/json_access.h"

namespace zz::model {

struct ChatParticipant {
  std::string id;  // never empty
  std::string name;
  std::string avatar;
};

struct PinnedMessage {
  std::string message_id;  // never empty
  std::string text;        // the line of the pinned bar
};

struct ChatEntry {
  std::string id;          // never empty
  std::string title;       // never empty
  std::string kind;        // "private", "group", "channel", "bot" or as the service sends it
  std::string avatar;
  std::string partner_id;  // the other user of a private or bot chat
  std::string preview;     // one line: the last message
  std::string time_source; // the service's UTC time of the last activity; the sort key
  std::string time_text;   // local time, short form
  std::vector<ChatParticipant> participants;
  std::size_t participants_count = 0;  // all elements sent, with or without id
  std::string owner_id;
  std::vector<PinnedMessage> pinned_messages;
  // As the service sent it, which can be negative; show it through shown_unread_count.
  std::int32_t unread_count = 0;
  bool is_muted = false;
  bool is_pinned = false;  // pinned by the signed-in user
  bool blocked_by_me = false;
};

// Nothing when the chat has no id.
std::optional<ChatEntry> read_chat_entry(const Json& chat, std::string_view own_user_id);

// A participant given as an object or a bare id; nothing when the id is empty.
std::optional<ChatParticipant> read_chat_participant(const Json& element);

// A "pinnedMessages" array (null when missing); elements without id are dropped.
std::vector<PinnedMessage> read_pinned_messages(const Json& value);
std::optional<PinnedMessage> read_pinned_message(const Json& element);

// Unread counts as the UI shows them: a negative count shows as none, sums saturate
// instead of wrapping.
std::uint32_t shown_unread_count(std::int32_t count);
std::uint32_t add_unread(std::uint32_t total, std::int32_t count);
std::uint32_t unread_total(const std::vector<ChatEntry>& chats);
// One more unread message: a negative count restarts at 1, the top of the range holds.
std::int32_t unread_plus_one(std::int32_t count);

}  // namespace zz::model
