// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "window/recorded_calls.h"
#include "window/messages_view.h"

namespace zz::window {

// The messages feature's view in the tests: keeps every value it writes or reads
// (starting from the table's defaults) and records every write and window operation
// in order; set_<name> of a value it only reads stands for its writer.
class RecordingMessagesView : public MessagesView, public RecordedCalls {
 public:
  void set_volume(float value);
  float volume() const override { return volume_; }
  void set_tabs(const std::vector<TabRow>& value) override;
  std::vector<TabRow> tabs() const override { return std::vector<TabRow>(tabs_.begin(), tabs_.end()); }
  void set_layout_list_at_end(bool value) { list_at_end_ = value; }
  bool list_at_end() const override { return list_at_end_; }

  void insert_tabs_row(int index, const TabRow& row) override;
  void insert_tabs_rows(int index, const std::vector<TabRow>& rows) override;
  void replace_tabs_row(int index, const TabRow& row) override;
  void remove_tabs_row(int index) override;
  void move_tabs_row(int from, int to) override;

  void focus_composer_input() override;
  void scroll_message_list_to_end() override;
  void scroll_message_list_by(double distance) override;
  int message_list_first_visible_row() const override;
  double message_list_row_top(int row) const override;
  void position_message_list_at(int row, double top) override;
  void message_list_row_leaving(int row) override;

  int first_visible_row = -1;  // what message_list_first_visible_row() answers
  double row_top = 0;          // what message_list_row_top() answers

 private:
  float volume_ = 0.5f;
  std::deque<TabRow> tabs_;
  bool list_at_end_ = false;
};

}  // namespace zz::window
