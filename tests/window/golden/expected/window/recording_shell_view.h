// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "window/recorded_calls.h"
#include "window/shell_view.h"

namespace zz::window {

// The shell feature's view in the tests: keeps every value it writes or reads
// (starting from the table's defaults) and records every write and window operation
// in order; set_<name> of a value it only reads stands for its writer.
class RecordingShellView : public ShellView, public RecordedCalls {
 public:
  void set_online(bool value);
  bool online() const override { return online_; }

  bool is_active() const override;
  bool show() override;
  void hide() override;
  void alert() override;

  bool active = false;      // what is_active() answers
  bool show_result = true;  // what show() answers

 private:
  bool online_ = true;
};

}  // namespace zz::window
