#pragma once

// The open chat's view as the chat list sees it (the messages feature implements it).

#include <optional>
#include <string>
#include <vector>

#include "model/chat.h"
#include "model/message.h"

namespace zz::chats {

// What the chat list needs from the open chat's view (the messages feature implements it).
class OpenChatView {
 public:
  virtual ~OpenChatView() = default;
  virtual void open_chat(const std::string& chat_id) = 0;
  // A message the list has taken in (not a repeat); true when it counts as read at once
  // (its chat open and the window active).
  virtual bool message_arrived(const model::MessageEntry& message) = 0;
  // The real-time connection came back and the chat records were reloaded: the open chat
  // takes in the messages that arrived while it was down.
  virtual void catch_up() = 0;
};

// The header's second line: "бот", "канал", "группа · участников: N", "личный чат" or empty.
std::string chat_subtitle(const model::ChatEntry& chat);

}  // namespace zz::chats
