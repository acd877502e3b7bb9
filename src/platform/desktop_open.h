#pragma once

#include <filesystem>
#include <string>

// Opening a file, a folder or a web link with the desktop's program for it (the
// freedesktop default-application choice, through GIO).
namespace zz::platform {

enum class OpenResult {
  opened,      // the program was started
  no_program,  // the desktop has no program for this kind of file or link
  failed,      // the file is missing, or the program could not be started
};

OpenResult open_with_default_program(const std::filesystem::path& path);

// Only "http", "https" and "mailto" links are opened; others answer failed, so a link
// from a message can never start a local program by its scheme.
OpenResult open_link(const std::string& url);

}  // namespace zz::platform
