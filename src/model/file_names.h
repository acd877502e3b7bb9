#pragma once

// The names of received files: the extension a message's file carries and a name fit for the
// local file system. Pure; any thread.

#include <string>
#include <string_view>

namespace zz::model {

// The lower-cased extension (1 to 5 ASCII letters or digits after the last dot) of the file
// name, else of the URL's last path segment (cut at "?" or "#"); empty when neither has one.
std::string attachment_extension(std::string_view file_name, std::string_view file_url);

// A name fit for the local file system, for every save: control characters and <>:"/\|?*
// become "_"; white space and dots are trimmed from both ends until neither is left there (a
// leading dot would hide the file, a trailing space or dot is dropped by other systems); at
// most 120 characters and 255 bytes are kept. The fallback, unchanged, when nothing is left.
std::string safe_file_name(std::string_view name, std::string_view fallback);

}  // namespace zz::model
