// The open chat's catch-up after a cut of the real-time connection (see Timeline::CatchUp).
//
// The newest page is asked first. It must reach the first message that came over the new
// connection and the chat's newest message as the chat list answered after the reconnect (a
// page taken before the cut does not: it is asked again); pages before its
// oldest message are asked until what was answered reaches back to the newest message listed
// before the cut, at most kOlderPages of them, after which the chat is loaded anew, keeping
// what it shows until its page is in. A failed or unreadable answer is told and asked again
// after a back-off while the connection stays up; a cut, another chat or the session's end
// drops the run. While no chat list has answered since the cut, the run is not over: the list
// is asked again after a back-off, and its answer has the run go once more.

#include "messages/timeline.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>
#include <utility>

#include "chats/open_chat_view.h"
#include "window/messages_view.h"

namespace zz::messages {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kOlderPages = 4;   // pages before the newest one, before a reload
constexpr auto kFirstRetry = 500ms;      // doubled after each failure…
constexpr auto kLongestRetry = 30000ms;  // …up to this

std::chrono::milliseconds retry_delay(std::uint32_t failures) {
  const auto delay = kFirstRetry * (std::int64_t{1} << std::min<std::uint32_t>(failures, 16));
  return std::min<std::chrono::milliseconds>(delay, kLongestRetry);
}

}  // namespace

void Timeline::forget_catch_up() {
  const std::uint64_t run = catch_up_.run + 1;
  catch_up_ = CatchUp{};
  catch_up_.run = run;
}

void Timeline::connection_lost() {
  // What the run of an earlier connection still waits for is dropped; the next reconnect
  // starts a new one.
  ++catch_up_.run;
  catch_up_.gathered.clear();
  catch_up_.older_pages = 0;
  catch_up_.failures = 0;
  catch_up_.first_live.reset();
  catch_up_.first_live_at.clear();
  catch_up_.list_newest.reset();
  catch_up_.list_newest_at.clear();
  catch_up_.waiting_for_list = false;
  list_awaited_ = true;
  list_failures_ = 0;
  list_ask_waiting_ = false;
  ++cuts_;
  connection_down_ = true;
  failure_over();  // the line tells the connection's state now
  note_cut();
}

void Timeline::note_cut() {
  if (catch_up_.pending) return;  // an earlier cut not caught up yet keeps its place
  catch_up_.pending = true;
  if (std::optional<model::MessageEntry> newest = last_confirmed()) {
    catch_up_.anchor = newest->id;
    catch_up_.anchor_at = newest->created_at;
  }
}

void Timeline::chat_list_answered(const std::string& newest, const std::string& newest_at) {
  const bool awaited = std::exchange(list_awaited_, false);
  if (catch_up_.pending) {
    catch_up_.list_newest = newest.empty() ? std::nullopt : std::optional(newest);
    catch_up_.list_newest_at = newest.empty() ? std::string() : newest_at;
    // What the catch-up took in waited for this answer: judged by it now.
    if (catch_up_.waiting_for_list) catch_up();
    return;
  }
  // Caught up before this answer came (a page quicker than the list): what the list names
  // newer than anything listed came while the connection was down, and is caught up now.
  if (!awaited || newest.empty() || detached_ || !ctx_.open_chat_id() || index_of(newest)) return;
  const std::optional<model::MessageEntry> listed = last_confirmed();
  if (listed && (newest_at.empty() || newest_at <= listed->created_at)) return;
  note_cut();
  catch_up_.list_newest = newest;
  catch_up_.list_newest_at = newest_at;
  catch_up();
}

void Timeline::message_gone(std::string_view id) {
  // No answer can hold it any more.
  if (catch_up_.list_newest && *catch_up_.list_newest == id) {
    catch_up_.list_newest.reset();
    catch_up_.list_newest_at.clear();
  }
}

void Timeline::catch_up() {
  connection_down_ = false;
  const std::optional<std::string>& open = ctx_.open_chat_id();
  // No chat open: the next one opened loads after the reconnect. A list after a jump is
  // loaded anew at its newest messages when the reader goes back to them; a page of those on
  // its way may have been taken before the cut, so the catch-up waits for it to land.
  if (!open || (detached_ && !latest_loading_)) {
    forget_catch_up();
    return;
  }
  if (detached_) return;
  // No cut was seen: what is listed now is what the answer must reach.
  note_cut();
  ++catch_up_.run;
  catch_up_.gathered.clear();
  catch_up_.older_pages = 0;
  catch_up_.failures = 0;
  catch_up_.waiting_for_list = false;
  // The chat list failed after the reconnect: without it nothing names the chat's newest
  // message, and a page taken before the cut would pass for current.
  if (list_awaited_) ask_list_again();
  if (!catch_up_.anchor) {
    // Nothing confirmed was listed to join the answer to.
    catch_up_reload();
    return;
  }
  catch_up_request(std::nullopt);
}

void Timeline::ask_list_again() {
  if (list_ask_waiting_) return;
  list_ask_waiting_ = true;
  ctx_.after(retry_delay(list_failures_++), [this, cut = cuts_] {
    if (cut != cuts_) return;  // a later cut or the session's end
    list_ask_waiting_ = false;
    if (list_awaited_ && catch_up_.pending && ctx_.open_chat_id()) ctx_.host.chat_records().reload_chat_list();
  });
}

void Timeline::catch_up_done() {
  failure_over();
  if (!list_awaited_) {
    forget_catch_up();
    return;
  }
  ++catch_up_.run;
  catch_up_.gathered.clear();
  catch_up_.older_pages = 0;
  catch_up_.failures = 0;
  catch_up_.waiting_for_list = true;
}

bool Timeline::catch_up_current(std::uint64_t run) const {
  return run == catch_up_.run && catch_up_.pending && ctx_.open_chat_id() && !detached_;
}

void Timeline::catch_up_request(std::optional<std::string> before) {
  const std::optional<std::string>& open = ctx_.open_chat_id();
  if (!open) return;
  auto call = before ? about_id(*open,
                                [&](std::string_view chat) { return api::rest::chat_messages_before(chat, *before); })
                     : about_id(*open, api::rest::chat_messages);
  if (!call) return;
  ctx_.call_service(std::move(*call), [this, run = catch_up_.run, newest = !before](const Outcome& o) {
    catch_up_result(run, newest, o);
  });
}

void Timeline::catch_up_again(std::function<void()> request, const api::ApiError* failure) {
  if (failure) {
    failure_lasts(*failure);
    if (failure->is_session_expired()) return;  // the session ends
  }
  const std::chrono::milliseconds delay = retry_delay(catch_up_.failures++);
  ctx_.after(delay, [this, run = catch_up_.run, request = std::move(request)] {
    if (catch_up_current(run)) request();
  });
}

bool Timeline::catch_up_reaches_first_live(const std::vector<model::MessageEntry>& page) const {
  if (!catch_up_.first_live) return true;
  const std::optional<std::size_t> live_at = index_of(*catch_up_.first_live);
  for (const model::MessageEntry& m : page) {
    if (m.id == *catch_up_.first_live) return true;
    // Listed after it: it came later still.
    const std::optional<std::size_t> at = live_at ? index_of(m.id) : std::nullopt;
    if (at && *at > *live_at) return true;
  }
  return !page.empty() && !catch_up_.first_live_at.empty() && catch_up_.first_live_at < page.back().created_at;
}

bool Timeline::catch_up_reaches_list_newest(const std::vector<model::MessageEntry>& page) const {
  if (!catch_up_.list_newest) return true;
  const std::optional<std::size_t> named_at = index_of(*catch_up_.list_newest);
  for (const model::MessageEntry& m : page) {
    if (m.id == *catch_up_.list_newest) return true;
    // Listed after it: it came later still.
    const std::optional<std::size_t> at = named_at ? index_of(m.id) : std::nullopt;
    if (at && *at > *named_at) return true;
  }
  return !page.empty() && !catch_up_.list_newest_at.empty() && catch_up_.list_newest_at < page.back().created_at;
}

bool Timeline::catch_up_page_is_current(const std::vector<model::MessageEntry>& page) const {
  return catch_up_reaches_first_live(page) && catch_up_reaches_list_newest(page);
}

bool Timeline::catch_up_reaches_anchor(const std::vector<model::MessageEntry>& gathered, bool at_start) const {
  if (at_start || !catch_up_.anchor) return true;
  const std::optional<std::size_t> anchor_at = index_of(*catch_up_.anchor);
  for (const model::MessageEntry& m : gathered) {
    if (m.id == *catch_up_.anchor) return true;
    // Listed before it: older still.
    const std::optional<std::size_t> at = anchor_at ? index_of(m.id) : std::nullopt;
    if (at && *at < *anchor_at) return true;
  }
  return !gathered.empty() && !catch_up_.anchor_at.empty() && gathered.front().created_at < catch_up_.anchor_at;
}

void Timeline::catch_up_result(std::uint64_t run, bool newest, const Outcome& outcome) {
  if (!catch_up_current(run)) return;
  auto request = [this, newest] {
    catch_up_request(newest || catch_up_.gathered.empty() ? std::nullopt
                                                          : std::optional(catch_up_.gathered.front().id));
  };
  auto read = api::answer_records(outcome, model::read_message_list);
  if (!read) {
    catch_up_again(std::move(request), &read.error());
    return;
  }
  const std::string chat_id = *ctx_.open_chat_id();
  std::vector<model::MessageEntry> page;
  {
    std::unordered_set<std::string> seen;
    if (!newest)
      for (const model::MessageEntry& m : catch_up_.gathered) seen.insert(m.id);
    for (model::MessageEntry& m : read.value()) {
      if (!seen.insert(m.id).second) continue;  // a page naming a message twice lists it once
      if (m.chat_id.empty()) m.chat_id = chat_id;
      page.push_back(std::move(m));
    }
  }
  const bool at_start = page.empty();  // nothing before: the chat's first message was reached
  if (newest) {
    // A page taken before the cut: asked again.
    if (!catch_up_page_is_current(page)) {
      catch_up_again(std::move(request), nullptr);
      return;
    }
    catch_up_.gathered = std::move(page);
  } else {
    page.insert(page.end(), std::make_move_iterator(catch_up_.gathered.begin()),
                std::make_move_iterator(catch_up_.gathered.end()));
    catch_up_.gathered = std::move(page);
  }
  catch_up_.failures = 0;
  if (!catch_up_reaches_anchor(catch_up_.gathered, at_start)) {
    if (catch_up_.older_pages < kOlderPages) {
      ++catch_up_.older_pages;
      catch_up_request(catch_up_.gathered.front().id);
    } else {
      catch_up_reload();  // more came than these pages hold
    }
    return;
  }
  if (!catch_up_merge(chat_id, std::exchange(catch_up_.gathered, {}))) {
    catch_up_reload();
    return;
  }
  catch_up_done();
}

bool Timeline::catch_up_merge(const std::string& chat_id, std::vector<model::MessageEntry> page) {
  // Live messages may have come over the new connection before this answer, so the newest
  // listed ones can be newer than what the page adds: each message the list lacks goes in
  // before the first listed message the page has after it.
  std::optional<std::size_t> first_listed;
  for (std::size_t i = 0; i < page.size() && !first_listed; ++i)
    if (index_of(page[i].id)) first_listed = i;
  const bool any_confirmed = std::any_of(messages_.begin(), messages_.end(),
                                         [](const model::MessageEntry& e) { return !is_local_id(e.id); });
  bool older_than_page_listed = false;
  if (first_listed && *first_listed > 0) {
    // Listed messages the page does not hold, before its first listed one, are older than the
    // page: whether more came between them and the page's oldest cannot be told.
    std::unordered_set<std::string_view> in_page;
    for (const model::MessageEntry& m : page) in_page.insert(m.id);
    const std::size_t until = *index_of(page[*first_listed].id);
    for (std::size_t i = 0; i < until && !older_than_page_listed; ++i)
      older_than_page_listed = !is_local_id(messages_[i].id) && !in_page.contains(messages_[i].id);
  }
  // Nothing to place the page by, or a hole before it.
  if ((!first_listed && any_confirmed && !page.empty()) || older_than_page_listed) return false;
  const bool active = ctx_.host.window_active();
  const std::string own = ctx_.host.own_user_id();
  bool read_now = false;
  // A run of messages the list lacks goes in before `index`, each settling its own echo.
  auto insert_run = [&](std::vector<model::MessageEntry> run, std::size_t index) {
    for (const model::MessageEntry& e : run) {
      read_now = read_now || (active && (own.empty() || e.sender_id != own));
      if (e.local_echo_id.empty()) continue;
      for (std::size_t i = messages_.size(); i-- > 0;)
        if (is_local_id(messages_[i].id) && messages_[i].local_echo_id == e.local_echo_id) {
          remove(i);
          if (i < index) --index;
          break;
        }
    }
    insert_at(index, std::move(run));
  };
  std::vector<model::MessageEntry> run;  // unlisted page messages before the next listed one
  std::optional<std::string> last_listed;
  for (model::MessageEntry& m : page) {
    std::optional<std::size_t> at = index_of(m.id);
    if (!at) {
      run.push_back(std::move(m));
      continue;
    }
    if (!run.empty()) insert_run(std::exchange(run, {}), *at);
    last_listed = m.id;
  }
  // After the page's newest listed message: before the live messages newer than the page,
  // else at the end as live messages arrive.
  const std::size_t after = last_listed ? *index_of(*last_listed) + 1 : messages_.size();
  const bool newer_listed = std::any_of(messages_.begin() + static_cast<std::ptrdiff_t>(after), messages_.end(),
                                        [](const model::MessageEntry& e) { return !is_local_id(e.id); });
  if (!run.empty() && newer_listed) {
    insert_run(std::move(run), after);
  } else {
    for (model::MessageEntry& m : run) read_now = message_arrived(std::move(m)) || read_now;
  }
  if (read_now) ctx_.host.chat_records().mark_read(chat_id);
  return true;
}

void Timeline::catch_up_reload() {
  const std::optional<std::string>& open = ctx_.open_chat_id();
  if (!open) return;
  auto call = about_id(*open, api::rest::chat_messages);
  if (!call) return;
  ctx_.call_service(std::move(*call),
                    [this, run = catch_up_.run](const Outcome& o) { catch_up_reload_result(run, o); });
}

void Timeline::catch_up_reload_result(std::uint64_t run, const Outcome& outcome) {
  if (!catch_up_current(run)) return;
  auto read = api::answer_records(outcome, model::read_message_list);
  // Until a page is in, what the list shows stays, its older pages still reachable.
  if (!read) {
    catch_up_again([this] { catch_up_reload(); }, &read.error());
    return;
  }
  std::vector<model::MessageEntry> page = std::move(read.value());
  if (!catch_up_page_is_current(page)) {
    catch_up_again([this] { catch_up_reload(); }, nullptr);
    return;
  }
  const std::string chat_id = *ctx_.open_chat_id();
  const std::string newest = page.empty() ? std::string() : page.back().id;
  ++history_generation_;  // an older page on its way belongs to the list replaced
  set_older(!page.empty(), false);
  list_page_and_newer(std::move(page));
  if (!newest.empty()) read_up_to(chat_id, newest);
  owner_.refresh_pinned_bar(chat_id);
  ctx_.after(kListSettle, [this] { view_.scroll_message_list_to_end(); });
  catch_up_done();
}

void Timeline::list_page_and_newer(std::vector<model::MessageEntry> page) {
  std::vector<std::size_t> kept;  // the listed messages that stay after the page
  {
    std::unordered_set<std::string_view> page_ids;
    std::unordered_set<std::string_view> settled_echoes;
    std::optional<std::size_t> last_in_list;  // the newest of the page's messages that is listed
    for (const model::MessageEntry& m : page) {
      page_ids.insert(m.id);
      if (!m.local_echo_id.empty()) settled_echoes.insert(m.local_echo_id);
      if (const std::optional<std::size_t> at = index_of(m.id)) last_in_list = std::max(last_in_list.value_or(0), *at);
    }
    const std::string_view newest_at = page.empty() ? std::string_view() : page.back().created_at;
    // Listed after the page's newest listed message, it came later; with none of the page
    // listed, the service's times tell. An older one is left to the older pages.
    auto newer = [&](std::size_t i) {
      if (last_in_list) return i > *last_in_list;
      return messages_[i].created_at.empty() || newest_at < messages_[i].created_at;
    };
    for (std::size_t i = 0; i < messages_.size(); ++i) {
      const model::MessageEntry& listed = messages_[i];
      if (page_ids.contains(listed.id)) continue;
      if (is_local_id(listed.id) ? !settled_echoes.contains(listed.local_echo_id) : newer(i)) kept.push_back(i);
    }
  }
  std::vector<model::MessageEntry> merged = std::move(page);
  merged.reserve(merged.size() + kept.size());
  for (std::size_t i : kept) merged.push_back(std::move(messages_[i]));
  list_all(std::move(merged));
}

}  // namespace zz::messages
