#pragma once

// Pictures of server files for the window: the loader over the shared client (disk cache,
// decoding on workers) and the UI thread's record of what is in memory. Decoded pixels go to
// the window's image store through the PictureStore the Qt side gives; the views that show
// pictures listen on pictures() (install_media joins them).

#include <memory>

#include "media/images.h"
#include "media/media_pictures.h"

namespace zz::shell {

struct AppState;

class PictureService {
 public:
  PictureService(AppState& state, std::shared_ptr<media::PictureStore> store, media::ImageDecoder decode);
  PictureService(const PictureService&) = delete;
  PictureService& operator=(const PictureService&) = delete;

  media::MediaPictures& pictures() { return pictures_; }

 private:
  std::shared_ptr<media::PictureStore> store_;
  media::ImageLoader loader_;
  media::MediaPictures pictures_;
};

}  // namespace zz::shell
