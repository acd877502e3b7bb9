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

// Shows a file in its folder: the session's file manager is asked over D-Bus
// (org.freedesktop.FileManager1 ShowItems) to open the folder with the file selected; when no
// file manager answers, the folder itself is opened with its default program.
OpenResult show_in_folder(const std::filesystem::path& file);

// The D-Bus request alone: true when a file manager on the session bus took it.
bool file_manager_show_items(const std::filesystem::path& file);

}  // namespace zz::platform
