// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "window/recorded_calls.h"
#include "window/account_view.h"

namespace zz::window {

// The account feature's view in the tests: keeps every value it writes or reads
// (starting from the table's defaults) and records every write and window operation
// in order; set_<name> of a value it only reads stands for its writer.
class RecordingAccountView : public AccountView, public RecordedCalls {
 public:
  void set_title(const std::string& value);
  std::string title() const override { return title_; }
  void set_online(bool value) override;
  bool online() const override { return online_; }
  void set_choices(const std::vector<std::string>& value) override;
  std::vector<std::string> choices() const override { return choices_; }

 private:
  std::string title_ = "\320\236\320\272\320\275\320\276";
  bool online_ = true;
  std::vector<std::string> choices_ = {"a", "b"};
};

}  // namespace zz::window
