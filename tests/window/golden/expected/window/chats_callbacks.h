// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#pragma once

#include <string>

namespace zz::window {

// The window's callbacks that the chats feature serves.
class ChatsCallbacks {
 public:
  virtual ~ChatsCallbacks() = default;
  virtual void on_send(const std::string& text, int index) = 0;
  virtual void on_menu(bool wide) = 0;
};

}  // namespace zz::window
