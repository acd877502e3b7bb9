// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#pragma once

#include <string>
#include <vector>

namespace zz::window {

// One row of a list property (the list's roles are the field names).
struct TagRow {
  std::string text;
  int count = 0;
  float share = 0;
  bool operator==(const TagRow&) const = default;
};

// One row of a list property (the list's roles are the field names).
struct ItemRow {
  std::string id;
  std::string title;
  bool chosen = false;
  std::vector<TagRow> tags;
  bool operator==(const ItemRow&) const = default;
};

// One row of a list property (the list's roles are the field names).
struct TabRow {
  std::string kind;
  std::string title;
  bool operator==(const TabRow&) const = default;
};

// The main window as the program's logic sees it: every property the logic writes or
// reads, typed, and the few window operations. The program implements it over the QML
// root; tests use RecordingRootView. UI thread only.
class RootView {
 public:
  virtual ~RootView() = default;

  virtual void set_title(const std::string& value) = 0;
  virtual std::string title() const = 0;
  virtual void set_online(bool value) = 0;
  virtual bool online() const = 0;
  virtual void set_unread(int value) = 0;
  virtual int unread() const = 0;
  virtual void set_volume(float value) = 0;
  virtual float volume() const = 0;
  virtual void set_choices(const std::vector<std::string>& value) = 0;
  virtual std::vector<std::string> choices() const = 0;
  virtual void set_items(const std::vector<ItemRow>& value) = 0;
  virtual std::vector<ItemRow> items() const = 0;
  virtual void set_tabs(const std::vector<TabRow>& value) = 0;
  virtual std::vector<TabRow> tabs() const = 0;
  virtual double side_width() const = 0;

  // Single rows of a list property, so that the list view redraws one item: insert before
  // index (clamped to the list), replace and remove at index (nothing when out of range).
  virtual void insert_items_row(int index, const ItemRow& row) = 0;
  virtual void replace_items_row(int index, const ItemRow& row) = 0;
  virtual void remove_items_row(int index) = 0;
  virtual void insert_tabs_row(int index, const TabRow& row) = 0;
  virtual void replace_tabs_row(int index, const TabRow& row) = 0;
  virtual void remove_tabs_row(int index) = 0;

  // Window operations.
  // The native window exists, is the active window and is visible.
  virtual bool is_active() const = 0;
  // Shows, restores and raises the window; false when it could not be shown.
  virtual bool show() = 0;
  virtual void hide() = 0;
  // Asks the desktop to draw attention to the window until it is activated.
  virtual void alert() = 0;
  virtual void focus_composer_input() = 0;
  virtual void scroll_message_list_to_end() = 0;
  // Positive scrolls towards the end; clamped.
  virtual void scroll_message_list_by(double distance) = 0;
  // The first row whose item reaches into the view, or -1 when no row is shown.
  virtual int message_list_first_visible_row() const = 0;
  // Where row's top lies below the view's top (negative above it); 0 when it has no item.
  virtual double message_list_row_top(int row) const = 0;
  // Places row's top `top` px below the view's top, as far as the content allows.
  virtual void position_message_list_at(int row, double top) = 0;
};

}  // namespace zz::window
