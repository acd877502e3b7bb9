// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#pragma once

#include <string>
#include <vector>

#include "window/chats_rows.h"

namespace zz::window {

// The window as the chats feature sees it: it alone writes these properties. UI thread only.
class ChatsView {
 public:
  virtual ~ChatsView() = default;

  virtual void set_title(const std::string& value) = 0;
  virtual std::string title() const = 0;
  virtual void set_unread(int value) = 0;
  virtual int unread() const = 0;
  virtual void set_items(const std::vector<ItemRow>& value) = 0;
  virtual std::vector<ItemRow> items() const = 0;

  // Single rows of a list property, so that the list view redraws one item: insert before
  // index (clamped to the list), replace and remove at index (nothing when out of range).
  // insert_<list>_rows puts several rows before index in one change (a page of history);
  // move_<list>_row takes the row at from to the place to (both in range, else nothing).
  virtual void insert_items_row(int index, const ItemRow& row) = 0;
  virtual void insert_items_rows(int index, const std::vector<ItemRow>& rows) = 0;
  virtual void replace_items_row(int index, const ItemRow& row) = 0;
  virtual void remove_items_row(int index) = 0;
  virtual void move_items_row(int from, int to) = 0;

  // Read from the window; other features write them.
  virtual bool online() const = 0;
  virtual std::vector<TabRow> tabs() const = 0;
  virtual double side_width() const = 0;

  // Window operations.
  // The native window exists, is the active window and is visible.
  virtual bool is_active() const = 0;
  // The open chat is about to go (deleted, left): the focus in its view, or coming back to it, goes now where it goes after.
  virtual void open_chat_leaving() = 0;
};

}  // namespace zz::window
