/*
 * Turns a chat record's kind into its subtitle; a kind not named here counts as personal only with
 * a partner id.
 */
#include "chats/open_chat_view.h"

#include "model/json_access.h"

namespace zz::chats {

std::string chat_subtitle(const model::ChatEntry& chat) {
  if (chat.kind == "bot") return "бот";
  if (chat.kind == "channel") return "канал";
  if (chat.kind == "group") return "группа · участников: " + std::to_string(chat.participants_count);
  return chat.partner_id.empty() ? std::string() : std::string("личный чат");
}

}  // namespace zz::chats
