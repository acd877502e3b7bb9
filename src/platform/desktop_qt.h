#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QWindow;

// Clipboard and the open-file dialog (UI thread only).
namespace zz::platform {

// Puts text on the clipboard (an empty text too); false when there is no clipboard.
bool set_clipboard_text(const std::string& text);
bool set_clipboard_image(const QImage& image);

// What the clipboard holds: copied files (filtered as drops are), a picture, text.
std::vector<std::filesystem::path> clipboard_file_paths();
std::optional<QImage> clipboard_image();
std::optional<std::string> clipboard_text();

// What a paste would take from the clipboard: copied local files, and whether it offers
// text and a picture (a browser's copied picture comes with text). Of the first 20 items, as
// a drop takes them, the local ones that are no regular file (a folder, a pipe, a link to a
// device) are kept apart with why (regular_file_error): not sent, but told.
struct ClipboardOffer {
  std::vector<std::filesystem::path> files;
  bool has_text = false;
  bool has_image = false;
  std::vector<std::pair<std::filesystem::path, int>> unreadable{};
};
ClipboardOffer clipboard_offer();

// Writes the clipboard's picture as a new PNG file (created exclusively, mode 0600, never
// through an existing name). A picture whose alpha is 0 everywhere had no real alpha channel
// and is written opaque. False when there is no picture or it could not be written.
bool save_clipboard_picture_png(const std::filesystem::path& target);

// The open-file dialog's filters, "Все файлы" first and selected.
QStringList open_file_filters();

// "Отправить файл": one existing file, or nullopt when cancelled. The dialog is modal
// over `owner` when given.
std::optional<std::filesystem::path> pick_files_dialog(QWindow* owner);

// Closes every open-file dialog now open, each answering as if cancelled: its modal loop keeps
// the owner window from every click and key, which something more urgent (a call) needs.
void cancel_file_dialogs();

}  // namespace zz::platform
