// What the socket's message events leave in the chat records, and their notices.

#include "chats/chat_list.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "model/format.h"
#include "model/json_access.h"
#include "model/text.h"
#include "window/chats_view.h"

namespace zz::chats {

namespace {

constexpr std::size_t kRecentMessageIds = 4096;

std::string one_line(std::string_view text) { return model::line_breaks_to_spaces(text); }

// The characters of a new message that the window's reader or the desktop is told.
constexpr std::size_t kToldLength = 200;

}  // namespace

std::string deleted_message_id(const Json& payload) {
  if (const Json* m = model::json_member(payload, "messageId")) return model::json_text(*m);
  if (const Json* m = model::json_member(payload, "_id")) return model::json_text(*m);
  return model::json_text(payload);
}

const Json& unwrap_message_payload(const Json& payload) {
  if (const Json* message = model::json_member(payload, "message")) return *message;
  if (const Json* data = model::json_member(payload, "data")) {
    if (const Json* message = model::json_member(*data, "message")) return *message;
  }
  return payload;
}

ArrivedMessage read_arrived_message(const Json& payload) {
  ArrivedMessage read{model::read_message_entry(unwrap_message_payload(payload)), {}};
  if (read.entry) read.preview_line = one_line(read.entry->preview);
  return read;
}

// --- Socket events

bool ChatList::remember_message(const std::string& message_id) {
  if (!recent_id_set_.insert(message_id).second) return false;
  recent_ids_.push_back(message_id);
  if (recent_ids_.size() > kRecentMessageIds) {
    recent_id_set_.erase(recent_ids_.front());
    recent_ids_.pop_front();
  }
  return true;
}

void ChatList::message_event(const Json& payload) { message_arrived(read_arrived_message(payload)); }

void ChatList::message_arrived(ArrivedMessage message) {
  std::optional<model::MessageEntry>& entry = message.entry;
  if (!entry) return;
  // The same message comes as "message" and as "receive_message", and may be delivered again.
  if (!remember_message(entry->id)) return;
  const bool mine = !entry->sender_id.empty() && entry->sender_id == ctx_.own_user_id();
  const bool active = ctx_.view.is_active();
  std::optional<std::size_t> index = ctx_.chats.index_of(entry->chat_id);
  if (!mine) {
    const bool muted = index && ctx_.chats[*index].is_muted;
    if (!muted) {
      std::string title = index && !ctx_.chats[*index].title.empty() ? ctx_.chats[*index].title : "Новое сообщение";
      // What is told is the first characters on one line: only those of a message of
      // megabytes are copied and joined (one_line keeps every character in its place).
      const std::string_view preview = model::utf8_prefix(entry->preview, kToldLength);
      std::string body = entry->sender_name.empty() || entry->sender_name == title
                             ? std::string(preview)
                             : model::shown_name(entry->sender_name) + ": " + std::string(preview);
      title = model::shown_name(title);
      body = std::string(model::utf8_prefix(one_line(body), kToldLength));
      // In the window a screen reader hears it; away from it the desktop tells it.
      ctx_.host.announce_message(title + ": " + body);
      if (!active) ctx_.host.notify_message(title, body, entry->chat_id);
    }
  }
  // The record's line is made before the message is handed to the open chat, which keeps it.
  std::optional<LastMessage> last;
  if (index) {
    last = LastMessage{entry->id, mine ? "Вы: " + message.preview_line : std::move(message.preview_line),
                       entry->created_at, model::format_local_time_at(entry->created_at, true, ctx_.host.now())};
  }
  const std::string chat_id = entry->chat_id;
  const bool read_now = ctx_.open_chat_view->message_arrived(std::move(*entry));
  if (!last) {
    load_chat_list();
    return;
  }
  ctx_.chats.message_arrived(chat_id, std::move(*last), !mine && !read_now);
}

void ChatList::message_edited_event(const Json& payload) {
  std::optional<model::MessageEntry> edited = model::read_message_entry(payload);
  if (!edited) return;
  last_message_edited(*edited);
  ctx_.open_chat_view->message_edited(*edited);
}

void ChatList::message_deleted_event(const Json& payload) {
  const std::string id = deleted_message_id(payload);
  if (id.empty()) return;
  const std::optional<model::MessageEntry> previous = ctx_.open_chat_view->message_deleted(id);
  message_removed(id, previous);
}

void ChatList::message_unpinned(const std::string& chat_id, const std::string& message_id) {
  ctx_.chats.change(chat_id, ChatField::pinned_messages, [&](model::ChatEntry& c) {
    std::erase_if(c.pinned_messages, [&](const model::PinnedMessage& p) { return p.message_id == message_id; });
  });
}

void ChatList::last_message_edited(const model::MessageEntry& edited) {
  auto index = ctx_.chats.chat_with_last_message(edited.id);
  if (!index) return;
  const std::string own = ctx_.own_user_id();
  const bool mine = !own.empty() && edited.sender_id == own;
  // The list's line of an own message keeps its "Вы: ".
  const bool marked = ctx_.chats[*index].preview.rfind("Вы: ", 0) == 0;
  const std::string chat_id = ctx_.chats[*index].id;
  ctx_.chats.change(chat_id, ChatField::last_message, [&](model::ChatEntry& c) {
    c.preview = (mine || marked ? "Вы: " : "") + one_line(edited.preview);
  });
}

void ChatList::message_removed(const std::string& message_id, const std::optional<model::MessageEntry>& previous) {
  // The delete event names no chat, and the service need not send a new pinned list: a bar
  // left showing the message would only lead to "not found".
  std::vector<std::string> pinned_in;
  for (const model::ChatEntry& c : ctx_.chats)
    if (std::ranges::any_of(c.pinned_messages,
                            [&](const model::PinnedMessage& p) { return p.message_id == message_id; }))
      pinned_in.push_back(c.id);
  for (const std::string& chat_id : pinned_in) message_unpinned(chat_id, message_id);

  auto index = ctx_.chats.chat_with_last_message(message_id);
  if (!index) return;
  if (!previous || previous->chat_id != ctx_.chats[*index].id) {
    // What comes before it (and whether it was unread) only the service knows.
    load_chat_list();
    return;
  }
  const std::string own = ctx_.own_user_id();
  const bool mine = !own.empty() && previous->sender_id == own;
  const std::string chat_id = ctx_.chats[*index].id;
  // Unread messages are the newest ones: while any is counted, the last one (not the user's
  // own) was among them.
  const bool deleted_was_mine = ctx_.chats[*index].preview.rfind("Вы: ", 0) == 0;
  ctx_.chats.change(chat_id, ChatField::last_message | ChatField::unread, [&](model::ChatEntry& c) {
    if (!deleted_was_mine && c.unread_count > 0) --c.unread_count;
    c.preview = (mine ? "Вы: " : "") + one_line(previous->preview);
    c.last_message_id = previous->id;
    if (!previous->created_at.empty()) {
      c.time_source = previous->created_at;
      c.time_text = model::format_local_time_at(previous->created_at, true, ctx_.host.now());
    }
  });
}

void ChatList::pinned_update(const Json& payload) {
  const Json* id_value = model::json_member(payload, "chatId");
  const std::string chat_id = id_value ? model::json_text(*id_value) : std::string();
  if (chat_id.empty()) return;
  const Json* pinned = model::json_member(payload, "pinnedMessages");
  ctx_.chats.change(chat_id, ChatField::pinned_messages, [&](model::ChatEntry& c) {
    c.pinned_messages = model::read_pinned_messages(pinned ? *pinned : Json());
  });
}

}  // namespace zz::chats
