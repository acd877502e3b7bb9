#pragma once

// Pictures of server files for the window: the loader over the shared client, the record of
// what is in memory, and the views a delivered picture reaches. The pixels go to the
// window's image store through the PictureStore the Qt side gives.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "media/attachment_files.h"
#include "media/file_offer.h"
#include "media/images.h"
#include "media/picture_views.h"
#include "messages/messages_host.h"

namespace zz::shell {

struct AppState;

// Where received files go and how the desktop opens them. Empty parts take the program's
// own: the media cache, the downloads folder, the shared client, the desktop's programs.
struct AttachmentPlaces {
  std::filesystem::path cache_dir;
  std::filesystem::path downloads_dir;
  media::DownloadToFile download;
  media::FileDesktop desktop;
};

class MediaServices final : public media::PictureViews {
 public:
  MediaServices(AppState& state, std::shared_ptr<media::PictureStore> store, media::ImageDecoder decode);

  media::MediaPictures& pictures() { return pictures_; }

  // The photo viewer: shown with its loading text over the URL's largest picture (always
  // loaded again); closed, its picture let go. The URL opened last stays for "Открыть в
  // программе".
  void open_viewer(const std::string& url);
  void close_viewer();
  const std::optional<std::string>& viewer_url() const { return viewer_url_; }
  // "Открыть в программе": the last photo downloaded (or reused) on a worker and opened in
  // the desktop's picture program; only a failure is told.
  void open_viewer_externally();
  // A click on a non-picture attachment (see MessagesMedia::open_attachment).
  void open_attachment(const messages::MessagesMedia::AttachmentOpen& attachment, std::function<void()> done);

  // The open chat's header avatar and the signed-in user's own: the picture's image-store key
  // when decoded (a load starts otherwise), the letter while there is none.
  void refresh_chat_header_avatar();
  void refresh_own_avatar();

  // A pasted picture's file is ours: it goes when its offer is dropped unsent.
  void pasted_picture_written(const std::string& path) { pasted_.insert(path); }
  void discard_pasted(const std::vector<std::string>& offered);

  void set_attachment_places(AttachmentPlaces places) { places_ = std::move(places); }
  AttachmentPlaces attachment_places() const;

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
  void call_peer(const media::PictureMatch& match) override;

 private:
  AppState& state_;
  std::shared_ptr<media::PictureStore> store_;
  media::ImageLoader loader_;
  media::MediaPictures pictures_;
  std::optional<std::string> viewer_url_;
  AttachmentPlaces places_;
  std::set<std::string, std::less<>> pasted_;
};

// What a paste reads from the desktop's clipboard: its offer (local files, whether it holds
// text or a picture) and its picture written as a PNG file (false when it could not be).
struct ClipboardReader {
  std::function<media::ClipboardContent()> content;
  std::function<bool(const std::filesystem::path& target)> save_picture_png;
  // The private folder the pasted picture goes to (empty when there is none).
  std::function<std::filesystem::path()> picture_dir;
  std::function<std::uint64_t()> now_ms;
};

// A paste into the open chat's composer: copied files, else (unless the clipboard holds
// text, which the field pastes itself) its picture as a PNG file, offered for sending as
// confirm_send_files does. False when nothing was offered.
bool paste_from_clipboard(AppState& state, const ClipboardReader& clipboard);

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
// where it went or why not (the menu action itself tells that saving began).
void save_to_downloads(AppState& state, const std::string& url, const std::string& extension,
                       const std::string& file_name);

// Builds the media services into the state and gives the chat list its avatar lookup
// (after install_features).
void install_media(AppState& state, std::shared_ptr<media::PictureStore> store, media::ImageDecoder decode);

}  // namespace zz::shell
