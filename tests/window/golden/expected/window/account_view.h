// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#pragma once

#include <string>
#include <vector>

#include "window/account_rows.h"

namespace zz::window {

// The window as the account feature sees it: it alone writes these properties. UI thread only.
class AccountView {
 public:
  virtual ~AccountView() = default;

  virtual void set_online(bool value) = 0;
  virtual bool online() const = 0;
  virtual void set_choices(const std::vector<std::string>& value) = 0;
  virtual std::vector<std::string> choices() const = 0;

  // Read from the window; other features write them.
  virtual std::string title() const = 0;
};

}  // namespace zz::window
