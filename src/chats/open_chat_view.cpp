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
  open_chat_id_ = chat_id;
  view_.set_open_chat_id(chat_id);
  const model::ChatEntry* entry = chats_.find(chat_id);
  show_header(entry ? *entry : model::ChatEntry{});
  view_.set_chat_avatar_shown(false);
}

void HeaderOnlyChatView::show_header(const model::ChatEntry& chat) {
  view_.set_chat_title(chat.title);
  view_.set_chat_subtitle(chat_subtitle(chat));
  view_.set_chat_avatar_letter(model::avatar_letter(chat.title));
  view_.set_can_call(chat.kind == "private" && !chat.partner_id.empty());
}

void HeaderOnlyChatView::chats_replaced() {
  if (!open_chat_id_) return;
  if (const model::ChatEntry* entry = chats_.find(*open_chat_id_)) show_header(*entry);
}

void HeaderOnlyChatView::chat_changed(const ChatChange& change) {
  if (open_chat_id_ == change.chat.id && change.fields.any_of(ChatField::title | ChatField::members))
    show_header(change.chat);
}

bool HeaderOnlyChatView::message_arrived(const model::MessageEntry& message) {
  return open_chat_id_ == message.chat_id && view_.is_active();
}

}  // namespace zz::chats
