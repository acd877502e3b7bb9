#pragma once

// The photo viewer over the window: a message's photo shown large, and "Открыть в программе".

#include <optional>
#include <string>

namespace zz::media {
class MediaPictures;
}  // namespace zz::media

namespace zz::shell {

struct AppState;
class AttachmentTransfers;

class PhotoViewer {
 public:
  // Listens on `pictures` for the viewer's picture.
  PhotoViewer(AppState& state, media::MediaPictures& pictures, const AttachmentTransfers& transfers);
  PhotoViewer(const PhotoViewer&) = delete;
  PhotoViewer& operator=(const PhotoViewer&) = delete;

  // Shown with its loading text over the URL's largest picture (always loaded again); closed,
  // its picture let go. The URL opened last stays for "Открыть в программе".
  void open(const std::string& url);
  void close();
  const std::optional<std::string>& url() const { return url_; }
  // "Открыть в программе": the last photo downloaded (or reused) on a worker and opened in
  // the desktop's picture program; only a failure is told.
  void open_externally();

 private:
  void picture_arrived(const std::optional<std::string>& key);

  AppState& state_;
  media::MediaPictures& pictures_;
  const AttachmentTransfers& transfers_;
  std::optional<std::string> url_;
};

}  // namespace zz::shell
