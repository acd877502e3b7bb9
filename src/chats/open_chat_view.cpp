#include "chats/open_chat_view.h"

#include "model/json_access.h"

namespace zz::chats {

std::string chat_subtitle(const model::ChatEntry& chat) {
  if (chat.kind == "bot") return "бот";
  if (chat.kind == "channel") return "канал";
  if (chat.kind == "group") return "группа · участников: " + std::to_string(chat.participants_count);
  return chat.partner_id.empty() ? std::string() : std::string("личный чат");
}

void HeaderOnlyChatView::open_chat(const std::string& chat_id) {
  model::ChatEntry entry;
  for (const model::ChatEntry& c : chats_) {
    if (c.id == chat_id) {
      entry = c;
      break;
    }
  }
  open_chat_id_ = chat_id;
  view_.set_open_chat_id(chat_id);
  view_.set_chat_title(entry.title);
  view_.set_chat_subtitle(chat_subtitle(entry));
  view_.set_chat_avatar_letter(model::avatar_letter(entry.title));
  view_.set_chat_avatar_shown(false);
  view_.set_can_call(entry.kind == "private" && !entry.partner_id.empty());
}

bool HeaderOnlyChatView::message_arrived(const model::MessageEntry& message) {
  return open_chat_id_ == message.chat_id && view_.is_active();
}

}  // namespace zz::chats
