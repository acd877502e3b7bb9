// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#pragma once

#include <string>
#include <vector>

#include "window/chats_rows.h"

namespace zz::window {

}  // namespace zz::window
