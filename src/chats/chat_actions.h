#pragma once

// The chat header menu's actions on the open chat: pin, clear, delete, mute, unmute, block,
// leave. The destructive ones ask first; each sends one request and, on success, changes the
// chat's record through the store (whose views follow) and says so in a toast.

#include <optional>
#include <string>

#include "chats/chats_context.h"

namespace zz::chats {

// The confirmation texts of the actions that ask first.
struct ActionQuestion {
  const char* question;
  const char* confirm;
};
std::optional<ActionQuestion> chat_action_question(const std::string& key);

// The request of a chat action; nothing for a key no action has (or a chat id that can be no
// path segment).
std::optional<api::RestCall> chat_action_request(const std::string& key, const std::string& chat_id,
                                                 const std::string& partner_id, bool was_blocked);

class ChatActions {
 public:
  explicit ChatActions(ChatsContext& ctx) : ctx_(ctx) {}

  // The menu's key for the open chat (asks first for the destructive ones).
  void menu_action(const std::string& key);
  // The action itself (a confirmed question comes back here).
  void run(const std::string& key, const std::string& chat_id);

 private:
  void apply(const std::string& key, const std::string& chat_id, bool was_pinned, bool was_blocked,
             const api::ApiResult<Json>& result);

  ChatsContext& ctx_;
};

}  // namespace zz::chats
