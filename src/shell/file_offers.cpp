/*
 * Turns dropped files and clipboard content into one question about sending them to the open chat.
 * Both routes end in confirm_send_files, which hands the paths to the confirmation dialog; nothing
 * is sent from here. A pasted picture is first written to disk as a PNG and then offered like any
 * other file.
 */
#include "shell/file_offers.h"

#include "api/api_error.h"
#include "shell/app_state.h"
#include "shell/confirmation.h"
#include "shell/media_wiring.h"
#include "shell/window_helpers.h"

namespace zz::shell {

void PastedPictures::discard(const std::vector<std::string>& offered) {
  for (const std::string& path : offered) {
    // Only paths recorded as pasted are deleted from disk. If a user's own photo and a pasted
    // picture are both offered, the photo stays. A failed removal is ignored, and the path is
    // forgotten either way.
    if (pasted_.erase(path) == 0) continue;
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
}

void confirm_send_files(AppState& state, std::vector<std::string> paths, std::string_view source) {
  const std::optional<std::string> open = open_chat_id(state);
  if (!open) {
    show_toast(state, "Сначала откройте чат, куда отправить файлы");
    return;
  }
  const std::string& chat_id = *open;
  // Stays empty when the open chat is not in the list; the question is still asked.
  std::string title;
  for (const auto& chat : state.chats)
    if (chat.id == chat_id) title = chat.title;
  const std::string question = media::send_files_question(paths, source, title);
  request_send_files_confirmation(state, chat_id, std::move(paths), question, "Отправить");
}

void files_dropped(AppState& state, const std::vector<std::filesystem::path>& paths) {
  std::vector<std::string> files;
  files.reserve(paths.size());
  for (const auto& p : paths) files.push_back(p.string());
  confirm_send_files(state, std::move(files), media::kByDrop);
}

// True means the paste was taken as files or a picture. False covers text, no open chat and a
// picture that could not be saved.
bool paste_from_clipboard(AppState& state, const ClipboardReader& clipboard) {
  if (!open_chat_id(state) || !clipboard.content) return false;
  const media::ClipboardContent content = clipboard.content();
  switch (media::paste_choice(content)) {
    case media::PasteChoice::files:
      // A copied folder, pipe or device is told as the file dialog's choice of one is; the
      // files beside it are still offered.
      if (!content.unreadable.empty())
        show_toast(state, "Файл не отправлен: " +
                              api::api_error_text(api::local_read_error(content.unreadable.front().error)));
      // When everything copied was unreadable, only the toast appears, and the paste still counts
      // as handled.
      if (!content.files.empty()) confirm_send_files(state, content.files, media::kFromClipboard);
      return true;
    case media::PasteChoice::picture: {
      if (!clipboard.save_picture_png || !clipboard.picture_dir) return false;
      const std::filesystem::path dir = clipboard.picture_dir();
      if (dir.empty()) return false;
      const std::filesystem::path target =
          media::pasted_picture_path(dir, clipboard.now_ms ? clipboard.now_ms() : std::uint64_t(0));
      if (!clipboard.save_picture_png(target)) return false;
      // Recorded before the question opens, because cancelling it goes through discard(), which
      // deletes only recorded paths.
      if (state.media) state.media->pasted().written(target.string());
      confirm_send_files(state, {target.string()}, media::kFromClipboard);
      return true;
    }
    case media::PasteChoice::text:
    case media::PasteChoice::nothing:
      return false;
  }
  return false;
}

}  // namespace zz::shell
