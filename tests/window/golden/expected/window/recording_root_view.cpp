// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#include "window/recording_root_view.h"

#include <algorithm>
#include <cstddef>

namespace zz::window {

void RecordingRootView::set_title(const std::string& value) {
  title_ = value;
  record("title", shown(value));
}
void RecordingRootView::set_online(bool value) {
  online_ = value;
  record("online", shown(value));
}
void RecordingRootView::set_unread(int value) {
  unread_ = value;
  record("unread", shown(value));
}
void RecordingRootView::set_volume(float value) {
  volume_ = value;
  record("volume", shown(value));
}
void RecordingRootView::set_choices(const std::vector<std::string>& value) {
  choices_ = value;
  record("choices", shown(value));
}
void RecordingRootView::set_items(const std::vector<ItemRow>& value) {
  items_.assign(value.begin(), value.end());
  record("items", shown(value));
}
void RecordingRootView::set_tabs(const std::vector<TabRow>& value) {
  tabs_.assign(value.begin(), value.end());
  record("tabs", shown(value));
}
void RecordingRootView::insert_items_row(int index, const ItemRow& row) {
  const auto at = std::clamp<std::ptrdiff_t>(index, 0, static_cast<std::ptrdiff_t>(items_.size()));
  items_.insert(items_.begin() + at, row);
  record("insert_items_row", std::to_string(at));
}
void RecordingRootView::insert_items_rows(int index, const std::vector<ItemRow>& rows) {
  const auto at = std::clamp<std::ptrdiff_t>(index, 0, static_cast<std::ptrdiff_t>(items_.size()));
  items_.insert(items_.begin() + at, rows.begin(), rows.end());
  record("insert_items_rows", std::to_string(at) + " " + std::to_string(rows.size()));
}
void RecordingRootView::replace_items_row(int index, const ItemRow& row) {
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return;
  items_[static_cast<std::size_t>(index)] = row;
  record("replace_items_row", std::to_string(index));
}
void RecordingRootView::remove_items_row(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return;
  items_.erase(items_.begin() + index);
  record("remove_items_row", std::to_string(index));
}
void RecordingRootView::move_items_row(int from, int to) {
  const auto rows = static_cast<std::ptrdiff_t>(items_.size());
  if (from < 0 || to < 0 || from >= rows || to >= rows || from == to) return;
  if (from > to) std::rotate(items_.begin() + to, items_.begin() + from, items_.begin() + from + 1);
  else std::rotate(items_.begin() + from, items_.begin() + from + 1, items_.begin() + to + 1);
  record("move_items_row", std::to_string(from) + " " + std::to_string(to));
}
void RecordingRootView::insert_tabs_row(int index, const TabRow& row) {
  const auto at = std::clamp<std::ptrdiff_t>(index, 0, static_cast<std::ptrdiff_t>(tabs_.size()));
  tabs_.insert(tabs_.begin() + at, row);
  record("insert_tabs_row", std::to_string(at));
}
void RecordingRootView::insert_tabs_rows(int index, const std::vector<TabRow>& rows) {
  const auto at = std::clamp<std::ptrdiff_t>(index, 0, static_cast<std::ptrdiff_t>(tabs_.size()));
  tabs_.insert(tabs_.begin() + at, rows.begin(), rows.end());
  record("insert_tabs_rows", std::to_string(at) + " " + std::to_string(rows.size()));
}
void RecordingRootView::replace_tabs_row(int index, const TabRow& row) {
  if (index < 0 || static_cast<std::size_t>(index) >= tabs_.size()) return;
  tabs_[static_cast<std::size_t>(index)] = row;
  record("replace_tabs_row", std::to_string(index));
}
void RecordingRootView::remove_tabs_row(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= tabs_.size()) return;
  tabs_.erase(tabs_.begin() + index);
  record("remove_tabs_row", std::to_string(index));
}
void RecordingRootView::move_tabs_row(int from, int to) {
  const auto rows = static_cast<std::ptrdiff_t>(tabs_.size());
  if (from < 0 || to < 0 || from >= rows || to >= rows || from == to) return;
  if (from > to) std::rotate(tabs_.begin() + to, tabs_.begin() + from, tabs_.begin() + from + 1);
  else std::rotate(tabs_.begin() + from, tabs_.begin() + from + 1, tabs_.begin() + to + 1);
  record("move_tabs_row", std::to_string(from) + " " + std::to_string(to));
}

bool RecordingRootView::is_active() const { return active; }
bool RecordingRootView::show() {
  record("show", {});
  return show_result;
}
void RecordingRootView::hide() { record("hide", {}); }
void RecordingRootView::alert() { record("alert", {}); }
void RecordingRootView::focus_composer_input() { record("focus_composer_input", {}); }
void RecordingRootView::scroll_message_list_to_end() { record("scroll_message_list_to_end", {}); }
void RecordingRootView::scroll_message_list_by(double distance) {
  record("scroll_message_list_by", shown(distance));
}
int RecordingRootView::message_list_first_visible_row() const { return first_visible_row; }
double RecordingRootView::message_list_row_top(int) const { return row_top; }
void RecordingRootView::position_message_list_at(int row, double top) {
  record("position_message_list_at", shown(row) + " " + shown(top));
}
void RecordingRootView::message_list_row_leaving(int row) {
  record("message_list_row_leaving", shown(row));
}
void RecordingRootView::open_chat_leaving() { record("open_chat_leaving", {}); }

}  // namespace zz::window
