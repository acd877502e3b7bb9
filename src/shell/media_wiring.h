#pragma once

// Media in the application state: pictures of server files, the photo viewer, received files
// taken to the desktop and pasted pictures' files, built once; install_media joins the views
// that show pictures to them.

#include <memory>

#include "media/images.h"
#include "media/picture_store.h"
#include "shell/attachment_transfers.h"
#include "shell/file_offers.h"
#include "shell/photo_viewer.h"
#include "shell/picture_service.h"

namespace zz::shell {

struct AppState;

class MediaServices {
 public:
  MediaServices(AppState& state, std::shared_ptr<media::PictureStore> store, media::ImageDecoder decode);
  MediaServices(const MediaServices&) = delete;
  MediaServices& operator=(const MediaServices&) = delete;

  media::MediaPictures& pictures() { return pictures_.pictures(); }
  PhotoViewer& viewer() { return viewer_; }
  AttachmentTransfers& transfers() { return transfers_; }
  PastedPictures& pasted() { return pasted_; }

 private:
  PictureService pictures_;
  AttachmentTransfers transfers_;
  PhotoViewer viewer_;
  PastedPictures pasted_;
};

// Builds the media services into the state (after the features): each feature's views listen
// for pictures, and the chat list gets its avatar lookup.
void install_media(AppState& state, std::shared_ptr<media::PictureStore> store, media::ImageDecoder decode);

}  // namespace zz::shell
