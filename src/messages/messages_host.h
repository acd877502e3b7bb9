#pragma once

// What the messages feature asks of the rest of the program: the service, the threads, and
// the shell's chat list, socket, dialogs and signed-in user.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/api_error.h"
#include "chats/list_entries.h"
#include "messages/picture_use.h"
#include "model/chat.h"
#include "model/picker_mode.h"

namespace zz::chats {
class ChatStore;
class OpenChatRecords;
}  // namespace zz::chats

namespace zz::messages {

using Json = nlohmann::json;

// Blocking service calls, made on worker threads.
class MessagesApi {
 public:
  virtual ~MessagesApi() = default;
  // Authenticated request; a null body sends none. The path is already encoded.
  virtual api::ApiResult<Json> request(const std::string& method, const std::string& path, const Json& body) = 0;
  // Uploads one local file (multipart, or in chunks when `chunked`); the service's answer.
  // `progress` gets the percent to show during a chunked upload.
  struct FileUpload {
    std::string path;
    std::string file_name;
    std::string content_type;
    bool chunked = false;
  };
  virtual api::ApiResult<Json> upload(const FileUpload& file, const std::function<void(std::uint32_t)>& progress) = 0;
};

// A file whose upload has started and not yet answered.
struct RunningUpload {
  std::string path;
  std::string name;
  std::string chat_id;
};

// What the media side lends to messages: pictures, links, saving and choosing files. Each
// one is optional; without it the action it serves does nothing.
struct MessagesMedia {
  // The image-store key of a server path's picture in the sticker size, when already
  // decoded; otherwise starts loading it once and gives the empty text.
  std::function<std::string(const std::string& path)> sticker_image;
  // The same for a message row's picture (sender avatar, photo, sticker) in its use's size.
  std::function<std::string(const std::string& url, PictureUse use)> picture;
  // Opens a web address with the desktop; false when it could not.
  std::function<bool(const std::string& url)> open_link;
  // The absolute address of a message's file URL; nothing for an empty or refused one.
  std::function<std::optional<std::string>(const std::string& file_url)> absolute_file_url;
  // The extension of an attachment from its file name and address (lower case, may be empty).
  std::function<std::string(const std::string& file_name, const std::string& url)> attachment_extension;
  // Downloads the address into the downloads folder under the name and reports by itself.
  std::function<void(const std::string& url, const std::string& extension, const std::string& file_name)>
      save_to_downloads;
  // Opens the file dialog of the attach button after the current event; a chosen path comes
  // back through the callback (on the UI thread), a cancelled dialog calls nothing.
  std::function<void(std::function<void(const std::string& path)>)> pick_file;
  // The uploads running now, after each start and end of one: kept where a later run finds
  // them, should this one end before they have.
  std::function<void(const std::vector<RunningUpload>& uploads)> uploads_changed;
  // The MIME type of a file name.
  std::function<std::string(const std::string& file_name)> mime_type;
  // The photo viewer over a picture's absolute address, in its largest size: shown at once
  // with its loading text, the picture loaded again even when it failed before.
  std::function<void(const std::string& url)> open_viewer;
  std::function<void()> close_viewer;
  // The viewer's "Открыть в программе": the photo last opened, handed to the desktop's
  // picture program (a toast tells when it could not).
  std::function<void()> open_viewer_externally;
  // A click on an attachment that is not a picture: the file is downloaded (or taken from the
  // cache) on a worker, copied into the downloads folder when `save`, then opened or shown
  // in its folder; the outcome's toast is shown, then `done` runs on the UI thread.
  struct AttachmentOpen {
    std::string url;        // absolute
    std::string extension;  // may be empty
    std::string file_name;  // as the sender named it (made safe by the media side)
    bool save = false;
  };
  std::function<void(const AttachmentOpen& attachment, std::function<void()> done)> open_attachment;
  // A paste into the composer: files or a picture on the clipboard offered for sending to
  // the open chat; false leaves the paste to the text field.
  std::function<bool()> paste;
};

struct MessagesThreads {
  std::function<void(std::function<void()>)> run_worker;  // starts the work off the UI thread
  std::function<void(std::function<void()>)> post_to_ui;  // hands a closure back to the UI thread
  // A single-shot UI timer.
  std::function<void(std::chrono::milliseconds, std::function<void()>)> single_shot;
  // The monotonic clock of the typing and highlight rules.
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  // The local hour and minute of "now" (the schedule menu's tonight offer).
  std::function<std::pair<int, int>()> local_hour_minute;
  // The wall clock of scheduled messages.
  std::function<std::chrono::system_clock::time_point()> wall_now = [] { return std::chrono::system_clock::now(); };
};

class MessagesHost {
 public:
  virtual ~MessagesHost() = default;
  // The signed-in user's id; empty when signed out.
  virtual std::string own_user_id() const = 0;
  // The chat records, read only: the open chat's entry is read from them.
  virtual const chats::ChatStore& chats() const = 0;
  // Their changes (unread cleared, a pin dropped, an own edit or delete) are asked of the
  // chats feature, which tells every view.
  virtual chats::OpenChatRecords& chat_records() = 0;
  // The main window was shown by the program, is active and visible.
  virtual bool window_active() const = 0;
  // Sends one event over the real-time connection; dropped when there is none.
  virtual void emit_socket_event(const std::string& name, const Json& payload) = 0;
  virtual void show_toast(const std::string& text) = 0;
  // The common error step of signed-in requests: an expired session signs out, anything
  // else goes to the status line, told until a request of the failed one's family (`request`,
  // api::request_kind, api::request_family) succeeds.
  virtual void handle_request_error(const api::ApiError& error, std::string_view request) = 0;
  // A request of the kind `request` succeeded: the failure told for its family is over.
  virtual void request_answered(std::string_view request) = 0;
  // A failure of the open chat's list that lasts (its catch-up or its newest page not in): the
  // status line tells `text` until it is called with "" (the failure is over), whatever else
  // would write the line meanwhile.
  virtual void show_lasting_failure(const std::string& text) = 0;
  // Puts the text on the clipboard; false when it could not.
  virtual bool set_clipboard_text(const std::string& text) = 0;
  // The confirmation dialog; a confirmed answer comes back to MessagesFeature::confirmed().
  virtual void ask_confirmation(const std::string& key, const std::string& argument, const std::string& question,
                                const std::string& action_text) = 0;
  // The same with a middle button (the scheduled message's "Удалить"); a press comes back
  // to MessagesFeature::confirmed_extra().
  virtual void ask_confirmation_with_extra(const std::string& key, const std::string& argument,
                                           const std::string& question, const std::string& action_text,
                                           const std::string& extra_text) = 0;
  // The shared picker dialog (the chat list keeps its state): opens it in a mode with its
  // rows, replaces the rows, closes it; the mode shown, nothing while closed. A row click in
  // the modes of this feature comes back to MessagesFeature::picker_choice().
  virtual void open_picker(model::PickerMode mode, const std::string& title, std::vector<chats::PickerItem> items) = 0;
  virtual void set_picker_items(std::vector<chats::PickerItem> items) = 0;
  // The line under the picker's search, and whether its rows are still loading.
  virtual void set_picker_hint(const std::string& text) = 0;
  virtual std::string picker_hint() const = 0;
  virtual void set_picker_busy(bool busy) = 0;
  virtual void close_picker() = 0;
  virtual std::optional<model::PickerMode> picker_mode() const = 0;
  // Sign-in, sign-out and opening a chat raise it; answers of an older view are dropped.
  virtual std::uint64_t view_generation() const = 0;
};

}  // namespace zz::messages
