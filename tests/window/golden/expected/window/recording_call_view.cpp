// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#include "window/recording_call_view.h"

#include <algorithm>
#include <cstddef>

namespace zz::window {

void RecordingCallView::set_volume(float value) {
  volume_ = value;
  record("volume", shown(value));
}


}  // namespace zz::window
