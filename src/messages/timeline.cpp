#include "messages/timeline.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "chats/open_chat_view.h"
#include "model/format.h"
#include "model/json_access.h"
#include "model/poll.h"
#include "platform/trace.h"
#include "window/messages_view.h"

namespace zz::messages {

namespace {

using namespace std::chrono_literals;

constexpr auto kPrependAfterJump = 40ms;
constexpr auto kHighlightTime = 4s;
constexpr std::size_t kDetachedFrom = 26;  // the target and at least 25 newer messages
constexpr double kFollowEndWithin = 80;    // px from the end that a new message follows

// An echo is listed only while its message is on its way (a failed one leaves the list).
bool row_is_sending(const model::MessageEntry& e) { return is_local_id(e.id); }

const Json& member_or_null(const Json& object, std::string_view key) {
  static const Json null;
  const Json* m = model::json_member(object, key);
  return m ? *m : null;
}

}  // namespace

Timeline::Timeline(MessagesContext& ctx, window::MessagesView& view, TimelineOwner& owner)
    : ctx_(ctx), view_(view), owner_(owner) {}

// --- Rows ------------------------------------------------------------------------------------

RowContext Timeline::row_context() const {
  RowContext ctx;
  ctx.own_user_id = ctx_.host.own_user_id();
  const model::ChatEntry* chat = ctx_.open_chat_entry();
  ctx.open_chat_is_group = chat && chat->kind == "group";
  if (highlighted_id_) ctx.highlighted_message_id = *highlighted_id_;
  ctx.picture = ctx_.media.picture;
  owner_.add_row_state(ctx);
  return ctx;
}

std::time_t Timeline::today() const { return std::chrono::system_clock::to_time_t(ctx_.threads.wall_now()); }

void Timeline::date_for_listing(model::MessageEntry& entry) const {
  model::LocalTimeFormatter(today()).reformat(entry.created_at, false, entry.time_text);
}

void Timeline::date_all_for_listing(std::vector<model::MessageEntry>& entries) const {
  if (entries.empty()) return;
  model::LocalTimeFormatter times(today());
  for (model::MessageEntry& e : entries) times.reformat(e.created_at, false, e.time_text);
}

void Timeline::local_day_changed() {
  model::LocalTimeFormatter times(today());
  std::optional<RowContext> ctx;
  for (std::size_t i = 0; i < messages_.size(); ++i) {
    model::MessageEntry& e = messages_[i];
    if (!times.reformat(e.created_at, false, e.time_text)) continue;
    if (!ctx) ctx.emplace(row_context());
    view_.replace_message_model_row(static_cast<int>(i), format_message_row(*ctx, e, row_is_sending(e)));
  }
}

window::MessageRow Timeline::row_of(const model::MessageEntry& entry) const {
  return format_message_row(row_context(), entry, row_is_sending(entry));
}

void Timeline::list_all(std::vector<model::MessageEntry> list) {
  date_all_for_listing(list);
  messages_.assign(std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
  ordinal_of_.clear();
  first_ordinal_ = 0;
  index_range(0, messages_.size());
  std::vector<window::MessageRow> rows;
  rows.reserve(messages_.size());
  if (!messages_.empty()) {
    const RowContext ctx = row_context();
    for (const model::MessageEntry& e : messages_) rows.push_back(format_message_row(ctx, e, row_is_sending(e)));
  }
  view_.set_message_model(rows);
}

void Timeline::index_range(std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    auto [at, added] = ordinal_of_.try_emplace(messages_[i].id, first_ordinal_ + static_cast<std::int64_t>(i));
    // A second copy of an id is found at the first (the one earlier in the list).
    if (!added && *at > first_ordinal_ + static_cast<std::int64_t>(i))
      *at = first_ordinal_ + static_cast<std::int64_t>(i);
  }
}

std::int64_t* Timeline::indexed_at(std::size_t index) {
  std::int64_t* at = ordinal_of_.find(messages_[index].id);
  // A second copy of an id is not indexed: its entry is the first copy's.
  if (at && *at != first_ordinal_ + static_cast<std::int64_t>(index)) return nullptr;
  return at;
}

void Timeline::unindex(std::size_t index) {
  if (indexed_at(index)) ordinal_of_.erase(messages_[index].id);
}

std::optional<std::size_t> Timeline::index_of(std::string_view id) const {
  const std::int64_t* at = ordinal_of_.find(id);
  if (!at) return std::nullopt;
  const std::int64_t i = *at - first_ordinal_;
  if (i < 0 || static_cast<std::size_t>(i) >= messages_.size()) return std::nullopt;
  return static_cast<std::size_t>(i);
}

void Timeline::refresh_row(const std::string& id) {
  if (auto i = index_of(id)) view_.replace_message_model_row(static_cast<int>(*i), row_of(messages_[*i]));
}

// Asks each row's pictures as its builder does, so a row is formatted and replaced only when it
// shows one that `shows` names; the list itself stays (its scroll position and delegates with it).
void Timeline::refresh_rows_showing(const std::function<bool(const std::string& url, PictureUse use)>& shows) {
  const RowContext ctx = row_context();
  for (std::size_t i = 0; i < messages_.size(); ++i) {
    const RowPictures p = row_pictures(ctx, messages_[i]);
    if ((p.media && shows(*p.media, p.media_use)) || (p.sender_avatar && shows(*p.sender_avatar, PictureUse::Avatar)))
      view_.replace_message_model_row(static_cast<int>(i),
                                      format_message_row(ctx, messages_[i], row_is_sending(messages_[i])));
  }
}

void Timeline::append(model::MessageEntry entry) {
  date_for_listing(entry);
  messages_.push_back(std::move(entry));
  index_range(messages_.size() - 1, messages_.size());
  view_.insert_message_model_row(static_cast<int>(messages_.size() - 1), row_of(messages_.back()));
}

void Timeline::replace(std::size_t index, model::MessageEntry entry) {
  const bool same_id = messages_[index].id == entry.id;
  date_for_listing(entry);
  if (!same_id) unindex(index);
  messages_[index] = std::move(entry);
  if (!same_id) index_range(index, index + 1);
  view_.replace_message_model_row(static_cast<int>(index), row_of(messages_[index]));
}

void Timeline::remove(std::size_t index) {
  unindex(index);
  // The messages on the shorter side of it are numbered again: those after it one less, or
  // those before it one more with the first ordinal, which leaves the others as they are.
  if (index >= messages_.size() / 2) {
    for (std::size_t i = index + 1; i < messages_.size(); ++i)
      if (std::int64_t* at = indexed_at(i)) --*at;
  } else {
    for (std::size_t i = 0; i < index; ++i)
      if (std::int64_t* at = indexed_at(i)) ++*at;
    ++first_ordinal_;
  }
  messages_.erase(messages_.begin() + static_cast<std::ptrdiff_t>(index));
  view_.remove_message_model_row(static_cast<int>(index));
}

void Timeline::append_and_follow(model::MessageEntry entry) {
  append(std::move(entry));
  ctx_.after(kListSettle, [this] { view_.scroll_message_list_to_end(); });
}

void Timeline::remove_listed(std::string_view id) {
  if (auto i = index_of(id)) remove(*i);
}

std::optional<model::MessageEntry> Timeline::last_confirmed() const {
  for (auto it = messages_.rbegin(); it != messages_.rend(); ++it) {
    if (!is_local_id(it->id)) return *it;
  }
  return std::nullopt;
}

void Timeline::set_detached(bool detached) {
  detached_ = detached;
  view_.set_has_new_below(detached);
}

void Timeline::set_older(bool available, bool loading) {
  older_available_ = available;
  older_loading_ = loading;
  view_.set_has_older_messages(available);
  view_.set_loading_older(loading);
}

void Timeline::set_unseen(std::uint32_t count) {
  unseen_while_detached_ = count;
  view_.set_new_message_count(static_cast<int>(std::min<std::uint32_t>(count, 0x7fffffff)));
}

void Timeline::clear() {
  set_detached(false);
  set_unseen(0);
  highlighted_id_.reset();
  ++history_generation_;  // a page on its way belongs to the list that is gone
  latest_loading_ = false;
  list_all({});
  set_older(false, false);
  failure_over();
  // A cut not caught up yet stays: the new list's first page may have been taken while the
  // connection was down, so the catch-up loads it anew.
  const bool cut = catch_up_.pending;
  forget_catch_up();
  catch_up_.pending = cut;
}

void Timeline::empty() {
  clear();
  pending_mark_read_.reset();
}

void Timeline::session_ended() {
  ++history_generation_;
  list_all({});
  older_available_ = older_loading_ = detached_ = false;
  unseen_while_detached_ = 0;
  highlighted_id_.reset();
  pending_mark_read_.reset();
  last_marked_.clear();
  list_awaited_ = false;
  list_failures_ = 0;
  list_ask_waiting_ = false;
  ++cuts_;
  connection_down_ = false;
  latest_loading_ = false;
  failure_over();
  forget_catch_up();
}

// --- History and paging ----------------------------------------------------------------------

void Timeline::load_newest(const std::string& chat_id) {
  auto call = about_id(chat_id, api::rest::chat_messages);
  if (!call) return;  // an id the service cannot be asked about: the list stays empty
  ctx_.call_service(std::move(*call),
                    [this, chat_id, generation = history_generation_, started = std::chrono::steady_clock::now()](
                        const Outcome& o) { history_result(chat_id, generation, started, o); });
}

void Timeline::history_result(std::string chat_id, std::uint64_t generation,
                              std::chrono::steady_clock::time_point started, const Outcome& outcome) {
  if (generation != history_generation_) return;
  // A page that is no list of messages (or a list of nothing but junk) is a failure: what is
  // listed stays.
  auto read = api::answer_records(outcome, model::read_message_list);
  if (!read) {
    ctx_.host.handle_request_error(read.error(), ctx_.answered_request());
    return;
  }
  std::vector<model::MessageEntry> page = std::move(read.value());
  platform::trace("history: " + std::to_string(page.size()) + " msgs in " + std::to_string(elapsed_ms(started)) + " ms");
  set_older(!page.empty(), older_loading_);
  const std::string newest_of_page = page.empty() ? std::string() : page.back().id;

  // What arrived while the page loaded (echoes, socket messages) stays after it, unless the
  // page holds it already; an echo is settled by the page's copy of its message.
  list_page_and_newer(std::move(page));
  // Listed first, so that a mark of a live message newer than the page stays the last one.
  if (!newest_of_page.empty()) emit_mark_read(chat_id, newest_of_page);
  owner_.refresh_pinned_bar(chat_id);
  ctx_.after(kListSettle, [this] { view_.scroll_message_list_to_end(); });
}

void Timeline::load_older() {
  const std::optional<std::string>& open = ctx_.open_chat_id();
  if (older_loading_ || !older_available_ || !open) return;
  const model::MessageEntry* oldest = nullptr;
  for (const model::MessageEntry& e : messages_) {
    if (!is_local_id(e.id)) {
      oldest = &e;
      break;
    }
  }
  if (!oldest) return;
  // The oldest confirmed message: its id is no "local:" one.
  auto call = about_id(*open, [&](std::string_view chat) { return api::rest::chat_messages_before(chat, oldest->id); });
  if (!call) return;
  set_older(older_available_, true);
  const std::uint64_t generation = history_generation_;
  ctx_.call_service(std::move(*call), [this, generation](const Outcome& o) { older_page_result(generation, o); });
}

void Timeline::older_page_result(std::uint64_t generation, const Outcome& outcome) {
  if (generation != history_generation_) return;
  set_older(older_available_, false);
  auto read = api::answer_records(outcome, model::read_message_list);
  if (!read) {
    ctx_.host.handle_request_error(read.error(), ctx_.answered_request());
    return;
  }
  const std::size_t kept = prepend(std::move(read.value()));
  set_older(kept > 0, false);
}

std::size_t Timeline::prepend(std::vector<model::MessageEntry> records) {
  std::vector<model::MessageEntry> kept;
  kept.reserve(records.size());
  for (model::MessageEntry& r : records)
    if (!index_of(r.id)) kept.push_back(std::move(r));
  if (kept.empty()) return 0;
  date_all_for_listing(kept);
  const std::size_t count = kept.size();
  // The rows that were on screen stay where they were; the new ones appear above them. The
  // first row on screen is the anchor: after the insert it is `count` rows further down and
  // goes back to the same place (a content-height difference would count the new rows at the
  // view's estimated height).
  const int anchor = view_.message_list_first_visible_row();
  const double anchor_top = anchor >= 0 ? view_.message_list_row_top(anchor) : 0;
  // Only the new messages are formatted and go into the window's rows, as one insertion.
  const RowContext ctx = row_context();
  std::vector<window::MessageRow> rows;
  rows.reserve(count);
  for (const model::MessageEntry& e : kept) rows.push_back(format_message_row(ctx, e, row_is_sending(e)));
  messages_.insert(messages_.begin(), std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
  first_ordinal_ -= static_cast<std::int64_t>(count);
  index_range(0, count);
  view_.insert_message_model_rows(0, rows);
  if (anchor >= 0) view_.position_message_list_at(anchor + static_cast<int>(count), anchor_top);
  return count;
}

void Timeline::insert_at(std::size_t index, std::vector<model::MessageEntry> entries) {
  if (entries.empty()) return;
  date_all_for_listing(entries);
  const auto count = static_cast<std::int64_t>(entries.size());
  // The messages on the shorter side move: those after the place `count` further down (the
  // last first, so a second copy of an id is passed before its first), or those before it up
  // with the first ordinal.
  if (index >= messages_.size() / 2) {
    for (std::size_t i = messages_.size(); i-- > index;)
      if (std::int64_t* at = indexed_at(i)) *at += count;
  } else {
    for (std::size_t i = 0; i < index; ++i)
      if (std::int64_t* at = indexed_at(i)) *at -= count;
    first_ordinal_ -= count;
  }
  const RowContext ctx = row_context();
  std::vector<window::MessageRow> rows;
  rows.reserve(entries.size());
  for (const model::MessageEntry& e : entries) rows.push_back(format_message_row(ctx, e, row_is_sending(e)));
  messages_.insert(messages_.begin() + static_cast<std::ptrdiff_t>(index), std::make_move_iterator(entries.begin()),
                   std::make_move_iterator(entries.end()));
  index_range(index, index + entries.size());
  view_.insert_message_model_rows(static_cast<int>(index), rows);
}

// --- Jumps -----------------------------------------------------------------------------------

void Timeline::jump_to(const std::string& message_id) {
  const std::optional<std::string>& open = ctx_.open_chat_id();
  if (message_id.empty() || is_local_id(message_id) || !open) return;
  auto call = about_id(*open, [&](std::string_view chat) { return api::rest::chat_messages_around(chat, message_id); });
  if (!call) return;
  const std::uint64_t generation = history_generation_;
  const std::uint64_t asked = ++jump_asks_;
  ctx_.call_service(std::move(*call), [this, chat_id = *open, message_id, generation, asked](const Outcome& o) {
    jump_result(chat_id, message_id, generation, asked, o);
  });
}

void Timeline::jump_result(std::string chat_id, std::string target, std::uint64_t generation, std::uint64_t asked,
                           const Outcome& outcome) {
  const std::optional<std::string>& open = ctx_.open_chat_id();
  if (generation != history_generation_ || asked != jump_asks_ || !open || *open != chat_id) return;
  auto read = api::answer_records(outcome, model::read_message_list);
  if (!read) {
    ctx_.host.show_toast("Не удалось открыть сообщение: " + api::api_error_text(read.error()));
    return;
  }
  std::vector<model::MessageEntry> list = std::move(read.value());
  auto at = std::find_if(list.begin(), list.end(), [&](const model::MessageEntry& e) { return e.id == target; });
  if (at == list.end()) {
    ctx_.host.show_toast("Сообщение не найдено — возможно, его удалили");
    return;
  }
  std::vector<model::MessageEntry> older(std::make_move_iterator(list.begin()), std::make_move_iterator(at));
  std::vector<model::MessageEntry> kept(std::make_move_iterator(at), std::make_move_iterator(list.end()));
  // A page on its way belongs to the list replaced: an older page of it put before the jump's
  // messages would stand above them out of order, a newest page would take the jump back.
  ++history_generation_;
  generation = history_generation_;
  latest_loading_ = false;
  set_detached(kept.size() >= kDetachedFrom);
  set_unseen(0);
  highlighted_id_ = target;
  list_all(std::move(kept));
  set_older(true, false);
  // The target is the first row on screen.
  view_.position_message_list_at(0, 0);
  if (!older.empty()) {
    ctx_.after(kPrependAfterJump, [this, older = std::move(older), generation, chat_id]() mutable {
      const std::optional<std::string>& now_open = ctx_.open_chat_id();
      if (generation != history_generation_ || !now_open || *now_open != chat_id) return;
      prepend(std::move(older));
    });
  }
  ctx_.after(kHighlightTime, [this, target] {
    if (!highlighted_id_ || *highlighted_id_ != target) return;  // a later jump owns the mark
    highlighted_id_.reset();
    refresh_row(target);
  });
}

void Timeline::jump_to_latest() {
  if (detached_) {
    load_latest();
  } else {
    view_.scroll_message_list_to_end();
  }
}

void Timeline::back_to_newest() {
  if (detached_) load_latest();
}

void Timeline::load_latest() {
  const std::optional<std::string>& open = ctx_.open_chat_id();
  if (!open) return;
  auto call = about_id(*open, api::rest::chat_messages);
  if (!call) return;
  latest_loading_ = true;
  ctx_.call_service(std::move(*call), [this, chat_id = *open, generation = history_generation_](const Outcome& o) {
    latest_result(chat_id, generation, o);
  });
}

void Timeline::latest_result(const std::string& chat_id, std::uint64_t generation, const Outcome& outcome) {
  const std::optional<std::string>& open = ctx_.open_chat_id();
  if (generation != history_generation_ || !open || *open != chat_id) return;
  latest_loading_ = false;
  auto read = api::answer_records(outcome, model::read_message_list);
  // The list after the jump stays, with its way back to the newest messages.
  if (!read) {
    failure_lasts(read.error());
    // It is loaded anew when the reader goes back to them: no catch-up is owed to it.
    if (catch_up_.pending && !connection_down_) forget_catch_up();
    return;
  }
  std::vector<model::MessageEntry> page = std::move(read.value());
  const std::string newest = page.empty() ? std::string() : page.back().id;
  // A cut since it was asked: the page may be older than what came while the connection was
  // down. It is known current only once the connection is back, the chat list answered since,
  // and the page reaches what that list and the new connection name.
  const bool cut = catch_up_.pending;
  const bool current = cut && !connection_down_ && !list_awaited_ && catch_up_page_is_current(page);
  ++history_generation_;  // an older page on its way belongs to the list replaced
  set_detached(false);
  set_unseen(0);
  highlighted_id_.reset();
  set_older(!page.empty(), false);
  list_page_and_newer(std::move(page));
  failure_over();
  if (!cut || current) {
    if (cut) forget_catch_up();
    if (!newest.empty()) read_up_to(chat_id, newest);
  } else {
    // What is shown is whole up to its newest message: the catch-up joins that to what came
    // since. The chat's badge keeps counting what is not shown; the catch-up marks it read.
    if (const std::optional<model::MessageEntry> last = last_confirmed()) {
      catch_up_.anchor = last->id;
      catch_up_.anchor_at = last->created_at;
    }
    if (!newest.empty()) emit_mark_read(chat_id, newest);
    if (!connection_down_) catch_up();
  }
  owner_.refresh_pinned_bar(chat_id);
  ctx_.after(kListSettle, [this] { view_.scroll_message_list_to_end(); });
}

void Timeline::failure_lasts(const api::ApiError& error) {
  ctx_.host.handle_request_error(error, ctx_.answered_request());  // told as any failed load
  if (error.is_session_expired()) return;                          // the session ends
  failure_told_ = true;
  ctx_.host.show_lasting_failure(api::api_error_text(error));
}

void Timeline::failure_over() {
  if (!std::exchange(failure_told_, false)) return;
  ctx_.host.show_lasting_failure("");
}

// --- Real-time events ------------------------------------------------------------------------

bool Timeline::message_arrived(model::MessageEntry entry) {
  const std::optional<std::string>& open = ctx_.open_chat_id();
  if (!open || *open != entry.chat_id) return false;
  const std::string own = ctx_.host.own_user_id();
  const bool mine = !own.empty() && entry.sender_id == own;
  const bool active = ctx_.host.window_active();
  const bool listed = index_of(entry.id).has_value();
  if (catch_up_.pending && !catch_up_.first_live && !listed && !is_local_id(entry.id)) {
    catch_up_.first_live = entry.id;
    catch_up_.first_live_at = entry.created_at;
  }
  if (detached_ && !listed) {
    set_unseen(unseen_while_detached_ + 1);
    return active;
  }
  if (listed) return active;
  if (!entry.local_echo_id.empty()) {
    for (std::size_t i = 0; i < messages_.size(); ++i) {
      if (is_local_id(messages_[i].id) && messages_[i].local_echo_id == entry.local_echo_id) {
        replace(i, std::move(entry));
        return active;
      }
    }
  }
  window::MessagesView& view = view_;
  const double offset = view.message_list_offset();
  const double near_end = view.message_list_visible_height() - view.message_list_content_height() + kFollowEndWithin;
  std::string chat_id = entry.chat_id;
  std::string id = entry.id;
  // Moved in: a copy of a text of megabytes held the window for a tenth of a second.
  append(std::move(entry));
  if (mine || near_end >= offset) ctx_.after(kListSettle, [this] { view_.scroll_message_list_to_end(); });
  if (mine) return active;
  if (active) {
    emit_mark_read(chat_id, id);
    return true;
  }
  pending_mark_read_ = PendingMarkRead{std::move(chat_id), std::move(id)};
  return false;
}

void Timeline::message_edited(const model::MessageEntry& edited) {
  auto i = index_of(edited.id);
  if (!i) return;
  model::MessageEntry e = messages_[*i];
  e.preview = edited.preview;
  e.text = edited.text;
  e.is_edited = true;
  replace(*i, std::move(e));
}

void Timeline::set_reactions(const std::string& id, std::vector<model::Reaction> reactions) {
  auto i = index_of(id);
  if (!i) return;
  messages_[*i].reactions = std::move(reactions);
  refresh_row(id);
}

void Timeline::reactions_changed(const Json& payload) {
  const Json* idv = model::json_member(payload, "messageId");
  if (!idv) idv = model::json_member(payload, "_id");
  if (!idv || idv->is_null()) return;
  const std::string id = model::json_text(*idv);
  if (id.empty()) return;
  set_reactions(id, model::read_reactions(member_or_null(payload, "reactions")));
}

void Timeline::poll_changed(const Json& payload) {
  const std::string id = model::json_text(member_or_null(payload, "messageId"));
  std::optional<model::Poll> poll = model::read_poll(member_or_null(payload, "poll"));
  if (!poll) return;
  auto i = index_of(id);
  if (!i) return;
  messages_[*i].poll = std::move(poll);
  refresh_row(id);
}

void Timeline::messages_read(const Json& payload) {
  const std::string chat_id = model::json_text(member_or_null(payload, "chatId"));
  const std::string reader = model::json_text(member_or_null(payload, "userId"));
  const std::string own = ctx_.host.own_user_id();
  const std::optional<std::string>& open = ctx_.open_chat_id();
  if (reader.empty() || reader == own || !open || *open != chat_id) return;
  std::vector<std::string> changed;
  for (model::MessageEntry& e : messages_) {
    if (!own.empty() && e.sender_id == own && !e.read && !is_local_id(e.id)) {
      e.read = true;
      changed.push_back(e.id);
    }
  }
  for (const std::string& id : changed) refresh_row(id);
}

// --- Read marks ------------------------------------------------------------------------------

void Timeline::read_up_to(const std::string& chat_id, const std::string& newest) {
  if (ctx_.host.window_active()) {
    emit_mark_read(chat_id, newest);
    ctx_.host.chat_records().mark_read(chat_id);
  } else {
    pending_mark_read_ = PendingMarkRead{chat_id, newest};
  }
}

void Timeline::emit_mark_read(const std::string& chat_id, const std::string& message_id) {
  const std::optional<std::string>& open = ctx_.open_chat_id();
  // Only the open chat's messages are listed.
  const std::optional<std::size_t> at = open && *open == chat_id ? index_of(message_id) : std::nullopt;
  const bool listed = at.has_value();
  const std::size_t at_index = at.value_or(0);
  Marked mark{message_id, listed ? messages_[at_index].created_at : std::string()};
  auto last = last_marked_.find(chat_id);
  if (last != last_marked_.end()) {
    const Marked& before = last->second;
    if (before.message_id == message_id) return;
    if (!mark.created_at.empty() && !before.created_at.empty() && mark.created_at != before.created_at) {
      if (mark.created_at < before.created_at) return;
    } else if (listed) {
      // The same time, or one not known: the list's order tells, when both are listed.
      const std::optional<std::size_t> before_at = index_of(before.message_id);
      if (before_at && *before_at > at_index) return;
    }
  }
  last_marked_.insert_or_assign(chat_id, std::move(mark));
  ctx_.host.emit_socket_event("mark_read", Json{{"chatId", chat_id}, {"lastMessageId", message_id}});
}

void Timeline::flush_pending_mark_read() {
  if (!pending_mark_read_) return;
  const std::optional<std::string>& open = ctx_.open_chat_id();
  if (!open || *open != pending_mark_read_->chat_id) {
    pending_mark_read_.reset();
    return;
  }
  if (!ctx_.host.window_active()) return;
  const PendingMarkRead mark = *pending_mark_read_;
  pending_mark_read_.reset();
  emit_mark_read(mark.chat_id, mark.message_id);
  ctx_.host.chat_records().mark_read(mark.chat_id);
}

}  // namespace zz::messages
