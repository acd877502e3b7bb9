// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#include "window/recording_chats_view.h"

#include <algorithm>
#include <cstddef>

namespace zz::window {

void RecordingChatsView::set_title(const std::string& value) {
  title_ = value;
  record("title", shown(value));
}
void RecordingChatsView::set_online(bool value) {
  online_ = value;
  record("online", shown(value));
}
void RecordingChatsView::set_unread(int value) {
  unread_ = value;
  record("unread", shown(value));
}
void RecordingChatsView::set_items(const std::vector<ItemRow>& value) {
  items_.assign(value.begin(), value.end());
  record("items", shown(value));
}
void RecordingChatsView::set_tabs(const std::vector<TabRow>& value) {
  tabs_.assign(value.begin(), value.end());
  record("tabs", shown(value));
}
void RecordingChatsView::insert_items_row(int index, const ItemRow& row) {
  const auto at = std::clamp<std::ptrdiff_t>(index, 0, static_cast<std::ptrdiff_t>(items_.size()));
  items_.insert(items_.begin() + at, row);
  record("insert_items_row", std::to_string(at));
}
void RecordingChatsView::insert_items_rows(int index, const std::vector<ItemRow>& rows) {
  const auto at = std::clamp<std::ptrdiff_t>(index, 0, static_cast<std::ptrdiff_t>(items_.size()));
  items_.insert(items_.begin() + at, rows.begin(), rows.end());
  record("insert_items_rows", std::to_string(at) + " " + std::to_string(rows.size()));
}
void RecordingChatsView::replace_items_row(int index, const ItemRow& row) {
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return;
  items_[static_cast<std::size_t>(index)] = row;
  record("replace_items_row", std::to_string(index));
}
void RecordingChatsView::remove_items_row(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return;
  items_.erase(items_.begin() + index);
  record("remove_items_row", std::to_string(index));
}
void RecordingChatsView::move_items_row(int from, int to) {
  const auto rows = static_cast<std::ptrdiff_t>(items_.size());
  if (from < 0 || to < 0 || from >= rows || to >= rows || from == to) return;
  if (from > to) std::rotate(items_.begin() + to, items_.begin() + from, items_.begin() + from + 1);
  else std::rotate(items_.begin() + from, items_.begin() + from + 1, items_.begin() + to + 1);
  record("move_items_row", std::to_string(from) + " " + std::to_string(to));
}

bool RecordingChatsView::is_active() const { return active; }
void RecordingChatsView::open_chat_leaving() { record("open_chat_leaving", {}); }

}  // namespace zz::window
