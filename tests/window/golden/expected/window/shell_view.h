// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#pragma once

#include <string>
#include <vector>

#include "window/shell_rows.h"

namespace zz::window {

// The window as the shell feature sees it: it alone writes these properties. UI thread only.
class ShellView {
 public:
  virtual ~ShellView() = default;

  // Read from the window; other features write them.
  virtual bool online() const = 0;

  // Window operations.
  // The native window exists, is the active window and is visible.
  virtual bool is_active() const = 0;
  // Shows, restores and raises the window; false when it could not be shown.
  virtual bool show() = 0;
  virtual void hide() = 0;
  // Asks the desktop to draw attention to the window until it is activated.
  virtual void alert() = 0;
};

}  // namespace zz::window
