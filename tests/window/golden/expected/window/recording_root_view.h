// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "window/recorded_calls.h"
#include "window/root_view.h"

namespace zz::window {

// The tests' whole window: keeps every value (starting from the table's defaults) and
// records every write and window operation in order. A feature's own tests use its
// Recording<Owner>View.
class RecordingRootView : public RootView, public RecordedCalls {
 public:
  void set_title(const std::string& value) override;
  std::string title() const override { return title_; }
  void set_online(bool value) override;
  bool online() const override { return online_; }
  void set_unread(int value) override;
  int unread() const override { return unread_; }
  void set_volume(float value) override;
  float volume() const override { return volume_; }
  void set_choices(const std::vector<std::string>& value) override;
  std::vector<std::string> choices() const override { return choices_; }
  void set_items(const std::vector<ItemRow>& value) override;
  std::vector<ItemRow> items() const override { return std::vector<ItemRow>(items_.begin(), items_.end()); }
  void set_tabs(const std::vector<TabRow>& value) override;
  std::vector<TabRow> tabs() const override { return std::vector<TabRow>(tabs_.begin(), tabs_.end()); }
  void set_layout_side_width(double value) { side_width_ = value; }
  double side_width() const override { return side_width_; }
  void set_layout_list_height(double value) { list_height_ = value; }
  double list_height() const override { return list_height_; }
  void set_layout_list_at_end(bool value) { list_at_end_ = value; }
  bool list_at_end() const override { return list_at_end_; }

  void insert_items_row(int index, const ItemRow& row) override;
  void insert_items_rows(int index, const std::vector<ItemRow>& rows) override;
  void replace_items_row(int index, const ItemRow& row) override;
  void remove_items_row(int index) override;
  void move_items_row(int from, int to) override;
  void insert_tabs_row(int index, const TabRow& row) override;
  void insert_tabs_rows(int index, const std::vector<TabRow>& rows) override;
  void replace_tabs_row(int index, const TabRow& row) override;
  void remove_tabs_row(int index) override;
  void move_tabs_row(int from, int to) override;

  bool is_active() const override;
  bool show() override;
  void hide() override;
  void alert() override;
  void focus_composer_input() override;
  void scroll_message_list_to_end() override;
  void scroll_message_list_by(double distance) override;
  int message_list_first_visible_row() const override;
  double message_list_row_top(int row) const override;
  void position_message_list_at(int row, double top) override;
  void message_list_row_leaving(int row) override;
  void open_chat_leaving() override;

  bool active = false;      // what is_active() answers
  bool show_result = true;  // what show() answers
  int first_visible_row = -1;  // what message_list_first_visible_row() answers
  double row_top = 0;          // what message_list_row_top() answers

 private:
  std::string title_ = "\320\236\320\272\320\275\320\276";
  bool online_ = true;
  int unread_ = 3;
  float volume_ = 0.5f;
  std::vector<std::string> choices_ = {"a", "b"};
  std::deque<ItemRow> items_;
  std::deque<TabRow> tabs_;
  double side_width_ = 240.0;
  double list_height_ = 0.0;
  bool list_at_end_ = false;
};

}  // namespace zz::window
