// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "window/recorded_calls.h"
#include "window/call_view.h"

namespace zz::window {

// The call feature's view in the tests: keeps every value it writes or reads
// (starting from the table's defaults) and records every write and window operation
// in order; set_<name> of a value it only reads stands for its writer.
class RecordingCallView : public CallView, public RecordedCalls {
 public:
  void set_volume(float value) override;
  float volume() const override { return volume_; }

 private:
  float volume_ = 0.5f;
};

}  // namespace zz::window
