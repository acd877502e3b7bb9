// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#include "window/recording_updater_view.h"

#include <algorithm>
#include <cstddef>

namespace zz::window {



}  // namespace zz::window
