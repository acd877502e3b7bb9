// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#include "window/recording_account_view.h"

#include <algorithm>
#include <cstddef>

namespace zz::window {

void RecordingAccountView::set_title(const std::string& value) {
  title_ = value;
  record("title", shown(value));
}
void RecordingAccountView::set_online(bool value) {
  online_ = value;
  record("online", shown(value));
}
void RecordingAccountView::set_choices(const std::vector<std::string>& value) {
  choices_ = value;
  record("choices", shown(value));
}


}  // namespace zz::window
