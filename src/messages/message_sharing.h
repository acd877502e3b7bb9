#pragma once

// What the open chat shares and opens besides typed text: the sticker panel, forwarding a
// message, the in-chat search, a message's link and file ("link", "save"), attachments opened
// in the photo viewer or by the desktop, and the rows of this feature's pickers. A part of the
// messages feature: it reads the open chat's list and alone writes the sticker panel's
// properties.

#include <optional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chats/list_entries.h"
#include "messages/messages_context.h"
#include "model/list_records.h"
#include "model/message.h"
#include "model/picker_mode.h"
#include "platform/owner_results.h"

namespace zz::window {
class MessagesView;
}  // namespace zz::window

namespace zz::messages {

class Timeline;

class MessageSharing {
 public:
  MessageSharing(MessagesContext& ctx, window::MessagesView& view, Timeline& timeline);
  MessageSharing(const MessageSharing&) = delete;
  MessageSharing& operator=(const MessageSharing&) = delete;

  void open_sticker_panel(int tab);
  // The sticker grid again (a picture of it was decoded since).
  void refresh_sticker_grid();
  void open_forward_picker(model::MessageEntry message);
  void open_chat_search();
  // A row click of the forward and message search pickers.
  void picker_choice(model::PickerMode mode, const chats::PickerItem& item);
  void save_attachment(const model::MessageEntry& m);
  void open_link(const model::MessageEntry& m);
  void open_attachment(const std::string& message_id);
  void open_photo_externally();
  void close_viewer();
  // Messages whose attachment is being downloaded (their rows show it loading).
  const std::set<std::string, std::less<>>& downloading() const { return downloading_; }
  const std::vector<model::StickerPack>& sticker_packs() const { return sticker_packs_; }
  const std::optional<model::MessageEntry>& forward_message() const { return forward_message_; }
  // The signed-in session ended: no download waited for, no message to forward.
  void session_ended();

 private:
  void forward_to(const std::string& chat_id);
  void fill_sticker_panel(int number);

  MessagesContext& ctx_;
  window::MessagesView& view_;
  Timeline& timeline_;
  std::vector<model::StickerPack> sticker_packs_;
  bool stickers_loading_ = false;
  int sticker_tab_ = 0;
  std::optional<model::MessageEntry> forward_message_;
  // Messages whose attachment a click is downloading: further clicks wait for its outcome.
  std::set<std::string, std::less<>> downloading_;
  platform::OwnerLife life_;
};

}  // namespace zz::messages
