#pragma once

// The desktop's clipboard as the features use it: text copied out, and what a paste into the
// composer reads (files, a picture written as a PNG file into the private temporary folder).

#include <functional>
#include <string>

#include "shell/file_offers.h"

namespace zz::app {

// Copies text; false when the clipboard did not take it.
std::function<bool(const std::string& text)> desktop_clipboard_writer();

// What a paste reads.
shell::ClipboardReader desktop_clipboard_reader();

}  // namespace zz::app
