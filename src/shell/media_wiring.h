#pragma once

// Pictures of server files for the window: the loader over the shared client, the record of
// what is in memory, and the views a delivered picture reaches. The pixels go to the
// window's image store through the PictureStore the Qt side gives.

#include <memory>

#include "media/images.h"
#include "media/picture_views.h"

namespace zz::shell {

struct AppState;

class MediaServices final : public media::PictureViews {
 public:
  MediaServices(AppState& state, std::shared_ptr<media::PictureStore> store, media::ImageDecoder decode);

  media::MediaPictures& pictures() { return pictures_; }

  void viewer_picture(const std::string& key) override;
  void viewer_failed() override;
  void chat_rows(const media::PictureMatch& match) override;
  void contacts(const media::PictureMatch& match) override;
  void call_log(const media::PictureMatch& match) override;
  void profile_avatar(const media::PictureMatch& match) override;
  void picker_rows(const media::PictureMatch& match) override;
  void sticker_cells(const media::PictureMatch& match) override;
  void message_rows(const media::PictureMatch& match) override;
  void chat_header() override;
  void own_avatar(const media::PictureMatch& match) override;

 private:
  AppState& state_;
  std::shared_ptr<media::PictureStore> store_;
  media::ImageLoader loader_;
  media::MediaPictures pictures_;
};

// Builds the media services into the state and gives the chat list its avatar lookup
// (after install_features).
void install_media(AppState& state, std::shared_ptr<media::PictureStore> store, media::ImageDecoder decode);

}  // namespace zz::shell
