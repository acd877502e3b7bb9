// The rows the window shows for the side lists, made from their entries: a chat's row (made
// anew, or written over in place), the sample rows the window makes out of sight before the
// first list, the folder tabs, the contacts' rows and the call history's.

#include "chats/lists.h"

#include <ctime>
#include <tuple>

#include "model/json_access.h"
#include "model/text.h"

namespace zz::chats {

namespace {

// Kept with the record once it keeps made texts (a search or a refill of the rows made them);
// made and not kept before that: the rows of a list just read need each letter once, and a
// record's box of made texts would weigh more than its title.
std::string chat_letter(const model::ChatEntry& chat) {
  if (model::ChatDerivedTexts* made = chat.derived.made())
    return made->letter.of(chat.title, [](const std::string& t) { return model::avatar_letter(t); });
  return model::avatar_letter(chat.title);
}

}  // namespace

std::pair<std::string, bool> avatar_of(const std::string& url, const AvatarLookup& avatars) {
  if (url.empty() || !avatars) return {"", false};
  if (auto key = avatars(url)) return {*key, true};
  return {"", false};
}

void assign_chat_row(window::ChatRow& row, const model::ChatEntry& chat, const AvatarLookup& avatars) {
  row.id = chat.id;
  row.kind = chat.kind;
  row.letter = chat_letter(chat);
  model::assign_shown_line(row.preview, chat.preview);  // one line of it shows
  row.time = chat.time_text;
  row.title = model::shown_name(chat.title);
  assign_chat_avatar(row, chat, avatars);
  row.unread = static_cast<int>(model::shown_unread_count(chat.unread_count));
  row.muted = chat.is_muted;
}

void assign_chat_avatar(window::ChatRow& row, const model::ChatEntry& chat, const AvatarLookup& avatars) {
  if (chat.avatar.empty() || !avatars) {
    row.avatar.clear();
    row.has_avatar = false;
  } else {
    std::tie(row.avatar, row.has_avatar) = avatar_of(chat.avatar, avatars);
  }
}

window::ChatRow make_chat_row(const model::ChatEntry& chat, const AvatarLookup& avatars) {
  window::ChatRow row;
  assign_chat_row(row, chat, avatars);
  return row;
}

void fill_chat_rows(std::vector<window::ChatRow>& rows, model::ChatRange chats, const std::vector<std::size_t>& shown,
                    const AvatarLookup& avatars, std::vector<window::ChatRow>* spare) {
  if (spare) {
    for (; rows.size() > shown.size(); rows.pop_back()) spare->push_back(std::move(rows.back()));
    rows.reserve(shown.size());
    for (; rows.size() < shown.size() && !spare->empty(); spare->pop_back()) rows.push_back(std::move(spare->back()));
  }
  rows.resize(shown.size());
  for (std::size_t k = 0; k < shown.size(); ++k) assign_chat_row(rows[k], chats[shown[k]], avatars);
}

namespace {

// The service's form of the time now ("2024-05-01T10:20:30Z"): a chat of today shows its hour.
std::string utc_now_text() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char text[32];
  return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc));
}

}  // namespace

std::vector<window::ChatRow> chat_row_samples() {
  // Ordered from the plainest row to the richest, so that each step makes few components for
  // the first time. Their texts hold every letter of both alphabets in upper and lower case
  // and the digits, as the list's titles, previews, times and counts are set in.
  const Json me = {{"_id", "u-sample-me"}, {"name", "Я"}};
  const Json list = {
      {{"_id", "sample-chat-1"},
       {"type", "private"},
       {"participants",
        {me, {{"_id", "u-sample"}, {"name", "Съешь же ещё этих мягких французских булок, да выпей чаю"}}}},
       {"lastMessage",
        {{"_id", "sample-message-1"},
         {"content", "СЪЕШЬ ЖЕ ЕЩЁ ЭТИХ МЯГКИХ ФРАНЦУЗСКИХ БУЛОК, ДА ВЫПЕЙ ЧАЮ"},
         {"createdAt", "2024-05-01T10:00:00Z"}}}},
      {{"_id", "sample-chat-2"},
       {"type", "group"},
       {"name", "Группа"},
       {"isMuted", true},
       {"unreadCount", 1234567890},
       {"lastMessage",
        {{"_id", "sample-message-2"},
         {"sender", me},
         {"content", "The quick brown fox jumps over the lazy dog 0123456789 THE LAZY DOG"}}}},
      {{"_id", "sample-chat-3"},
       {"type", "channel"},
       {"name", "Канал"},
       {"unreadCount", 7},
       {"updatedAt", utc_now_text()}},
  };
  std::vector<window::ChatRow> rows;
  for (const model::ChatEntry& chat : read_chat_list(list, "u-sample-me")) rows.push_back(make_chat_row(chat, nullptr));
  return rows;
}

std::vector<window::FolderTabRow> folder_tab_rows(const std::vector<ChatFolder>& folders) {
  std::vector<window::FolderTabRow> rows;
  rows.reserve(folders.size());
  for (const ChatFolder& f : folders) {
    window::FolderTabRow row;
    row.kind = f.kind;
    row.title = f.title;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<window::AvatarRow> contact_rows(const std::vector<ContactEntry>& contacts, std::string_view needle,
                                            const AvatarLookup& avatars) {
  std::vector<window::AvatarRow> rows;
  rows.reserve(contacts.size());
  for (const ContactEntry& c : contacts) {
    if (!matches_needle(c.name, needle) && !matches_needle(c.status_line, needle)) continue;
    window::AvatarRow row;
    row.id = c.id;
    row.letter = model::avatar_letter(c.name);
    row.title = model::shown_name(c.name);
    row.subtitle = c.status_line;
    std::tie(row.avatar, row.has_avatar) = avatar_of(c.avatar_url, avatars);
    row.marked = c.online;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<window::CallLogRow> call_log_rows(const std::vector<CallLogEntry>& calls, const AvatarLookup& avatars) {
  std::vector<window::CallLogRow> rows;
  rows.reserve(calls.size());
  for (const CallLogEntry& c : calls) {
    window::CallLogRow row;
    row.chat_id = c.chat_id;
    row.id = c.call_id;
    row.status = c.kind_text;
    row.letter = model::avatar_letter(c.partner_name);
    row.name = c.partner_name;
    row.partner_id = c.partner_id;
    row.time = c.time_text;
    std::tie(row.avatar, row.has_avatar) = avatar_of(c.partner_avatar_url, avatars);
    row.missed = c.missed;
    row.outgoing = c.outgoing;
    row.video = c.video;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace zz::chats
