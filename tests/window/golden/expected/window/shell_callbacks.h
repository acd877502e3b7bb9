// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#pragma once

#include <string>

namespace zz::window {

// The window's callbacks that the shell feature serves.
class ShellCallbacks {
 public:
  virtual ~ShellCallbacks() = default;
};

}  // namespace zz::window
