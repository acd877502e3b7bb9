#include "chats/lists.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <numeric>
#include <unordered_set>

#include "api/url_encoding.h"
#include "model/format.h"
#include "model/json_access.h"
#include "model/sort.h"
#include "model/text.h"

namespace zz::chats {

std::string search_needle(std::string_view text) { return model::unicode_lower(model::trim_white_space(text)); }

bool matches_needle(std::string_view text, std::string_view needle) {
  if (needle.empty()) return true;
  return model::unicode_lower(text).find(needle) != std::string::npos;
}

namespace {

const std::string& lower_case_of(const std::string& text, model::DerivedText& lowered) {
  return lowered.of(text, [](const std::string& t) { return model::unicode_lower(t); });
}

}  // namespace

bool matches_needle(const std::string& text, model::DerivedText& lowered, std::string_view needle) {
  if (needle.empty()) return true;
  return lower_case_of(text, lowered).find(needle) != std::string::npos;
}

namespace {

using model::ChatDerivedTexts;

bool chat_matches(const model::ChatEntry& chat, std::string_view needle) {
  ChatDerivedTexts& made = chat.derived.get();
  return matches_needle(chat.title, made.search_title, needle) ||
         matches_needle(chat.preview, made.search_preview, needle);
}

}  // namespace

std::vector<ChatFolder> default_folders() {
  return {{"Все", "all", {}},
          {"Непрочитанные", "unread", {}},
          {"Личное", "personal", {}},
          {"Группы", "groups", {}},
          {"Каналы", "channels", {}}};
}

std::vector<model::ChatEntry> read_chat_list(const Json& answer, std::string_view own_user_id) {
  const Json* array = nullptr;
  if (answer.is_array()) {
    array = &answer;
  } else if (const Json* chats = model::json_member(answer, "chats"); chats && chats->is_array()) {
    array = chats;
  }
  std::vector<model::ChatEntry> out;
  if (!array) return out;
  out.reserve(array->size());
  model::LocalTimeFormatter times(std::time(nullptr));
  for (const Json& element : *array) {
    if (!model::read_chat_entry_into(out.emplace_back(), element, own_user_id, times)) out.pop_back();
  }
  sort_chat_list(out);
  return out;
}

namespace {

// What the chat order compares, kept apart from the large records: the first 24 bytes of the
// time (a whole service time, "2024-05-01T10:20:30.000Z") as big-endian words, and then the
// length and the position read, all turned so that smaller sorts first: nearly every
// comparison is of integers in one small array.
struct ChatSortKey {
  std::array<std::uint64_t, 3> time{};  // inverted: a later time is smaller
  std::uint64_t rest = 0;               // a longer time first, then the position read
  bool long_time = false;               // longer than the words: past them the texts decide
};

constexpr std::size_t kKeyBytes = sizeof(ChatSortKey::time);

ChatSortKey sort_key_of(const std::string& t, std::uint32_t index) {
  ChatSortKey key;
  const std::size_t n = std::min(t.size(), kKeyBytes);
  for (std::size_t w = 0; w < key.time.size(); ++w) {
    std::uint64_t word = 0;
    for (std::size_t b = 0; b < 8; ++b) {
      const std::size_t at = w * 8 + b;
      word = (word << 8) | (at < n ? static_cast<unsigned char>(t[at]) : 0u);
    }
    key.time[w] = ~word;
  }
  key.long_time = t.size() > kKeyBytes;
  // Of two texts that agree as far as the shorter goes, the shorter is less (it sorts later).
  key.rest = (static_cast<std::uint64_t>(kKeyBytes - n) << 32) | index;
  return key;
}

}  // namespace

void sort_chat_list(std::vector<model::ChatEntry>& chats) {
  auto before = [](const model::ChatEntry& a, const model::ChatEntry& b) {
    if (a.is_pinned != b.is_pinned) return a.is_pinned;
    // std::string compares as unsigned bytes through char_traits<char>::compare (memcmp).
    return a.time_source > b.time_source;
  };
  if (std::is_sorted(chats.begin(), chats.end(), before)) return;
  // Pinned chats first, each part in the order read; then each part by time. The order is
  // the one of `before`, made total by the position read, as a stable sort keeps it.
  std::vector<ChatSortKey> keys;
  keys.reserve(chats.size());
  for (bool pinned : {true, false})
    for (std::size_t i = 0; i < chats.size(); ++i)
      if (chats[i].is_pinned == pinned) keys.push_back(sort_key_of(chats[i].time_source, static_cast<std::uint32_t>(i)));
  const auto index_of = [](const ChatSortKey& k) { return static_cast<std::uint32_t>(k.rest); };
  const auto by_time = [&](const ChatSortKey& a, const ChatSortKey& b) {
    if (a.time[0] != b.time[0]) return a.time[0] < b.time[0];
    if (a.time[1] != b.time[1]) return a.time[1] < b.time[1];
    if (a.time[2] != b.time[2]) return a.time[2] < b.time[2];
    if (a.long_time || b.long_time) {
      const int c = chats[index_of(a)].time_source.compare(chats[index_of(b)].time_source);
      if (c != 0) return c > 0;
      return index_of(a) < index_of(b);
    }
    return a.rest < b.rest;
  };
  const auto pinned_end = keys.begin() + std::count_if(chats.begin(), chats.end(),
                                                       [](const model::ChatEntry& c) { return c.is_pinned; });
  std::sort(keys.begin(), pinned_end, by_time);
  std::sort(pinned_end, keys.end(), by_time);
  // Each record moves once, into its place.
  std::vector<model::ChatEntry> sorted;
  sorted.reserve(chats.size());
  for (const ChatSortKey& k : keys) sorted.push_back(std::move(chats[index_of(k)]));
  chats = std::move(sorted);
}

std::vector<ChatFolder> read_chat_folders(const Json& answer) {
  std::vector<ChatFolder> out;
  if (const Json* built_in = model::json_member(answer, "builtIn"); built_in && built_in->is_array()) {
    for (const Json& element : *built_in) {
      const Json* visible = model::json_member(element, "visible");
      if (visible && visible->is_boolean() && !visible->get<bool>()) continue;
      const Json* kind_value = model::json_member(element, "kind");
      const Json* title_value = model::json_member(element, "title");
      std::string kind = kind_value ? model::json_text(*kind_value) : std::string();
      std::string title = title_value ? model::json_text(*title_value) : std::string();
      if (!kind.empty() && !title.empty()) out.push_back({title, kind, {}});
      if (kind == "personal") out.push_back({"Группы", "groups", {}});
      if (kind == "all") out.push_back({"Непрочитанные", "unread", {}});
    }
  }
  if (const Json* folders = model::json_member(answer, "folders"); folders && folders->is_array()) {
    for (const Json& element : *folders) {
      const Json* title_value = model::json_member(element, "title");
      std::string title = title_value ? model::json_text(*title_value) : std::string();
      if (title.empty()) continue;
      ChatFolder folder{std::move(title), "custom", {}};
      if (const Json* ids = model::json_member(element, "chatIds"); ids && ids->is_array()) {
        for (const Json& id : *ids) folder.chat_ids.push_back(model::json_text(id));
      }
      out.push_back(std::move(folder));
    }
  }
  if (out.empty()) return out;
  const bool has_all = std::any_of(out.begin(), out.end(), [](const ChatFolder& f) { return f.kind == "all"; });
  if (!has_all) out.insert(out.begin(), ChatFolder{"Все", "all", {}});
  return out;
}

namespace {

// What a folder asks of a chat, worked out once per filter rather than once per chat.
struct FolderTest {
  enum Kind { kAll, kUnread, kChatKind, kCustom } kind = kAll;
  std::string_view chat_kind;  // kChatKind: the chat kind the folder shows

  explicit FolderTest(const ChatFolder& folder) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kByChatKind = {
        {{"personal", "private"}, {"groups", "group"}, {"channels", "channel"}, {"bots", "bot"}}};
    if (folder.kind == "unread") {
      kind = kUnread;
    } else if (folder.kind == "custom") {
      kind = kCustom;
    } else {
      for (const auto& [folder_kind, shown] : kByChatKind)
        if (folder.kind == folder_kind) {
          kind = kChatKind;
          chat_kind = shown;
        }
    }
  }
};

}  // namespace

bool chat_in_folder(const model::ChatEntry& chat, const ChatFolder& folder) {
  const FolderTest test(folder);
  switch (test.kind) {
    case FolderTest::kUnread: return chat.unread_count > 0;
    case FolderTest::kChatKind: return chat.kind == test.chat_kind;
    case FolderTest::kCustom:
      return std::find(folder.chat_ids.begin(), folder.chat_ids.end(), chat.id) != folder.chat_ids.end();
    case FolderTest::kAll: break;
  }
  return true;
}

bool chat_visible(const model::ChatEntry& chat, std::string_view needle, const std::vector<ChatFolder>& folders,
                  int selected_folder) {
  if (!needle.empty()) return chat_matches(chat, needle);
  if (selected_folder < 0 || static_cast<std::size_t>(selected_folder) >= folders.size()) return true;
  return chat_in_folder(chat, folders[static_cast<std::size_t>(selected_folder)]);
}

std::vector<std::size_t> visible_chat_indices(const std::vector<model::ChatEntry>& chats, std::string_view needle,
                                              const std::vector<ChatFolder>& folders, int selected_folder) {
  std::vector<std::size_t> out;
  out.reserve(chats.size());
  if (!needle.empty()) {
    // One searcher for the whole list: Cyrillic texts share their lead bytes, so a search
    // that starts at each occurrence of the needle's first byte tries nearly every position.
    const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());
    const auto contains = [&](const std::string& lower) {
      return std::search(lower.begin(), lower.end(), searcher) != lower.end();
    };
    for (std::size_t i = 0; i < chats.size(); ++i) {
      model::ChatDerivedTexts& made = chats[i].derived.get();
      if (contains(lower_case_of(chats[i].title, made.search_title)) ||
          contains(lower_case_of(chats[i].preview, made.search_preview)))
        out.push_back(i);
    }
    return out;
  }
  const bool in_range = selected_folder >= 0 && static_cast<std::size_t>(selected_folder) < folders.size();
  const ChatFolder* folder = in_range ? &folders[static_cast<std::size_t>(selected_folder)] : nullptr;
  const FolderTest test = folder ? FolderTest(*folder) : FolderTest(ChatFolder{});
  switch (test.kind) {
    case FolderTest::kAll:
      out.resize(chats.size());
      std::iota(out.begin(), out.end(), std::size_t{0});
      break;
    case FolderTest::kUnread:
      for (std::size_t i = 0; i < chats.size(); ++i)
        if (chats[i].unread_count > 0) out.push_back(i);
      break;
    case FolderTest::kChatKind:
      for (std::size_t i = 0; i < chats.size(); ++i)
        if (chats[i].kind == test.chat_kind) out.push_back(i);
      break;
    case FolderTest::kCustom: {
      const std::unordered_set<std::string_view> ids(folder->chat_ids.begin(), folder->chat_ids.end());
      for (std::size_t i = 0; i < chats.size(); ++i)
        if (ids.count(chats[i].id) > 0) out.push_back(i);
      break;
    }
  }
  return out;
}

std::pair<std::string, bool> avatar_of(const std::string& url, const AvatarLookup& avatars) {
  if (url.empty() || !avatars) return {"", false};
  if (auto key = avatars(url)) return {*key, true};
  return {"", false};
}

void assign_chat_row(window::ChatRow& row, const model::ChatEntry& chat, const AvatarLookup& avatars) {
  row.id = chat.id;
  row.kind = chat.kind;
  row.letter = chat.derived.get().letter.of(chat.title, [](const std::string& t) { return model::avatar_letter(t); });
  row.preview = chat.preview;
  row.time = chat.time_text;
  row.title = chat.title;
  if (chat.avatar.empty() || !avatars) {
    row.avatar.clear();
    row.has_avatar = false;
  } else {
    std::tie(row.avatar, row.has_avatar) = avatar_of(chat.avatar, avatars);
  }
  row.unread = static_cast<int>(model::shown_unread_count(chat.unread_count));
  row.muted = chat.is_muted;
}

window::ChatRow make_chat_row(const model::ChatEntry& chat, const AvatarLookup& avatars) {
  window::ChatRow row;
  assign_chat_row(row, chat, avatars);
  return row;
}

void fill_chat_rows(std::vector<window::ChatRow>& rows, const std::vector<model::ChatEntry>& chats,
                    const std::vector<std::size_t>& shown, const AvatarLookup& avatars,
                    std::vector<window::ChatRow>* spare) {
  if (spare) {
    for (; rows.size() > shown.size(); rows.pop_back()) spare->push_back(std::move(rows.back()));
    rows.reserve(shown.size());
    for (; rows.size() < shown.size() && !spare->empty(); spare->pop_back()) rows.push_back(std::move(spare->back()));
  }
  rows.resize(shown.size());
  for (std::size_t k = 0; k < shown.size(); ++k) assign_chat_row(rows[k], chats[shown[k]], avatars);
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

std::optional<std::size_t> find_chat(const std::vector<model::ChatEntry>& chats, std::string_view id) {
  for (std::size_t i = 0; i < chats.size(); ++i) {
    if (chats[i].id == id) return i;
  }
  return std::nullopt;
}

namespace {

std::string member_text(const Json& object, std::string_view key) {
  const Json* value = model::json_member(object, key);
  return value ? model::json_text(*value) : std::string();
}

}  // namespace

namespace {

ContactEntry read_contact_with(const Json& contact, model::LocalTimeFormatter& times) {
  ContactEntry c;
  c.id = member_text(contact, "_id");
  c.name = model::display_name(contact);
  c.avatar_url = member_text(contact, "avatar");
  const Json* status = model::json_member(contact, "status");
  c.online = status && status->is_string() && status->get<std::string>() == "online";
  const std::string last_seen = member_text(contact, "lastSeen");
  const std::string handle = member_text(contact, "handle");
  if (c.online) {
    c.status_line = "в сети";
  } else if (!last_seen.empty()) {
    c.status_line = "был(а) " + times.format(last_seen, true);
  } else if (!handle.empty()) {
    c.status_line = "@" + handle;
  } else {
    c.status_line = "был(а) недавно";
  }
  return c;
}

}  // namespace

ContactEntry read_contact(const Json& contact, std::time_t now) {
  model::LocalTimeFormatter times(now);
  return read_contact_with(contact, times);
}

std::vector<ContactEntry> read_contacts(const Json& answer, std::time_t now) {
  std::vector<ContactEntry> out;
  if (!answer.is_array()) return out;
  out.reserve(answer.size());
  model::LocalTimeFormatter times(now);
  for (const Json& element : answer) out.push_back(read_contact_with(element, times));
  // Lower-case each name once, not once per comparison.
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(out.size());
  for (std::size_t i = 0; i < out.size(); ++i) keys.emplace_back(model::unicode_lower(out[i].name), i);
  std::stable_sort(keys.begin(), keys.end(), [&out](const auto& a, const auto& b) {
    const bool ao = out[a.second].online, bo = out[b.second].online;
    if (ao != bo) return ao;
    return a.first < b.first;
  });
  std::vector<ContactEntry> sorted;
  sorted.reserve(out.size());
  for (const auto& k : keys) sorted.push_back(std::move(out[k.second]));
  return sorted;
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
    row.title = c.name;
    row.subtitle = c.status_line;
    std::tie(row.avatar, row.has_avatar) = avatar_of(c.avatar_url, avatars);
    row.marked = c.online;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<PickerItem> people_candidates(const std::vector<ContactEntry>& contacts,
                                          const std::vector<model::ChatEntry>& chats, std::string_view own_user_id) {
  std::vector<PickerItem> items;
  std::unordered_set<std::string> ids;
  for (const ContactEntry& c : contacts) {
    items.push_back({c.id, c.name, c.status_line, c.avatar_url});
    ids.insert(c.id);
  }
  for (const model::ChatEntry& chat : chats) {
    if (chat.kind != "private" || chat.partner_id.empty() || chat.partner_id == own_user_id) continue;
    if (!ids.insert(chat.partner_id).second) continue;
    items.push_back({chat.partner_id, chat.title, "из ваших чатов", chat.avatar});
  }
  return items;
}

CallLogEntry read_call(const Json& call, std::time_t now) {
  CallLogEntry e;
  e.call_id = member_text(call, "_id");
  const Json* partner = model::json_member(call, "partner");
  const Json null_partner;
  const Json& p = partner ? *partner : null_partner;
  e.partner_id = member_text(p, "_id");
  e.partner_name = model::display_name(p);
  if (e.partner_name.empty()) e.partner_name = "Собеседник";
  e.partner_avatar_url = member_text(p, "avatar");
  e.chat_id = member_text(call, "chatId");
  const Json* type_value = model::json_member(call, "callType");
  const std::string type = type_value && type_value->is_string() ? type_value->get<std::string>() : "voice";
  e.outgoing = model::json_flag(call, "isOutgoing");
  if (type == "video") {
    e.video = true;
  } else {
    e.video = model::unicode_lower(member_text(call, "content")).find("видео") != std::string::npos;
    e.missed = type == "missed";
  }
  const char* word = e.missed ? (e.outgoing ? "Без ответа" : "Пропущенный") : (e.outgoing ? "Исходящий" : "Входящий");
  e.kind_text = word;
  const std::string duration = member_text(call, "duration");
  if (!duration.empty()) e.kind_text += " · " + duration;
  e.time_text = model::format_local_time_at(member_text(call, "createdAt"), true, now);
  return e;
}

std::vector<CallLogEntry> read_call_history(const Json& answer, std::time_t now) {
  std::vector<CallLogEntry> out;
  if (!answer.is_array()) return out;
  out.reserve(answer.size());
  for (const Json& element : answer) out.push_back(read_call(element, now));
  return out;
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

std::vector<std::string> sticker_paths(const std::vector<model::StickerPack>& packs, std::int32_t number) {
  std::vector<std::string> out;
  if (number <= 0 || static_cast<std::size_t>(number) > packs.size()) return out;
  const model::StickerPack& pack = packs[static_cast<std::size_t>(number) - 1];
  const std::string prefix = api::url_encode_component(pack.file_prefix);
  const std::string extension = api::url_encode_component(pack.extension);
  for (std::uint32_t n = 1; n <= pack.count; ++n)
    out.push_back("/public/stickers/" + prefix + std::to_string(n) + "." + extension);
  return out;
}

}  // namespace zz::chats
