// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#pragma once

#include <string>
#include <vector>

#include "window/updater_rows.h"

namespace zz::window {

// The window as the updater feature sees it: it alone writes these properties. UI thread only.
class UpdaterView {
 public:
  virtual ~UpdaterView() = default;
};

}  // namespace zz::window
