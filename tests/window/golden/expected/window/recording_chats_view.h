// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "window/recorded_calls.h"
#include "window/chats_view.h"

namespace zz::window {

// The chats feature's view in the tests: keeps every value it writes or reads
// (starting from the table's defaults) and records every write and window operation
// in order; set_<name> of a value it only reads stands for its writer.
class RecordingChatsView : public ChatsView, public RecordedCalls {
 public:
  void set_title(const std::string& value) override;
  std::string title() const override { return title_; }
  void set_online(bool value);
  bool online() const override { return online_; }
  void set_unread(int value) override;
  int unread() const override { return unread_; }
  void set_items(const std::vector<ItemRow>& value) override;
  std::vector<ItemRow> items() const override { return std::vector<ItemRow>(items_.begin(), items_.end()); }
  void set_tabs(const std::vector<TabRow>& value);
  std::vector<TabRow> tabs() const override { return std::vector<TabRow>(tabs_.begin(), tabs_.end()); }
  void set_layout_side_width(double value) { side_width_ = value; }
  double side_width() const override { return side_width_; }

  void insert_items_row(int index, const ItemRow& row) override;
  void insert_items_rows(int index, const std::vector<ItemRow>& rows) override;
  void replace_items_row(int index, const ItemRow& row) override;
  void remove_items_row(int index) override;
  void move_items_row(int from, int to) override;

  bool is_active() const override;
  void open_chat_leaving() override;

  bool active = false;      // what is_active() answers

 private:
  std::string title_ = "\320\236\320\272\320\275\320\276";
  bool online_ = true;
  int unread_ = 3;
  std::deque<ItemRow> items_;
  std::deque<TabRow> tabs_;
  double side_width_ = 240.0;
};

}  // namespace zz::window
