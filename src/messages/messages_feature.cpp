#include "messages/messages_feature.h"

#include <algorithm>
#include <utility>

#include "api/secure_random.h"
#include "api/url_encoding.h"
#include "model/json_access.h"
#include "model/poll.h"
#include "model/text.h"
#include "platform/trace.h"
#include "chats/open_chat_view.h"
#include "messages/message_attachments.h"
#include "messages/message_row_samples.h"
#include "messages/schedule.h"

namespace zz::messages {

namespace {

using namespace std::chrono_literals;

constexpr auto kScrollSettle = 30ms;     // the list has laid out new rows by then
constexpr auto kPrependAfterJump = 40ms;
constexpr auto kHighlightTime = 4s;
constexpr auto kTypingShown = 6s;
constexpr std::size_t kDetachedFrom = 26;  // the target and at least 25 newer messages
constexpr double kFollowEndWithin = 80;    // px from the end that a new message follows

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

// An echo is listed only while its message is on its way (a failed one leaves the list).
bool row_is_sending(const model::MessageEntry& e) { return is_local_id(e.id); }

const Json& member_or_null(const Json& object, std::string_view key) {
  static const Json null;
  const Json* m = model::json_member(object, key);
  return m ? *m : null;
}

}  // namespace

std::optional<std::string> id_segment(std::string_view id) {
  if (is_local_id(id)) return std::nullopt;
  return api::id_path_segment(id);
}

std::int64_t elapsed_ms(std::chrono::steady_clock::time_point started) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  return ms.count() < 0 ? 0 : ms.count();
}

std::string quote_form(std::string_view text) {
  const std::string line = one_line(std::string(text));
  return std::string(model::utf8_prefix(line, 90));
}

MessagesFeature::MessagesFeature(std::shared_ptr<MessagesApi> api, window::MessagesView& view, MessagesHost& host,
                                 MessagesThreads threads)
    : api_(std::move(api)), view_(view), host_(host), threads_(std::move(threads)) {}

MessagesFeature::~MessagesFeature() = default;

// --- Plumbing ------------------------------------------------------------------------------

void MessagesFeature::call_service(std::string method, std::string path, Json body,
                                   std::function<void(const Outcome&)> apply) {
  std::weak_ptr<bool> alive = alive_;
  const std::uint64_t view_generation = host_.view_generation();
  auto post = threads_.post_to_ui;
  threads_.run_worker([api = api_, method = std::move(method), path = std::move(path), body = std::move(body),
                       apply = std::move(apply), alive, view_generation, post, this]() mutable {
    auto outcome = std::make_shared<Outcome>(api->request(method, path, body));
    post([outcome, apply = std::move(apply), alive, view_generation, this] {
      if (!alive.lock()) return;
      if (host_.view_generation() != view_generation) return;  // signed out (or in again) since
      apply(*outcome);
    });
  });
}

void MessagesFeature::after(std::chrono::milliseconds delay, std::function<void()> fn) {
  std::weak_ptr<bool> alive = alive_;
  threads_.single_shot(delay, [alive, fn = std::move(fn)] {
    if (alive.lock()) fn();
  });
}

const model::ChatEntry* MessagesFeature::open_chat_entry() const {
  if (!open_chat_id_) return nullptr;
  for (const model::ChatEntry& c : host_.chats())
    if (c.id == *open_chat_id_) return &c;
  return nullptr;
}

RowContext MessagesFeature::row_context() const {
  RowContext ctx;
  ctx.own_user_id = host_.own_user_id();
  const model::ChatEntry* chat = open_chat_entry();
  ctx.open_chat_is_group = chat && chat->kind == "group";
  if (highlighted_id_) ctx.highlighted_message_id = *highlighted_id_;
  ctx.picture = media_.picture;
  voice_.add_row_state(ctx);
  // A row whose file is being fetched shows it as loading.
  ctx.voice_loading.insert(sharing_.downloading_.begin(), sharing_.downloading_.end());
  return ctx;
}

void MessagesFeature::show_row_samples(std::size_t count) {
  std::vector<window::MessageRow> rows = message_row_samples();
  rows.resize(std::min(count, rows.size()));
  view_.set_message_row_samples(rows);
}

window::MessageRow MessagesFeature::row_of(const model::MessageEntry& entry) const {
  return format_message_row(row_context(), entry, row_is_sending(entry));
}

void MessagesFeature::rebuild_rows() {
  const RowContext ctx = row_context();
  std::vector<window::MessageRow> rows;
  rows.reserve(messages_.size());
  for (const model::MessageEntry& e : messages_) rows.push_back(format_message_row(ctx, e, row_is_sending(e)));
  view_.set_message_model(rows);
}

std::optional<std::size_t> MessagesFeature::index_of(std::string_view id) const {
  for (std::size_t i = 0; i < messages_.size(); ++i)
    if (messages_[i].id == id) return i;
  return std::nullopt;
}

void MessagesFeature::refresh_row(const std::string& id) {
  if (auto i = index_of(id)) view_.replace_message_model_row(static_cast<int>(*i), row_of(messages_[*i]));
}

// Asks each row's pictures as its builder does, so a row is replaced only when it shows one
// that `shows` names; the list itself stays (its scroll position and delegates with it).
void MessagesFeature::refresh_rows_showing(const std::function<bool(const std::string& url, PictureUse use)>& shows) {
  RowContext probe = row_context();
  bool hit = false;
  probe.picture = [&](const std::string& url, PictureUse use) {
    if (shows(url, use)) hit = true;
    return std::string();
  };
  for (std::size_t i = 0; i < messages_.size(); ++i) {
    hit = false;
    (void)format_message_row(probe, messages_[i], false);
    if (hit) view_.replace_message_model_row(static_cast<int>(i), row_of(messages_[i]));
  }
}

void MessagesFeature::append_entry(model::MessageEntry entry) {
  messages_.push_back(std::move(entry));
  view_.insert_message_model_row(static_cast<int>(messages_.size() - 1), row_of(messages_.back()));
}

void MessagesFeature::replace_entry(std::size_t index, model::MessageEntry entry) {
  messages_[index] = std::move(entry);
  view_.replace_message_model_row(static_cast<int>(index), row_of(messages_[index]));
}

void MessagesFeature::remove_entry(std::size_t index) {
  messages_.erase(messages_.begin() + static_cast<std::ptrdiff_t>(index));
  view_.remove_message_model_row(static_cast<int>(index));
}

void MessagesFeature::set_detached(bool detached) {
  detached_ = detached;
  view_.set_has_new_below(detached);
}

void MessagesFeature::set_older(bool available, bool loading) {
  older_available_ = available;
  older_loading_ = loading;
  view_.set_has_older_messages(available);
  view_.set_loading_older(loading);
}

void MessagesFeature::set_unseen(std::uint32_t count) {
  unseen_while_detached_ = count;
  view_.set_new_message_count(static_cast<int>(std::min<std::uint32_t>(count, 0x7fffffff)));
}

// --- Opening a chat --------------------------------------------------------------------------

void MessagesFeature::open_chat(const std::string& chat_id) {
  if (open_chat_id_ && *open_chat_id_ == chat_id) return;
  composer_.save_draft();
  composer_.emit_typing_stop();
  voice_.drop();
  set_detached(false);
  set_unseen(0);
  highlighted_id_.reset();
  const std::uint64_t generation = ++history_generation_;
  open_chat_id_ = chat_id;
  messages_.clear();
  view_.set_message_model({});
  set_older(false, false);

  view_.set_open_chat_id(chat_id);
  const model::ChatEntry* found = open_chat_entry();
  show_header(found ? *found : model::ChatEntry{});

  composer_.clear_reply_and_edit();
  auto draft = composer_.drafts_.find(chat_id);
  composer_.show_text(draft == composer_.drafts_.end() ? std::string() : draft->second);

  refresh_pinned_bar(chat_id);
  host_.chats().mark_read(chat_id);

  auto segment = id_segment(chat_id);
  if (!segment) return;  // an id the service cannot be asked about: the list stays empty
  call_service("GET", "/chats/" + *segment + "/messages", nullptr,
               [this, chat_id, generation, started = std::chrono::steady_clock::now()](const Outcome& o) {
                 history_result(chat_id, generation, started, o);
               });
}

void MessagesFeature::show_header(const model::ChatEntry& chat) {
  view_.set_chat_title(model::shown_name(chat.title));
  subtitle_ = chats::chat_subtitle(chat);
  view_.set_chat_avatar_letter(model::avatar_letter(chat.title));
  view_.set_can_call(chat.kind == "private" && !chat.partner_id.empty());
  refresh_typing_indicator();  // the second line: the subtitle, or who is typing
}

// --- The open chat's record ----------------------------------------------------------------

void MessagesFeature::chats_replaced() {
  if (!open_chat_id_) return;
  if (const model::ChatEntry* chat = open_chat_entry()) show_header(*chat);
  refresh_pinned_bar(*open_chat_id_);
}

void MessagesFeature::chat_changed(const chats::ChatChange& change) {
  if (!open_chat_id_ || *open_chat_id_ != change.chat.id) return;
  if (change.fields.has(chats::ChatField::history_cleared)) empty_open_list();
  if (change.fields.any_of(chats::ChatField::title | chats::ChatField::members)) show_header(change.chat);
  if (change.fields.has(chats::ChatField::pinned_messages)) refresh_pinned_bar(change.chat.id);
}

void MessagesFeature::chat_removed(const std::string& chat_id) {
  if (open_chat_id_ && *open_chat_id_ == chat_id) close_open_chat();
}

void MessagesFeature::empty_open_list() {
  ++history_generation_;  // a page on its way belongs to the history that is gone
  messages_.clear();
  view_.set_message_model({});
  set_older(false, false);
  set_detached(false);
  set_unseen(0);
  highlighted_id_.reset();
  pending_mark_read_.reset();
}

void MessagesFeature::close_open_chat() {
  const std::string chat_id = open_chat_id_.value_or("");
  composer_.emit_typing_stop();
  voice_.drop();
  empty_open_list();
  composer_.clear_reply_and_edit();
  composer_.drafts_.erase(chat_id);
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
}

void MessagesFeature::report_removed(const std::string& message_id) {
  std::optional<model::MessageEntry> previous;
  for (auto it = messages_.rbegin(); it != messages_.rend(); ++it) {
    if (!is_local_id(it->id)) {
      previous = *it;
      break;
    }
  }
  host_.message_removed(message_id, previous);
}

void MessagesFeature::reopen_open_chat() {
  if (!open_chat_id_) return;
  const std::string id = *open_chat_id_;
  composer_.save_draft();
  composer_.emit_typing_stop();
  set_detached(false);
  set_unseen(0);
  open_chat_id_.reset();
  open_chat(id);
}

// --- History and paging ----------------------------------------------------------------------

void MessagesFeature::history_result(std::string chat_id, std::uint64_t generation,
                                     std::chrono::steady_clock::time_point started, const Outcome& outcome) {
  if (generation != history_generation_) return;
  if (!outcome) {
    host_.handle_request_error(outcome.error());
    return;
  }
  std::vector<model::MessageEntry> page = model::read_message_list(outcome.value());
  platform::trace("history: " + std::to_string(page.size()) + " msgs in " + std::to_string(elapsed_ms(started)) + " ms");
  set_older(!page.empty(), older_loading_);
  if (!page.empty()) emit_mark_read(chat_id, page.back().id);

  // What arrived while the page loaded (echoes, socket messages) stays after it, unless the
  // page holds it already; an echo is settled by the page's copy of its message.
  std::vector<model::MessageEntry> merged = std::move(page);
  const std::size_t page_size = merged.size();
  for (model::MessageEntry& listed : messages_) {
    bool in_page = false;
    for (std::size_t i = 0; i < page_size && !in_page; ++i) {
      in_page = merged[i].id == listed.id ||
                (is_local_id(listed.id) && !listed.local_echo_id.empty() && merged[i].local_echo_id == listed.local_echo_id);
    }
    if (!in_page) merged.push_back(std::move(listed));
  }
  messages_ = std::move(merged);
  rebuild_rows();
  refresh_pinned_bar(chat_id);
  after(kScrollSettle, [this] { view_.scroll_message_list_to_end(); });
}

void MessagesFeature::catch_up() {
  if (!open_chat_id_ || detached_) return;
  auto segment = id_segment(*open_chat_id_);
  if (!segment) return;
  call_service("GET", "/chats/" + *segment + "/messages", nullptr,
               [this, chat_id = *open_chat_id_, generation = history_generation_](const Outcome& o) {
                 catch_up_result(chat_id, generation, o);
               });
}

void MessagesFeature::catch_up_result(const std::string& chat_id, std::uint64_t generation, const Outcome& outcome) {
  if (generation != history_generation_ || !open_chat_id_ || *open_chat_id_ != chat_id || detached_) return;
  if (!outcome) {
    // The list stays as it is; only an ended sign-in needs telling.
    if (outcome.error().is_session_expired()) host_.handle_request_error(outcome.error());
    return;
  }
  std::vector<model::MessageEntry> page = model::read_message_list(outcome.value());
  // What came meanwhile is what the page holds after the newest message already listed.
  std::optional<std::size_t> newest_listed;
  for (std::size_t i = page.size(); i-- > 0 && !newest_listed;)
    if (index_of(page[i].id)) newest_listed = i;
  const bool any_confirmed =
      std::any_of(messages_.begin(), messages_.end(), [](const model::MessageEntry& e) { return !is_local_id(e.id); });
  if (!newest_listed && any_confirmed && !page.empty()) {
    // More came than a page holds: the list would keep a hole, so it is loaded anew.
    reopen_open_chat();
    return;
  }
  bool read_now = false;
  for (std::size_t i = newest_listed ? *newest_listed + 1 : 0; i < page.size(); ++i) {
    if (page[i].chat_id.empty()) page[i].chat_id = chat_id;
    read_now = message_arrived(page[i]) || read_now;
  }
  if (read_now) host_.chats().mark_read(chat_id);
}

void MessagesFeature::on_load_older_messages() {
  if (older_loading_ || !older_available_ || !open_chat_id_) return;
  const model::MessageEntry* oldest = nullptr;
  for (const model::MessageEntry& e : messages_) {
    if (!is_local_id(e.id)) {
      oldest = &e;
      break;
    }
  }
  if (!oldest) return;
  auto chat = id_segment(*open_chat_id_);
  auto before = id_segment(oldest->id);
  if (!chat || !before) return;
  set_older(older_available_, true);
  const std::uint64_t generation = history_generation_;
  call_service("GET", "/chats/" + *chat + "/messages?before=" + *before, nullptr,
               [this, generation](const Outcome& o) { older_page_result(generation, o); });
}

void MessagesFeature::older_page_result(std::uint64_t generation, const Outcome& outcome) {
  if (generation != history_generation_) return;
  set_older(older_available_, false);
  if (!outcome) {
    host_.handle_request_error(outcome.error());
    return;
  }
  const std::size_t kept = prepend(model::read_message_list(outcome.value()));
  set_older(kept > 0, false);
}

std::size_t MessagesFeature::prepend(std::vector<model::MessageEntry> records) {
  std::vector<model::MessageEntry> kept;
  for (model::MessageEntry& r : records)
    if (!index_of(r.id)) kept.push_back(std::move(r));
  if (kept.empty()) return 0;
  const std::size_t count = kept.size();
  // The rows that were on screen stay where they were; the new ones appear above them. The
  // first row on screen is the anchor: after the insert it is `count` rows further down and
  // goes back to the same place (a content-height difference would count the new rows at the
  // view's estimated height).
  const int anchor = view_.message_list_first_visible_row();
  const double anchor_top = anchor >= 0 ? view_.message_list_row_top(anchor) : 0;
  kept.insert(kept.end(), std::make_move_iterator(messages_.begin()), std::make_move_iterator(messages_.end()));
  messages_ = std::move(kept);
  rebuild_rows();
  if (anchor >= 0) view_.position_message_list_at(anchor + static_cast<int>(count), anchor_top);
  return count;
}

void MessagesFeature::on_jump_to_message(const std::string& message_id) { jump_to_message(message_id); }

void MessagesFeature::jump_to_message(const std::string& message_id) {
  if (message_id.empty() || is_local_id(message_id) || !open_chat_id_) return;
  auto chat = id_segment(*open_chat_id_);
  auto around = id_segment(message_id);
  if (!chat || !around) return;
  const std::uint64_t generation = history_generation_;
  call_service("GET", "/chats/" + *chat + "/messages?around=" + *around, nullptr,
               [this, chat_id = *open_chat_id_, message_id, generation](const Outcome& o) {
                 jump_result(chat_id, message_id, generation, o);
               });
}

void MessagesFeature::jump_result(std::string chat_id, std::string target, std::uint64_t generation,
                                  const Outcome& outcome) {
  if (generation != history_generation_ || !open_chat_id_ || *open_chat_id_ != chat_id) return;
  if (!outcome) {
    host_.show_toast("Не удалось открыть сообщение: " + api::api_error_text(outcome.error()));
    return;
  }
  std::vector<model::MessageEntry> list = model::read_message_list(outcome.value());
  auto at = std::find_if(list.begin(), list.end(), [&](const model::MessageEntry& e) { return e.id == target; });
  if (at == list.end()) {
    host_.show_toast("Сообщение не найдено — возможно, его удалили");
    return;
  }
  std::vector<model::MessageEntry> older(std::make_move_iterator(list.begin()), std::make_move_iterator(at));
  std::vector<model::MessageEntry> kept(std::make_move_iterator(at), std::make_move_iterator(list.end()));
  set_detached(kept.size() >= kDetachedFrom);
  set_unseen(0);
  highlighted_id_ = target;
  messages_ = std::move(kept);
  set_older(true, older_loading_);
  rebuild_rows();
  // The target is the first row on screen.
  view_.position_message_list_at(0, 0);
  if (!older.empty()) {
    after(kPrependAfterJump, [this, older = std::move(older), generation, chat_id]() mutable {
      if (generation != history_generation_ || !open_chat_id_ || *open_chat_id_ != chat_id) return;
      prepend(std::move(older));
    });
  }
  after(kHighlightTime, [this, target] {
    if (!highlighted_id_ || *highlighted_id_ != target) return;  // a later jump owns the mark
    highlighted_id_.reset();
    refresh_row(target);
  });
}

void MessagesFeature::on_jump_to_latest() {
  if (detached_) {
    reopen_open_chat();
  } else {
    view_.scroll_message_list_to_end();
  }
}

// --- Message menu ----------------------------------------------------------------------------

void MessagesFeature::on_message_menu_action(const std::string& message_id, const std::string& action) {
  message_menu_action(action, message_id);
}

void MessagesFeature::message_menu_action(const std::string& action, const std::string& message_id) {
  auto i = index_of(message_id);
  if (!i) return;
  const model::MessageEntry m = messages_[*i];
  // A message the service has not confirmed cannot be named to it.
  const bool pending = is_local_id(m.id);
  if (action == "reply") {
    if (pending) return;
    std::string author = m.sender_id == host_.own_user_id() && !m.sender_id.empty() ? "Вы" : model::shown_name(m.sender_name);
    if (author.empty()) author = "Сообщение";
    const std::string quote = quote_form(m.preview);
    composer_.edited_message_id_.reset();
    view_.set_editing_message(false);
    composer_.reply_target_ = ReplyTarget{m.id, author, quote};
    view_.set_reply_author(author);
    view_.set_reply_preview(quote);
    view_.focus_composer_input();
  } else if (action == "edit") {
    if (pending) return;
    composer_.reply_target_.reset();
    view_.set_reply_author("");
    composer_.edited_message_id_ = m.id;
    view_.set_editing_message(true);
    view_.set_reply_preview(quote_form(m.text));
    composer_.show_text(m.text);
    view_.focus_composer_input();
  } else if (action == "copy") {
    if (host_.set_clipboard_text(m.text.empty() ? m.preview : m.text)) host_.show_toast("Текст скопирован");
  } else if (action == "pin") {
    auto segment = id_segment(m.id);
    if (!segment) return;
    call_service("POST", "/messages/" + *segment + "/pin", Json::object(), [this](const Outcome& o) {
      host_.show_toast(o ? std::string("Сообщение закреплено")
                         : "Не удалось закрепить: " + api::api_error_text(o.error()));
    });
  } else if (action == "delete-me" || action == "delete-all") {
    if (pending) return;
    const bool all = action == "delete-all";
    host_.ask_confirmation(action, m.id,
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

void MessagesFeature::confirmed(const std::string& key, const std::string& argument) {
  if (key == "scheduled") {
    scheduled_.run(argument, true);
    return;
  }
  if (key != "delete-me" && key != "delete-all") return;
  auto segment = id_segment(argument);
  if (!segment) return;
  const bool all = key == "delete-all";
  auto apply = [this, id = argument, all](const Outcome& o) {
    if (!o) {
      host_.show_toast("Не удалось удалить: " + api::api_error_text(o.error()));
      return;
    }
    if (auto i = index_of(id)) remove_entry(*i);
    report_removed(id);
    host_.show_toast(all ? "Удалено у всех" : "Удалено у вас");
  };
  if (all) {
    call_service("DELETE", "/messages/" + *segment, nullptr, std::move(apply));
  } else {
    call_service("POST", "/messages/" + *segment + "/delete-for-me", Json::object(), std::move(apply));
  }
}

// --- Pins, reactions, polls ------------------------------------------------------------------

void MessagesFeature::refresh_pinned_bar(const std::string& chat_id) {
  if (!open_chat_id_ || *open_chat_id_ != chat_id) return;
  const model::ChatEntry* chat = open_chat_entry();
  if (!chat || chat->pinned_messages.empty()) {
    view_.set_pinned_message_id("");
    view_.set_pinned_preview("");
    view_.set_pinned_count(0);
    return;
  }
  const model::PinnedMessage& last = chat->pinned_messages.back();
  std::string text = last.text;
  if (text == "Закреплённое сообщение") {
    if (auto i = index_of(last.message_id)) text = messages_[*i].preview;
  }
  view_.set_pinned_message_id(last.message_id);
  view_.set_pinned_preview(one_line(std::move(text)));
  view_.set_pinned_count(static_cast<int>(chat->pinned_messages.size()));
}

void MessagesFeature::on_unpin_message(const std::string& message_id) {
  auto segment = id_segment(message_id);
  if (!segment) return;
  call_service("DELETE", "/messages/" + *segment + "/pin?mode=me", nullptr,
               [this, message_id, chat_id = open_chat_id_](const Outcome& o) {
                 if (!o) {
                   host_.show_toast("Не удалось открепить: " + api::api_error_text(o.error()));
                   return;
                 }
                 // The open chat's pinned bar follows the record.
                 if (chat_id) {
                   host_.chats().change(*chat_id, chats::ChatField::pinned_messages, [&](model::ChatEntry& c) {
                     std::erase_if(c.pinned_messages,
                                   [&](const model::PinnedMessage& p) { return p.message_id == message_id; });
                   });
                 }
                 host_.show_toast("Сообщение откреплено у вас");
               });
}

void MessagesFeature::set_reactions(const std::string& id, std::vector<model::Reaction> reactions) {
  auto i = index_of(id);
  if (!i) return;
  messages_[*i].reactions = std::move(reactions);
  refresh_row(id);
}

void MessagesFeature::on_react(const std::string& message_id, const std::string& emoji) {
  auto segment = id_segment(message_id);
  if (!segment) return;
  call_service("POST", "/messages/" + *segment + "/reactions", Json{{"emoji", emoji}},
               [this, message_id](const Outcome& o) {
                 if (!o) {
                   host_.show_toast("Реакция не поставлена: " + api::api_error_text(o.error()));
                   return;
                 }
                 if (const Json* list = model::json_member(o.value(), "reactions"))
                   set_reactions(message_id, model::read_reactions(*list));
               });
}

void MessagesFeature::on_poll_vote(const std::string& message_id, int option) {
  auto i = index_of(message_id);
  if (!i || !messages_[*i].poll || messages_[*i].poll->closed) return;
  host_.emit_socket_event("poll_vote", Json{{"messageId", message_id}, {"optionIndex", option}});
}

// --- Real-time events ------------------------------------------------------------------------

bool MessagesFeature::message_arrived(const model::MessageEntry& entry) {
  if (!open_chat_id_ || *open_chat_id_ != entry.chat_id) return false;
  const std::string own = host_.own_user_id();
  const bool mine = !own.empty() && entry.sender_id == own;
  const bool active = host_.window_active();
  const bool listed = index_of(entry.id).has_value();
  if (detached_ && !listed) {
    set_unseen(unseen_while_detached_ + 1);
    return active;
  }
  if (listed) return active;
  if (!entry.local_echo_id.empty()) {
    for (std::size_t i = 0; i < messages_.size(); ++i) {
      if (is_local_id(messages_[i].id) && messages_[i].local_echo_id == entry.local_echo_id) {
        replace_entry(i, entry);
        return active;
      }
    }
  }
  const double offset = view_.message_list_offset();
  const double near_end = view_.message_list_visible_height() - view_.message_list_content_height() + kFollowEndWithin;
  append_entry(entry);
  if (mine || near_end >= offset) after(kScrollSettle, [this] { view_.scroll_message_list_to_end(); });
  if (mine) return active;
  if (active) {
    emit_mark_read(entry.chat_id, entry.id);
    return true;
  }
  pending_mark_read_ = PendingMarkRead{entry.chat_id, entry.id};
  return false;
}

void MessagesFeature::message_edited(const Json& payload) {
  std::optional<model::MessageEntry> edited = model::read_message_entry(payload);
  if (!edited) return;
  host_.message_edited(*edited);
  auto i = index_of(edited->id);
  if (!i) return;
  model::MessageEntry e = messages_[*i];
  e.preview = edited->preview;
  e.text = edited->text;
  e.is_edited = true;
  replace_entry(*i, std::move(e));
}

void MessagesFeature::message_deleted(const Json& payload) {
  std::string id;
  if (const Json* m = model::json_member(payload, "messageId")) {
    id = model::json_text(*m);
  } else if (const Json* m2 = model::json_member(payload, "_id")) {
    id = model::json_text(*m2);
  } else {
    id = model::json_text(payload);
  }
  if (id.empty()) return;
  if (auto i = index_of(id)) remove_entry(*i);
  report_removed(id);
}

void MessagesFeature::reactions_changed(const Json& payload) {
  const Json* idv = model::json_member(payload, "messageId");
  if (!idv) idv = model::json_member(payload, "_id");
  if (!idv || idv->is_null()) return;
  const std::string id = model::json_text(*idv);
  if (id.empty()) return;
  set_reactions(id, model::read_reactions(member_or_null(payload, "reactions")));
}

void MessagesFeature::poll_changed(const Json& payload) {
  const std::string id = model::json_text(member_or_null(payload, "messageId"));
  std::optional<model::Poll> poll = model::read_poll(member_or_null(payload, "poll"));
  if (!poll) return;
  auto i = index_of(id);
  if (!i) return;
  messages_[*i].poll = std::move(poll);
  refresh_row(id);
}

void MessagesFeature::messages_read(const Json& payload) {
  const std::string chat_id = model::json_text(member_or_null(payload, "chatId"));
  const std::string reader = model::json_text(member_or_null(payload, "userId"));
  const std::string own = host_.own_user_id();
  if (reader.empty() || reader == own || !open_chat_id_ || *open_chat_id_ != chat_id) return;
  std::vector<std::string> changed;
  for (model::MessageEntry& e : messages_) {
    if (!own.empty() && e.sender_id == own && !e.read && !is_local_id(e.id)) {
      e.read = true;
      changed.push_back(e.id);
    }
  }
  for (const std::string& id : changed) refresh_row(id);
}

void MessagesFeature::typing_activity(const Json& payload) {
  const std::string chat_id = model::json_text(member_or_null(payload, "chatId"));
  const std::string user = model::json_text(member_or_null(payload, "userId"));
  if (user == host_.own_user_id() || chat_id.empty()) return;
  const Json* active = model::json_member(payload, "active");
  if (active && active->is_boolean() && !active->get<bool>()) {
    typing_.erase(chat_id);
  } else {
    TypingActivity a;
    const Json& name = member_or_null(payload, "username");
    if (name.is_string()) a.user_name = name.get<std::string>();
    const Json& type = member_or_null(payload, "type");
    if (type.is_string()) a.action = type.get<std::string>();
    a.since = threads_.now();
    typing_[chat_id] = std::move(a);
  }
  refresh_typing_indicator();
}

void MessagesFeature::typing_stopped(const Json& payload) {
  const std::string chat_id = model::json_text(member_or_null(payload, "chatId"));
  if (typing_.erase(chat_id) > 0) refresh_typing_indicator();
}

// --- Typing and read marks -------------------------------------------------------------------

void MessagesFeature::emit_mark_read(const std::string& chat_id, const std::string& message_id) {
  host_.emit_socket_event("mark_read", Json{{"chatId", chat_id}, {"lastMessageId", message_id}});
}

void MessagesFeature::typing_and_read_tick() {
  flush_pending_mark_read();
  if (!typing_.empty()) refresh_typing_indicator();
}

bool MessagesFeature::typing_and_read_tick_wanted() const {
  return !typing_.empty() || (pending_mark_read_.has_value() && host_.window_active());
}

void MessagesFeature::flush_pending_mark_read() {
  if (!pending_mark_read_) return;
  if (!open_chat_id_ || *open_chat_id_ != pending_mark_read_->chat_id) {
    pending_mark_read_.reset();
    return;
  }
  if (!host_.window_active()) return;
  const PendingMarkRead mark = *pending_mark_read_;
  pending_mark_read_.reset();
  emit_mark_read(mark.chat_id, mark.message_id);
  host_.chats().mark_read(mark.chat_id);
}

void MessagesFeature::refresh_typing_indicator() {
  const auto now = threads_.now();
  std::erase_if(typing_, [&](const auto& item) {
    return now >= item.second.since && now - item.second.since >= kTypingShown;
  });
  if (!open_chat_id_) return;
  auto it = typing_.find(*open_chat_id_);
  if (it == typing_.end()) {
    view_.set_chat_subtitle(subtitle_);
    view_.set_chat_typing(false);
    return;
  }
  const std::string& type = it->second.action;
  std::string action = "печатает…";
  if (type == "recording_voice") {
    action = "записывает голосовое…";
  } else if (type == "choosing_sticker") {
    action = "выбирает стикер…";
  } else if (type == "recording_video_note") {
    action = "записывает кружок…";
  } else if (starts_with(type, "uploading")) {
    action = "отправляет файл…";
  }
  const model::ChatEntry* chat = open_chat_entry();
  std::string status = action;
  if (!(chat && !chat->partner_id.empty()) && !it->second.user_name.empty())
    status = model::shown_name(it->second.user_name) + " " + action;
  view_.set_chat_subtitle(status);
  view_.set_chat_typing(true);
}

void MessagesFeature::confirmed_extra(const std::string& key, const std::string& argument) {
  if (key == "scheduled") scheduled_.run(argument, false);
}

void MessagesFeature::show_header_avatar(const std::optional<std::string>& image_key) {
  view_.set_chat_avatar_image(image_key.value_or(std::string()));
  view_.set_chat_avatar_shown(image_key.has_value());
}

void MessagesFeature::session_ended() {
  ++history_generation_;
  open_chat_id_.reset();
  messages_.clear();
  older_available_ = older_loading_ = detached_ = false;
  unseen_while_detached_ = 0;
  highlighted_id_.reset();
  subtitle_.clear();
  composer_.drafts_.clear();
  composer_.reply_target_.reset();
  composer_.edited_message_id_.reset();
  sharing_.downloading_.clear();
  composer_.typing_sent_at_.reset();
  typing_.clear();
  pending_mark_read_.reset();
  sharing_.forward_message_.reset();
  composer_.uploads_running_ = 0;
  voice_.session_ended();
  view_.set_file_sending(false);
  view_.set_message_model({});
  view_.set_open_chat_id("");
}

}  // namespace zz::messages
