// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "window/recorded_calls.h"
#include "window/updater_view.h"

namespace zz::window {

// The updater feature's view in the tests: keeps every value it writes or reads
// (starting from the table's defaults) and records every write and window operation
// in order; set_<name> of a value it only reads stands for its writer.
class RecordingUpdaterView : public UpdaterView, public RecordedCalls {
 public:

 private:
};

}  // namespace zz::window
