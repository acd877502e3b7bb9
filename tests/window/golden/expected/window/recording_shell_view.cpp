// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#include "window/recording_shell_view.h"

#include <algorithm>
#include <cstddef>

namespace zz::window {

void RecordingShellView::set_online(bool value) {
  online_ = value;
  record("online", shown(value));
}

bool RecordingShellView::is_active() const { return active; }
bool RecordingShellView::show() {
  record("show", {});
  return show_result;
}
void RecordingShellView::hide() { record("hide", {}); }
void RecordingShellView::alert() { record("alert", {}); }

}  // namespace zz::window
