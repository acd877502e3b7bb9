#include "chats/chat_store.h"

#include <algorithm>
#include <limits>
#include <unordered_set>
#include <utility>

#include "chats/list_entries.h"
#include "model/format.h"

namespace zz::chats {

namespace {

using Records = ChatStore::Records;

constexpr std::size_t kMostCountedKept = 1024;
constexpr std::size_t kMostRemovedKept = 1024;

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
  for (const model::ChatEntry& chat : all()) {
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

std::optional<std::uint32_t> ChatStore::slot_of(std::string_view chat_id) const {
  const auto it = by_id_.find(chat_id);
  if (it == by_id_.end()) return std::nullopt;
  return it->second;
}

model::ChatEntry* ChatStore::record(std::string_view chat_id) const {
  const std::optional<std::uint32_t> slot = slot_of(chat_id);
  return slot ? chats_[*slot].get() : nullptr;
}

void ChatStore::index_all() {
  by_id_.clear();
  by_id_.reserve(order_.size());
  // The first record of an id is the one found, as a walk from the top finds it.
  for (const model::SlotOrder::Slot slot : order_) by_id_.emplace(chats_[slot]->id, slot);
}

std::optional<std::size_t> ChatStore::index_of(std::string_view chat_id) const {
  const std::optional<std::uint32_t> slot = slot_of(chat_id);
  if (!slot) return std::nullopt;
  return order_.place_of(*slot);
}

std::size_t ChatStore::first_place_of_kind(bool pinned, std::size_t limit) const {
  if (pinned) return 0;
  std::size_t at = 0;
  for (auto it = order_.begin(); at < limit && it != order_.end() && chats_[*it]->is_pinned; ++it) ++at;
  return at;
}

bool ChatStore::take_out(const std::string& chat_id) {
  if (!by_id_.contains(chat_id)) return false;
  by_id_.erase(chat_id);
  // Rare (a chat deleted, or sent again): the order is walked for every record of the id.
  std::vector<std::size_t> places;
  std::size_t at = 0;
  for (const model::SlotOrder::Slot slot : order_) {
    if (chats_[slot]->id == chat_id) places.push_back(at);
    ++at;
  }
  for (auto place = places.rbegin(); place != places.rend(); ++place) {
    const model::SlotOrder::Slot slot = order_.erase(*place);
    chats_[slot].reset();
    free_slots_.push_back(slot);
  }
  return true;
}

const model::ChatEntry* ChatStore::find(std::string_view chat_id) const { return record(chat_id); }

std::uint32_t ChatStore::unread_total() const {
  if (!unread_total_) unread_total_ = model::unread_total(all());
  return *unread_total_;
}

void ChatStore::recount_unread(std::int32_t before, std::int32_t after) {
  if (!unread_total_ || before == after) return;
  // A saturated total does not tell what it was made of: counted again when asked.
  if (*unread_total_ == std::numeric_limits<std::uint32_t>::max()) {
    unread_total_.reset();
    return;
  }
  unread_total_ = model::add_unread(*unread_total_ - model::shown_unread_count(before), after);
}

void ChatStore::note_change(std::string_view chat_id, ChatFields fields) {
  if (!fields.any_of(ChatField::last_message | ChatField::unread)) return;
  Changed& changed = changed_[std::string(chat_id)];
  ++changes_;
  if (fields.has(ChatField::last_message)) {
    changed.last_message = changes_;
    changed.arrival = false;
  }
  if (fields.has(ChatField::unread)) {
    changed.unread_set = changes_;
    changed.counted.clear();
  }
}

void ChatStore::note_arrival(std::string_view chat_id, const std::string& sent_at, bool counted) {
  Changed& changed = changed_[std::string(chat_id)];
  ++changes_;
  changed.last_message = changes_;
  changed.arrival = true;
  if (counted) {
    // A chat that is never read nor listed again keeps only the latest (an answer asked before
    // them all would count a few too few).
    if (changed.counted.size() >= kMostCountedKept) changed.counted.erase(changed.counted.begin());
    changed.counted.emplace_back(changes_, sent_at);
  } else {
    // Read at once: what is shown counts from here.
    changed.unread_set = changes_;
    changed.counted.clear();
  }
}

bool ChatStore::Changed::after(std::uint64_t stamp) const {
  return last_message > stamp || unread_set > stamp || (!counted.empty() && counted.back().first > stamp);
}

std::vector<std::string> ChatStore::changed_ids_since(std::uint64_t stamp) const {
  std::vector<std::string> ids;
  if (!changed_since(stamp)) return ids;
  for (const auto& [id, changed] : changed_)
    if (changed.after(stamp)) ids.push_back(id);
  for (const auto& [id, removed_at] : removed_)
    if (removed_at > stamp) ids.push_back(id);
  return ids;
}

void ChatStore::keep_changes_since(Records& answer, std::vector<std::uint32_t>& order, std::uint64_t asked,
                                   const Index* index) const {
  // Few chats change while a list is on its way: those are looked up in the answer's index
  // (hashing every id of 100 000 cost 7 ms of the window thread), the answer's order then
  // passed once for the places of those that move.
  std::unordered_map<std::string_view, const Changed*> later;
  for (const auto& [id, changed] : changed_)
    if (changed.after(asked)) later.emplace(id, &changed);
  if (later.empty()) return;
  // Whether `fresh` took a last message of another time than the answer's (and so moves).
  const auto keep = [&](model::ChatEntry& fresh, const Changed& changed) {
    const model::ChatEntry* now = find(fresh.id);
    if (!now) return false;
    const std::string answered_at = fresh.time_source;  // the answer's last message
    if (changed.unread_set > asked) {
      fresh.unread_count = now->unread_count;  // read since: counted from then
    } else {
      // The messages counted since that the answer's last message is older than: it lacks them.
      std::int32_t missing = 0;
      for (const auto& [stamp, sent_at] : changed.counted)
        if (stamp > asked && answered_at < sent_at) ++missing;
      for (; missing > 0; --missing) fresh.unread_count = model::unread_plus_one(fresh.unread_count);
    }
    // A message that arrived is older than the answer's last one when the service sent that
    // later: the answer is newer there (its own arrival follows).
    const bool answer_newer = changed.arrival && now->time_source < answered_at;
    if (changed.last_message <= asked || answer_newer) return false;
    const bool moves = answered_at != now->time_source;
    fresh.preview = now->preview;
    fresh.last_message_id = now->last_message_id;
    fresh.time_source = now->time_source;
    fresh.time_text = now->time_text;
    return moves;
  };
  std::vector<std::size_t> moved;
  if (index) {
    std::unordered_set<std::uint32_t> moving;
    for (const auto& [id, changed] : later) {
      const auto it = index->find(id);
      if (it != index->end() && keep(*answer[it->second], *changed)) moving.insert(it->second);
    }
    for (std::size_t at = 0; at < order.size() && moved.size() < moving.size(); ++at)
      if (moving.contains(order[at])) moved.push_back(at);
  } else {
    for (std::size_t at = 0; at < order.size(); ++at) {
      model::ChatEntry& fresh = *answer[order[at]];
      const auto it = later.find(fresh.id);
      if (it != later.end() && keep(fresh, *it->second)) moved.push_back(at);
    }
  }
  place_moved_chat_slots(answer, order, std::move(moved));
}

Records ChatStore::replace_all(std::vector<model::ChatEntry> chats, std::optional<std::uint64_t> asked) {
  Records held;
  held.reserve(chats.size());
  for (model::ChatEntry& chat : chats) held.push_back(std::make_unique<model::ChatEntry>(std::move(chat)));
  return replace_all(std::move(held), asked);
}

Records ChatStore::replace_all(Records chats, std::optional<std::uint64_t> asked, Index index) {
  // The records keep the slots they came in; a chat removed since the answer was asked leaves
  // its slot empty.
  std::vector<std::uint32_t> order;
  order.reserve(chats.size());
  std::vector<std::uint32_t> free_slots;
  const bool removed_since = asked && changed_since(*asked) && !removed_.empty();
  for (std::size_t slot = 0; slot < chats.size(); ++slot) {
    if (chats[slot] && removed_since) {
      const auto it = removed_.find(chats[slot]->id);
      if (it != removed_.end() && it->second > *asked) {
        index.erase(chats[slot]->id);
        chats[slot].reset();
      }
    }
    (chats[slot] ? order : free_slots).push_back(static_cast<std::uint32_t>(slot));
  }
  // An index made with the records names each of them (none listed twice); else it is made here.
  const bool indexed = index.size() == order.size();
  if (asked && changed_since(*asked)) {
    keep_changes_since(chats, order, *asked, indexed ? &index : nullptr);
    // Counted before this answer was asked: it holds them.
    for (auto& [id, changed] : changed_)
      std::erase_if(changed.counted, [&](const auto& counted) { return counted.first <= *asked; });
  }
  Records replaced = std::exchange(chats_, std::move(chats));
  order_.assign(order);
  free_slots_ = std::move(free_slots);
  former_index_ = std::move(by_id_);
  by_id_.clear();  // a moved-from map is only valid
  if (indexed)
    by_id_ = std::move(index);
  else
    index_all();
  unread_total_.reset();
  note_days(clock_now(), true);
  tell([](ChatStoreObserver& o) { o.chats_replaced(); });
  return replaced;
}

void ChatStore::clear() {
  chats_.clear();
  order_.clear();
  free_slots_.clear();
  by_id_.clear();
  former_index_.clear();
  unread_total_.reset();
  changed_.clear();
  removed_.clear();
  dated_.clear();
  tell([](ChatStoreObserver& o) { o.chats_replaced(); });
}

void ChatStore::put_first(model::ChatEntry chat) {
  const std::string id = chat.id;
  removed_.erase(id);  // listed again: an answer that has it keeps it
  take_out(id);
  const std::size_t at = first_place_of_kind(chat.is_pinned, order_.size());
  std::uint32_t slot = static_cast<std::uint32_t>(chats_.size());
  if (free_slots_.empty()) {
    chats_.push_back(nullptr);
  } else {
    slot = free_slots_.back();
    free_slots_.pop_back();
  }
  chats_[slot] = std::make_unique<model::ChatEntry>(std::move(chat));
  order_.insert(at, slot);
  by_id_.emplace(chats_[slot]->id, slot);
  unread_total_.reset();
  note_day(*chats_[slot]);
  tell([](ChatStoreObserver& o) { o.chats_replaced(); });
}

bool ChatStore::remove(std::string_view chat_id) {
  const std::string id(chat_id);
  if (!take_out(id)) return false;
  unread_total_.reset();
  dated_.erase(id);
  // A list on its way may still name it. Few chats are removed in a session: past the bound
  // the oldest removal is forgotten (an answer asked before it is long in).
  if (removed_.size() >= kMostRemovedKept && !removed_.contains(id))
    removed_.erase(std::min_element(removed_.begin(), removed_.end(),
                                    [](const auto& a, const auto& b) { return a.second < b.second; }));
  removed_.insert_or_assign(id, ++changes_);
  tell([&](ChatStoreObserver& o) { o.chat_removed(id); });
  return true;
}

bool ChatStore::change(std::string_view chat_id, ChatFields fields,
                       const std::function<void(model::ChatEntry&)>& edit) {
  const std::optional<std::uint32_t> slot = slot_of(chat_id);
  if (!slot) return false;
  model::ChatEntry& chat = *chats_[*slot];
  const bool was_pinned = chat.is_pinned;
  const std::int32_t unread_before = chat.unread_count;
  edit(chat);
  recount_unread(unread_before, chat.unread_count);
  note_change(chat_id, fields);
  // An edit may give the chat another last message (the last one deleted).
  note_day(chat);
  if (chat.is_pinned != was_pinned) {
    std::vector<std::uint32_t> order = order_.in_order();
    sort_chat_slots(chats_, order);
    order_.assign(order);
    tell([](ChatStoreObserver& o) { o.chats_replaced(); });
    return true;
  }
  const std::size_t at = order_.place_of(*slot);
  tell([&](ChatStoreObserver& o) { o.chat_changed(ChatChange{chat, at, std::nullopt, fields}); });
  return true;
}

void ChatStore::mark_read(std::string_view chat_id) {
  const model::ChatEntry* chat = record(chat_id);
  if (!chat) return;
  // Read now: an answer asked before counts what is read.
  note_change(chat_id, ChatField::unread);
  if (chat->unread_count == 0) return;
  change(chat_id, ChatField::unread, [](model::ChatEntry& c) { c.unread_count = 0; });
}

bool ChatStore::message_arrived(std::string_view chat_id, LastMessage last, bool count_unread) {
  const std::optional<std::uint32_t> slot = slot_of(chat_id);
  if (!slot) return false;
  model::ChatEntry& chat = *chats_[*slot];
  // The record names it already (a list answered after it was sent): counted there.
  if (!last.id.empty() && last.id == chat.last_message_id)
    count_unread = false;
  else
    note_arrival(chat_id, last.time_source, count_unread);
  chat.preview = std::move(last.preview);
  chat.last_message_id = std::move(last.id);
  chat.time_source = std::move(last.time_source);
  chat.time_text = std::move(last.time_text);
  if (count_unread) {
    const std::int32_t before = chat.unread_count;
    chat.unread_count = model::unread_plus_one(chat.unread_count);
    recount_unread(before, chat.unread_count);
  }
  note_day(chat);
  // The newest activity of its kind: the chat goes before the others of its kind, never
  // above a pinned one.
  const std::size_t from = order_.place_of(*slot);
  const std::size_t to = first_place_of_kind(chat.is_pinned, from);
  order_.move(from, to);
  ChatFields fields = ChatField::last_message;
  if (count_unread) fields = fields | ChatField::unread;
  tell([&](ChatStoreObserver& o) {
    o.chat_changed(ChatChange{chat, to, from == to ? std::nullopt : std::optional<std::size_t>(from), fields});
  });
  return true;
}

std::optional<std::size_t> ChatStore::chat_with_last_message(std::string_view message_id) const {
  if (message_id.empty()) return std::nullopt;
  std::size_t at = 0;
  for (const model::ChatEntry& chat : all()) {
    if (chat.last_message_id == message_id) return at;
    ++at;
  }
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
    std::size_t at = 0;
    for (const model::SlotOrder::Slot slot : order_) {
      if (times.reformat(chats_[slot]->time_source, true, chats_[slot]->time_text)) changed.push_back(at);
      ++at;
    }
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
    std::size_t at = 0;
    for (auto it = order_.begin(); it != order_.end() && found < due.size(); ++it, ++at) {
      model::ChatEntry& chat = *chats_[*it];
      if (!due.contains(chat.id)) continue;
      ++found;
      if (times.reformat(chat.time_source, true, chat.time_text)) changed.push_back(at);
    }
    std::erase_if(dated_, [&](const auto& entry) { return entry.second < *today; });
    today_ = today;
  }
  if (changed.empty()) return;
  tell([&](ChatStoreObserver& o) { o.chats_changed(*this, changed, ChatField::last_message); });
}

}  // namespace zz::chats
