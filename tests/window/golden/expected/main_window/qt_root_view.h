// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#pragma once

#include <QPointer>
#include <deque>
#include <memory>
#include <vector>

#include "main_window/app_window_base.h"
#include "main_window/typed_rows.h"
#include "window/root_view.h"

namespace zz::ui {

// The logic's view of the window over the QML root. The window operations are left to
// the program (they need the desktop layer). Writes after the window is gone do nothing;
// reads then give the empty value.
class QtRootView : public window::RootView {
 public:
  explicit QtRootView(AppWindowBase* window) : window_(window) {}
  AppWindowBase* window() const { return window_.data(); }

  void set_title(const std::string& value) override;
  std::string title() const override;
  void set_online(bool value) override;
  bool online() const override;
  void set_unread(int value) override;
  int unread() const override;
  void set_volume(float value) override;
  float volume() const override;
  void set_choices(const std::vector<std::string>& value) override;
  std::vector<std::string> choices() const override;
  void set_items(const std::vector<window::ItemRow>& value) override;
  std::vector<window::ItemRow> items() const override;
  void insert_items_row(int index, const window::ItemRow& row) override;
  void insert_items_rows(int index, const std::vector<window::ItemRow>& rows) override;
  void replace_items_row(int index, const window::ItemRow& row) override;
  void remove_items_row(int index) override;
  void move_items_row(int from, int to) override;
  void set_tabs(const std::vector<window::TabRow>& value) override;
  std::vector<window::TabRow> tabs() const override;
  void insert_tabs_row(int index, const window::TabRow& row) override;
  void insert_tabs_rows(int index, const std::vector<window::TabRow>& rows) override;
  void replace_tabs_row(int index, const window::TabRow& row) override;
  void remove_tabs_row(int index) override;
  void move_tabs_row(int from, int to) override;
  double side_width() const override;
  double list_height() const override;
  bool list_at_end() const override;

  int message_list_first_visible_row() const override;
  double message_list_row_top(int row) const override;
  void position_message_list_at(int row, double top) override;
  void message_list_row_leaving(int row) override;
  void open_chat_leaving() override;

 protected:
  QPointer<AppWindowBase> window_;

 private:
  std::shared_ptr<TypedRowStore<window::ItemRow>> items_;  // the rows last written, shown by the model
  TypedRowStore<window::ItemRow>& items_rows();  // made on first use
  RowListModel* items_model();  // the window's model, made on first use
  std::deque<window::TabRow> tabs_;  // the rows last written
  RowListModel* tabs_model();  // the window's model, made on first use
};

}  // namespace zz::ui
