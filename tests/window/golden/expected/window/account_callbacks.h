// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#pragma once

#include <string>

namespace zz::window {

// The window's callbacks that the account feature serves.
class AccountCallbacks {
 public:
  virtual ~AccountCallbacks() = default;
  virtual bool on_sign_in(const std::string& login, const std::string& password) = 0;
  virtual void on_later() = 0;
};

}  // namespace zz::window
