#pragma once

// Local files offered for sending to the open chat: dropped on the window or pasted into the
// composer (files, or the clipboard's picture written as a PNG file). The confirmation dialog
// asks first; a pasted picture's file is ours and goes when its offer is dropped unsent.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "media/file_offer.h"

namespace zz::shell {

struct AppState;

// What a paste reads from the desktop's clipboard: its offer (local files, whether it holds
// text or a picture) and its picture written as a PNG file (false when it could not be).
struct ClipboardReader {
  std::function<media::ClipboardContent()> content;
  std::function<bool(const std::filesystem::path& target)> save_picture_png;
  // The private folder the pasted picture goes to (empty when there is none).
  std::function<std::filesystem::path()> picture_dir;
  std::function<std::uint64_t()> now_ms;
};

// The pasted pictures' files written for offers not yet sent or dropped.
class PastedPictures {
 public:
  void written(const std::string& path) { pasted_.insert(path); }
  // The offer was dropped unsent: the files among it that were written for a paste go.
  void discard(const std::vector<std::string>& offered);

 private:
  std::set<std::string, std::less<>> pasted_;
};

// Offers files for sending to the open chat: the confirmation dialog asks first
// ("Отправить", the answer sends them). Without an open chat the user is told.
void confirm_send_files(AppState& state, std::vector<std::string> paths, std::string_view source);

// Local files dropped on the window: offered to the open chat as dropped files.
void files_dropped(AppState& state, const std::vector<std::filesystem::path>& paths);

// A paste into the open chat's composer: copied files, else (unless the clipboard holds
// text, which the field pastes itself) its picture as a PNG file, offered for sending as
// confirm_send_files does. False when nothing was offered.
bool paste_from_clipboard(AppState& state, const ClipboardReader& clipboard);

}  // namespace zz::shell
