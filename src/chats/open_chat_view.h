#pragma once

// Between the chat list and the open chat (the messages feature): what the list hands on to
// the open chat's view, and what the open chat asks of the chat records.

#include <optional>
#include <string>
#include <vector>

#include "model/chat.h"
#include "model/message.h"

namespace zz::chats {

// What the chat list needs from the open chat's view (the messages feature implements it).
// Message events change the records first, then reach the open chat through here.
class OpenChatView {
 public:
  virtual ~OpenChatView() = default;
  virtual void open_chat(const std::string& chat_id) = 0;
  // The open chat's id, nothing while none is open. The open chat's view alone opens and
  // closes chats; everyone else reads it here.
  virtual std::optional<std::string> open_chat_id() const = 0;
  // A message the list has taken in (not a repeat); true when it counts as read at once
  // (its chat open and the window active). Handed over, not copied: its text may be megabytes.
  virtual bool message_arrived(model::MessageEntry message) = 0;
  // A message was edited: its row follows when listed.
  virtual void message_edited(const model::MessageEntry& edited) = 0;
  // A message was deleted: its row goes. The message now last in the open chat's list, when
  // one is listed (the chat list's line may fall back to it).
  virtual std::optional<model::MessageEntry> message_deleted(const std::string& message_id) = 0;
  // The real-time connection came back and the chat records were reloaded: the open chat
  // takes in the messages that arrived while it was down.
  virtual void catch_up() = 0;
  // A chat list answer replaced the records (told before `catch_up` when that follows it).
  virtual void chat_list_answered() = 0;
};

// What the open chat changes in the chat records, asked of the chats feature (which owns
// them): the chat read, a pin dropped, an own edit or delete of a message.
class OpenChatRecords {
 public:
  virtual ~OpenChatRecords() = default;
  virtual void mark_read(const std::string& chat_id) = 0;
  virtual void message_unpinned(const std::string& chat_id, const std::string& message_id) = 0;
  // When it was its chat's last message, the list's line follows (see ChatList).
  virtual void message_edited(const model::MessageEntry& edited) = 0;
  // `previous`: the message now last in the open chat's list, when there is one.
  virtual void message_removed(const std::string& message_id, const std::optional<model::MessageEntry>& previous) = 0;
  // The chat list asked again, as after a reconnect: its answer comes back through
  // OpenChatView::chat_list_answered, then catch_up (catch_up alone when it fails).
  virtual void reload_chat_list() = 0;
};

// The header's second line: "бот", "канал", "группа · участников: N", "личный чат" or empty.
std::string chat_subtitle(const model::ChatEntry& chat);

}  // namespace zz::chats
