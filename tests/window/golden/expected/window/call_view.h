// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#pragma once

#include <string>
#include <vector>

#include "window/call_rows.h"

namespace zz::window {

// The window as the call feature sees it: it alone writes these properties. UI thread only.
class CallView {
 public:
  virtual ~CallView() = default;

  virtual void set_volume(float value) = 0;
  virtual float volume() const = 0;
};

}  // namespace zz::window
