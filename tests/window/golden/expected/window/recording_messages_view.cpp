// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#include "window/recording_messages_view.h"

#include <algorithm>
#include <cstddef>

namespace zz::window {

void RecordingMessagesView::set_volume(float value) {
  volume_ = value;
  record("volume", shown(value));
}
void RecordingMessagesView::set_tabs(const std::vector<TabRow>& value) {
  tabs_.assign(value.begin(), value.end());
  record("tabs", shown(value));
}
void RecordingMessagesView::insert_tabs_row(int index, const TabRow& row) {
  const auto at = std::clamp<std::ptrdiff_t>(index, 0, static_cast<std::ptrdiff_t>(tabs_.size()));
  tabs_.insert(tabs_.begin() + at, row);
  record("insert_tabs_row", std::to_string(at));
}
void RecordingMessagesView::insert_tabs_rows(int index, const std::vector<TabRow>& rows) {
  const auto at = std::clamp<std::ptrdiff_t>(index, 0, static_cast<std::ptrdiff_t>(tabs_.size()));
  tabs_.insert(tabs_.begin() + at, rows.begin(), rows.end());
  record("insert_tabs_rows", std::to_string(at) + " " + std::to_string(rows.size()));
}
void RecordingMessagesView::replace_tabs_row(int index, const TabRow& row) {
  if (index < 0 || static_cast<std::size_t>(index) >= tabs_.size()) return;
  tabs_[static_cast<std::size_t>(index)] = row;
  record("replace_tabs_row", std::to_string(index));
}
void RecordingMessagesView::remove_tabs_row(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= tabs_.size()) return;
  tabs_.erase(tabs_.begin() + index);
  record("remove_tabs_row", std::to_string(index));
}
void RecordingMessagesView::move_tabs_row(int from, int to) {
  const auto rows = static_cast<std::ptrdiff_t>(tabs_.size());
  if (from < 0 || to < 0 || from >= rows || to >= rows || from == to) return;
  if (from > to) std::rotate(tabs_.begin() + to, tabs_.begin() + from, tabs_.begin() + from + 1);
  else std::rotate(tabs_.begin() + from, tabs_.begin() + from + 1, tabs_.begin() + to + 1);
  record("move_tabs_row", std::to_string(from) + " " + std::to_string(to));
}

void RecordingMessagesView::focus_composer_input() { record("focus_composer_input", {}); }
void RecordingMessagesView::scroll_message_list_to_end() { record("scroll_message_list_to_end", {}); }
void RecordingMessagesView::scroll_message_list_by(double distance) {
  record("scroll_message_list_by", shown(distance));
}
int RecordingMessagesView::message_list_first_visible_row() const { return first_visible_row; }
double RecordingMessagesView::message_list_row_top(int) const { return row_top; }
void RecordingMessagesView::position_message_list_at(int row, double top) {
  record("position_message_list_at", shown(row) + " " + shown(top));
}
void RecordingMessagesView::message_list_row_leaving(int row) {
  record("message_list_row_leaving", shown(row));
}

}  // namespace zz::window
