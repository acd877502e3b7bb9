#pragma once

// Pictures of server files for the window: the loader over the shared client, the record of
// what is in memory, and the views a delivered picture reaches. The pixels go to the
// window's image store through the PictureStore the Qt side gives.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "media/images.h"
#include "media/picture_views.h"
#include "messages/messages_host.h"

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

// What media lends the messages feature (sticker pictures, file addresses and extensions);
// the desktop's parts (file dialog, MIME types) are added by the Qt side.
messages::MessagesMedia messages_media(AppState& state);

// Offers dropped or pasted files for sending to the open chat: the confirmation dialog asks
// first ("Отправить", the answer sends them). Without an open chat the user is told.
void confirm_send_files(AppState& state, std::vector<std::string> paths, std::string_view source);

// Local files dropped on the window: offered to the open chat as dropped files.
void files_dropped(AppState& state, const std::vector<std::filesystem::path>& paths);

// The message menu's save: a worker downloads (or reuses) the file, copies it into the
// downloads folder, replacing a file of that name, and shows it in its folder; a toast tells
// where it went or why not.
void save_to_downloads(AppState& state, const std::string& url, const std::string& extension,
                       const std::string& file_name);

// Builds the media services into the state and gives the chat list its avatar lookup
// (after install_features).
void install_media(AppState& state, std::shared_ptr<media::PictureStore> store, media::ImageDecoder decode);

}  // namespace zz::shell
