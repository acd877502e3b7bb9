// The contacts and the call history of the side tabs, and the times of every side list on a
// new day.

#include "chats/chat_list.h"

#include <utility>

#include "model/format.h"
#include "window/chats_view.h"

namespace zz::chats {

void ChatList::clear_side_lists() {
  contacts_.clear();
  call_log_.clear();
  ctx_.view.set_contact_model({});
  ctx_.view.set_call_log_model({});
  ctx_.view.set_contacts_loading(false);
  ctx_.view.set_call_log_loading(false);
}

// --- Contacts

void ChatList::load_contacts() {
  ctx_.view.set_contacts_loading(true);
  const std::uint64_t g = ctx_.host.session_generation();
  const std::uint64_t asked = ++contacts_asks_;
  ctx_.get_and_read<std::vector<ContactEntry>>(
      api::rest::contacts(), [now = ctx_.host.now()](model::TextFeed& text) { return read_contacts_answer(text, now); },
      [this, g, asked](api::ApiResult<std::vector<ContactEntry>> contacts) {
        apply_contacts(g, asked, std::move(contacts));
      },
      [this, asked] { return asked >= contacts_shown_; });
}

void ChatList::apply_contacts(std::uint64_t generation, std::uint64_t asked,
                              api::ApiResult<std::vector<ContactEntry>> result) {
  // Two loads on their way may answer in either order. Only a list shown makes an older
  // answer stale: a newer request that failed says nothing of what the older one brings.
  if (!ctx_.host.session_live(generation) || asked < contacts_shown_) return;
  ctx_.view.set_contacts_loading(false);
  if (!result.ok()) {
    ctx_.handle_request_error(result.error());
    return;
  }
  contacts_shown_ = asked;
  contacts_ = std::move(result.value());
  refresh_contacts_view();
  // An error an earlier load left on the status line is over.
  ctx_.host.refresh_connection_status();
  if (contacts_changed_) contacts_changed_();
}

void ChatList::refresh_contacts_view() {
  ctx_.view.set_contact_model(contact_rows(contacts_, search_needle(search_text_), ctx_.avatars));
}

// --- Call history

void ChatList::load_call_log() {
  ctx_.view.set_call_log_loading(true);
  const std::uint64_t g = ctx_.host.session_generation();
  const std::uint64_t asked = ++call_log_asks_;
  ctx_.send(
      api::rest::call_history(),
      [this, g, asked](api::ApiResult<Json> result) { apply_call_history(g, asked, result); },
      [this, asked] { return asked >= call_log_shown_; });
}

void ChatList::apply_call_history(std::uint64_t generation, std::uint64_t asked, const api::ApiResult<Json>& result) {
  // As the contacts: an answer is dropped only when a newer one was shown.
  if (!ctx_.host.session_live(generation) || asked < call_log_shown_) return;
  ctx_.view.set_call_log_loading(false);
  // Anything but a list of call records (or a list of nothing but junk) is a failure: the
  // calls shown stay.
  auto calls = api::answer_records(
      result, [now = ctx_.host.now()](const Json& answer) { return read_call_history(answer, now); });
  if (!calls) {
    ctx_.handle_request_error(calls.error());
    return;
  }
  call_log_shown_ = asked;
  call_log_ = std::move(calls.value());
  refresh_call_log_view();
  // An error an earlier load left on the status line is over.
  ctx_.host.refresh_connection_status();
}

void ChatList::refresh_call_log_view() { ctx_.view.set_call_log_model(call_log_rows(call_log_, ctx_.avatars)); }

void ChatList::local_day_changed() {
  const std::time_t now = ctx_.host.now();
  // The records tell the rows of those whose text changed.
  ctx_.chats.local_day_changed(now);
  model::LocalTimeFormatter times(now);
  bool contacts_changed = false;
  for (ContactEntry& c : contacts_) {
    if (c.last_seen.empty()) continue;
    std::string line = model::last_seen_line(times, c.last_seen);
    if (line == c.status_line) continue;
    c.status_line = std::move(line);
    contacts_changed = true;
  }
  if (contacts_changed) {
    refresh_contacts_view();
    if (contacts_changed_) contacts_changed_();
  }
  bool calls_changed = false;
  for (CallLogEntry& call : call_log_)
    calls_changed = times.reformat(call.time_source, true, call.time_text) || calls_changed;
  if (calls_changed) refresh_call_log_view();
}

}  // namespace zz::chats
