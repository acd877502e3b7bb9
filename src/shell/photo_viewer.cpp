/*
 * Runs the large photo view. Opening asks the pictures for the photo and shows the viewer as
 * loading; picture_arrived then ends the loading with a key, or with none when it failed. The URL
 * opened last outlives closing, and open_externally downloads it on a worker for the desktop's
 * program.
 */
#include "shell/photo_viewer.h"

#include "desktop_files/desktop_files.h"
#include "media/attachment_files.h"
#include "media/attachment_names.h"
#include "media/media_pictures.h"
#include "platform/desktop_open.h"
#include "shell/app_state.h"
#include "shell/attachment_transfers.h"
#include "shell/ui_thread.h"
#include "shell/window_helpers.h"
#include "window/shell_view.h"

namespace zz::shell {

PhotoViewer::PhotoViewer(AppState& state, media::MediaPictures& pictures, const AttachmentTransfers& transfers)
    : state_(state), pictures_(pictures), transfers_(transfers) {
  // The listener holds `this`, so the viewer must stay where it was built; its copying is deleted.
  pictures_.listen_viewer([this](const std::optional<std::string>& key) { picture_arrived(key); });
}

void PhotoViewer::open(const std::string& url) {
  const std::optional<std::string> key = pictures_.open_viewer(url);
  // Without a key the window and url_ stay as they were.
  if (!key) {
    show_toast(state_, "У сообщения нет файла");
    return;
  }
  url_ = url;
  // The picture of an earlier photo must not show while this one loads.
  state_.window->set_viewer_image("");
  state_.window->set_viewer_loading(true);
  state_.window->set_media_viewer_open(true);
}

void PhotoViewer::close() {
  pictures_.close_viewer();
  state_.window->set_media_viewer_open(false);
  state_.window->set_viewer_image("");
  state_.window->set_viewer_loading(false);
}

void PhotoViewer::picture_arrived(const std::optional<std::string>& key) {
  if (key) state_.window->set_viewer_image(*key);
  state_.window->set_viewer_loading(false);
  if (!key) show_toast(state_, "Не удалось открыть фото");
}

void PhotoViewer::open_externally() {
  if (!url_) return;
  // The sender chose the address: whatever it ends in, the file is handed over as a picture.
  std::string extension = media::attachment_extension("", *url_);
  // rfind at position 0 tests how the type begins: "png" gives image/png and is kept, while "html"
  // or no extension becomes "jpg".
  if (extension.empty() || desktop_files::mime_type_for("x." + extension).rfind("image/", 0) != 0) extension = "jpg";
  const AttachmentPlaces places = transfers_.places();
  // The worker gets copies and no `this`, so it does not depend on the viewer's life; a failed
  // download and a failed opening share one toast.
  const bool started = run_on_worker(nullptr, [url = *url_, extension, places] {
    auto cached = media::cached_file_download(places.cache_dir, places.download, url, extension,
                                              media::kOpenInProgramLimit);
    if (cached && places.desktop.open(cached.value()) == platform::OpenResult::opened) return;
    post_to_ui([](AppState& s) { show_toast(s, "Не удалось открыть фото в программе"); });
  });
  // No worker ran to report this, so it is told directly.
  if (!started) show_toast(state_, "Не удалось открыть фото в программе");
}

}  // namespace zz::shell
