#include "chats/chat_list.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <tuple>
#include <utility>

#include "model/format.h"
#include "model/json_access.h"
#include "model/text.h"
#include "platform/memory.h"
#include "platform/trace.h"
#include "window/chats_view.h"

namespace zz::chats {

namespace {

constexpr int kContactsTab = 1;
constexpr int kCallsTab = 2;
constexpr int kSettingsTab = 3;

long long ms_between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

}  // namespace

ChatList::ChatList(ChatsContext& ctx) : ctx_(ctx) {}

void ChatList::session_ended() {
  head_start_.reset();
  catch_up_after_load_ = false;
  folders_.clear();
  selected_folder_ = 0;
  search_text_.clear();
  recent_ids_.clear();
  recent_id_set_.clear();
  clear_chat_rows();
  ctx_.view.set_folder_model({});
  ctx_.view.set_selected_folder(0);
  clear_side_lists();
  ctx_.view.set_side_search_text("");
}

// --- Chat list

namespace {

// The records a list answer replaced are tens of thousands of small blocks: past this many
// chats they are freed on a worker, not while the window waits.
constexpr std::size_t kFreeOnWorkerFrom = 1000;

void free_on_worker(const std::function<void(std::function<void()>)>& run_worker, std::shared_ptr<void> garbage) {
  if (!run_worker) return;
  run_worker([garbage = std::move(garbage)]() mutable {
    garbage.reset();
    // The freed blocks are merged here, not by the window thread's next large allocation
    // (which held it for 30-90 ms after a list of 100 000), and their pages go back.
    platform::return_freed_memory();
  });
}

}  // namespace

void ChatList::load_chat_list() {
  const std::uint64_t g = ctx_.host.session_generation();
  const std::uint64_t number = ++list_requests_;
  if (const std::shared_ptr<ChatListHeadStart> head = std::exchange(head_start_, nullptr)) {
    const std::optional<store::Session> session = ctx_.owner.session();
    // Asked before the records of this session changed: what changes from now on stays.
    const std::uint64_t asked = ctx_.chats.change_stamp();
    // The head start keeps this delivery only until it has made it.
    const auto delivered = ctx_.handed_back<api::ApiResult<ReadChatList>>(
        [this, g, number, head, asked](api::ApiResult<ReadChatList> chats) {
          if (chats.ok()) {
            chat_list_read(g, number, head->requested_at(), asked, std::move(chats));
            return;
          }
          // Refused, cut off or out of reach: the list's own request, with its token renewal
          // and its errors, as if there had been no head start.
          platform::trace("the chat list's early request failed: sent again");
          if (ctx_.host.session_live(g)) request_chat_list(g, number);
        });
    if (session && head->claim(session->access_token, delivered)) return;
  }
  request_chat_list(g, number);
}

void ChatList::request_chat_list(std::uint64_t generation, std::uint64_t number) {
  const auto started = std::chrono::steady_clock::now();
  const std::uint64_t asked = ctx_.chats.change_stamp();
  ctx_.get_and_read<ReadChatList>(
      api::rest::chat_list(),
      [own = ctx_.own_user_id(), started](model::TextFeed& text) { return read_chat_list_text(text, own, started); },
      [this, generation, number, started, asked](api::ApiResult<ReadChatList> chats) {
        chat_list_read(generation, number, started, asked, std::move(chats));
      },
      [this, number] { return number >= list_shown_; });
}

void ChatList::chat_list_read(std::uint64_t generation, std::uint64_t number,
                              std::chrono::steady_clock::time_point requested, std::uint64_t asked,
                              api::ApiResult<ReadChatList> chats) {
  if (!ctx_.host.session_live(generation)) return;
  // Two lists on their way (reconnects close together) may answer in either order: the list
  // shown came from a request sent after this one, so this answer is older everywhere. The
  // records keep only what events changed since an answer was asked, not what a newer answer
  // brought (a chat created meanwhile would go, a row go back): it is dropped, failed or not.
  if (number < list_shown_) {
    platform::trace("an older chat list's answer came after a newer one: dropped");
    return;
  }
  const bool ok = chats.ok();
  if (ok) list_shown_ = number;
  apply_chat_list(generation, asked, std::move(chats));
  if (ok && ctx_.host.session_live(generation)) {
    platform::trace("chats loaded: " + std::to_string(ctx_.chats.size()) + " in " +
                    std::to_string(ms_between(requested, std::chrono::steady_clock::now())) + " ms");
  }
}

void ChatList::apply_chat_list(std::uint64_t generation, std::uint64_t asked, api::ApiResult<ReadChatList> result) {
  if (!ctx_.host.session_live(generation)) return;
  const bool catch_up = std::exchange(catch_up_after_load_, false);
  if (!result.ok()) {
    ctx_.handle_request_error(result.error());
    if (catch_up) ctx_.open_chat_view->catch_up();
    return;
  }
  // The first list of a session is shown under the default folders until the service's come.
  const bool first = folders_.empty();
  if (first) {
    folders_ = default_folders();
    update_folder_tabs();
  }
  // Rows made from the answer alone show it as it left the service: the records that changed
  // since it was asked keep what changed (and may have moved), so their rows are made from the
  // records, the others' taken as prepared (making all 100 000 again held the window for
  // hundreds of milliseconds).
  prepared_rows_ = std::move(result.value().rows);
  prepared_marks_ = std::move(result.value().marks);
  if (prepared_marks_.size() != prepared_rows_.size()) prepared_marks_.clear();
  for (window::ChatRow& row : prepared_rows_) {
    if (row.avatar.empty()) continue;
    if (ctx_.cached_avatars)
      std::tie(row.avatar, row.has_avatar) = avatar_of(row.avatar, ctx_.cached_avatars);
    else
      row.avatar.clear();
  }
  const std::vector<std::string> changed = ctx_.chats.changed_ids_since(asked);
  changed_since_asked_ = std::unordered_set<std::string_view>(changed.begin(), changed.end());
  if (!changed_since_asked_.empty()) note_prepared_records(result.value().chats, result.value().index);
  ChatStore::Records replaced = ctx_.chats.replace_all(std::move(result.value().chats), asked,
                                                       std::move(result.value().index));
  prepared_rows_.clear();
  prepared_marks_.clear();
  prepared_order_.clear();
  prepared_records_.clear();
  prepared_changed_.clear();
  changed_since_asked_.clear();
  // One task frees them all: on a machine of two cores a second would take the window thread's turn.
  ChatStore::Index former_index = ctx_.chats.take_former_index();
  if (replaced.size() >= kFreeOnWorkerFrom || former_rows_.size() >= kFreeOnWorkerFrom)
    free_on_worker(ctx_.threads.base.run_worker,
                   std::make_shared<std::tuple<ChatStore::Records, ChatRowList, ChatStore::Index>>(
                       std::move(replaced), std::move(former_rows_), std::move(former_index)));
  former_rows_.clear();
  ctx_.open_chat_view->chat_list_answered();
  if (catch_up) ctx_.open_chat_view->catch_up();
  if (first) {
    ctx_.send(api::rest::chat_folders(),
              [this, generation](api::ApiResult<Json> folders) { apply_chat_folders(generation, folders); });
  }
}

void ChatList::note_prepared_records(const ChatStore::Records& answer, const ChatStore::Index& index) {
  prepared_records_.clear();
  prepared_changed_.clear();
  if (answer.size() != prepared_rows_.size() || index.size() != answer.size()) return;
  std::vector<const model::ChatEntry*> changed;
  for (const std::string_view id : changed_since_asked_)
    if (const auto it = index.find(id); it != index.end()) changed.push_back(answer[it->second].get());
  std::sort(changed.begin(), changed.end());
  prepared_records_.reserve(answer.size());
  for (std::size_t r = 0; r < answer.size(); ++r) {
    const model::ChatEntry* record = answer[r].get();
    prepared_records_.push_back(record);
    if (!changed.empty() && std::binary_search(changed.begin(), changed.end(), record))
      prepared_changed_.push_back(static_cast<std::uint32_t>(r));
  }
}

void ChatList::apply_chat_folders(std::uint64_t generation, const api::ApiResult<Json>& result) {
  if (!ctx_.host.session_live(generation) || !result.ok()) return;
  std::vector<ChatFolder> folders = read_chat_folders(result.value());
  // The same folders as shown under (the defaults, mostly): the tabs and the rows stay.
  if (folders.empty() || folders == folders_) return;
  const auto selected = [this]() -> std::optional<ChatFolder> {
    if (selected_folder_ < 0 || static_cast<std::size_t>(selected_folder_) >= folders_.size()) return std::nullopt;
    return folders_[static_cast<std::size_t>(selected_folder_)];
  };
  const std::optional<ChatFolder> shown_before = selected();
  folders_ = std::move(folders);
  update_folder_tabs();
  // The rows are built and compared again only when the folder shown now lets other chats
  // through (or a search ignores folders): for the same rows that cost 7-10 ms of the window
  // thread at 20 000 chats, right after the first list.
  const std::optional<ChatFolder> shown_now = selected();
  const bool same_rows = !search_needle(search_text_).empty() ||
                         (shown_before && shown_now && shown_before->kind == shown_now->kind &&
                          shown_before->chat_ids == shown_now->chat_ids);
  if (same_rows) return;
  refresh_chat_list_view();
}

void ChatList::update_folder_tabs() {
  ctx_.view.set_folder_model(folder_tab_rows(folders_));
  if (selected_folder_ < 0 || static_cast<std::size_t>(selected_folder_) >= folders_.size()) selected_folder_ = 0;
  ctx_.view.set_selected_folder(selected_folder_);
}

void ChatList::apply_chat_flags(const model::ChatEntry& chat) {
  ctx_.view.set_chat_muted(chat.is_muted);
  ctx_.view.set_chat_pinned(chat.is_pinned);
  ctx_.view.set_chat_can_block(chat.kind == "private" && !chat.partner_id.empty());
  ctx_.view.set_chat_can_leave(chat.kind == "group" || chat.kind == "channel");
  ctx_.view.set_chat_blocked(chat.blocked_by_me);
}

void ChatList::reconnected() {
  if (ctx_.chats.empty()) {
    ctx_.open_chat_view->catch_up();
    return;
  }
  catch_up_after_load_ = true;
  load_chat_list();
}

// --- Side area

void ChatList::show_chats_tab() { show_side_tab(0); }

void ChatList::show_side_tab(int tab) { select_side_tab(tab); }

void ChatList::select_side_tab(int tab) {
  ctx_.view.set_current_tab(tab);
  search_text_.clear();
  ctx_.view.set_side_search_text("");
  refresh_chat_list_view();
  load_tab_panel(tab);
}

void ChatList::load_tab_panel(int tab) {
  if (tab == kContactsTab) {
    refresh_contacts_view();
    load_contacts();
  } else if (tab == kCallsTab) {
    refresh_call_log_view();
    load_call_log();
  } else if (tab == kSettingsTab) {
    ctx_.host.settings_tab_opened();
  }
}

void ChatList::session_started() {
  load_chat_list();
  load_tab_panel(ctx_.view.current_tab());
}

void ChatList::side_search_edited(const std::string& text) {
  search_text_ = text;
  ctx_.view.set_side_search_text(text);
  if (ctx_.view.current_tab() == kContactsTab) {
    refresh_contacts_view();
  } else {
    refresh_chat_list_view();
  }
}

void ChatList::folder_selected(int index) {
  selected_folder_ = std::max(index, 0);
  ctx_.view.set_selected_folder(selected_folder_);
  refresh_chat_list_view();
}

void ChatList::open_chat(const std::string& chat_id) {
  if (ctx_.open_chat_id() == chat_id) return;
  ctx_.open_chat_view->open_chat(chat_id);
  const model::ChatEntry* chat = ctx_.chats.find(chat_id);
  apply_chat_flags(chat ? *chat : model::ChatEntry{});
  ctx_.chats.mark_read(chat_id);
}

void ChatList::contact_clicked(const std::string& user_id) {
  for (const ContactEntry& c : contacts_) {
    if (c.id == user_id) {
      ctx_.host.open_user_profile(c.id, c.name, c.avatar_url);
      return;
    }
  }
}

void ChatList::call_log_clicked(const std::string& row_id) {
  const CallLogEntry* call = nullptr;
  for (const CallLogEntry& c : call_log_) {
    if (c.call_id == row_id) {
      call = &c;
      break;
    }
  }
  if (!call) return;
  const CallLogEntry record = *call;
  for (const model::ChatEntry& chat : ctx_.chats) {
    if ((!record.chat_id.empty() && record.chat_id == chat.id) ||
        (!record.partner_id.empty() && record.partner_id == chat.partner_id)) {
      const std::string id = chat.id;
      show_chats_tab();
      open_chat(id);
      return;
    }
  }
  if (!record.partner_id.empty())
    ctx_.host.open_user_profile(record.partner_id, record.partner_name, record.partner_avatar_url);
}

void ChatList::reload_side_list() {
  const int tab = ctx_.view.current_tab();
  if (tab == kContactsTab) {
    load_contacts();
  } else if (tab == kCallsTab) {
    load_call_log();
  } else {
    load_chat_list();
  }
}

}  // namespace zz::chats
