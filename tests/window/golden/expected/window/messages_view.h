// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#pragma once

#include <string>
#include <vector>

#include "window/messages_rows.h"

namespace zz::window {

// The window as the messages feature sees it: it alone writes these properties. UI thread only.
class MessagesView {
 public:
  virtual ~MessagesView() = default;

  virtual void set_tabs(const std::vector<TabRow>& value) = 0;
  virtual std::vector<TabRow> tabs() const = 0;

  // Single rows of a list property, so that the list view redraws one item: insert before
  // index (clamped to the list), replace and remove at index (nothing when out of range).
  // insert_<list>_rows puts several rows before index in one change (a page of history);
  // move_<list>_row takes the row at from to the place to (both in range, else nothing).
  virtual void insert_tabs_row(int index, const TabRow& row) = 0;
  virtual void insert_tabs_rows(int index, const std::vector<TabRow>& rows) = 0;
  virtual void replace_tabs_row(int index, const TabRow& row) = 0;
  virtual void remove_tabs_row(int index) = 0;
  virtual void move_tabs_row(int from, int to) = 0;

  // Read from the window; other features write them.
  virtual float volume() const = 0;
  virtual bool list_at_end() const = 0;

  // Window operations.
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
  // The row is about to go: the focus on it, or coming back to it, goes now where it goes after.
  virtual void message_list_row_leaving(int row) = 0;
};

}  // namespace zz::window
