/*
 * Lends the messages feature its picture, viewer, attachment and link functions as closures over
 * the application state, and keeps the running uploads on disk so that interrupted ones can be
 * offered again. The closures that need the media services look them up when called, and without
 * them answer empty or do nothing. The upload list is written whenever the feature reports its
 * uploads; the next session reads it, empties it and asks the user.
 */
#include "shell/messages_media.h"

#include "media/attachment_names.h"
#include "media/file_urls.h"
#include "platform/desktop_open.h"
#include "shell/app_state.h"
#include "shell/confirmation.h"
#include "shell/media_wiring.h"
#include "shell/window_helpers.h"
#include "store/session.h"
#include "store/unsent_uploads.h"

namespace zz::shell {

media::ImageVariant picture_variant(messages::PictureUse use) {
  switch (use) {
    case messages::PictureUse::Avatar: return media::ImageVariant::Avatar;
    case messages::PictureUse::Photo: return media::ImageVariant::Thumb;
    case messages::PictureUse::Sticker: return media::ImageVariant::Sticker;
  }
  // The switch has no default, so a compiler can warn of a use left out; a value outside the
  // enumerators ends here as a thumbnail.
  return media::ImageVariant::Thumb;
}

messages::MessagesMedia messages_media(AppState& state) {
  messages::MessagesMedia lent;
  lent.sticker_image = [&state](const std::string& path) {
    if (!state.media) return std::string();
    // No key becomes an empty string, the same answer as without media services.
    return state.media->pictures().image_for_url(path, media::ImageVariant::Sticker).value_or(std::string());
  };
  lent.picture = [&state](const std::string& url, messages::PictureUse use) {
    if (!state.media) return std::string();
    return state.media->pictures().image_for_url(url, picture_variant(use)).value_or(std::string());
  };
  lent.absolute_file_url = [&state](const std::string& value) -> std::optional<std::string> {
    if (!state.media) return std::nullopt;
    return media::absolute_file_url(value, state.media->pictures().host());
  };
  lent.attachment_extension = [](const std::string& name, const std::string& url) {
    return media::attachment_extension(name, url);
  };
  // Only `opened` counts as success; every other result reaches the feature as false.
  lent.open_link = [](const std::string& url) { return platform::open_link(url) == platform::OpenResult::opened; };
  lent.open_viewer = [&state](const std::string& url) {
    if (state.media) state.media->viewer().open(url);
  };
  lent.close_viewer = [&state] {
    if (state.media) state.media->viewer().close();
  };
  lent.open_viewer_externally = [&state] {
    if (state.media) state.media->viewer().open_externally();
  };
  lent.open_attachment = [&state](const messages::MessagesMedia::AttachmentOpen& attachment,
                                  std::function<void()> done) {
    if (state.media) state.media->transfers().open_attachment(attachment, std::move(done));
  };
  lent.save_to_downloads = [&state](const std::string& url, const std::string& extension,
                                     const std::string& file_name) {
    if (state.media) state.media->transfers().save_to_downloads(url, extension, file_name);
  };
  lent.uploads_changed = remember_running_uploads;
  return lent;
}

void remember_running_uploads(const std::vector<messages::RunningUpload>& uploads) {
  const std::optional<std::filesystem::path> folder = store::data_folder();
  if (!folder) return;
  std::vector<store::UnsentUpload> kept;
  // The list is built whole each time, not added to: an upload that has ended is missing from the
  // next report and so drops out.
  for (const messages::RunningUpload& u : uploads) kept.push_back({u.path, u.name, u.chat_id});
  store::save_unsent_uploads(*folder, kept);
}

void offer_unsent_uploads(AppState& state) {
  const std::optional<std::filesystem::path> folder = store::data_folder();
  if (!folder) return;
  store::UnsentUploadsRead read = store::read_unsent_uploads(*folder);
  if (read.unreadable) {
    // The list stays as it is: the next upload writes over it, or the user mends it.
    show_toast(state, std::string(kUnsentUploadsUnreadableText));
    return;
  }
  std::vector<store::UnsentUpload> left = std::move(read.uploads);
  if (left.empty()) return;
  // Asked once: a file sent again is written anew as it starts.
  store::save_unsent_uploads(*folder, {});
  std::string names;
  // Files a.png and b.pdf give «a.png», «b.pdf». Every unsent file is named, also one that cannot
  // be sent again.
  for (const store::UnsentUpload& u : left) names += (names.empty() ? "«" : ", «") + u.name + "»";
  // Only files still on the computer, and one chat's at a time, can go again.
  const std::string chat_id = left.front().chat_id;
  std::vector<std::string> paths;
  for (const store::UnsentUpload& u : left) {
    std::error_code error;
    // The error_code overload does not throw for a path that cannot be looked at; such a file is
    // left out. With uploads for chats A, B and A, the two A files can be offered and B's is only
    // named.
    if (u.chat_id == chat_id && std::filesystem::is_regular_file(u.path, error)) paths.push_back(u.path);
  }
  // Singular or plural follows the number of unsent files, not of those still on disk: two unsent
  // with one left still reads "Файлы".
  const std::string lost = (left.size() == 1 ? "Файл " : "Файлы ") + names +
                           (left.size() == 1 ? " не был отправлен" : " не были отправлены") +
                           ": программа закрылась во время отправки.";
  // With nothing to send again, or no messages feature to send it, the loss is only told. The
  // stored list is already emptied, so this is told once.
  if (paths.empty() || !state.messages) {
    show_toast(state, lost);
    return;
  }
  request_send_files_confirmation(state, chat_id, std::move(paths), lost + " Отправить снова?", "Отправить");
}

}  // namespace zz::shell
