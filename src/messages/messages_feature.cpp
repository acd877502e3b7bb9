/*
 * Joins the parts of the open chat: timeline, composer, voice, sharing and scheduled messages. It
 * owns open_chat_id_, which the parts read through the context, so much of the code here is about
 * doing things before or after that id changes. Menu actions and clicks become requests, and their
 * answers change the timeline, the composer and the chat records. The header's second line has one
 * writer while a chat is open, refresh_typing_indicator, which picks between the stored subtitle
 * and who is typing.
 */
#include "messages/messages_feature.h"

#include <algorithm>
#include <utility>

#include "chats/open_chat_view.h"
#include "messages/message_row_samples.h"
#include "model/json_access.h"
#include "model/text.h"
#include "window/messages_view.h"

namespace zz::messages {

namespace {

using namespace std::chrono_literals;

// Counted from the latest typing event of a chat; a new event starts it again.
constexpr auto kTypingShown = 6s;

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// The member `key` as text: "" when it is missing.
std::string member_text(const Json& object, std::string_view key) {
  // Any other type of value is left to model::json_text to turn into text.
  const Json* m = model::json_member(object, key);
  return m ? model::json_text(*m) : std::string();
}

}  // namespace

// The context receives open_chat_id_ itself, not its value, and so follows each later opening and
// closing.
MessagesFeature::MessagesFeature(std::shared_ptr<MessagesApi> api, window::MessagesView& view, MessagesHost& host,
                                 MessagesThreads threads)
    : view_(view), ctx_(std::move(api), host, std::move(threads), open_chat_id_) {}

MessagesFeature::~MessagesFeature() = default;

void MessagesFeature::set_voice(MessagesVoice voice) {
  // Before the next line, which moves `voice` away.
  composer_.set_temp_dir(voice.temp_dir);
  voice_.set_voice(std::move(voice));
}

// The voice part fills in its state first, then ids of running downloads join the same set, so an
// attachment of another kind shows its loading through voice_loading too.
void MessagesFeature::add_row_state(RowContext& ctx) const {
  voice_.add_row_state(ctx);
  // A row whose file is being fetched shows it as loading.
  ctx.voice_loading.insert(sharing_.downloading().begin(), sharing_.downloading().end());
}

void MessagesFeature::picker_choice(model::PickerMode mode, const chats::PickerItem& item) {
  // Scheduled messages have their own part; other modes go to sharing_, which acts on forward and
  // message search and ignores the rest.
  if (mode == model::PickerMode::scheduled) {
    scheduled_.chosen(item);
  } else {
    sharing_.picker_choice(mode, item);
  }
}

void MessagesFeature::show_row_samples(std::size_t count) {
  std::vector<window::MessageRow> rows = message_row_samples();
  // The smaller number is taken because resize would otherwise add blank rows: 3 keeps the first
  // three samples, and a count above the list's length keeps the list as it is.
  rows.resize(std::min(count, rows.size()));
  view_.set_message_row_samples(rows);
}

// --- Opening a chat --------------------------------------------------------------------------

void MessagesFeature::open_chat(const std::string& chat_id) {
  // Opening the chat that is already open does nothing; reopen_open_chat clears the id first to
  // get past this test.
  if (open_chat_id_ && *open_chat_id_ == chat_id) return;
  // The leaving steps come first, while open_chat_id_ still names the old chat: its draft, its
  // typing notice and its recording must not be put down to the new one.
  composer_.save_draft();
  composer_.emit_typing_stop();
  voice_.drop();
  timeline_.clear();
  open_chat_id_ = chat_id;

  view_.set_open_chat_id(chat_id);
  const model::ChatEntry* found = ctx_.open_chat_entry();
  // A chat that is not listed yet gets a header made from an empty record; chats_replaced fills it
  // in once the list has the chat.
  show_header(found ? *found : model::ChatEntry{});

  // The reply or edit of the old chat goes before the new chat's draft is shown.
  composer_.clear_reply_and_edit();
  composer_.show_draft(chat_id);

  refresh_pinned_bar(chat_id);
  ctx_.host.chat_records().mark_read(chat_id);
  timeline_.load_newest(chat_id);
}

void MessagesFeature::show_header(const model::ChatEntry& chat) {
  view_.set_chat_title(model::shown_name(chat.title));
  // Stored rather than shown, because someone may be typing at this moment; the last call of this
  // method decides which of the two the line shows.
  subtitle_ = chats::chat_subtitle(chat);
  view_.set_chat_avatar_letter(model::avatar_letter(chat.title));
  // A call needs a private chat with a known partner.
  view_.set_can_call(chat.kind == "private" && !chat.partner_id.empty());
  refresh_typing_indicator();  // the second line: the subtitle, or who is typing
}

// --- The open chat's record ----------------------------------------------------------------

void MessagesFeature::chats_replaced() {
  if (!open_chat_id_) return;
  // If the new list lacks the open chat, the header stays as it was, while the pinned bar below is
  // emptied.
  if (const model::ChatEntry* chat = ctx_.open_chat_entry()) show_header(*chat);
  refresh_pinned_bar(*open_chat_id_);
}

void MessagesFeature::chat_list_answered() {
  const model::ChatEntry* chat = open_chat_id_ ? ctx_.open_chat_entry() : nullptr;
  // No chat open and an open chat that is not listed look the same to the timeline: it gets two
  // empty values.
  if (!chat) {
    timeline_.chat_list_answered({}, {});
    return;
  }
  timeline_.chat_list_answered(chat->last_message_id, chat->time_source);
}

void MessagesFeature::chat_changed(const chats::ChatChange& change) {
  // Changes of other chats end here. The tests below are independent, so one change can clear the
  // messages, redraw the header and refresh the pins together.
  if (!open_chat_id_ || *open_chat_id_ != change.chat.id) return;
  if (change.fields.has(chats::ChatField::history_cleared)) timeline_.empty();
  if (change.fields.any_of(chats::ChatField::title | chats::ChatField::members)) show_header(change.chat);
  if (change.fields.has(chats::ChatField::pinned_messages)) refresh_pinned_bar(change.chat.id);
}

void MessagesFeature::chat_removed(const std::string& chat_id) {
  if (open_chat_id_ && *open_chat_id_ == chat_id) close_open_chat();
}

void MessagesFeature::close_open_chat() {
  // Copied before the reset below, since the composer needs the id to forget the draft. Unlike a
  // switch to another chat, closing drops the draft instead of saving it.
  const std::string chat_id = open_chat_id_.value_or("");
  composer_.emit_typing_stop();
  voice_.drop();
  timeline_.empty();
  composer_.clear_reply_and_edit();
  composer_.forget_draft(chat_id);
  // From here no chat is open; the text field and the view's properties are emptied after it.
  open_chat_id_.reset();
  subtitle_.clear();
  composer_.show_text("");
  view_.set_open_chat_id("");
  view_.set_chat_title("");
  view_.set_chat_subtitle("");
  view_.set_chat_typing(false);
  view_.set_chat_avatar_letter("");
  view_.set_can_call(false);
  view_.set_pinned_message_id("");
  view_.set_pinned_preview("");
  view_.set_pinned_count(0);
  view_.set_pinned_message_ids({});
}

void MessagesFeature::reopen_open_chat() {
  if (!open_chat_id_) return;
  // A copy, because the reset destroys the string that open_chat is about to read.
  const std::string id = *open_chat_id_;
  // Saved and stopped here, while the id is still set: when open_chat repeats these calls, no chat
  // is open any more.
  composer_.save_draft();
  composer_.emit_typing_stop();
  open_chat_id_.reset();
  open_chat(id);
}

// --- Message menu ----------------------------------------------------------------------------

void MessagesFeature::on_message_menu_action(const std::string& message_id, const std::string& action) {
  message_menu_action(action, message_id);
}

// Turns a menu action into a call. An id that is not listed and an unknown action do nothing.
// Reply, edit, delete and forward test for an unconfirmed message themselves, and pin and unpin
// leave that to about_id, while copy, link and save work on it as well.
void MessagesFeature::message_menu_action(const std::string& action, const std::string& message_id) {
  auto i = timeline_.index_of(message_id);
  if (!i) return;
  // A copy, so the entry stays whole if an action changes the timeline's list.
  const model::MessageEntry m = timeline_.messages()[*i];
  // A message the service has not confirmed cannot be named to it.
  const bool pending = is_local_id(m.id);
  if (action == "reply") {
    if (!pending) composer_.start_reply(m);
  } else if (action == "edit") {
    if (!pending) composer_.start_edit(m);
  } else if (action == "copy") {
    if (ctx_.host.set_clipboard_text(m.text.empty() ? m.preview : m.text)) ctx_.host.show_toast("Текст скопирован");
  } else if (action == "unpin") {
    on_unpin_message(m.id);
  } else if (action == "pin") {
    // Pinned already: a second pin would only add a second notice of it to the chat.
    if (open_chat_pins(m.id)) return;
    auto call = about_id(m.id, api::rest::pin_message);
    if (!call) return;
    ctx_.call_service(std::move(*call), [this](const Outcome& o) {
      ctx_.host.show_toast(o ? std::string("Сообщение закреплено")
                             : "Не удалось закрепить: " + api::api_error_text(o.error()));
    });
  } else if (action == "delete-me" || action == "delete-all") {
    if (pending) return;
    const bool all = action == "delete-all";
    // Only asks. The action serves as the question's key, and confirmed sends the request when it
    // gets the same key with the message id.
    ctx_.host.ask_confirmation(action, m.id,
                               all ? "Удалить сообщение у всех участников чата? Это нельзя отменить."
                                   : "Удалить сообщение только у вас? У собеседника оно останется.",
                               all ? "Удалить у всех" : "Удалить");
  } else if (action == "forward") {
    if (pending) return;
    sharing_.open_forward_picker(m);
  } else if (action == "link") {
    sharing_.open_link(m);
  } else if (action == "save") {
    sharing_.save_attachment(m);
  }
}

// Handles the agreed answer to a question, told apart by its key. For "scheduled" the flag is true
// here and false in confirmed_extra; keys other than that and the two deletions are ignored.
void MessagesFeature::confirmed(const std::string& key, const std::string& argument) {
  if (key == "scheduled") {
    scheduled_.run(argument, true);
    return;
  }
  if (key != "delete-me" && key != "delete-all") return;
  const bool all = key == "delete-all";
  auto call = about_id(argument, all ? api::rest::delete_message : api::rest::delete_message_for_me);
  if (!call) return;
  // The focus the question gives back to the message goes now where it goes once the message
  // is gone: a reader is told of the message's place alone, not first of the message the
  // answer takes away a moment later. Refused, the message stays where the focus left it.
  if (auto i = timeline_.index_of(argument)) view_.message_list_row_leaving(static_cast<int>(*i));
  // Runs when the service has answered. A refusal changes nothing in the list, the composer or the
  // chat records.
  auto apply = [this, id = argument, all](const Outcome& o) {
    if (!o) {
      ctx_.host.show_toast("Не удалось удалить: " + api::api_error_text(o.error()));
      return;
    }
    // The message leaves the timeline first, so that last_confirmed below gives the one that is
    // now last, and the chat's record does not get the deleted message back.
    timeline_.remove_listed(id);
    composer_.quoted_message_deleted(id);
    ctx_.host.chat_records().message_removed(id, timeline_.last_confirmed());
    ctx_.host.show_toast(all ? "Удалено у всех" : "Удалено у вас");
  };
  ctx_.call_service(std::move(*call), std::move(apply));
}

// --- Pins, reactions, polls ------------------------------------------------------------------

void MessagesFeature::refresh_pinned_bar(const std::string& chat_id) {
  // Callers may name any chat; only the open one has a bar.
  if (!open_chat_id_ || *open_chat_id_ != chat_id) return;
  const model::ChatEntry* chat = ctx_.open_chat_entry();
  // With no pins, or no record of the chat, the four pin properties are emptied together so that
  // nothing of an earlier chat stays.
  if (!chat || chat->pinned_messages.empty()) {
    view_.set_pinned_message_id("");
    view_.set_pinned_preview("");
    view_.set_pinned_count(0);
    view_.set_pinned_message_ids({});
    return;
  }
  // The bar shows the last pin of the list, while the count and the ids cover the whole list.
  const model::PinnedMessage& last = chat->pinned_messages.back();
  std::string_view text = last.text;
  // This general text stands where the pin has no text of its own to show. If the message is
  // listed its preview is taken instead, otherwise the general text stays.
  if (text == "Закреплённое сообщение") {
    if (auto i = timeline_.index_of(last.message_id)) text = timeline_.messages()[*i].preview;
  }
  // The bar shows one line: of a listed message's whole preview only its start is taken.
  const std::string head = model::line_breaks_to_spaces(model::utf8_prefix(text, model::kShownLineLength + 1));
  // `head` was cut one character past kShownLineLength, so a longer text still arrives at
  // assign_shown_line as longer than the limit.
  std::string line;
  model::assign_shown_line(line, head);
  view_.set_pinned_message_id(last.message_id);
  view_.set_pinned_preview(line);
  view_.set_pinned_count(static_cast<int>(chat->pinned_messages.size()));
  // The message menu offers to unpin these instead of pinning them again.
  std::vector<std::string> ids;
  ids.reserve(chat->pinned_messages.size());
  for (const model::PinnedMessage& p : chat->pinned_messages) ids.push_back(p.message_id);
  view_.set_pinned_message_ids(ids);
}

bool MessagesFeature::open_chat_pins(const std::string& message_id) const {
  const model::ChatEntry* chat = ctx_.open_chat_entry();
  // No record of the open chat counts as not pinned, and a pin request is then sent.
  return chat && std::ranges::any_of(chat->pinned_messages,
                                     [&](const model::PinnedMessage& p) { return p.message_id == message_id; });
}

void MessagesFeature::on_unpin_message(const std::string& message_id) {
  auto call = about_id(message_id, api::rest::unpin_message_for_me);
  if (!call) return;
  // The chat id is captured by value: another chat may be open when the answer comes, and the pin
  // has to leave the record of the chat it was in.
  ctx_.call_service(std::move(*call), [this, message_id, chat_id = open_chat_id_](const Outcome& o) {
    if (!o) {
      ctx_.host.show_toast("Не удалось открепить: " + api::api_error_text(o.error()));
      return;
    }
    // The open chat's pinned bar follows the record.
    if (chat_id) ctx_.host.chat_records().message_unpinned(*chat_id, message_id);
    ctx_.host.show_toast("Сообщение откреплено у вас");
  });
}

void MessagesFeature::on_react(const std::string& message_id, const std::string& emoji) {
  // The builder needs the emoji as well as the id, and about_id passes just the id, so a lambda
  // adds it. It is called within about_id, which makes capturing by reference enough.
  auto call = about_id(message_id, [&](std::string_view id) { return api::rest::react_to_message(id, emoji); });
  if (!call) return;
  ctx_.call_service(std::move(*call), [this, message_id](const Outcome& o) {
    if (!o) {
      ctx_.host.show_toast("Реакция не поставлена: " + api::api_error_text(o.error()));
      return;
    }
    // An answer without "reactions" leaves the row as it is.
    if (const Json* list = model::json_member(o.value(), "reactions"))
      timeline_.set_reactions(message_id, model::read_reactions(*list));
  });
}

void MessagesFeature::on_poll_vote(const std::string& message_id, int option) {
  auto i = timeline_.index_of(message_id);
  if (!i) return;
  const std::optional<model::Poll>& poll = timeline_.messages()[*i].poll;
  // A message without a poll and a closed poll take no vote.
  if (!poll || poll->closed) return;
  // The vote goes over the socket, and nothing is changed in the list here.
  ctx_.host.emit_socket_event("poll_vote", Json{{"messageId", message_id}, {"optionIndex", option}});
}

// Records who is typing, one entry per chat, so in a group the latest event replaces the one
// before it. The user's own events and events without a chat id are ignored.
void MessagesFeature::typing_activity(const Json& payload) {
  const std::string chat_id = member_text(payload, "chatId");
  const std::string user = member_text(payload, "userId");
  if (user == ctx_.host.own_user_id() || chat_id.empty()) return;
  const Json* active = model::json_member(payload, "active");
  // Only an explicit false ends the typing; a missing or non-boolean "active" counts as typing.
  if (active && active->is_boolean() && !active->get<bool>()) {
    typing_.erase(chat_id);
  } else {
    TypingActivity a;
    const Json* name = model::json_member(payload, "username");
    if (name && name->is_string()) a.user_name = name->get<std::string>();
    const Json* type = model::json_member(payload, "type");
    if (type && type->is_string()) a.action = type->get<std::string>();
    a.since = ctx_.threads.now();
    typing_[chat_id] = std::move(a);
  }
  refresh_typing_indicator();
}

void MessagesFeature::typing_stopped(const Json& payload) {
  const std::string chat_id = member_text(payload, "chatId");
  // A payload without a chat id gives "", which typing_activity never stores, so nothing is erased
  // and the header is left alone.
  if (typing_.erase(chat_id) > 0) refresh_typing_indicator();
}

// --- Typing and read marks -------------------------------------------------------------------

void MessagesFeature::typing_and_read_tick() {
  // One tick serves two waiting things: read marks that could not be sent yet, and typing entries
  // that have to run out without any new event.
  timeline_.flush_pending_mark_read();
  if (!typing_.empty()) refresh_typing_indicator();
}

bool MessagesFeature::typing_and_read_tick_wanted() const {
  // Tells whether the tick has work. A waiting read mark counts only while the window is active,
  // but typing entries count regardless, since they expire by this tick.
  return !typing_.empty() || (timeline_.mark_waiting() && ctx_.host.window_active());
}

void MessagesFeature::refresh_typing_indicator() {
  const auto now = ctx_.threads.now();
  // Old entries of all chats are dropped, not just the open one's. An event at 10.0 s is kept at
  // 15.9 s and gone at 16.0 s; one whose time lies after `now` is kept.
  std::erase_if(typing_, [&](const auto& item) {
    return now >= item.second.since && now - item.second.since >= kTypingShown;
  });
  if (!open_chat_id_) return;
  auto it = typing_.find(*open_chat_id_);
  if (it == typing_.end()) {
    // Nobody is typing in the open chat, so the subtitle stored by show_header comes back.
    view_.set_chat_subtitle(subtitle_);
    view_.set_chat_typing(false);
    return;
  }
  const std::string& type = it->second.action;
  // The text for a type that is empty or matches none of the branches below.
  std::string action = "печатает…";
  if (type == "recording_voice") {
    action = "записывает голосовое…";
  } else if (type == "choosing_sticker") {
    action = "выбирает стикер…";
  } else if (type == "recording_video_note") {
    // The upload test after this one compares just the start of the type, so different kinds of
    // upload share one text.
    action = "записывает кружок…";
  } else if (starts_with(type, "uploading")) {
    action = "отправляет файл…";
  }
  const model::ChatEntry* chat = ctx_.open_chat_entry();
  std::string status = action;
  // The name is added unless the chat has a single partner, who is known from the title: a group
  // shows the name and the action, a private chat the action alone. An event without a name shows
  // the action alone too.
  if (!(chat && !chat->partner_id.empty()) && !it->second.user_name.empty())
    status = model::shown_name(it->second.user_name) + " " + action;
  view_.set_chat_subtitle(status);
  view_.set_chat_typing(true);
}

void MessagesFeature::confirmed_extra(const std::string& key, const std::string& argument) {
  if (key == "scheduled") scheduled_.run(argument, false);
}

void MessagesFeature::show_header_avatar(const std::optional<std::string>& image_key) {
  // Without a picture the key is emptied as well as the flag cleared, so no earlier chat's avatar
  // stays behind.
  view_.set_chat_avatar_image(image_key.value_or(std::string()));
  view_.set_chat_avatar_shown(image_key.has_value());
}

// Resets the parts and forgets the open chat and the typing entries. Answers still on their way
// are dropped by call_service once the host's view generation has changed.
void MessagesFeature::session_ended() {
  timeline_.session_ended();
  open_chat_id_.reset();
  subtitle_.clear();
  composer_.session_ended();
  sharing_.session_ended();
  typing_.clear();
  voice_.session_ended();
  view_.set_open_chat_id("");
}

// For a deletion that has already happened. The message leaves the list before last_confirmed is
// read, so the caller gets the message that is last now, or nothing if none is left.
std::optional<model::MessageEntry> MessagesFeature::message_deleted(const std::string& message_id) {
  timeline_.remove_listed(message_id);
  timeline_.message_gone(message_id);
  composer_.quoted_message_deleted(message_id);
  return timeline_.last_confirmed();
}

}  // namespace zz::messages
