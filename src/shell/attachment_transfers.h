#pragma once

// Received files taken to the desktop: a click on an attachment (opened in its program, or
// saved and shown in its folder) and the message menu's save to the downloads folder.

#include <filesystem>
#include <functional>
#include <string>

#include "media/attachment_files.h"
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

class AttachmentTransfers {
 public:
  explicit AttachmentTransfers(AppState& state) : state_(state) {}
  AttachmentTransfers(const AttachmentTransfers&) = delete;
  AttachmentTransfers& operator=(const AttachmentTransfers&) = delete;

  void set_places(AttachmentPlaces places) { places_ = std::move(places); }
  AttachmentPlaces places() const;

  // A click on a non-picture attachment (see MessagesMedia::open_attachment).
  void open_attachment(const messages::MessagesMedia::AttachmentOpen& attachment, std::function<void()> done);
  // The message menu's save: a worker downloads (or reuses) the file, copies it into the
  // downloads folder, replacing a file of that name, and shows it in its folder; a toast
  // tells where it went or why not (the menu action itself tells that saving began).
  void save_to_downloads(const std::string& url, const std::string& extension, const std::string& file_name);

 private:
  // Runs a transfer on a worker; `report` tells its outcome on the UI thread (at once, with a
  // failure, when no worker could start).
  void run(std::function<media::SaveOutcome(const AttachmentPlaces&)> work,
           std::function<void(AppState&, const media::SaveOutcome&)> report);

  AppState& state_;
  AttachmentPlaces places_;
};

}  // namespace zz::shell
