#include "chats/chat_list.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "model/format.h"
#include "model/json_access.h"
#include "model/text.h"
#include "platform/memory.h"
#include "platform/trace.h"
#include "window/chats_view.h"

namespace zz::chats {

namespace {

constexpr std::size_t kRecentMessageIds = 4096;
constexpr int kContactsTab = 1;
constexpr int kCallsTab = 2;
constexpr int kSettingsTab = 3;

std::string one_line(std::string_view text) { return model::line_breaks_to_spaces(text); }

// The characters of a new message that the window's reader or the desktop is told.
constexpr std::size_t kToldLength = 200;

// Moves element `from` up to `to` (to <= from), the ones between one place down. Each
// element moves once (std::rotate swaps, three moves each).
template <typename T>
void move_up(std::vector<T>& v, std::size_t from, std::size_t to) {
  if (from == to) return;
  T moving = std::move(v[from]);
  std::move_backward(v.begin() + static_cast<std::ptrdiff_t>(to), v.begin() + static_cast<std::ptrdiff_t>(from),
                     v.begin() + static_cast<std::ptrdiff_t>(from) + 1);
  v[to] = std::move(moving);
}

long long ms_between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

}  // namespace

std::string deleted_message_id(const Json& payload) {
  if (const Json* m = model::json_member(payload, "messageId")) return model::json_text(*m);
  if (const Json* m = model::json_member(payload, "_id")) return model::json_text(*m);
  return model::json_text(payload);
}

const Json& unwrap_message_payload(const Json& payload) {
  if (const Json* message = model::json_member(payload, "message")) return *message;
  if (const Json* data = model::json_member(payload, "data")) {
    if (const Json* message = model::json_member(*data, "message")) return *message;
  }
  return payload;
}

ArrivedMessage read_arrived_message(const Json& payload) {
  ArrivedMessage read{model::read_message_entry(unwrap_message_payload(payload)), {}};
  if (read.entry) read.preview_line = one_line(read.entry->preview);
  return read;
}

ChatList::ChatList(ChatsContext& ctx) : ctx_(ctx) {}

void ChatList::session_ended() {
  head_start_.reset();
  catch_up_after_load_ = false;
  folders_.clear();
  selected_folder_ = 0;
  search_text_.clear();
  visible_.clear();
  rows_.clear();
  spare_rows_.clear();
  handed_ = 0;
  slicing_ = false;
  ++hand_over_;
  contacts_.clear();
  call_log_.clear();
  recent_ids_.clear();
  recent_id_set_.clear();
  rows_to_write_.clear();
  ctx_.view.set_chat_model({});
  ctx_.view.set_folder_model({});
  ctx_.view.set_selected_folder(0);
  ctx_.view.set_contact_model({});
  ctx_.view.set_call_log_model({});
  ctx_.view.set_side_search_text("");
  ctx_.view.set_contacts_loading(false);
  ctx_.view.set_call_log_loading(false);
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
      });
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
  for (window::ChatRow& row : prepared_rows_) {
    if (row.avatar.empty()) continue;
    if (ctx_.cached_avatars)
      std::tie(row.avatar, row.has_avatar) = avatar_of(row.avatar, ctx_.cached_avatars);
    else
      row.avatar.clear();
  }
  const std::vector<std::string> changed = ctx_.chats.changed_ids_since(asked);
  changed_since_asked_ = std::unordered_set<std::string_view>(changed.begin(), changed.end());
  ChatStore::Records replaced = ctx_.chats.replace_all(std::move(result.value().chats), asked,
                                                       std::move(result.value().index));
  prepared_rows_.clear();
  changed_since_asked_.clear();
  // One task frees both: on a machine of two cores a second would take the window thread's turn.
  if (replaced.size() >= kFreeOnWorkerFrom || former_rows_.size() >= kFreeOnWorkerFrom)
    free_on_worker(ctx_.threads.base.run_worker, std::make_shared<std::pair<ChatStore::Records, ChatRowList>>(
                                                     std::move(replaced), std::move(former_rows_)));
  former_rows_.clear();
  ctx_.open_chat_view->chat_list_answered();
  if (catch_up) ctx_.open_chat_view->catch_up();
  if (first) {
    ctx_.send(api::rest::chat_folders(),
              [this, generation](api::ApiResult<Json> folders) { apply_chat_folders(generation, folders); });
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

void ChatList::refresh_chat_list_view() {
  visible_ = visible_chat_indices(ctx_.chats.all(), search_needle(search_text_), folders_, selected_folder_);
  if (!changed_since_asked_.empty()) align_prepared_rows();
  if (prepared_rows_.size() == ctx_.chats.size()) {
    take_prepared_rows();
    if (!show_changed_rows(former_rows_)) show_chat_rows();
  } else {
    fill_chat_rows(rows_.in_order(), ctx_.chats.all(), visible_, ctx_.cached_avatars, &spare_rows_);
    show_chat_rows();
  }
  refresh_status();
}

namespace {

// Past this many changed rows a list goes to the view whole: each row written alone is a
// notice to the list view.
constexpr std::size_t kMostRowsChangedOneByOne = 256;

}  // namespace

bool ChatList::show_changed_rows(const ChatRowList& held) {
  if (slicing_ || handed_ != held.size() || held.size() != rows_.size()) return false;
  want_shown_avatars();
  // One pass over both lists (each is tens of megabytes at 100 000 chats).
  std::vector<std::size_t> changed;
  for (std::size_t k = 0; k < held.size(); ++k) {
    if (held[k].id != rows_[k].id) return false;
    if (held[k] == rows_[k]) continue;
    if (changed.size() == kMostRowsChangedOneByOne) return false;
    changed.push_back(k);
  }
  ++hand_over_;  // nothing of an earlier hand-over is left to come
  for (const std::size_t k : changed) ctx_.view.replace_chat_model_row(static_cast<int>(k), rows_[k]);
  return true;
}

void ChatList::align_prepared_rows() {
  const model::ChatRange chats = ctx_.chats.all();
  std::vector<window::ChatRow>& rows = prepared_rows_;
  // In place (a second list of 100 000 rows is tens of megabytes of new pages): the rows of
  // the changed records go, the others close up in the answer's order, which the store kept
  // for them; then, from the end, each record takes its row or one made from it.
  std::size_t kept = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (changed_since_asked_.contains(rows[r].id)) continue;
    if (kept != r) rows[kept] = std::move(rows[r]);
    ++kept;
  }
  if (chats.size() < kept) {
    rows.clear();  // not the answer's records: the rows are made from them
    return;
  }
  if (chats.size() > rows.size()) rows.resize(chats.size());
  for (std::size_t out = chats.size(); out > 0;) {
    --out;
    const model::ChatEntry& chat = chats[out];
    if (changed_since_asked_.contains(chat.id)) {
      assign_chat_row(rows[out], chat, ctx_.cached_avatars);
    } else if (kept > 0 && rows[kept - 1].id == chat.id) {
      if (kept - 1 != out) rows[out] = std::move(rows[kept - 1]);
      --kept;
    } else {
      rows.clear();
      return;
    }
  }
  if (kept != 0) {
    rows.clear();
    return;
  }
  rows.resize(chats.size());
}

void ChatList::take_prepared_rows() {
  std::vector<window::ChatRow> shown;
  if (visible_.size() == prepared_rows_.size()) {
    shown = std::move(prepared_rows_);  // every chat shown: visible_ counts them in order
  } else {
    shown.reserve(visible_.size());
    for (const std::size_t i : visible_) shown.push_back(std::move(prepared_rows_[i]));
  }
  prepared_rows_ = {};
  former_rows_ = rows_.replace(std::move(shown));
}

namespace {

// A screen of rows either side of those in sight: a turn of the wheel finds their pictures.
constexpr std::size_t kAvatarMargin = 15;
constexpr std::size_t kMostRowsInSight = 100;

// The rows an empty view takes in one turn of the window thread (the first list of a
// session): the window's model packing 20 000 rows took 19-37 ms of the turn that also
// replaces the records, before the frame that lays them out. The first slice fills the screen
// many times over; the rest follow one slice a turn, so frames and input come in between.
constexpr std::size_t kChatRowsPerTurn = 2000;
// The very first slice is smaller still: it shares its turn with the records' replacement, and
// the frame that first lays out the list's rows follows it at once; a few screens of rows are
// all that frame shows.
constexpr std::size_t kFirstChatRows = 250;

}  // namespace

void ChatList::show_chat_rows() {
  want_shown_avatars();
  const std::uint64_t turn = ++hand_over_;
  // An empty view takes a long list a slice a turn; one still taking slices keeps the rows it
  // has and goes on. A view holding rows takes the list as changes to them.
  const std::size_t now = handed_ == 0 ? kFirstChatRows : std::max(kChatRowsPerTurn, handed_);
  if ((handed_ == 0 || slicing_) && now < rows_.size() && ctx_.threads.single_shot) {
    ctx_.view.set_chat_model(std::vector<window::ChatRow>(rows_.in_order().begin(),
                                                          rows_.in_order().begin() + static_cast<std::ptrdiff_t>(now)));
    handed_ = now;
    slicing_ = true;
    hand_over_later(turn);
    return;
  }
  ctx_.view.set_chat_model(rows_.in_order());
  handed_ = rows_.size();
  slicing_ = false;
}

void ChatList::hand_over_later(std::uint64_t turn) {
  ctx_.after(std::chrono::milliseconds(0), [this, turn] {
    // A later write handed the rows as they are now, or the session ended.
    if (turn != hand_over_ || handed_ >= rows_.size()) return;
    const std::size_t n = std::min(kChatRowsPerTurn, rows_.size() - handed_);
    const auto from = rows_.in_order().begin() + static_cast<std::ptrdiff_t>(handed_);
    ctx_.view.insert_chat_model_rows(static_cast<int>(handed_),
                                     std::vector<window::ChatRow>(from, from + static_cast<std::ptrdiff_t>(n)));
    handed_ += n;
    slicing_ = handed_ < rows_.size();
    if (slicing_) hand_over_later(turn);
  });
}

void ChatList::show_avatar_rows() {
  if (!want_shown_avatars()) return;
  // Rows past those handed over go with their slice as they are now.
  for (const std::size_t k : avatar_rows_)
    if (k < handed_) ctx_.view.replace_chat_model_row(static_cast<int>(k), rows_[k]);
}

bool ChatList::want_shown_avatars() {
  avatar_rows_.clear();
  if (!ctx_.avatars || rows_.size() != visible_.size()) return false;
  const std::size_t from = shown_first_ > kAvatarMargin ? shown_first_ - kAvatarMargin : 0;
  const std::size_t to = std::min(rows_.size(), shown_last_ + kAvatarMargin + 1);
  for (std::size_t k = from; k < to; ++k) {
    window::ChatRow& row = rows_[k];
    const model::ChatEntry& chat = ctx_.chats[visible_[k]];
    if (row.has_avatar || chat.avatar.empty()) continue;
    auto [key, shown] = avatar_of(chat.avatar, ctx_.avatars);
    if (!shown) continue;
    row.avatar = std::move(key);
    row.has_avatar = true;
    avatar_rows_.push_back(k);
  }
  return !avatar_rows_.empty();
}

void ChatList::chat_rows_shown(int first, int last) {
  if (first < 0 || last < first) return;
  // No screen shows more rows than this: a larger range is a view not laid out yet, whose
  // top is all that is known.
  const auto most = static_cast<std::size_t>(first) + kMostRowsInSight;
  if (shown_first_ == static_cast<std::size_t>(first) && shown_last_ == std::min(static_cast<std::size_t>(last), most))
    return;
  shown_first_ = static_cast<std::size_t>(first);
  shown_last_ = std::min(static_cast<std::size_t>(last), most);
  show_avatar_rows();
}

void ChatList::chat_avatar_arrived() { show_avatar_rows(); }

void ChatList::show_row_samples(std::size_t count) {
  std::vector<window::ChatRow> rows;
  if (count > 0 && wants_row_samples()) {
    rows = chat_row_samples();
    rows.resize(std::min(count, rows.size()));
  }
  ctx_.view.set_chat_row_samples(rows);
}

// --- The records' views

void ChatList::chats_replaced() {
  refresh_chat_list_view();
  if (const std::optional<std::string> open_id = ctx_.open_chat_id()) {
    if (const model::ChatEntry* open = ctx_.chats.find(*open_id)) apply_chat_flags(*open);
  }
}

void ChatList::chat_changed(const ChatChange& change) {
  if (change.moved_from) {
    move_chat_row(*change.moved_from, change.index);
  } else {
    refresh_chat_row(change.index);
  }
  if (ctx_.open_chat_id() == change.chat.id) apply_chat_flags(change.chat);
}

void ChatList::chats_changed(const ChatStore& store, const std::vector<std::size_t>& indices, ChatFields) {
  if (rows_.size() != visible_.size()) {
    refresh_chat_list_view();
    return;
  }
  // One pass over both ascending lists; each row shown is made again once. Written to the
  // view one by one: a whole-list write has the view compare every row it holds, and a long
  // list of them held the window for tens of milliseconds each time.
  const std::string needle = search_needle(search_text_);
  std::vector<std::size_t> changed;
  auto it = visible_.begin();
  for (const std::size_t index : indices) {
    it = std::lower_bound(it, visible_.end(), index);
    const bool was_shown = it != visible_.end() && *it == index;
    if (was_shown != chat_visible(store[index], needle, folders_, selected_folder_)) {
      // It now passes the filter it did not, or fails it: the list as a whole.
      refresh_chat_list_view();
      return;
    }
    if (!was_shown) continue;
    const auto k = static_cast<std::size_t>(it - visible_.begin());
    assign_chat_row(rows_[k], store[index], ctx_.cached_avatars);
    changed.push_back(k);
  }
  // Rows past those the view holds go with their slice as they are now.
  for (const std::size_t k : changed)
    if (k < handed_) write_row(k);
  if (const std::optional<std::string> open_id = ctx_.open_chat_id()) {
    const std::optional<std::size_t> open = store.index_of(*open_id);
    if (open && std::binary_search(indices.begin(), indices.end(), *open)) apply_chat_flags(store[*open]);
  }
  refresh_status();
}

void ChatList::chat_removed(const std::string&) {
  // The open chat's view closes the chat when it was open (a view of the records too).
  refresh_chat_list_view();
}

void ChatList::refresh_chat_row(std::size_t index) {
  const model::ChatEntry& chat = ctx_.chats[index];
  auto it = std::lower_bound(visible_.begin(), visible_.end(), index);
  const bool was_shown = it != visible_.end() && *it == index;
  if (rows_.size() != visible_.size() ||
      was_shown != chat_visible(chat, search_needle(search_text_), folders_, selected_folder_)) {
    refresh_chat_list_view();
    return;
  }
  if (!was_shown) {
    refresh_status();
    return;
  }
  const auto k = static_cast<std::size_t>(it - visible_.begin());
  assign_chat_row(rows_[k], chat, ctx_.cached_avatars);
  // The one row, not the list: a whole write has the view compare every row it holds (60 ms a
  // message at 100 000 chats). A row past those handed over goes with its slice as it is now.
  if (k < handed_) write_row(k);
  refresh_status();
}

void ChatList::move_chat_row(std::size_t from, std::size_t to) {
  auto it = std::lower_bound(visible_.begin(), visible_.end(), from);
  const auto shown_at = static_cast<std::size_t>(it - visible_.begin());
  const bool was_shown = it != visible_.end() && *it == from;
  const auto insert_at =
      static_cast<std::size_t>(std::lower_bound(visible_.begin(), visible_.end(), to) - visible_.begin());
  const model::ChatEntry& chat = ctx_.chats[to];
  // Rows that no longer match the list (it was replaced without a redraw) are built anew.
  if (rows_.size() != visible_.size() || (!visible_.empty() && visible_.back() >= ctx_.chats.size()) ||
      (was_shown && rows_[shown_at].id != chat.id)) {
    refresh_chat_list_view();
    return;
  }
  // The chats from `to` up to its old place moved down by one; the others kept their places.
  for (std::size_t p = insert_at; p < shown_at; ++p) ++visible_[p];
  // Its own row may now pass a filter it did not (unread) or fail one it passed.
  const bool shown = chat_visible(chat, search_needle(search_text_), folders_, selected_folder_);
  // The window is told only the row that moved, came or went, not the list: a whole write has
  // the view compare every row it holds (60 ms a message at 100 000 chats). The view holds the
  // first handed_ rows; those past them go with their slice as they are then.
  if (was_shown && shown) {
    // Only the rows between move, each once.
    move_up(visible_, shown_at, insert_at);
    rows_.move_up(shown_at, insert_at);
    visible_[insert_at] = to;
    assign_chat_row(rows_[insert_at], chat, ctx_.cached_avatars);
    if (shown_at < handed_) {
      if (insert_at != shown_at) ctx_.view.move_chat_model_row(static_cast<int>(shown_at), static_cast<int>(insert_at));
      write_row(insert_at);
    } else if (insert_at < handed_) {
      ctx_.view.insert_chat_model_row(static_cast<int>(insert_at), rows_[insert_at]);
      ++handed_;
    }
  } else if (was_shown) {
    visible_.erase(visible_.begin() + static_cast<std::ptrdiff_t>(shown_at));
    rows_.erase(shown_at);
    if (shown_at < handed_) {
      ctx_.view.remove_chat_model_row(static_cast<int>(shown_at));
      --handed_;
    }
  } else if (shown) {
    // Every row before it was handed over: it goes now, whether slices are still to come or not.
    const bool handed_all = handed_ == rows_.size();
    visible_.insert(visible_.begin() + static_cast<std::ptrdiff_t>(insert_at), to);
    rows_.insert(insert_at, make_chat_row(chat, ctx_.cached_avatars));
    if (insert_at < handed_ || handed_all) {
      ctx_.view.insert_chat_model_row(static_cast<int>(insert_at), rows_[insert_at]);
      ++handed_;
    }
  }
  refresh_status();
}

void ChatList::begin_changes() { ++changes_open_; }

void ChatList::end_changes() {
  if (changes_open_ == 0 || --changes_open_ > 0) return;
  // Each row once, where it stands now (it may have moved again after it changed).
  for (const std::string& id : rows_to_write_) {
    const std::optional<std::size_t> index = ctx_.chats.index_of(id);
    if (!index) continue;
    const auto it = std::lower_bound(visible_.begin(), visible_.end(), *index);
    if (it == visible_.end() || *it != *index) continue;
    const auto k = static_cast<std::size_t>(it - visible_.begin());
    if (k < handed_ && k < rows_.size() && rows_[k].id == id)
      ctx_.view.replace_chat_model_row(static_cast<int>(k), rows_[k]);
  }
  rows_to_write_.clear();
  if (std::exchange(status_to_write_, false)) ctx_.host.refresh_connection_status();
}

void ChatList::write_row(std::size_t k) {
  if (changes_open_ > 0) {
    rows_to_write_.insert(rows_[k].id);
    return;
  }
  ctx_.view.replace_chat_model_row(static_cast<int>(k), rows_[k]);
}

void ChatList::refresh_status() {
  if (changes_open_ > 0) {
    status_to_write_ = true;
    return;
  }
  ctx_.host.refresh_connection_status();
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

// --- Contacts

void ChatList::load_contacts() {
  ctx_.view.set_contacts_loading(true);
  const std::uint64_t g = ctx_.host.session_generation();
  ctx_.get_and_read<std::vector<ContactEntry>>(
      api::rest::contacts(), [now = ctx_.host.now()](model::TextFeed& text) { return read_contacts_answer(text, now); },
      [this, g](api::ApiResult<std::vector<ContactEntry>> contacts) { apply_contacts(g, std::move(contacts)); });
}

void ChatList::apply_contacts(std::uint64_t generation, api::ApiResult<std::vector<ContactEntry>> result) {
  if (!ctx_.host.session_live(generation)) return;
  ctx_.view.set_contacts_loading(false);
  if (!result.ok()) {
    ctx_.handle_request_error(result.error());
    return;
  }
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
  ctx_.send(api::rest::call_history(), [this, g](api::ApiResult<Json> result) { apply_call_history(g, result); });
}

void ChatList::apply_call_history(std::uint64_t generation, const api::ApiResult<Json>& result) {
  if (!ctx_.host.session_live(generation)) return;
  ctx_.view.set_call_log_loading(false);
  // Anything but a list of call records (or a list of nothing but junk) is a failure: the
  // calls shown stay.
  auto calls = api::answer_records(
      result, [now = ctx_.host.now()](const Json& answer) { return read_call_history(answer, now); });
  if (!calls) {
    ctx_.handle_request_error(calls.error());
    return;
  }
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

// --- Socket events

bool ChatList::remember_message(const std::string& message_id) {
  if (!recent_id_set_.insert(message_id).second) return false;
  recent_ids_.push_back(message_id);
  if (recent_ids_.size() > kRecentMessageIds) {
    recent_id_set_.erase(recent_ids_.front());
    recent_ids_.pop_front();
  }
  return true;
}

void ChatList::message_event(const Json& payload) { message_arrived(read_arrived_message(payload)); }

void ChatList::message_arrived(ArrivedMessage message) {
  std::optional<model::MessageEntry>& entry = message.entry;
  if (!entry) return;
  // The same message comes as "message" and as "receive_message", and may be delivered again.
  if (!remember_message(entry->id)) return;
  const bool mine = !entry->sender_id.empty() && entry->sender_id == ctx_.own_user_id();
  const bool active = ctx_.view.is_active();
  std::optional<std::size_t> index = ctx_.chats.index_of(entry->chat_id);
  if (!mine) {
    const bool muted = index && ctx_.chats[*index].is_muted;
    if (!muted) {
      std::string title = index && !ctx_.chats[*index].title.empty() ? ctx_.chats[*index].title : "Новое сообщение";
      // What is told is the first characters on one line: only those of a message of
      // megabytes are copied and joined (one_line keeps every character in its place).
      const std::string_view preview = model::utf8_prefix(entry->preview, kToldLength);
      std::string body = entry->sender_name.empty() || entry->sender_name == title
                             ? std::string(preview)
                             : model::shown_name(entry->sender_name) + ": " + std::string(preview);
      title = model::shown_name(title);
      body = std::string(model::utf8_prefix(one_line(body), kToldLength));
      // In the window a screen reader hears it; away from it the desktop tells it.
      ctx_.host.announce_message(title + ": " + body);
      if (!active) ctx_.host.notify_message(title, body, entry->chat_id);
    }
  }
  // The record's line is made before the message is handed to the open chat, which keeps it.
  std::optional<LastMessage> last;
  if (index) {
    last = LastMessage{entry->id, mine ? "Вы: " + message.preview_line : std::move(message.preview_line),
                       entry->created_at, model::format_local_time_at(entry->created_at, true, ctx_.host.now())};
  }
  const std::string chat_id = entry->chat_id;
  const bool read_now = ctx_.open_chat_view->message_arrived(std::move(*entry));
  if (!last) {
    load_chat_list();
    return;
  }
  ctx_.chats.message_arrived(chat_id, std::move(*last), !mine && !read_now);
}

void ChatList::message_edited_event(const Json& payload) {
  std::optional<model::MessageEntry> edited = model::read_message_entry(payload);
  if (!edited) return;
  last_message_edited(*edited);
  ctx_.open_chat_view->message_edited(*edited);
}

void ChatList::message_deleted_event(const Json& payload) {
  const std::string id = deleted_message_id(payload);
  if (id.empty()) return;
  const std::optional<model::MessageEntry> previous = ctx_.open_chat_view->message_deleted(id);
  message_removed(id, previous);
}

void ChatList::message_unpinned(const std::string& chat_id, const std::string& message_id) {
  ctx_.chats.change(chat_id, ChatField::pinned_messages, [&](model::ChatEntry& c) {
    std::erase_if(c.pinned_messages, [&](const model::PinnedMessage& p) { return p.message_id == message_id; });
  });
}

void ChatList::last_message_edited(const model::MessageEntry& edited) {
  auto index = ctx_.chats.chat_with_last_message(edited.id);
  if (!index) return;
  const std::string own = ctx_.own_user_id();
  const bool mine = !own.empty() && edited.sender_id == own;
  // The list's line of an own message keeps its "Вы: ".
  const bool marked = ctx_.chats[*index].preview.rfind("Вы: ", 0) == 0;
  const std::string chat_id = ctx_.chats[*index].id;
  ctx_.chats.change(chat_id, ChatField::last_message, [&](model::ChatEntry& c) {
    c.preview = (mine || marked ? "Вы: " : "") + one_line(edited.preview);
  });
}

void ChatList::message_removed(const std::string& message_id, const std::optional<model::MessageEntry>& previous) {
  // The delete event names no chat, and the service need not send a new pinned list: a bar
  // left showing the message would only lead to "not found".
  std::vector<std::string> pinned_in;
  for (const model::ChatEntry& c : ctx_.chats)
    if (std::ranges::any_of(c.pinned_messages,
                            [&](const model::PinnedMessage& p) { return p.message_id == message_id; }))
      pinned_in.push_back(c.id);
  for (const std::string& chat_id : pinned_in) message_unpinned(chat_id, message_id);

  auto index = ctx_.chats.chat_with_last_message(message_id);
  if (!index) return;
  if (!previous || previous->chat_id != ctx_.chats[*index].id) {
    // What comes before it (and whether it was unread) only the service knows.
    load_chat_list();
    return;
  }
  const std::string own = ctx_.own_user_id();
  const bool mine = !own.empty() && previous->sender_id == own;
  const std::string chat_id = ctx_.chats[*index].id;
  // Unread messages are the newest ones: while any is counted, the last one (not the user's
  // own) was among them.
  const bool deleted_was_mine = ctx_.chats[*index].preview.rfind("Вы: ", 0) == 0;
  ctx_.chats.change(chat_id, ChatField::last_message | ChatField::unread, [&](model::ChatEntry& c) {
    if (!deleted_was_mine && c.unread_count > 0) --c.unread_count;
    c.preview = (mine ? "Вы: " : "") + one_line(previous->preview);
    c.last_message_id = previous->id;
    if (!previous->created_at.empty()) {
      c.time_source = previous->created_at;
      c.time_text = model::format_local_time_at(previous->created_at, true, ctx_.host.now());
    }
  });
}

void ChatList::pinned_update(const Json& payload) {
  const Json* id_value = model::json_member(payload, "chatId");
  const std::string chat_id = id_value ? model::json_text(*id_value) : std::string();
  if (chat_id.empty()) return;
  const Json* pinned = model::json_member(payload, "pinnedMessages");
  ctx_.chats.change(chat_id, ChatField::pinned_messages, [&](model::ChatEntry& c) {
    c.pinned_messages = model::read_pinned_messages(pinned ? *pinned : Json());
  });
}



}  // namespace zz::chats
