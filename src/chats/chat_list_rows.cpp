// The chat list's rows: made from the records, kept by their place, written to the view one
// changed row at a time (or whole, a slice a turn, when the list is new).

#include "chats/chat_list.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "window/chats_view.h"

namespace zz::chats {


void ChatList::clear_chat_rows() {
  visible_.clear();
  rows_.clear();
  spare_rows_.clear();
  handed_ = 0;
  slicing_ = false;
  ++hand_over_;
  rows_to_write_.clear();
  ctx_.view.set_chat_model({});
}

void ChatList::refresh_chat_list_view() {
  visible_.assign(visible_chat_indices(ctx_.chats.all(), search_needle(search_text_), folders_, selected_folder_),
                  ctx_.chats.size());
  if (!changed_since_asked_.empty()) align_prepared_rows();
  if (prepared_rows_.size() == ctx_.chats.size()) {
    take_prepared_rows();
    if (!show_changed_rows(former_rows_)) show_chat_rows();
  } else {
    fill_chat_rows(rows_.in_order_to_fill(), ctx_.chats.all(), visible_.places(), ctx_.cached_avatars, &spare_rows_);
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
  // One pass over both lists (each is tens of megabytes at 100 000 chats): rows whose marks
  // agree differ at most in their pictures; the others are compared whole.
  std::vector<std::size_t> changed;
  const ChatRowList& rows = rows_;
  for (std::size_t k = 0; k < held.size(); ++k) {
    const window::ChatRow& was = held[k];
    const window::ChatRow& now = rows[k];
    const std::uint64_t mark = held.mark(k);
    if (mark != 0 && mark == rows.mark(k) && was.has_avatar == now.has_avatar && was.avatar == now.avatar) continue;
    if (was.id != now.id) return false;
    if (was == now) continue;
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
  prepared_order_.clear();
  // No row moves: each row is a dozen strings, and a chat that moved up far shifts every row
  // between its two places (moving 100 000 rows twice held the window thread for 11-22 ms).
  // The rows of the changed records are made again in their own storage, the others keep
  // the answer's order, which the store kept for them; the store's order names each by place.
  // Each row is known by its record where those were noted (comparing 100 000 ids and
  // hashing them held it for 9 ms).
  const bool by_record = prepared_records_.size() == rows.size();
  if (!by_record) {
    prepared_changed_.clear();
    for (std::size_t r = 0; r < rows.size(); ++r)
      if (changed_since_asked_.contains(rows[r].id)) prepared_changed_.push_back(static_cast<std::uint32_t>(r));
  }
  const std::vector<std::uint32_t>& spare = prepared_changed_;
  std::vector<std::uint32_t> kept;
  kept.reserve(rows.size());
  for (std::size_t r = 0, c = 0; r < rows.size(); ++r) {
    if (c < spare.size() && spare[c] == r) {
      ++c;
      continue;
    }
    kept.push_back(static_cast<std::uint32_t>(r));
  }
  const auto is_next_kept = [&](std::size_t next, const model::ChatEntry& chat) {
    if (next >= kept.size()) return false;
    return by_record ? prepared_records_[kept[next]] == &chat : rows[kept[next]].id == chat.id;
  };
  std::vector<std::uint32_t> order;
  order.reserve(chats.size());
  std::size_t next_kept = 0;
  std::size_t next_spare = 0;
  for (std::size_t out = 0; out < chats.size(); ++out) {
    const model::ChatEntry& chat = chats[out];
    // The next row kept is this record's when they agree (kept rows are of unchanged chats
    // only), so the changed ones are looked up only where they do not.
    if (is_next_kept(next_kept, chat)) {
      order.push_back(kept[next_kept++]);
    } else if (changed_since_asked_.contains(chat.id)) {
      std::uint32_t at = 0;
      if (next_spare < spare.size()) {
        at = spare[next_spare++];
      } else {
        at = static_cast<std::uint32_t>(rows.size());
        rows.emplace_back();
        if (!prepared_marks_.empty()) prepared_marks_.push_back(0);
      }
      assign_chat_row(rows[at], chat, ctx_.cached_avatars);
      if (at < prepared_marks_.size()) prepared_marks_[at] = 0;
      order.push_back(at);
    } else {
      rows.clear();  // not the answer's records: the rows are made from them
      return;
    }
  }
  if (next_kept != kept.size()) {
    rows.clear();
    return;
  }
  if (next_spare != spare.size()) {
    // Chats removed meanwhile left rows no record names (rare): the rest are put in order.
    std::vector<window::ChatRow> in_order;
    in_order.reserve(order.size());
    for (const std::uint32_t at : order) in_order.push_back(std::move(rows[at]));
    rows = std::move(in_order);
    prepared_marks_.clear();
    return;
  }
  prepared_order_ = std::move(order);
}

void ChatList::take_prepared_rows() {
  std::vector<std::uint32_t> order = std::exchange(prepared_order_, {});
  if (visible_.size() == prepared_rows_.size()) {
    // Every chat shown: visible_ counts them in order.
    former_rows_ = order.empty() ? rows_.replace(std::move(prepared_rows_), std::move(prepared_marks_))
                                 : rows_.replace(std::move(prepared_rows_), order, std::move(prepared_marks_));
  } else {
    std::vector<window::ChatRow> shown;
    shown.reserve(visible_.size());
    std::vector<std::uint64_t> marks;
    if (!prepared_marks_.empty()) marks.reserve(visible_.size());
    for (std::size_t k = 0; k < visible_.size(); ++k) {
      const std::size_t i = visible_[k];
      const std::size_t at = order.empty() ? i : order[i];
      shown.push_back(std::move(prepared_rows_[at]));
      if (!prepared_marks_.empty()) marks.push_back(prepared_marks_[at]);
    }
    former_rows_ = rows_.replace(std::move(shown), std::move(marks));
  }
  prepared_rows_ = {};
  prepared_marks_ = {};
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
  for (const std::size_t index : indices) {
    const std::size_t k = visible_.lower_bound(index);
    const bool was_shown = visible_.shown_at(k, index);
    if (was_shown != chat_visible(store[index], needle, folders_, selected_folder_)) {
      // It now passes the filter it did not, or fails it: the list as a whole.
      refresh_chat_list_view();
      return;
    }
    if (!was_shown) continue;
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
  const std::size_t k = visible_.lower_bound(index);
  const bool was_shown = visible_.shown_at(k, index);
  if (rows_.size() != visible_.size() ||
      was_shown != chat_visible(chat, search_needle(search_text_), folders_, selected_folder_)) {
    refresh_chat_list_view();
    return;
  }
  if (!was_shown) {
    refresh_status();
    return;
  }
  assign_chat_row(rows_[k], chat, ctx_.cached_avatars);
  // The one row, not the list: a whole write has the view compare every row it holds (60 ms a
  // message at 100 000 chats). A row past those handed over goes with its slice as it is now.
  if (k < handed_) write_row(k);
  refresh_status();
}

void ChatList::move_chat_row(std::size_t from, std::size_t to) {
  const std::size_t shown_at = visible_.lower_bound(from);
  const bool was_shown = visible_.shown_at(shown_at, from);
  const std::size_t insert_at = visible_.lower_bound(to);
  const model::ChatEntry& chat = ctx_.chats[to];
  // Rows that no longer match the list (it was replaced without a redraw) are built anew.
  if (rows_.size() != visible_.size() || (!visible_.empty() && visible_.back() >= ctx_.chats.size()) ||
      (was_shown && rows_[shown_at].id != chat.id)) {
    refresh_chat_list_view();
    return;
  }
  // Its own row may now pass a filter it did not (unread) or fail one it passed.
  const bool shown = chat_visible(chat, search_needle(search_text_), folders_, selected_folder_);
  // The window is told only the row that moved, came or went, not the list: a whole write has
  // the view compare every row it holds (60 ms a message at 100 000 chats). The view holds the
  // first handed_ rows; those past them go with their slice as they are then.
  if (was_shown && shown) {
    // The chats from `to` up to its old place moved down by one; the others kept their places.
    visible_.moved_up(shown_at, insert_at, to);
    rows_.move_up(shown_at, insert_at);
    assign_chat_row(rows_[insert_at], chat, ctx_.cached_avatars);
    if (shown_at < handed_) {
      if (insert_at != shown_at) ctx_.view.move_chat_model_row(static_cast<int>(shown_at), static_cast<int>(insert_at));
      write_row(insert_at);
    } else if (insert_at < handed_) {
      ctx_.view.insert_chat_model_row(static_cast<int>(insert_at), rows_[insert_at]);
      ++handed_;
    }
  } else if (was_shown) {
    visible_.moved_out(shown_at, insert_at);
    rows_.erase(shown_at);
    if (shown_at < handed_) {
      ctx_.view.remove_chat_model_row(static_cast<int>(shown_at));
      --handed_;
    }
  } else if (shown) {
    // Every row before it was handed over: it goes now, whether slices are still to come or not.
    const bool handed_all = handed_ == rows_.size();
    visible_.moved_in(shown_at, insert_at, to);
    rows_.insert(insert_at, make_chat_row(chat, ctx_.cached_avatars));
    if (insert_at < handed_ || handed_all) {
      ctx_.view.insert_chat_model_row(static_cast<int>(insert_at), rows_[insert_at]);
      ++handed_;
    }
  } else {
    visible_.moved_past(shown_at, insert_at);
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
    const std::size_t k = visible_.lower_bound(*index);
    if (!visible_.shown_at(k, *index)) continue;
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

}  // namespace zz::chats
