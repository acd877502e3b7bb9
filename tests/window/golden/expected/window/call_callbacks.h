// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#pragma once

#include <string>

namespace zz::window {

// The window's callbacks that the call feature serves.
class CallCallbacks {
 public:
  virtual ~CallCallbacks() = default;
};

}  // namespace zz::window
