#pragma once

// Names and kinds of received attachments: the extension a message's file carries, a safe
// local file name, whether a file may be handed to a program, and where in the downloads
// folder it goes. Pure except downloads_target (reads the folder).

#include <filesystem>
#include <string>
#include <string_view>

#include "model/file_names.h"

namespace zz::media {

// The extension and the safe local name of a received file (model/file_names.h): one rule
// for every save.
using model::attachment_extension;
using model::safe_file_name;

// Whether a received file may be opened in the program registered for its type. The sender
// picks the name, so only kinds that are shown rather than run qualify: images, video,
// audio, PDF and plain text (by the MIME type of its name). Anything else is saved and
// shown in its folder.
bool opens_in_program(std::string_view file_name);

// The program's folder inside the desktop's downloads folder ("Duvuvura"). A copy into it
// makes it when missing (copy_into_folder), so a folder that cannot be made is told why.
std::filesystem::path media_downloads_path();

// Where a copy of `source` named `name` goes in `dir`: `name` when free or already holding
// the same bytes (so a second click reuses it), else "stem (1).ext", "stem (2).ext", ...
// the first that is free or equal.
std::filesystem::path downloads_target(const std::filesystem::path& dir, const std::string& name,
                                       const std::filesystem::path& source);

}  // namespace zz::media
