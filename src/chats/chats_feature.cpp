#include "chats/chats_feature.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "api/url_encoding.h"
#include "model/format.h"
#include "model/json_access.h"
#include "model/list_records.h"
#include "model/text.h"
#include "platform/trace.h"
#include "winutil/winutil.h"

namespace zz::chats {

namespace {

constexpr std::size_t kRecentMessageIds = 4096;
constexpr int kContactsTab = 1;
constexpr int kCallsTab = 2;
constexpr int kSettingsTab = 3;

// "mute-<n>": the minutes when n is a signed decimal above 0 within 64 bits.
std::optional<std::int64_t> mute_minutes(std::string_view key) {
  std::string_view number = key.substr(5);
  if (!number.empty() && number.front() == '+') number.remove_prefix(1);
  if (number.empty()) return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  if (value <= 0) return std::nullopt;
  return value;
}

std::string one_line(std::string_view text) { return model::line_breaks_to_spaces(text); }

// Moves element `from` up to `to` (to <= from), the ones between one place down. Each
// element moves once (std::rotate swaps, three moves each: a chat record is large).
template <typename T>
void move_up(std::vector<T>& v, std::size_t from, std::size_t to) {
  if (from == to) return;
  T moving = std::move(v[from]);
  std::move_backward(v.begin() + static_cast<std::ptrdiff_t>(to), v.begin() + static_cast<std::ptrdiff_t>(from),
                     v.begin() + static_cast<std::ptrdiff_t>(from) + 1);
  v[to] = std::move(moving);
}

}  // namespace

std::optional<ActionQuestion> chat_action_question(const std::string& key) {
  if (key == "delete") return ActionQuestion{"Удалить чат из списка? Историю нельзя будет вернуть.", "Удалить"};
  if (key == "clear")
    return ActionQuestion{"Очистить историю этого чата у вас? Сообщения останутся у собеседника.", "Очистить"};
  if (key == "leave")
    return ActionQuestion{"Покинуть группу или канал? Вернуться можно только по приглашению.", "Покинуть"};
  return std::nullopt;
}

std::optional<ActionRequest> chat_action_request(const std::string& key, const std::string& chat_id,
                                                 const std::string& partner_id, bool was_blocked) {
  if (chat_id.empty()) return std::nullopt;
  const std::string chat = "/chats/" + api::url_encode_component(chat_id);
  const Json empty = Json::object();
  if (key == "pin") return ActionRequest{"POST", chat + "/pin", empty};
  if (key == "clear") return ActionRequest{"POST", chat + "/clear", empty};
  if (key == "delete") return ActionRequest{"DELETE", chat, nullptr};
  if (key == "leave") return ActionRequest{"POST", chat + "/leave", empty};
  if (key == "unmute") return ActionRequest{"DELETE", chat + "/mute", nullptr};
  if (key.rfind("mute-", 0) == 0) {
    auto minutes = mute_minutes(key);
    return ActionRequest{"POST", chat + "/mute", minutes ? Json{{"durationMinutes", *minutes}} : empty};
  }
  if (key == "block") return ActionRequest{"POST", "/users/block", Json{{"blocked", !was_blocked}, {"userId", partner_id}}};
  return std::nullopt;
}

const Json& unwrap_message_payload(const Json& payload) {
  if (const Json* message = model::json_member(payload, "message")) return *message;
  if (const Json* data = model::json_member(payload, "data")) {
    if (const Json* message = model::json_member(*data, "message")) return *message;
  }
  return payload;
}

ChatsFeature::ChatsFeature(std::shared_ptr<account::AccountApi> api, window::RootView& view,
                           account::SessionOwner& owner, account::ShellServices& shell, ChatsHost& host,
                           OpenChatView& open_chat_view, SharedChatData data, ChatsThreads threads)
    : api_(std::move(api)),
      view_(view),
      owner_(owner),
      shell_(shell),
      host_(host),
      open_chat_view_(&open_chat_view),
      data_(data),
      threads_(std::move(threads)) {}

ChatsFeature::~ChatsFeature() = default;

std::string ChatsFeature::own_user_id() const {
  auto session = owner_.session();
  return session ? session->user_id : std::string();
}

void ChatsFeature::send(std::string method, std::string path, Json body, Apply apply) {
  run_call(
      [method = std::move(method), path = std::move(path), body = std::move(body)](account::AccountApi& api) {
        return api.request(method, path, body);
      },
      std::move(apply));
}

template <typename Result>
void ChatsFeature::on_worker(std::function<Result(account::AccountApi&)> call,
                             std::function<void(ChatsFeature&, Result)> apply) {
  if (!threads_.base.run_worker) return;
  auto api = api_;
  auto post = threads_.base.post_to_ui;
  std::weak_ptr<int> alive = alive_;
  ChatsFeature* self = this;
  threads_.base.run_worker([api, post, alive, self, call = std::move(call), apply = std::move(apply)]() mutable {
    auto result = std::make_shared<Result>(call(*api));
    if (!post) return;
    post([alive, self, result, apply = std::move(apply)] {
      if (alive.lock()) apply(*self, std::move(*result));
    });
  });
}

void ChatsFeature::run_call(Call call, Apply apply) { on_worker<api::ApiResult<Json>>(std::move(call), std::move(apply)); }

template <typename Records>
void ChatsFeature::get_and_read(std::string path,
                                std::function<api::ApiResult<Records>(api::ApiResult<Json>)> read,
                                std::function<void(ChatsFeature&, api::ApiResult<Records>)> apply) {
  on_worker<api::ApiResult<Records>>(
      [path = std::move(path), read = std::move(read)](account::AccountApi& api) {
        return read(api.request("GET", path, nullptr));
      },
      std::move(apply));
}

void ChatsFeature::handle_request_error(const api::ApiError& error) {
  if (error.is_session_expired()) {
    owner_.session_expired();
    return;
  }
  view_.set_connection_status(api::api_error_text(error));
}

void ChatsFeature::show_failure(const api::ApiError& error) {
  if (error.is_session_expired()) {
    owner_.session_expired();
    return;
  }
  shell_.show_toast("Не получилось: " + api::api_error_text(error));
}

// --- Session

void ChatsFeature::session_started() { load_chat_list(); }

void ChatsFeature::session_ended() {
  folders_.clear();
  selected_folder_ = 0;
  search_text_.clear();
  visible_.clear();
  rows_.clear();
  spare_rows_.clear();
  contacts_.clear();
  call_log_.clear();
  recent_ids_.clear();
  recent_id_set_.clear();
  picker_.reset();
  info_chat_id_.reset();
  info_is_admin_ = false;
  member_group_id_.reset();
  view_.set_chat_model({});
  view_.set_folder_model({});
  view_.set_selected_folder(0);
  view_.set_contact_model({});
  view_.set_call_log_model({});
  view_.set_side_search_text("");
  view_.set_contacts_loading(false);
  view_.set_call_log_loading(false);
}

// --- Chat list

namespace {

// The records a list answer replaced are tens of thousands of small blocks: past this many
// chats they are freed on a worker, not while the window waits.
constexpr std::size_t kFreeOnWorkerFrom = 1000;

void free_on_worker(const std::function<void(std::function<void()>)>& run_worker, std::shared_ptr<void> garbage) {
  if (run_worker) run_worker([garbage = std::move(garbage)]() mutable { garbage.reset(); });
}

}  // namespace

void ChatsFeature::load_chat_list() {
  const std::uint64_t g = host_.session_generation();
  const auto started = std::chrono::steady_clock::now();
  get_and_read<std::vector<model::ChatEntry>>(
      "/chats",
      [own = own_user_id()](api::ApiResult<Json> answer) { return read_chat_list_answer(std::move(answer), own); },
      [g, started](ChatsFeature& self, api::ApiResult<std::vector<model::ChatEntry>> chats) {
        const bool ok = chats.ok();
        self.apply_chat_list(g, std::move(chats));
        if (ok && self.host_.session_live(g)) {
          const auto ms =
              std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
          platform::trace("chats loaded: " + std::to_string(self.data_.chats.size()) + " in " +
                          std::to_string(ms.count()) + " ms");
        }
      });
}

void ChatsFeature::apply_chat_list(std::uint64_t generation, api::ApiResult<std::vector<model::ChatEntry>> result) {
  if (!host_.session_live(generation)) return;
  if (!result.ok()) {
    handle_request_error(result.error());
    return;
  }
  // The first list of a session is shown under the default folders until the service's come.
  const bool first = folders_.empty();
  if (first) {
    folders_ = default_folders();
    update_folder_tabs();
  }
  std::vector<model::ChatEntry> replaced = data_.chats.replace_all(std::move(result.value()));
  if (replaced.size() >= kFreeOnWorkerFrom)
    free_on_worker(threads_.base.run_worker, std::make_shared<std::vector<model::ChatEntry>>(std::move(replaced)));
  if (first) {
    send("GET", "/chat-folders", nullptr, [generation](ChatsFeature& self, api::ApiResult<Json> folders) {
      self.apply_chat_folders(generation, folders);
    });
  }
}

void ChatsFeature::apply_chat_folders(std::uint64_t generation, const api::ApiResult<Json>& result) {
  if (!host_.session_live(generation) || !result.ok()) return;
  std::vector<ChatFolder> folders = read_chat_folders(result.value());
  if (folders.empty()) return;
  folders_ = std::move(folders);
  update_folder_tabs();
  refresh_chat_list_view();
}

void ChatsFeature::update_folder_tabs() {
  view_.set_folder_model(folder_tab_rows(folders_));
  if (selected_folder_ < 0 || static_cast<std::size_t>(selected_folder_) >= folders_.size()) selected_folder_ = 0;
  view_.set_selected_folder(selected_folder_);
}

void ChatsFeature::refresh_chat_list_view() {
  visible_ = visible_chat_indices(data_.chats.all(), search_needle(search_text_), folders_, selected_folder_);
  fill_chat_rows(rows_, data_.chats.all(), visible_, avatars_, &spare_rows_);
  view_.set_chat_model(rows_);
  host_.refresh_connection_status();
}

// --- The records' views

void ChatsFeature::chats_replaced() {
  refresh_chat_list_view();
  if (data_.open_chat_id) {
    if (const model::ChatEntry* open = data_.chats.find(*data_.open_chat_id)) apply_chat_flags(*open);
  }
  refresh_group_panel();
}

void ChatsFeature::chat_changed(const ChatChange& change) {
  if (change.moved_from) {
    move_chat_row(*change.moved_from, change.index);
  } else {
    refresh_chat_row(change.index);
  }
  if (data_.open_chat_id == change.chat.id) apply_chat_flags(change.chat);
  if (info_chat_id_ == change.chat.id &&
      change.fields.any_of(ChatField::title | ChatField::avatar | ChatField::members))
    refresh_group_panel();
}

void ChatsFeature::chat_removed(const std::string& chat_id) {
  if (data_.open_chat_id == chat_id) {
    data_.open_chat_id.reset();
    view_.set_open_chat_id("");
  }
  refresh_chat_list_view();
}

void ChatsFeature::refresh_chat_row(std::size_t index) {
  const model::ChatEntry& chat = data_.chats[index];
  auto it = std::lower_bound(visible_.begin(), visible_.end(), index);
  const bool was_shown = it != visible_.end() && *it == index;
  if (rows_.size() != visible_.size() ||
      was_shown != chat_visible(chat, search_needle(search_text_), folders_, selected_folder_)) {
    refresh_chat_list_view();
    return;
  }
  if (!was_shown) {
    host_.refresh_connection_status();
    return;
  }
  // The model takes whole lists and applies them as a keyed diff: one changed row.
  assign_chat_row(rows_[static_cast<std::size_t>(it - visible_.begin())], chat, avatars_);
  view_.set_chat_model(rows_);
  host_.refresh_connection_status();
}

void ChatsFeature::move_chat_row(std::size_t from, std::size_t to) {
  auto it = std::lower_bound(visible_.begin(), visible_.end(), from);
  const auto shown_at = static_cast<std::size_t>(it - visible_.begin());
  const bool was_shown = it != visible_.end() && *it == from;
  const auto insert_at =
      static_cast<std::size_t>(std::lower_bound(visible_.begin(), visible_.end(), to) - visible_.begin());
  const model::ChatEntry& chat = data_.chats[to];
  // Rows that no longer match the list (it was replaced without a redraw) are built anew.
  if (rows_.size() != visible_.size() || (!visible_.empty() && visible_.back() >= data_.chats.size()) ||
      (was_shown && rows_[shown_at].id != chat.id)) {
    refresh_chat_list_view();
    return;
  }
  // The chats from `to` up to its old place moved down by one; the others kept their places.
  for (std::size_t p = insert_at; p < shown_at; ++p) ++visible_[p];
  // Its own row may now pass a filter it did not (unread) or fail one it passed.
  const bool shown = chat_visible(chat, search_needle(search_text_), folders_, selected_folder_);
  if (was_shown && shown) {
    // Only the rows between move, each once.
    move_up(visible_, shown_at, insert_at);
    move_up(rows_, shown_at, insert_at);
    visible_[insert_at] = to;
    assign_chat_row(rows_[insert_at], chat, avatars_);
  } else if (was_shown) {
    visible_.erase(visible_.begin() + static_cast<std::ptrdiff_t>(shown_at));
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(shown_at));
  } else if (shown) {
    visible_.insert(visible_.begin() + static_cast<std::ptrdiff_t>(insert_at), to);
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(insert_at), make_chat_row(chat, avatars_));
  }
  view_.set_chat_model(rows_);
  host_.refresh_connection_status();
}

void ChatsFeature::apply_chat_flags(const model::ChatEntry& chat) {
  view_.set_chat_muted(chat.is_muted);
  view_.set_chat_pinned(chat.is_pinned);
  view_.set_chat_can_block(chat.kind == "private" && !chat.partner_id.empty());
  view_.set_chat_can_leave(chat.kind == "group" || chat.kind == "channel");
  view_.set_chat_blocked(chat.blocked_by_me);
}

void ChatsFeature::reconnected() {
  if (!data_.chats.empty()) load_chat_list();
}

// --- Contacts

void ChatsFeature::load_contacts() {
  view_.set_contacts_loading(true);
  const std::uint64_t g = host_.session_generation();
  get_and_read<std::vector<ContactEntry>>(
      "/contacts",
      [now = host_.now()](api::ApiResult<Json> answer) -> api::ApiResult<std::vector<ContactEntry>> {
        if (!answer.ok()) return answer.error();
        return read_contacts(answer.value(), now);
      },
      [g](ChatsFeature& self, api::ApiResult<std::vector<ContactEntry>> contacts) {
        self.apply_contacts(g, std::move(contacts));
      });
}

void ChatsFeature::apply_contacts(std::uint64_t generation, api::ApiResult<std::vector<ContactEntry>> result) {
  if (!host_.session_live(generation)) return;
  view_.set_contacts_loading(false);
  if (!result.ok()) {
    handle_request_error(result.error());
    return;
  }
  contacts_ = std::move(result.value());
  refresh_contacts_view();
  refresh_picker_candidates();
  if (view_.profile_panel_open()) refresh_profile_contact_flags();
}

void ChatsFeature::refresh_profile_contact_flags() {
  const std::optional<std::string> viewed = host_.viewed_profile_id();
  const bool shown = viewed && !viewed->empty();
  view_.set_profile_not_me(shown && *viewed != own_user_id());
  view_.set_profile_in_contacts(
      shown && std::any_of(contacts_.begin(), contacts_.end(), [&](const ContactEntry& c) { return c.id == *viewed; }));
}

void ChatsFeature::refresh_contacts_view() {
  view_.set_contact_model(contact_rows(contacts_, search_needle(search_text_), avatars_));
}

void ChatsFeature::on_toggle_contact() {
  const std::optional<std::string> user = host_.viewed_profile_id();
  if (!user || user->empty()) return;
  const bool was_contact = view_.profile_in_contacts();
  const std::uint64_t g = host_.session_generation();
  send("POST", was_contact ? "/contacts/remove" : "/contacts/add", Json{{"userId", *user}},
       [g, was_contact, user = *user](ChatsFeature& self, api::ApiResult<Json> result) {
         if (!self.host_.session_live(g)) return;
         if (!result.ok()) {
           self.show_failure(result.error());
           return;
         }
         // The panel may show someone else by now: its button is left alone then.
         if (self.host_.viewed_profile_id() == user) self.view_.set_profile_in_contacts(!was_contact);
         self.shell_.show_toast(was_contact ? "Убрано из контактов" : "Добавлено в контакты");
         self.load_contacts();
       });
}

// --- Call history

void ChatsFeature::load_call_log() {
  view_.set_call_log_loading(true);
  const std::uint64_t g = host_.session_generation();
  send("GET", "/calls/history", nullptr,
       [g](ChatsFeature& self, api::ApiResult<Json> result) { self.apply_call_history(g, result); });
}

void ChatsFeature::apply_call_history(std::uint64_t generation, const api::ApiResult<Json>& result) {
  if (!host_.session_live(generation)) return;
  view_.set_call_log_loading(false);
  if (!result.ok()) {
    handle_request_error(result.error());
    return;
  }
  call_log_ = read_call_history(result.value(), host_.now());
  refresh_call_log_view();
}

void ChatsFeature::refresh_call_log_view() { view_.set_call_log_model(call_log_rows(call_log_, avatars_)); }

// --- Side area

void ChatsFeature::select_side_tab(int tab) {
  search_text_.clear();
  view_.set_side_search_text("");
  refresh_chat_list_view();
  if (tab == kContactsTab) {
    refresh_contacts_view();
    load_contacts();
  } else if (tab == kCallsTab) {
    refresh_call_log_view();
    load_call_log();
  } else if (tab == kSettingsTab) {
    host_.settings_tab_opened();
  }
}

void ChatsFeature::on_side_tab_selected(int tab) { select_side_tab(tab); }

void ChatsFeature::on_side_search_edited(const std::string& text) {
  search_text_ = text;
  if (view_.current_tab() == kContactsTab) {
    refresh_contacts_view();
  } else {
    refresh_chat_list_view();
  }
}

void ChatsFeature::on_folder_selected(int index) {
  selected_folder_ = std::max(index, 0);
  view_.set_selected_folder(selected_folder_);
  refresh_chat_list_view();
}

void ChatsFeature::open_chat(const std::string& chat_id) {
  if (data_.open_chat_id == chat_id) return;
  open_chat_view_->open_chat(chat_id);
  const model::ChatEntry* chat = data_.chats.find(chat_id);
  apply_chat_flags(chat ? *chat : model::ChatEntry{});
  data_.chats.mark_read(chat_id);
}

void ChatsFeature::on_open_chat(const std::string& chat_id) { open_chat(chat_id); }

void ChatsFeature::on_contact_clicked(const std::string& user_id) {
  for (const ContactEntry& c : contacts_) {
    if (c.id == user_id) {
      host_.open_user_profile(c.id, c.name, c.avatar_url);
      return;
    }
  }
}

void ChatsFeature::on_call_log_clicked(const std::string& row_id) {
  const CallLogEntry* call = nullptr;
  for (const CallLogEntry& c : call_log_) {
    if (c.call_id == row_id) {
      call = &c;
      break;
    }
  }
  if (!call) return;
  const CallLogEntry record = *call;
  for (const model::ChatEntry& chat : data_.chats) {
    if ((!record.chat_id.empty() && record.chat_id == chat.id) ||
        (!record.partner_id.empty() && record.partner_id == chat.partner_id)) {
      const std::string id = chat.id;
      view_.set_current_tab(0);
      select_side_tab(0);
      open_chat(id);
      return;
    }
  }
  if (!record.partner_id.empty())
    host_.open_user_profile(record.partner_id, record.partner_name, record.partner_avatar_url);
}

void ChatsFeature::on_reload_side_list() {
  const int tab = view_.current_tab();
  if (tab == kContactsTab) {
    load_contacts();
  } else if (tab == kCallsTab) {
    load_call_log();
  } else {
    load_chat_list();
  }
}

// --- Socket events

bool ChatsFeature::remember_message(const std::string& message_id) {
  if (!recent_id_set_.insert(message_id).second) return false;
  recent_ids_.push_back(message_id);
  if (recent_ids_.size() > kRecentMessageIds) {
    recent_id_set_.erase(recent_ids_.front());
    recent_ids_.pop_front();
  }
  return true;
}

void ChatsFeature::message_event(const Json& payload) {
  std::optional<model::MessageEntry> entry = model::read_message_entry(unwrap_message_payload(payload));
  if (!entry) return;
  // The same message comes as "message" and as "receive_message", and may be delivered again.
  if (!remember_message(entry->id)) return;
  const bool mine = !entry->sender_id.empty() && entry->sender_id == own_user_id();
  const bool active = view_.is_active();
  std::optional<std::size_t> index = data_.chats.index_of(entry->chat_id);
  if (!mine) {
    const bool muted = index && data_.chats[*index].is_muted;
    if (!muted && !active) {
      std::string title = index && !data_.chats[*index].title.empty() ? data_.chats[*index].title : "Новое сообщение";
      std::string body = entry->sender_name.empty() || entry->sender_name == title
                             ? entry->preview
                             : entry->sender_name + ": " + entry->preview;
      body = std::string(model::utf8_prefix(one_line(body), 200));
      host_.notify_message(title, body, entry->chat_id);
    }
  }
  const bool read_now = open_chat_view_->message_arrived(*entry);
  if (!index) {
    load_chat_list();
    return;
  }
  data_.chats.message_arrived(entry->chat_id,
                              LastMessage{entry->id, (mine ? "Вы: " : "") + one_line(entry->preview), entry->created_at,
                                          model::format_local_time_at(entry->created_at, true, host_.now())},
                              !mine && !read_now);
}

void ChatsFeature::last_message_edited(const model::MessageEntry& edited) {
  auto index = data_.chats.chat_with_last_message(edited.id);
  if (!index) return;
  const std::string own = own_user_id();
  const bool mine = !own.empty() && edited.sender_id == own;
  // The list's line of an own message keeps its "Вы: ".
  const bool marked = data_.chats[*index].preview.rfind("Вы: ", 0) == 0;
  const std::string chat_id = data_.chats[*index].id;
  data_.chats.change(chat_id, ChatField::last_message, [&](model::ChatEntry& c) {
    c.preview = (mine || marked ? "Вы: " : "") + one_line(edited.preview);
  });
}

void ChatsFeature::message_removed(const std::string& message_id, const std::optional<model::MessageEntry>& previous) {
  auto index = data_.chats.chat_with_last_message(message_id);
  if (!index) return;
  if (!previous || previous->chat_id != data_.chats[*index].id) {
    // What comes before it (and whether it was unread) only the service knows.
    load_chat_list();
    return;
  }
  const std::string own = own_user_id();
  const bool mine = !own.empty() && previous->sender_id == own;
  const std::string chat_id = data_.chats[*index].id;
  // Unread messages are the newest ones: while any is counted, the last one (not the user's
  // own) was among them.
  const bool deleted_was_mine = data_.chats[*index].preview.rfind("Вы: ", 0) == 0;
  data_.chats.change(chat_id, ChatField::last_message | ChatField::unread, [&](model::ChatEntry& c) {
    if (!deleted_was_mine && c.unread_count > 0) --c.unread_count;
    c.preview = (mine ? "Вы: " : "") + one_line(previous->preview);
    c.last_message_id = previous->id;
    if (!previous->created_at.empty()) {
      c.time_source = previous->created_at;
      c.time_text = model::format_local_time_at(previous->created_at, true, host_.now());
    }
  });
}

void ChatsFeature::pinned_update(const Json& payload) {
  const Json* id_value = model::json_member(payload, "chatId");
  const std::string chat_id = id_value ? model::json_text(*id_value) : std::string();
  if (chat_id.empty()) return;
  const Json* pinned = model::json_member(payload, "pinnedMessages");
  data_.chats.change(chat_id, ChatField::pinned_messages, [&](model::ChatEntry& c) {
    c.pinned_messages = model::read_pinned_messages(pinned ? *pinned : Json());
  });
}

// --- Chat actions

void ChatsFeature::on_chat_menu_action(const std::string& action) { chat_menu_action(action); }

void ChatsFeature::chat_menu_action(const std::string& key) {
  if (!data_.open_chat_id || data_.open_chat_id->empty()) return;
  const std::string chat_id = *data_.open_chat_id;
  if (auto question = chat_action_question(key)) {
    shell_.ask_confirmation("chat-" + key, chat_id, question->question, question->confirm);
    return;
  }
  run_chat_action(key, chat_id);
}

void ChatsFeature::run_chat_action(const std::string& key, const std::string& chat_id) {
  auto index = data_.chats.index_of(chat_id);
  if (!index) return;
  const model::ChatEntry& chat = data_.chats[*index];
  const bool was_pinned = chat.is_pinned;
  const bool was_blocked = chat.blocked_by_me;
  auto request = chat_action_request(key, chat_id, chat.partner_id, was_blocked);
  if (!request) return;
  send(request->method, request->path, request->body,
       [key, chat_id, was_pinned, was_blocked](ChatsFeature& self, api::ApiResult<Json> result) {
         self.apply_chat_action(key, chat_id, was_pinned, was_blocked, result);
       });
}

void ChatsFeature::apply_chat_action(const std::string& key, const std::string& chat_id, bool was_pinned,
                                     bool was_blocked, const api::ApiResult<Json>& result) {
  if (!result.ok()) {
    show_failure(result.error());
    return;
  }
  if (key.rfind("mute-", 0) == 0 || key == "unmute") {
    data_.chats.change(chat_id, ChatField::flags, [&](model::ChatEntry& c) { c.is_muted = key != "unmute"; });
    shell_.show_toast(key == "unmute" ? "Уведомления включены" : "Уведомления чата выключены");
  } else if (key == "pin") {
    // The list is sorted again by the store.
    data_.chats.change(chat_id, ChatField::flags, [&](model::ChatEntry& c) { c.is_pinned = !was_pinned; });
    shell_.show_toast(was_pinned ? "Чат откреплён" : "Чат закреплён");
  } else if (key == "block") {
    data_.chats.change(chat_id, ChatField::flags, [&](model::ChatEntry& c) { c.blocked_by_me = !was_blocked; });
    shell_.show_toast(was_blocked ? "Пользователь разблокирован" : "Пользователь заблокирован");
  } else if (key == "clear") {
    // The open chat's view empties itself when told.
    data_.chats.clear_history(chat_id);
    shell_.show_toast("История очищена");
  } else if (key == "leave" || key == "delete") {
    // The open chat's view closes itself when told; the list loses its row.
    data_.chats.remove(chat_id);
    shell_.show_toast(key == "leave" ? "Вы покинули чат" : "Чат удалён");
  }
}

}  // namespace zz::chats

namespace zz::chats {

// --- Picker

void ChatsFeature::set_picker_mode_handler(const std::string& mode, PickerActivation handler) {
  picker_handlers_[mode] = std::move(handler);
}

PickerState* ChatsFeature::open_picker_state() {
  if (!picker_ || !view_.picker_open() || view_.picker_mode() != picker_->mode) return nullptr;
  return &*picker_;
}

const PickerState* ChatsFeature::picker() const {
  return const_cast<ChatsFeature*>(this)->open_picker_state();
}

PickerState* ChatsFeature::picker_of(std::uint64_t instance) {
  PickerState* p = open_picker_state();
  return p && p->instance == instance ? p : nullptr;
}

void ChatsFeature::set_picker_target(const std::string& chat_id) {
  if (PickerState* p = open_picker_state()) p->target_chat_id = chat_id;
}

void ChatsFeature::set_picker_context(const std::string& context) {
  if (PickerState* p = open_picker_state()) p->context = context;
}

void ChatsFeature::set_picker_items(std::vector<PickerItem> items) {
  PickerState* p = open_picker_state();
  if (!p) return;
  p->all_items = std::move(items);
  refresh_search_results_view();
}

void ChatsFeature::open_picker(const std::string& mode, const std::string& title, std::vector<PickerItem> items) {
  PickerState p;
  p.mode = mode;
  p.all_items = std::move(items);
  p.shown_items = p.all_items;
  p.instance = ++picker_instances_;
  picker_ = std::move(p);
  ++picker_search_generation_;
  const PickerModeTexts texts = picker_mode_texts(mode);
  view_.set_picker_mode(mode);
  view_.set_picker_title(title);
  view_.set_picker_multi(texts.multi);
  view_.set_picker_name_shown(texts.name_field);
  view_.set_picker_name("");
  view_.set_picker_search("");
  view_.set_picker_busy(false);
  view_.set_picker_hint(std::string(texts.hint));
  view_.set_picker_ok_text(std::string(texts.confirm));
  view_.set_picker_model(picker_rows(picker_->shown_items, picker_->selected_ids, avatars_));
  view_.set_picker_open(true);
}

void ChatsFeature::close_picker() {
  const bool mine = open_picker_state() != nullptr;
  picker_.reset();
  if (!mine) return;
  view_.set_picker_open(false);
  view_.set_picker_mode("");
  view_.set_picker_model({});
}

void ChatsFeature::refresh_search_results_view() {
  PickerState* p = open_picker_state();
  if (!p) return;
  p->shown_items = picker_shown_items(*p, search_needle(p->search_text));
  view_.set_picker_model(picker_rows(p->shown_items, p->selected_ids, avatars_));
}

void ChatsFeature::refresh_picker_candidates() {
  PickerState* p = open_picker_state();
  if (!p) return;
  if (p->mode != "chat" && p->mode != "group" && p->mode != "channel" && p->mode != "add") return;
  std::vector<PickerItem> items = people_candidates(contacts_, data_.chats.all(), own_user_id());
  if (p->mode == "add") {
    if (auto i = data_.chats.index_of(p->target_chat_id)) {
      const auto& members = data_.chats[*i].participants;
      std::erase_if(items, [&](const PickerItem& item) {
        return std::any_of(members.begin(), members.end(), [&](const model::ChatParticipant& m) { return m.id == item.id; });
      });
    }
  }
  p->all_items = std::move(items);
  refresh_search_results_view();
}

void ChatsFeature::on_picker_search_edited(const std::string& text) {
  PickerState* p = open_picker_state();
  if (!p) return;
  p->search_text = text;
  p->search_hits.clear();
  const std::uint64_t g = ++picker_search_generation_;
  refresh_search_results_view();
  const std::string query(model::trim_white_space(text));
  if (picker_mode_searches_service(p->mode) && model::utf8_length(query) >= 2) {
    view_.set_picker_busy(true);
    const std::string mode = p->mode;
    if (!threads_.single_shot) return;
    std::weak_ptr<int> alive = alive_;
    threads_.single_shot(std::chrono::milliseconds(400), [alive, self = this, query, mode, g] {
      if (alive.lock()) self->start_picker_search(query, mode, g);
    });
  } else {
    view_.set_picker_busy(false);
  }
}

void ChatsFeature::start_picker_search(const std::string& query, const std::string& mode, std::uint64_t generation) {
  if (!open_picker_state() || picker_search_generation_ != generation) return;
  std::string path;
  if (mode == "msgsearch") {
    const std::string chat_id = data_.open_chat_id.value_or("");
    if (chat_id.empty()) return;
    path = "/chats/" + api::url_encode_component(chat_id) + "/messages-search?q=" + api::url_encode_component(query);
  } else {
    path = "/search?q=" + api::url_encode_component(query);
  }
  send("GET", path, nullptr, [generation](ChatsFeature& self, api::ApiResult<Json> result) {
    self.apply_picker_search(generation, result);
  });
}

void ChatsFeature::apply_picker_search(std::uint64_t generation, const api::ApiResult<Json>& result) {
  PickerState* p = open_picker_state();
  if (!p || picker_search_generation_ != generation) return;
  view_.set_picker_busy(false);
  if (!result.ok()) {
    view_.set_picker_hint("Поиск не удался: " + api::api_error_text(result.error()));
    return;
  }
  const Json& answer = result.value();
  const std::string own = own_user_id();
  std::vector<PickerItem> hits;
  if (p->mode != "msgsearch") {
    if (const Json* users = model::json_member(answer, "users"); users && users->is_array()) {
      for (const Json& element : *users) {
        if (auto u = model::read_found_user(element, own)) hits.push_back({u->id, u->name, u->subtitle, u->avatar});
      }
    }
  } else {
    const Json* array = nullptr;
    if (answer.is_array()) {
      array = &answer;
    } else if (const Json* messages = model::json_member(answer, "messages")) {
      if (messages->is_array()) array = messages;
    } else if (const Json* results = model::json_member(answer, "results"); results && results->is_array()) {
      array = results;
    }
    if (array) {
      for (const Json& element : *array) {
        if (auto m = model::read_found_message(element, own))
          hits.push_back({m->message_id, m->sender_label, m->subtitle, m->avatar});
      }
    }
    std::reverse(hits.begin(), hits.end());
    view_.set_picker_hint(hits.empty() ? std::string("Ничего не найдено") : "Найдено: " + std::to_string(hits.size()));
  }
  p->search_hits = std::move(hits);
  refresh_search_results_view();
}

void ChatsFeature::picker_item_activated(const std::string& row_id) {
  PickerState* p = open_picker_state();
  if (!p) {
    // Another feature's picker is shown: its mode's handler serves the row.
    const std::string mode = view_.picker_open() ? view_.picker_mode() : std::string();
    auto it = picker_handlers_.find(mode);
    if (it != picker_handlers_.end()) {
      it->second(row_id, std::string());
    } else {
      platform::trace("picker row of the \"" + mode + "\" picker dropped: no feature of the program serves it");
    }
    return;
  }
  if (p->mode == "group" || p->mode == "channel" || p->mode == "add") {
    view_.set_picker_hint(toggle_picker_mark(*p, row_id));
    refresh_search_results_view();
    return;
  }
  std::string title;
  std::string avatar;
  for (const PickerItem& item : p->shown_items) {
    if (item.id == row_id) {
      title = item.title;
      avatar = item.avatar_url;
      break;
    }
  }
  if (p->mode == "chat") {
    close_picker();
    open_private_chat_with(row_id, title);
    return;
  }
  if (p->mode == "members") {
    const std::string group = p->target_chat_id;
    // The rights come from the group's details, read before the panel shows the member.
    const bool admin = info_is_admin_;
    close_picker();
    host_.close_profile_panel();
    host_.open_user_profile(row_id, title, avatar);
    member_group_id_ = group;
    std::string owner;
    if (auto i = data_.chats.index_of(group)) owner = data_.chats[*i].owner_id;
    view_.set_profile_can_remove(admin && row_id != own_user_id() && row_id != owner);
    return;
  }
  auto it = picker_handlers_.find(p->mode);
  if (it == picker_handlers_.end()) {
    platform::trace("picker row of the \"" + p->mode + "\" picker dropped: no feature of the program serves it");
    return;
  }
  // The handler may close or replace the picker: it gets its own copy of the context.
  const std::string context = p->context;
  it->second(row_id, context);
}

void ChatsFeature::on_new_chat_menu(const std::string& action) { open_new_chat_picker(action); }

void ChatsFeature::open_new_chat_picker(const std::string& kind) {
  if (contacts_.empty()) load_contacts();
  std::vector<PickerItem> items = people_candidates(contacts_, data_.chats.all(), own_user_id());
  if (kind == "channel") {
    open_picker("channel", "Новый канал", std::move(items));
  } else if (kind == "group") {
    open_picker("group", "Новая группа", std::move(items));
  } else {
    open_picker("chat", "Новый чат", std::move(items));
  }
}

void ChatsFeature::on_start_private_chat() {
  const std::optional<std::string> user = host_.viewed_profile_id();
  if (!user) return;
  view_.set_profile_panel_open(false);
  open_private_chat_with(*user, view_.profile_name());
}

void ChatsFeature::open_private_chat_with(const std::string& user_id, const std::string& name) {
  if (user_id.empty()) return;
  for (const model::ChatEntry& chat : data_.chats) {
    if (chat.partner_id == user_id && chat.kind != "group" && chat.kind != "channel") {
      const std::string id = chat.id;
      view_.set_current_tab(0);
      select_side_tab(0);
      open_chat(id);
      return;
    }
  }
  shell_.show_toast("Открываю чат с " + (name.empty() ? std::string("собеседником") : name) + "…");
  send("POST", "/chats", Json{{"participants", Json::array({user_id})}, {"type", "private"}},
       [g = host_.session_generation()](ChatsFeature& self, api::ApiResult<Json> result) {
         if (!self.host_.session_live(g)) return;
         if (!result.ok()) {
           if (result.error().is_session_expired()) {
             self.owner_.session_expired();
             return;
           }
           self.shell_.show_toast("Не удалось начать чат: " + api::api_error_text(result.error()));
           return;
         }
         self.apply_created_chat(result.value());
       });
}

void ChatsFeature::apply_created_chat(const Json& answer) {
  const Json* chat_object = model::json_member(answer, "chat");
  const Json& object = chat_object && chat_object->is_object() ? *chat_object : answer;
  std::optional<model::ChatEntry> entry = model::read_chat_entry(object, own_user_id());
  if (!entry) {
    shell_.show_toast("Чат создан — обновляю список");
    load_chat_list();
    return;
  }
  const std::string id = entry->id;
  data_.chats.put_first(std::move(*entry));
  view_.set_current_tab(0);
  select_side_tab(0);
  open_chat(id);
}

void ChatsFeature::on_create_chat_submit() {
  PickerState* p = open_picker_state();
  if (!p) return;
  const std::string mode = p->mode;
  const std::vector<std::string> ids(p->selected_ids.begin(), p->selected_ids.end());
  const std::uint64_t instance = p->instance;
  const std::uint64_t g = host_.session_generation();
  if (mode == "add") {
    if (ids.empty()) {
      view_.set_picker_hint("Отметьте, кого добавить");
      return;
    }
    const std::string target = p->target_chat_id;
    if (target.empty()) return;
    view_.set_picker_busy(true);
    if (!threads_.base.run_worker) return;
    auto api = api_;
    auto post = threads_.base.post_to_ui;
    std::weak_ptr<int> alive = alive_;
    ChatsFeature* self = this;
    // One request per person, one after another; a failure does not stop the others.
    threads_.base.run_worker([api, post, alive, self, ids, target, instance, g] {
      std::size_t added = 0;
      std::string last_error;
      const std::string path = "/chats/" + api::url_encode_component(target) + "/participants";
      bool expired = false;
      for (const std::string& id : ids) {
        auto result = api->request("POST", path, Json{{"action", "add"}, {"userId", id}});
        if (result.ok()) {
          ++added;
        } else {
          expired = expired || result.error().is_session_expired();
          last_error = api::api_error_text(result.error());
        }
      }
      if (!post) return;
      post([alive, self, added, n = ids.size(), last_error, instance, g, expired] {
        if (!alive.lock() || !self->host_.session_live(g)) return;
        if (expired) {
          self->owner_.session_expired();
          return;
        }
        if (self->picker_of(instance)) {
          self->view_.set_picker_busy(false);
          if (added == n) {
            self->close_picker();
          } else {
            self->view_.set_picker_hint("Добавлено " + std::to_string(added) + " из " + std::to_string(n) + ": " +
                                        last_error);
          }
        }
        if (added == n) self->shell_.show_toast("Добавлено участников: " + std::to_string(added));
        self->load_chat_list();
      });
    });
    return;
  }
  if (mode != "group" && mode != "channel") return;
  const std::string name(model::trim_white_space(view_.picker_name()));
  if (name.empty()) {
    view_.set_picker_hint("Введите название");
    return;
  }
  if (mode == "group" && ids.empty()) {
    view_.set_picker_hint("Отметьте хотя бы одного участника");
    return;
  }
  view_.set_picker_busy(true);
  send("POST", "/chats", Json{{"name", name}, {"participants", ids}, {"type", mode}},
       [instance, g](ChatsFeature& self, api::ApiResult<Json> result) {
         if (!self.host_.session_live(g)) return;
         if (!result.ok() && result.error().is_session_expired()) {
           self.owner_.session_expired();
           return;
         }
         PickerState* p = self.picker_of(instance);
         if (p) self.view_.set_picker_busy(false);
         if (!result.ok()) {
           if (p) self.view_.set_picker_hint("Не удалось создать: " + api::api_error_text(result.error()));
           return;
         }
         if (p) self.close_picker();
         self.apply_created_chat(result.value());
       });
}

}  // namespace zz::chats

namespace zz::chats {

// --- Chat info and members

namespace {

// The panel's line under a group's or channel's name.
std::string group_status(const model::ChatEntry& chat) {
  const std::string word = chat.kind == "group" ? "группа" : chat.kind == "channel" ? "канал" : chat.kind;
  return word + " · участников: " + std::to_string(chat.participants_count);
}

}  // namespace

void ChatsFeature::on_open_chat_info() { open_chat_info(); }

void ChatsFeature::refresh_group_panel() {
  if (!info_chat_id_ || !view_.profile_panel_open()) return;
  const model::ChatEntry* chat = data_.chats.find(*info_chat_id_);
  if (!chat) return;
  view_.set_profile_name(chat->title);
  view_.set_profile_letter(model::avatar_letter(chat->title));
  view_.set_profile_status(group_status(*chat));
  if (chat->avatar != profile_avatar_url_) show_profile_avatar_with_retry(chat->avatar);
}

void ChatsFeature::open_chat_info() {
  if (!data_.open_chat_id) return;
  auto index = data_.chats.index_of(*data_.open_chat_id);
  if (!index) return;
  const model::ChatEntry chat = data_.chats[*index];
  if (!chat.partner_id.empty()) {
    host_.open_user_profile(chat.partner_id, chat.title, chat.avatar);
    return;
  }
  host_.close_profile_panel();
  member_group_id_.reset();
  view_.set_profile_error("");
  view_.set_profile_letter(model::avatar_letter(chat.title));
  view_.set_profile_name(chat.title);
  set_profile_panel_avatar(chat.avatar);
  view_.set_profile_handle("");
  view_.set_profile_about("");
  view_.set_profile_numeric_id("");
  view_.set_profile_birthday("");
  view_.set_profile_is_own(false);
  view_.set_profile_not_me(false);
  view_.set_profile_in_contacts(false);
  view_.set_profile_offers_chat(false);
  view_.set_profile_can_remove(false);
  view_.set_profile_loading(false);
  view_.set_profile_status(group_status(chat));
  const bool group_or_channel = chat.kind == "group" || chat.kind == "channel";
  view_.set_profile_is_group_or_channel(group_or_channel);
  // Anyone in a group may add members; editing waits for the details to name the user the
  // owner or an admin.
  view_.set_profile_shows_members(chat.kind == "group" || (!chat.owner_id.empty() && chat.owner_id == own_user_id()));
  view_.set_profile_can_manage(false);
  view_.set_profile_description("");
  view_.set_profile_invite_link("");
  view_.set_profile_panel_open(true);
  info_chat_id_ = chat.id;
  info_is_admin_ = false;
  const std::string own = own_user_id();
  send("GET", "/chats/" + api::url_encode_component(chat.id) + "/info", nullptr,
       [id = chat.id, own, g = host_.session_generation()](ChatsFeature& self, api::ApiResult<Json> result) {
         if (!self.host_.session_live(g) || self.info_chat_id_ != id || !result.ok()) return;
         const Json& answer = result.value();
         auto id_of = [](const Json& v) {
           if (const Json* inner = model::json_member(v, "_id")) return model::json_text(*inner);
           return model::json_text(v);
         };
         bool admin = false;
         if (const Json* owner = model::json_member(answer, "owner")) admin = id_of(*owner) == own;
         if (const Json* admins = model::json_member(answer, "admins"); admins && admins->is_array()) {
           for (const Json& a : *admins) admin = admin || id_of(a) == own;
         }
         self.info_is_admin_ = admin;
         if (admin) {
           self.view_.set_profile_can_manage(true);
           self.view_.set_profile_shows_members(true);
         }
         const Json* description = model::json_member(answer, "description");
         const Json* link = model::json_member(answer, "inviteLink");
         // Descriptions are shown as plain text: nothing is escaped.
         self.view_.set_profile_description(description ? model::json_text(*description) : std::string());
         self.view_.set_profile_invite_link(link ? model::json_text(*link) : std::string());
         if (const Json* count = model::json_member(answer, "participantsCount");
             count && count->is_number_integer() && count->get<std::int64_t>() >= 0) {
           auto i = self.data_.chats.index_of(id);
           const bool channel = i && self.data_.chats[*i].kind == "channel";
           self.view_.set_profile_status(std::string(channel ? "канал · подписчиков" : "группа · участников") + ": " +
                                         std::to_string(count->get<std::int64_t>()));
         }
       });
}

void ChatsFeature::on_open_members() {
  if (!info_chat_id_) return;
  auto index = data_.chats.index_of(*info_chat_id_);
  if (!index) return;
  const model::ChatEntry& chat = data_.chats[*index];
  const std::string own = own_user_id();
  std::vector<PickerItem> rows;
  for (const model::ChatParticipant& p : chat.participants) {
    std::string title = p.id == own ? "Вы" : p.name.empty() ? "Участник" : p.name;
    rows.push_back({p.id, std::move(title), p.id == chat.owner_id ? "владелец" : "", p.avatar});
  }
  const std::string id = chat.id;
  const std::string title = "Участники · " + std::to_string(rows.size());
  open_picker("members", title, std::move(rows));
  set_picker_target(id);
}

void ChatsFeature::open_members_of(std::optional<std::string> chat_id) {
  info_chat_id_ = std::move(chat_id);
  on_open_members();
}

void ChatsFeature::on_open_add_members() {
  if (!info_chat_id_) return;
  const std::string id = *info_chat_id_;
  if (contacts_.empty()) load_contacts();
  std::vector<PickerItem> items = people_candidates(contacts_, data_.chats.all(), own_user_id());
  if (auto i = data_.chats.index_of(id)) {
    const auto& members = data_.chats[*i].participants;
    std::erase_if(items, [&](const PickerItem& item) {
      return std::any_of(members.begin(), members.end(), [&](const model::ChatParticipant& m) { return m.id == item.id; });
    });
  }
  open_picker("add", "Добавить участников", std::move(items));
  set_picker_target(id);
}

void ChatsFeature::on_remove_member() {
  const std::optional<std::string> user = host_.viewed_profile_id();
  if (!member_group_id_ || !user) return;
  shell_.ask_confirmation("remove-member", *member_group_id_ + ":" + *user,
                          "Удалить «" + view_.profile_name() + "» из группы?", "Удалить");
}

void ChatsFeature::remove_member(const std::string& chat_and_user) {
  const std::size_t colon = chat_and_user.find(':');
  if (colon == std::string::npos) return;
  const std::string chat_id = chat_and_user.substr(0, colon);
  const std::string user_id = chat_and_user.substr(colon + 1);
  if (chat_id.empty() || user_id.empty()) return;
  send("POST", "/chats/" + api::url_encode_component(chat_id) + "/participants",
       Json{{"action", "remove"}, {"userId", user_id}},
       [user_id, g = host_.session_generation()](ChatsFeature& self, api::ApiResult<Json> result) {
         if (!self.host_.session_live(g)) return;
         if (!result.ok()) {
           if (result.error().is_session_expired()) {
             self.owner_.session_expired();
             return;
           }
           self.shell_.show_toast("Не удалось удалить: " + api::api_error_text(result.error()));
           return;
         }
         // The panel is closed only while it still shows the member removed.
         if (self.host_.viewed_profile_id() == user_id) self.host_.close_profile_panel();
         self.shell_.show_toast("Участник удалён из группы");
         self.load_chat_list();
       });
}

// --- Group editing and the panel's avatar

void ChatsFeature::profile_panel_refilled(const std::string& avatar_url) {
  info_chat_id_.reset();
  info_is_admin_ = false;
  member_group_id_.reset();
  view_.set_profile_is_group_or_channel(false);
  view_.set_profile_shows_members(false);
  view_.set_profile_can_manage(false);
  view_.set_profile_can_remove(false);
  view_.set_profile_description("");
  view_.set_profile_invite_link("");
  set_profile_panel_avatar(avatar_url);
  // A user shown by now gets the contact button; the list is loaded once to know its label.
  refresh_profile_contact_flags();
  if (view_.profile_not_me() && contacts_.empty()) load_contacts();
}

bool ChatsFeature::set_profile_panel_avatar(const std::string& avatar_url) {
  profile_avatar_url_ = avatar_url;
  auto [key, shown] = avatar_of(avatar_url, avatars_);
  view_.set_profile_avatar_image(key);
  view_.set_profile_avatar_shown(shown);
  return shown;
}

void ChatsFeature::show_profile_avatar_with_retry(const std::string& avatar_url) {
  if (set_profile_panel_avatar(avatar_url) || avatar_url.empty() || !threads_.single_shot) return;
  std::weak_ptr<int> alive = alive_;
  threads_.single_shot(std::chrono::milliseconds(700), [alive, self = this, avatar_url] {
    // The panel may show another profile by now, or be closed: then the retry does nothing.
    if (!alive.lock() || !self->view_.profile_panel_open() || self->profile_avatar_url_ != avatar_url) return;
    self->set_profile_panel_avatar(avatar_url);
  });
}

void ChatsFeature::refresh_profile_avatar() {
  if (view_.profile_panel_open()) set_profile_panel_avatar(profile_avatar_url_);
}

void ChatsFeature::on_copy_invite_link() {
  const std::string link = view_.profile_invite_link();
  if (link.empty() || !host_.set_clipboard_text(link)) return;
  shell_.show_toast("Ссылка-приглашение скопирована");
}

void ChatsFeature::on_edit_group_info() {
  if (!info_chat_id_) return;
  std::string name;
  if (auto i = data_.chats.index_of(*info_chat_id_)) name = data_.chats[*i].title;
  view_.set_edit_form_kind("group");
  view_.set_edit_form_name(name);
  view_.set_edit_form_username("");
  view_.set_edit_form_bio(view_.profile_description());
  view_.set_edit_form_error("");
  view_.set_edit_form_busy(false);
  view_.set_edit_form_open(true);
}

void ChatsFeature::start_group_info_save() {
  if (!info_chat_id_) return;
  const std::string chat_id = *info_chat_id_;
  const std::string name(model::trim_white_space(view_.edit_form_name()));
  const std::string description(model::trim_white_space(view_.edit_form_bio()));
  const std::size_t name_length = model::utf8_length(name);
  if (name_length < 1 || name_length > 50) {
    view_.set_edit_form_error("Название — от 1 до 50 символов");
    return;
  }
  if (model::utf8_length(description) > 255) {
    view_.set_edit_form_error("Описание — не больше 255 символов");
    return;
  }
  view_.set_edit_form_busy(true);
  view_.set_edit_form_error("");
  send("PUT", "/chats/" + api::url_encode_component(chat_id), Json{{"description", description}, {"name", name}},
       [chat_id, name, description, g = host_.session_generation()](ChatsFeature& self, api::ApiResult<Json> result) {
         if (!self.host_.session_live(g)) return;
         self.view_.set_edit_form_busy(false);
         if (!result.ok()) {
           if (result.error().is_session_expired()) {
             self.owner_.session_expired();
             return;
           }
           // The form stays open with what was typed.
           self.view_.set_edit_form_error(api::api_error_text(result.error()));
           return;
         }
         self.view_.set_edit_form_open(false);
         // Shown as typed: the list, the header and the panel follow the record.
         self.data_.chats.change(chat_id, ChatField::title, [&](model::ChatEntry& c) { c.title = name; });
         // The panel is changed only while it still shows that chat.
         if (self.info_chat_id_ == chat_id) {
           self.view_.set_profile_name(name);
           self.view_.set_profile_letter(model::avatar_letter(name));
           self.view_.set_profile_description(description);
         }
         self.shell_.show_toast("Сохранено");
       });
}

void ChatsFeature::upload_group_photo(const std::string& chat_id, const std::filesystem::path& path) {
  if (chat_id.empty()) return;
  std::string file_name = path.filename().string();
  if (file_name.empty()) file_name = "avatar.jpg";
  const std::string mime_type = winutil::mime_type_for(file_name);
  if (mime_type.rfind("image/", 0) != 0) {
    shell_.show_toast("Выберите фото: JPG, PNG, WEBP или GIF");
    return;
  }
  shell_.show_toast("Загрузка фото группы…");
  run_call(
      [path = "/chats/" + api::url_encode_component(chat_id), file = path.string(), file_name,
       mime_type](account::AccountApi& api) { return api.upload("PUT", path, "avatar", file, file_name, mime_type); },
      [chat_id, g = host_.session_generation()](ChatsFeature& self, api::ApiResult<Json> result) {
        if (!self.host_.session_live(g)) return;
        if (!result.ok()) {
          if (result.error().is_session_expired()) {
            self.owner_.session_expired();
            return;
          }
          self.shell_.show_toast("Фото не загружено: " + api::api_error_text(result.error()));
          return;
        }
        const Json* avatar_value = model::json_member(result.value(), "avatar");
        const std::string avatar = avatar_value ? model::json_text(*avatar_value) : std::string();
        if (!avatar.empty()) {
          self.data_.chats.change(chat_id, ChatField::avatar, [&](model::ChatEntry& c) { c.avatar = avatar; });
          if (self.view_.profile_panel_open() && self.info_chat_id_ == chat_id)
            self.show_profile_avatar_with_retry(avatar);
        }
        self.shell_.show_toast("Фото группы обновлено");
      });
}

}  // namespace zz::chats
