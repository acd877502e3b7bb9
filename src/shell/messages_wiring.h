#pragma once

// The shell's side of the messages feature: what the feature asks of the program (chat list,
// socket, dialogs, signed-in user) and the shell's calls into it (timer tick, window shown).

#include <functional>
#include <string>
#include <string_view>

#include "chats/chat_store.h"
#include "chats/open_chat_view.h"
#include "media/media_pictures.h"
#include "messages/messages_host.h"

namespace zz::shell {

struct AppState;

// Its changes of the chat records are asked of the chats feature.
class MessagesServices final : public messages::MessagesHost, private chats::OpenChatRecords {
 public:
  explicit MessagesServices(AppState& state) : s_(state) {}
  std::string own_user_id() const override;
  const chats::ChatStore& chats() const override;
  chats::OpenChatRecords& chat_records() override { return *this; }
  bool window_active() const override;
  void emit_socket_event(const std::string& name, const messages::Json& payload) override;
  void show_toast(const std::string& text) override;
  void handle_request_error(const api::ApiError& error, std::string_view request) override;
  void show_lasting_failure(const std::string& text) override;
  void request_answered(std::string_view request) override;
  bool set_clipboard_text(const std::string& text) override;
  void ask_confirmation(const std::string& key, const std::string& argument, const std::string& question,
                        const std::string& action_text) override;
  void ask_confirmation_with_extra(const std::string& key, const std::string& argument, const std::string& question,
                                   const std::string& action_text, const std::string& extra_text) override;
  void open_picker(model::PickerMode mode, const std::string& title, std::vector<chats::PickerItem> items) override;
  void set_picker_items(std::vector<chats::PickerItem> items) override;
  void set_picker_hint(const std::string& text) override;
  std::string picker_hint() const override;
  void set_picker_busy(bool busy) override;
  void close_picker() override;
  std::optional<model::PickerMode> picker_mode() const override;
  std::uint64_t view_generation() const override;

  // The desktop's clipboard (the Qt side sets it; without one copying fails).
  std::function<bool(const std::string&)> clipboard;

 private:
  void mark_read(const std::string& chat_id) override;
  void message_unpinned(const std::string& chat_id, const std::string& message_id) override;
  void message_edited(const model::MessageEntry& edited) override;
  void message_removed(const std::string& message_id, const std::optional<model::MessageEntry>& previous) override;
  void reload_chat_list() override;

  AppState& s_;
};

// The open chat's view as the chat list sees it, over the messages feature (which keeps the
// open chat's id). As a view of the chat records it tells the messages
// feature, then the header's picture (media), what changed.
class MessagesChatView final : public chats::OpenChatView, public chats::ChatStoreObserver {
 public:
  explicit MessagesChatView(AppState& state) : s_(state) {}
  void open_chat(const std::string& chat_id) override;
  std::optional<std::string> open_chat_id() const override;
  bool message_arrived(model::MessageEntry message) override;
  void message_edited(const model::MessageEntry& edited) override;
  std::optional<model::MessageEntry> message_deleted(const std::string& message_id) override;
  void catch_up() override;
  void chat_list_answered() override;

  void chats_replaced() override;
  void chat_changed(const chats::ChatChange& change) override;
  void chat_removed(const std::string& chat_id) override;

 private:
  AppState& s_;
};

messages::MessagesThreads messages_threads();

// The 800 ms tick of read marks and typing lines, and whether it has work now.
void typing_and_read_tick(AppState& state);
bool typing_and_read_tick_wanted(const AppState& state);
// The main window became active: a read mark that waited for it leaves now.
void main_window_activated(AppState& state);

// The open chat's header avatar: the picture's image-store key when decoded (a load starts
// otherwise), the letter while there is none.
void refresh_chat_header_avatar(AppState& state);

// A decoded picture: the sticker grid, the message rows that show it and the open chat's
// header take it up.
void messages_picture_arrived(AppState& state, const media::PictureMatch& shows);

}  // namespace zz::shell
