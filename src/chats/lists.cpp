// The side lists' answers read into their entries: the chat list (from a tree, or from its
// text as it arrives, with each chat's row), the chat order and its placing of moved chats, the
// folders, contacts and the call history, the picker's people and the sticker paths.

#include "chats/lists.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <unordered_set>

#include "api/url_encoding.h"
#include "model/format.h"
#include "model/json_access.h"
#include "model/json_stream.h"
#include "model/record_list.h"
#include "model/sort.h"
#include "model/text.h"
#include "platform/memory.h"

namespace zz::chats {

std::vector<ChatFolder> default_folders() {
  return {{"Все", "all", {}},
          {"Непрочитанные", "unread", {}},
          {"Личное", "personal", {}},
          {"Группы", "groups", {}},
          {"Каналы", "channels", {}}};
}

namespace {

// The chat order: pinned chats first, then the later time first (the texts' byte order), equal
// ones in the order read. What it compares is kept apart from the large records, as one
// 128-bit number per chat (smaller first): the pin and the packed time above, and below them
// the chat's part (a range of the answer read on one thread) and its index there, which
// together follow the order read. A time in the service's form ("2024-05-01T10:20:30Z", or
// with ".000" before the "Z") packs into a number ordered exactly as its text; when a list
// holds any other time, its chats compare by their texts instead (the same order).
using OrderKey = unsigned __int128;  // a GCC and Clang extension, compared in two instructions

// The time as a number ordered as its text, for the empty text and the service's two forms;
// false for any other text.
bool pack_time(std::string_view t, std::uint64_t& code) {
  if (t.empty()) {
    code = 0;  // below every packed time, as "" is below every other text
    return true;
  }
  if (t.size() != 20 && t.size() != 24) return false;
  if (t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':') return false;
  // Bytes below '0' wrap around to large values: one test per digit, gathered in `bad`.
  unsigned bad = 0;
  const auto digit = [&t, &bad](std::size_t at) {
    const unsigned d = static_cast<unsigned>(static_cast<unsigned char>(t[at])) - 48u;
    bad |= static_cast<unsigned>(d > 9);
    return static_cast<std::uint64_t>(d);
  };
  const std::uint64_t date = ((digit(0) * 10 + digit(1)) * 10 + digit(2)) * 10 + digit(3);
  const std::uint64_t day = ((digit(5) * 10 + digit(6)) * 10 + digit(8)) * 10 + digit(9);
  const std::uint64_t clock =
      ((((digit(11) * 10 + digit(12)) * 10 + digit(14)) * 10 + digit(15)) * 10 + digit(17)) * 10 + digit(18);
  // After the seconds: "Z" (the larger byte) or ".mmmZ"; 1023 is above every millisecond.
  std::uint64_t tail = 1023;
  if (t.size() == 20) {
    if (t[19] != 'Z') return false;
  } else {
    if (t[19] != '.' || t[23] != 'Z') return false;
    tail = (digit(20) * 10 + digit(21)) * 10 + digit(22);
  }
  if (bad) return false;
  // 14 digits need 47 bits, the tail 10: no overflow, and 0 stays for the empty time.
  code = ((((date * 10000 + day) * 1000000 + clock) << 10) | tail) + 1;
  return true;
}

// The key of `chat` at `slot` of `part`; `packed` false when its time does not pack.
OrderKey order_key(const model::ChatEntry& chat, std::size_t part, std::size_t slot, bool& packed) {
  std::uint64_t code = 0;
  packed = pack_time(chat.time_source, code);
  std::uint64_t rank = ~code;  // a later time is smaller; packed times never reach the top bit
  if (chat.is_pinned) rank &= ~(std::uint64_t{1} << 63);
  return (OrderKey{rank} << 64) | (OrderKey{part} << 32) | OrderKey{slot};
}

std::size_t slot_of(OrderKey k) { return static_cast<std::uint32_t>(k); }

// The order by the records' texts, for lists with a time that does not pack.
template <typename ChatOf>
bool before_by_text(OrderKey a, OrderKey b, const ChatOf& chat_of) {
  const model::ChatEntry& x = chat_of(a);
  const model::ChatEntry& y = chat_of(b);
  if (x.is_pinned != y.is_pinned) return x.is_pinned;
  // std::string compares as unsigned bytes through char_traits<char>::compare (memcmp).
  const int c = x.time_source.compare(y.time_source);
  if (c != 0) return c > 0;
  return static_cast<std::uint64_t>(a) < static_cast<std::uint64_t>(b);  // part, then slot
}

// A list's records held by value (an answer), by reference (a list of them), or as slots of
// the store's records (its order, kept apart from them).
struct SlotRecord {
  const std::vector<std::unique_ptr<model::ChatEntry>>* held = nullptr;
  std::uint32_t slot = 0;
};
const model::ChatEntry& record_of(const model::ChatEntry& chat) { return chat; }
const model::ChatEntry& record_of(const std::unique_ptr<model::ChatEntry>& chat) { return *chat; }
const model::ChatEntry& record_of(const SlotRecord& chat) { return *(*chat.held)[chat.slot]; }

// The keys of one part's records in the list's order.
template <typename Chats>
void sort_part_keys(std::vector<OrderKey>& keys, bool packed, const Chats& chats) {
  if (packed) {
    if (!std::is_sorted(keys.begin(), keys.end())) std::sort(keys.begin(), keys.end());
    return;
  }
  const auto chat_of = [&chats](OrderKey k) -> const model::ChatEntry& { return record_of(chats[slot_of(k)]); };
  std::sort(keys.begin(), keys.end(), [&chat_of](OrderKey a, OrderKey b) { return before_by_text(a, b, chat_of); });
}

// The records (or their rows) put in the order of `keys` (all of one part), each moved once.
template <typename Record>
void place_in_order(std::vector<Record>& chats, const std::vector<OrderKey>& keys) {
  bool moved = false;
  for (std::size_t i = 0; i < keys.size() && !moved; ++i) moved = slot_of(keys[i]) != i;
  if (!moved) return;
  std::vector<Record> sorted;
  sorted.reserve(chats.size());
  for (const OrderKey k : keys) sorted.push_back(std::move(chats[slot_of(k)]));
  chats = std::move(sorted);
}

const Json* chat_array(const Json& answer) { return model::listed_under(answer, "chats"); }

// One part of the answer read on one thread: its records in the order read and their keys,
// sorted.
struct ListPart {
  std::vector<model::ChatEntry> chats;
  std::vector<OrderKey> keys;
  bool packed = true;  // every time packs
};

// A chat list as its elements come (from a tree or from the answer's text as it is read): the
// records, then their order. With `rows`, each record's row and the texts it and a search
// make, as the record is read.
class ChatListReading {
 public:
  ChatListReading(std::string_view own_user_id, std::time_t now, std::vector<window::ChatRow>* rows = nullptr)
      : own_user_id_(own_user_id), times_(now), rows_(rows) {}

  // What was read is dropped: a later list replaces it.
  void restart() {
    part_ = ListPart();
    tally_ = model::RecordTally();
    if (rows_) rows_->clear();
  }

  void add(const Json& element) {
    const bool record = model::read_chat_entry_into(part_.chats.emplace_back(), element, own_user_id_, times_, own_);
    tally_.add(record);
    if (!record) {
      part_.chats.pop_back();
      return;
    }
    added();
  }

  // An element given as the values of its members (model::kChatMemberNames), null when it is
  // no object.
  void add(const Json* const* members) {
    const bool record = model::read_chat_entry_into(part_.chats.emplace_back(), members, own_user_id_, times_, own_);
    tally_.add(record);
    if (!record) {
      part_.chats.pop_back();
      return;
    }
    added();
  }

  // The list held elements, and not one chat with an id.
  bool only_junk() const { return tally_.only_junk(); }

 private:
  void added() {
    const model::ChatEntry& chat = part_.chats.back();
    bool packed = true;
    part_.keys.push_back(order_key(chat, 0, part_.chats.size() - 1, packed));
    part_.packed = part_.packed && packed;
    // What the rows would otherwise make on the window thread. A search's lower-cased texts are
    // made by the first search: a list of 100 000 chats would keep 29 MB of them from the start.
    if (rows_) rows_->push_back(make_chat_row(chat, nullptr));
  }

 public:
  std::vector<model::ChatEntry> finish() {
    sort_part_keys(part_.keys, part_.packed, part_.chats);
    if (rows_) place_in_order(*rows_, part_.keys);
    place_in_order(part_.chats, part_.keys);
    return std::move(part_.chats);
  }

 private:
  std::string_view own_user_id_;
  std::shared_ptr<const model::ChatParticipant> own_;  // the signed-in user as the chats list him, shared
  model::LocalTimeFormatter times_;
  std::vector<window::ChatRow>* rows_;
  ListPart part_;
  model::RecordTally tally_;
};

}  // namespace

std::vector<model::ChatEntry> read_chat_list(const Json& answer, std::string_view own_user_id) {
  const Json* array = chat_array(answer);
  if (!array) return {};
  ChatListReading reading(own_user_id, std::time(nullptr));
  for (const Json& element : *array) reading.add(element);
  return reading.finish();
}

namespace {

// From this many chats a list answer's text runs to tens of megabytes.
constexpr std::size_t kLargeChatList = 2000;

}  // namespace

namespace {

// A whole text as a feed that has ended.
void feed_whole(model::TextFeed& feed, std::string text) {
  feed.add(text);
  // Swapped, not assigned: an assigned empty text would keep the buffer.
  std::string().swap(text);
  feed.end(true);
}

}  // namespace

api::ApiResult<std::vector<model::ChatEntry>> read_chat_list_answer(api::ApiResult<std::string> answer,
                                                                    std::string_view own_user_id) {
  if (!answer.ok()) return answer.error();
  model::TextFeed feed;
  feed_whole(feed, std::move(answer.value()));
  return read_chat_list_answer(feed, own_user_id);
}

namespace {

api::ApiResult<std::vector<model::ChatEntry>> read_answer(model::TextFeed& text, std::string_view own_user_id,
                                                          std::vector<window::ChatRow>* rows) {
  ChatListReading reading(own_user_id, std::time(nullptr), rows);
  // Each chat carries its users and its last message's sender whole; a record takes their ids,
  // names and pictures only, and nothing from the last message's readers, reactions or chat id.
  // A chat's own object is never built: its members are read straight into their places.
  const model::JsonListRead read = model::read_json_list_members(
      text, "chats", [&reading] { reading.restart(); }, model::kChatMemberNames,
      [&reading](const Json* const* members) { reading.add(members); }, model::kJsonNestingLimit,
      {"email", "bio", "isOnline", "lastSeen", "readBy", "reactions", "chatId"});
  // A body that holds no list of chats is a failure, not an empty list: what is shown stays.
  if (read != model::JsonListRead::kRead || reading.only_junk()) {
    if (rows) rows->clear();
    return api::ApiError::malformed_answer();
  }
  std::vector<model::ChatEntry> chats = reading.finish();
  // The answer's text and the trees of its chats were many times the records' size: without
  // this the process stays at its peak.
  if (chats.size() >= kLargeChatList) platform::return_freed_memory();
  return chats;
}

}  // namespace

api::ApiResult<std::vector<model::ChatEntry>> read_chat_list_answer(model::TextFeed& text,
                                                                    std::string_view own_user_id) {
  return read_answer(text, own_user_id, nullptr);
}

api::ApiResult<std::vector<model::ChatEntry>> read_chat_list_answer(model::TextFeed& text, std::string_view own_user_id,
                                                                    std::vector<window::ChatRow>& rows) {
  return read_answer(text, own_user_id, &rows);
}

namespace {

bool listed_before(const model::ChatEntry& a, const model::ChatEntry& b) {
  if (a.is_pinned != b.is_pinned) return a.is_pinned;
  return a.time_source > b.time_source;
}

template <typename Record>
bool record_before(const Record& a, const Record& b) {
  return listed_before(record_of(a), record_of(b));
}

// Past this many moved chats the list is sorted whole.
constexpr std::size_t kMostMovedPlaced = 64;

template <typename Record>
void sort_records(std::vector<Record>& chats) {
  if (std::is_sorted(chats.begin(), chats.end(), record_before<Record>)) return;
  std::vector<OrderKey> keys;
  keys.reserve(chats.size());
  bool packed = true;
  for (std::size_t i = 0; i < chats.size(); ++i) {
    bool one_packed = true;
    keys.push_back(order_key(record_of(chats[i]), 0, i, one_packed));
    packed = packed && one_packed;
  }
  sort_part_keys(keys, packed, chats);
  place_in_order(chats, keys);
}

template <typename Record>
void place_moved_records(std::vector<Record>& chats, std::vector<std::size_t> moved) {
  std::sort(moved.begin(), moved.end());
  moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
  if (moved.empty()) return;
  if (moved.size() > kMostMovedPlaced || moved.back() >= chats.size()) {
    sort_records(chats);
    return;
  }
  const std::size_t lo = moved.front();
  std::vector<Record> taken;
  taken.reserve(moved.size());
  for (const std::size_t i : moved) taken.push_back(std::move(chats[i]));
  std::stable_sort(taken.begin(), taken.end(), record_before<Record>);
  // Only the stretch up to the last moved chat shifts, when none of them goes past it.
  std::size_t hi = moved.back() + 1;
  if (hi < chats.size() && record_before(chats[hi], taken.back())) hi = chats.size();
  // The others of [lo, hi) close up, in order.
  std::size_t kept = lo;
  for (std::size_t r = lo, m = 0; r < hi; ++r) {
    if (m < moved.size() && moved[m] == r) {
      ++m;
      continue;
    }
    if (kept != r) chats[kept] = std::move(chats[r]);
    ++kept;
  }
  // Merged back from the end of the stretch: a taken chat goes after the others of its time.
  // Its place among the others (in order) is found by halving, and those after it shift
  // down as a block: a chat far down that came up to the top was compared with each record
  // on its way (7-8 ms of the window thread at 100 000 chats).
  std::size_t out = hi;
  for (std::size_t b = taken.size(); b > 0;) {
    --b;
    const auto others_end = chats.begin() + static_cast<std::ptrdiff_t>(kept);
    const auto place = std::upper_bound(chats.begin(), others_end, taken[b], record_before<Record>);
    const std::size_t after = static_cast<std::size_t>(others_end - place);
    std::move_backward(place, others_end, chats.begin() + static_cast<std::ptrdiff_t>(out));
    out -= after;
    kept -= after;
    chats[--out] = std::move(taken[b]);
  }
}

}  // namespace

void place_moved_chats(std::vector<model::ChatEntry>& chats, std::vector<std::size_t> moved) {
  place_moved_records(chats, std::move(moved));
}

void place_moved_chats(std::vector<std::unique_ptr<model::ChatEntry>>& chats, std::vector<std::size_t> moved) {
  place_moved_records(chats, std::move(moved));
}

namespace {

std::vector<SlotRecord> slot_records(const std::vector<std::unique_ptr<model::ChatEntry>>& held,
                                     const std::vector<std::uint32_t>& order) {
  std::vector<SlotRecord> records;
  records.reserve(order.size());
  for (const std::uint32_t slot : order) records.push_back({&held, slot});
  return records;
}

void take_slots(std::vector<std::uint32_t>& order, const std::vector<SlotRecord>& records) {
  for (std::size_t i = 0; i < records.size(); ++i) order[i] = records[i].slot;
}

}  // namespace

void sort_chat_slots(const std::vector<std::unique_ptr<model::ChatEntry>>& held, std::vector<std::uint32_t>& order) {
  std::vector<SlotRecord> records = slot_records(held, order);
  sort_records(records);
  take_slots(order, records);
}

void place_moved_chat_slots(const std::vector<std::unique_ptr<model::ChatEntry>>& held,
                            std::vector<std::uint32_t>& order, std::vector<std::size_t> moved) {
  std::vector<SlotRecord> records = slot_records(held, order);
  place_moved_records(records, std::move(moved));
  take_slots(order, records);
}

void sort_chat_list(std::vector<model::ChatEntry>& chats) { sort_records(chats); }

void sort_chat_list(std::vector<std::unique_ptr<model::ChatEntry>>& chats) { sort_records(chats); }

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

std::string member_text(const Json& object, std::string_view key) {
  const Json* value = model::json_member(object, key);
  return value ? model::json_text(*value) : std::string();
}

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
    c.status_line = model::last_seen_line(times, last_seen);
    c.last_seen = last_seen;
  } else if (handle.find_first_not_of('@') != std::string::npos) {
    c.status_line = "@" + handle.substr(handle.find_first_not_of('@'));  // one "@", as given or not
  } else {
    c.status_line = "был(а) недавно";
  }
  return c;
}

// A contact with neither an id nor a name would be a row of nobody: junk.
bool is_contact_record(const ContactEntry& c) { return !c.id.empty() || !c.name.empty(); }

}  // namespace

ContactEntry read_contact(const Json& contact, std::time_t now) {
  model::LocalTimeFormatter times(now);
  return read_contact_with(contact, times);
}

namespace {

// Online first, then by lower-cased name; equal ones in the order read.
std::vector<ContactEntry> sorted_contacts(std::vector<ContactEntry> out) {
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

}  // namespace

std::optional<std::vector<ContactEntry>> read_contacts(const Json& answer, std::time_t now) {
  model::LocalTimeFormatter times(now);
  auto contacts = model::read_record_list(&answer, [&times](const Json& element) -> std::optional<ContactEntry> {
    ContactEntry c = read_contact_with(element, times);
    if (!is_contact_record(c)) return std::nullopt;
    return c;
  });
  if (!contacts) return std::nullopt;
  return sorted_contacts(std::move(*contacts));
}

api::ApiResult<std::vector<ContactEntry>> read_contacts_answer(api::ApiResult<std::string> answer, std::time_t now) {
  if (!answer.ok()) return answer.error();
  model::TextFeed feed;
  feed_whole(feed, std::move(answer.value()));
  return read_contacts_answer(feed, now);
}

api::ApiResult<std::vector<ContactEntry>> read_contacts_answer(model::TextFeed& text, std::time_t now) {
  std::vector<ContactEntry> out;
  model::RecordTally tally;
  model::LocalTimeFormatter times(now);
  const model::JsonListRead read = model::read_json_list(
      text, {},
      [&out, &tally] {
        out.clear();
        tally = model::RecordTally();
      },
      [&out, &tally, &times](const Json& element) {
        ContactEntry c = read_contact_with(element, times);
        const bool record = is_contact_record(c);
        tally.add(record);
        if (record) out.push_back(std::move(c));
      });
  // The list shown stays.
  if (read != model::JsonListRead::kRead || tally.only_junk()) return api::ApiError::malformed_answer();
  return sorted_contacts(std::move(out));
}

std::vector<PickerItem> people_candidates(const std::vector<ContactEntry>& contacts, model::ChatRange chats,
                                          std::string_view own_user_id) {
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
  e.time_source = member_text(call, "createdAt");
  e.time_text = model::format_local_time_at(e.time_source, true, now);
  return e;
}

std::optional<std::vector<CallLogEntry>> read_call_history(const Json& answer, std::time_t now) {
  return model::read_record_list(&answer, [now](const Json& element) -> std::optional<CallLogEntry> {
    if (!element.is_object()) return std::nullopt;
    CallLogEntry call = read_call(element, now);
    // A row tells who or when: without the partner, the chat and the time it is a call of
    // "Собеседник" at no time, nothing to call back.
    if (call.call_id.empty() ||
        (call.partner_id.empty() && call.chat_id.empty() && model::json_member_text(element, "createdAt").empty()))
      return std::nullopt;
    return call;
  });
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
