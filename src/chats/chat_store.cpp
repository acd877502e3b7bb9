#include "chats/chat_store.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "chats/list_entries.h"
#include "model/format.h"

namespace zz::chats {

namespace {

// Moves element `from` up to `to` (to <= from), the ones between one place down. Each
// element moves once (std::rotate swaps, three moves each: a chat record is large).
void move_up(std::vector<model::ChatEntry>& v, std::size_t from, std::size_t to) {
  if (from == to) return;
  model::ChatEntry moving = std::move(v[from]);
  std::move_backward(v.begin() + static_cast<std::ptrdiff_t>(to), v.begin() + static_cast<std::ptrdiff_t>(from),
                     v.begin() + static_cast<std::ptrdiff_t>(from) + 1);
  v[to] = std::move(moving);
}

// The first place of a chat's kind in a list in order: 0 for a pinned chat, else the first
// place after the pinned chats (at most `limit`, the chat's own place).
std::size_t first_place_of_kind(const std::vector<model::ChatEntry>& chats, bool pinned, std::size_t limit) {
  if (pinned) return 0;
  std::size_t at = 0;
  while (at < limit && chats[at].is_pinned) ++at;
  return at;
}

}  // namespace

void ChatStoreObserver::chats_changed(const ChatStore& store, const std::vector<std::size_t>& indices,
                                      ChatFields fields) {
  for (const std::size_t i : indices) chat_changed(ChatChange{store[i], i, std::nullopt, fields});
}

void ChatStore::set_clock(std::function<std::time_t()> now) {
  clock_ = std::move(now);
  note_days(clock_(), false);
}

std::time_t ChatStore::clock_now() const { return clock_ ? clock_() : std::time(nullptr); }

void ChatStore::note_day(const model::ChatEntry& chat) {
  if (!today_) today_ = model::LocalTimeFormatter(clock_now()).today();
  const std::optional<std::int64_t> day = days_.local_day(chat.time_source);
  if (day && today_ && *day >= *today_)
    dated_.insert_or_assign(chat.id, *day);
  else
    dated_.erase(chat.id);
}

void ChatStore::note_days(std::time_t now, bool in_order) {
  days_ = model::LocalTimeFormatter(now);
  today_ = days_.today();
  dated_.clear();
  if (!today_) return;
  for (const model::ChatEntry& chat : chats_) {
    const std::optional<std::int64_t> day = days_.local_day(chat.time_source);
    if (!day) continue;
    if (*day >= *today_)
      dated_.emplace(chat.id, *day);
    else if (in_order && !chat.is_pinned)
      break;  // newest first after the pinned chats: the ones after it are older still
  }
}

void ChatStore::add_observer(ChatStoreObserver& observer) { observers_.push_back(&observer); }

void ChatStore::remove_observer(ChatStoreObserver& observer) { std::erase(observers_, &observer); }

template <typename Call>
void ChatStore::tell(Call call) {
  // A view may add or remove views while told (a feature installed later): told are those
  // listed when the change was made.
  const std::vector<ChatStoreObserver*> told = observers_;
  for (ChatStoreObserver* observer : told) call(*observer);
}

std::optional<std::size_t> ChatStore::index_of(std::string_view chat_id) const { return find_chat(chats_, chat_id); }

const model::ChatEntry* ChatStore::find(std::string_view chat_id) const {
  auto i = index_of(chat_id);
  return i ? &chats_[*i] : nullptr;
}

std::vector<model::ChatEntry> ChatStore::replace_all(std::vector<model::ChatEntry> chats) {
  std::vector<model::ChatEntry> replaced = std::exchange(chats_, std::move(chats));
  note_days(clock_now(), true);
  tell([](ChatStoreObserver& o) { o.chats_replaced(); });
  return replaced;
}

void ChatStore::clear() {
  chats_.clear();
  dated_.clear();
  tell([](ChatStoreObserver& o) { o.chats_replaced(); });
}

void ChatStore::put_first(model::ChatEntry chat) {
  const std::string id = chat.id;
  std::erase_if(chats_, [&](const model::ChatEntry& c) { return c.id == id; });
  const std::size_t at = first_place_of_kind(chats_, chat.is_pinned, chats_.size());
  chats_.insert(chats_.begin() + static_cast<std::ptrdiff_t>(at), std::move(chat));
  note_day(chats_[at]);
  tell([](ChatStoreObserver& o) { o.chats_replaced(); });
}

bool ChatStore::remove(std::string_view chat_id) {
  const std::string id(chat_id);
  if (std::erase_if(chats_, [&](const model::ChatEntry& c) { return c.id == id; }) == 0) return false;
  dated_.erase(id);
  tell([&](ChatStoreObserver& o) { o.chat_removed(id); });
  return true;
}

bool ChatStore::change(std::string_view chat_id, ChatFields fields,
                       const std::function<void(model::ChatEntry&)>& edit) {
  auto index = index_of(chat_id);
  if (!index) return false;
  model::ChatEntry& chat = chats_[*index];
  const bool was_pinned = chat.is_pinned;
  edit(chat);
  // An edit may give the chat another last message (the last one deleted).
  note_day(chat);
  if (chat.is_pinned != was_pinned) {
    sort_chat_list(chats_);
    tell([](ChatStoreObserver& o) { o.chats_replaced(); });
    return true;
  }
  const std::size_t at = *index;
  tell([&](ChatStoreObserver& o) { o.chat_changed(ChatChange{chats_[at], at, std::nullopt, fields}); });
  return true;
}

void ChatStore::mark_read(std::string_view chat_id) {
  auto index = index_of(chat_id);
  if (!index || chats_[*index].unread_count == 0) return;
  change(chat_id, ChatField::unread, [](model::ChatEntry& c) { c.unread_count = 0; });
}

bool ChatStore::message_arrived(std::string_view chat_id, LastMessage last, bool count_unread) {
  auto index = index_of(chat_id);
  if (!index) return false;
  model::ChatEntry& chat = chats_[*index];
  chat.preview = std::move(last.preview);
  chat.last_message_id = std::move(last.id);
  chat.time_source = std::move(last.time_source);
  chat.time_text = std::move(last.time_text);
  if (count_unread) chat.unread_count = model::unread_plus_one(chat.unread_count);
  note_day(chat);
  // The newest activity of its kind: the chat goes before the others of its kind, never
  // above a pinned one.
  const std::size_t from = *index;
  const std::size_t to = first_place_of_kind(chats_, chat.is_pinned, from);
  move_up(chats_, from, to);
  ChatFields fields = ChatField::last_message;
  if (count_unread) fields = fields | ChatField::unread;
  tell([&](ChatStoreObserver& o) {
    o.chat_changed(ChatChange{chats_[to], to, from == to ? std::nullopt : std::optional<std::size_t>(from), fields});
  });
  return true;
}

std::optional<std::size_t> ChatStore::chat_with_last_message(std::string_view message_id) const {
  if (message_id.empty()) return std::nullopt;
  for (std::size_t i = 0; i < chats_.size(); ++i)
    if (chats_[i].last_message_id == message_id) return i;
  return std::nullopt;
}

void ChatStore::clear_history(std::string_view chat_id) {
  change(chat_id, ChatField::last_message | ChatField::unread | ChatField::pinned_messages | ChatField::history_cleared,
         [](model::ChatEntry& c) {
           c.preview.clear();
           c.last_message_id.clear();
           c.unread_count = 0;
           c.pinned_messages.clear();
         });
}

void ChatStore::local_day_changed(std::time_t now) {
  model::LocalTimeFormatter times(now);
  const std::optional<std::int64_t> today = times.today();
  std::vector<std::size_t> changed;
  if (!today || !today_ || *today < *today_) {
    // No day known, or the clock went back: any record's text may change.
    for (std::size_t i = 0; i < chats_.size(); ++i)
      if (times.reformat(chats_[i].time_source, true, chats_[i].time_text)) changed.push_back(i);
    note_days(now, false);
  } else {
    // A record dated before the day the texts were made for shows a date, and still does on a
    // later day: only the dated ones up to the new day can change.
    std::unordered_set<std::string_view> due;
    for (const auto& [id, day] : dated_)
      if (day <= *today) due.insert(id);
    // The list is kept newest first (after the few pinned chats), so the dated records lead
    // it: the search from the top ends with the last of them.
    std::size_t found = 0;
    for (std::size_t i = 0; i < chats_.size() && found < due.size(); ++i) {
      if (!due.contains(chats_[i].id)) continue;
      ++found;
      if (times.reformat(chats_[i].time_source, true, chats_[i].time_text)) changed.push_back(i);
    }
    std::erase_if(dated_, [&](const auto& entry) { return entry.second < *today; });
    today_ = today;
  }
  if (changed.empty()) return;
  tell([&](ChatStoreObserver& o) { o.chats_changed(*this, changed, ChatField::last_message); });
}

}  // namespace zz::chats
