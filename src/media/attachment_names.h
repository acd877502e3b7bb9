#pragma once

// Names and kinds of received attachments: the extension a message's file carries, a safe
// local file name, whether a file may be handed to a program, and where in the downloads
// folder it goes. Pure except downloads_target (reads the folder).

#include <filesystem>
#include <string>
#include <string_view>

namespace zz::media {

// The lower-cased extension (1 to 5 ASCII letters or digits after the last dot) of the
// file name, else of the URL's path (cut at "?" or "#"); empty when neither has one.
std::string attachment_extension(std::string_view file_name, std::string_view file_url);

// A name fit for the local file system: control characters and <>:"/\|?* become "_", white
// space and dots are trimmed from both ends, at most 120 characters and 255 bytes are
// kept; the fallback when nothing is left.
std::string safe_file_name(std::string_view name, std::string_view fallback);

// Whether a received file may be opened in the program registered for its type. The sender
// picks the name, so only kinds that are shown rather than run qualify: images, video,
// audio, PDF and plain text (by the MIME type of its name). Anything else is saved and
// shown in its folder.
bool opens_in_program(std::string_view file_name);

// The program's folder inside the desktop's downloads folder ("Duvuvura"), created.
std::filesystem::path media_downloads_dir();

// Where a copy of `source` named `name` goes in `dir`: `name` when free or already holding
// the same bytes (so a second click reuses it), else "stem (1).ext", "stem (2).ext", ...
// the first that is free or equal.
std::filesystem::path downloads_target(const std::filesystem::path& dir, const std::string& name,
                                       const std::filesystem::path& source);

}  // namespace zz::media
