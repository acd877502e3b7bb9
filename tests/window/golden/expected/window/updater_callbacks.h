// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#pragma once

#include <string>

namespace zz::window {

// The window's callbacks that the updater feature serves.
class UpdaterCallbacks {
 public:
  virtual ~UpdaterCallbacks() = default;
};

}  // namespace zz::window
