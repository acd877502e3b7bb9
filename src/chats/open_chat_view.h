#pragma once

// The open chat's view as the chat list sees it, and the view that serves until the messages
// feature brings the full one (history, drafts, typing).

#include <optional>
#include <string>
#include <vector>

#include "chats/chat_store.h"
#include "model/chat.h"
#include "model/message.h"
#include "window/chats_view.h"

namespace zz::chats {

// What the chat list needs from the open chat's view (the messages feature implements it).
class OpenChatView {
 public:
  virtual ~OpenChatView() = default;
  virtual void open_chat(const std::string& chat_id) = 0;
  // A message the list has taken in (not a repeat); true when it counts as read at once
  // (its chat open and the window active).
  virtual bool message_arrived(const model::MessageEntry& message) = 0;
  virtual void refresh_pinned_bar(const std::string& chat_id) = 0;
};

// The chat header without history: the open chat's id, title, subtitle and avatar letter,
// following the open chat's record.
class HeaderOnlyChatView final : public OpenChatView, public ChatStoreObserver {
 public:
  HeaderOnlyChatView(window::ChatsView& view, const ChatStore& chats, std::optional<std::string>& open_chat_id)
      : view_(view), chats_(chats), open_chat_id_(open_chat_id) {}

  void open_chat(const std::string& chat_id) override;
  bool message_arrived(const model::MessageEntry& message) override;
  void refresh_pinned_bar(const std::string&) override {}

  void chats_replaced() override;
  void chat_changed(const ChatChange& change) override;
  void chat_removed(const std::string&) override {}

 private:
  void show_header(const model::ChatEntry& chat);

  window::ChatsView& view_;
  const ChatStore& chats_;
  std::optional<std::string>& open_chat_id_;
};

// The header's second line: "бот", "канал", "группа · участников: N", "личный чат" or empty.
std::string chat_subtitle(const model::ChatEntry& chat);

}  // namespace zz::chats
