#pragma once

// The open chat: which chat is open, its header (title, second line or who is typing, the
// pinned bar) and the actions on its messages (the menu, deletes, reactions, pins, poll
// votes), put together with the parts that do the rest: the message list (`Timeline`), the
// composer and sending (`Composer`), scheduled messages, voice notes and sharing. The feature
// alone opens and closes chats (the one open-chat id) and writes the header's properties; each
// part writes its own and reaches the others only through references handed at construction.
//
// UI thread only; workers get copies and hand their results back through the threads.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "chats/chat_store.h"
#include "chats/list_entries.h"
#include "messages/composer.h"
#include "messages/message_row.h"
#include "messages/message_sharing.h"
#include "messages/messages_context.h"
#include "messages/messages_host.h"
#include "messages/scheduled_messages.h"
#include "messages/timeline.h"
#include "messages/voice_messages.h"
#include "model/list_records.h"
#include "model/message.h"
#include "platform/owner_results.h"
#include "window/messages_callbacks.h"

namespace zz::window {
class MessagesView;
}  // namespace zz::window

namespace zz::messages {

struct TypingActivity {
  std::string user_name;
  std::string action = "typing";
  std::chrono::steady_clock::time_point since;
};

class MessagesFeature : public window::MessagesCallbacks, public chats::ChatStoreObserver, private TimelineOwner {
 public:
  MessagesFeature(std::shared_ptr<MessagesApi> api, window::MessagesView& view, MessagesHost& host,
                  MessagesThreads threads);
  ~MessagesFeature() override;
  MessagesFeature(const MessagesFeature&) = delete;
  MessagesFeature& operator=(const MessagesFeature&) = delete;

  // Opening a chat: saves the draft of the chat left, resets its list and composer state,
  // fills the header and loads the first page. Opening the open chat does nothing.
  void open_chat(const std::string& chat_id);
  // The same switch for the open chat, back to its newest messages.
  void reopen_open_chat();
  // No chat is open any more: its list, header, composer state and voice go.
  void close_open_chat();
  // The first `count` of the sample rows (message_row_samples) for the window to make out of
  // sight; 0 takes them away.
  void show_row_samples(std::size_t count);
  // A new message of any chat, placed into the open chat when it is its own; true when it
  // counts as read now (the chat is open and the window active).
  bool message_arrived(model::MessageEntry entry) { return timeline_.message_arrived(std::move(entry)); }
  // The real-time connection was cut: the newest confirmed message listed now is where the
  // catch-up must reach back to, and a catch-up still running stops (the reconnect starts a
  // new one).
  void connection_lost() { timeline_.connection_lost(); }
  // After the real-time connection came back: the open chat asks for its newest page and takes
  // in, as live arrivals, the messages that came while it was down (each once, in order, read
  // marks as for a live message, the reader's place kept). What is answered must join the
  // newest message listed before the cut to the first one that came over the new connection:
  // older pages are asked until it does (a few at most, then the chat is loaded anew, what it
  // shows staying until its page is in); a failed, unreadable or stale answer is asked again
  // after a back-off. A list away from the newest messages (after a jump) is left as it is.
  void catch_up() { timeline_.catch_up(); }
  // The chat list answered (the records replaced by it): the open chat's newest message as they
  // name it is what a catch-up after a cut must reach too before it is done; one done before
  // this answer came runs again when the list names a newer message than any listed.
  void chat_list_answered();
  bool catching_up() const { return timeline_.catching_up(); }
  // The local day changed: the open chat's rows show their times against it.
  void local_day_changed() {
    timeline_.local_day_changed();
    scheduled_.local_day_changed();
  }
  // The pinned bar of the open chat, when `chat_id` is it (its pinned list changed).
  void refresh_pinned_bar(const std::string& chat_id) override;

  // chats::ChatStoreObserver: the open chat's header and pinned bar follow its record; a
  // cleared history empties the list, a chat deleted or left is closed (and may be opened
  // again).
  void chats_replaced() override;
  void chat_changed(const chats::ChatChange& change) override;
  void chat_removed(const std::string& chat_id) override;

  // A message edited or deleted elsewhere (the chat list took the event and changed its
  // record): the row follows; a delete gives the message now last in the list.
  void message_edited(const model::MessageEntry& edited) {
    timeline_.message_edited(edited);
    composer_.quoted_message_edited(edited);
  }
  std::optional<model::MessageEntry> message_deleted(const std::string& message_id);
  // Real-time events of the open chat's messages (payloads as the service sends them).
  void reactions_changed(const Json& payload) { timeline_.reactions_changed(payload); }
  void poll_changed(const Json& payload) { timeline_.poll_changed(payload); }
  void messages_read(const Json& payload) { timeline_.messages_read(payload); }
  void typing_activity(const Json& payload);
  void typing_stopped(const Json& payload);

  // The 800 ms tick: a waiting read mark, stale typing lines.
  void typing_and_read_tick();
  // Whether that tick has work: a typing line to take down, or a waiting read mark the active
  // window can send (an inactive window's mark waits for its activation, with no tick).
  bool typing_and_read_tick_wanted() const;
  // Sends a waiting read mark of the open chat when the window is active.
  void flush_pending_mark_read() { timeline_.flush_pending_mark_read(); }
  // A confirmed question of this feature ("delete-me", "delete-all").
  void confirmed(const std::string& key, const std::string& argument);
  // The signed-in session ended: everything of the open chat is forgotten; answers on
  // their way are dropped.
  void session_ended();

  // What the media side lends (pictures, links, saving, the file dialog).
  void set_media(MessagesMedia media) { ctx_.media = std::move(media); }
  // What voice messages borrow (sound card, threads, the cached download, the temp folder).
  void set_voice(MessagesVoice voice);
  // The 100 ms tick of a running recording: the bar's time and level, the send at 300 s.
  void voice_record_tick() { voice_.record_tick(); }  // it has work only while voice_recording()
  // A row click of this feature's pickers (forward, message search, scheduled).
  void picker_choice(model::PickerMode mode, const chats::PickerItem& item);
  // The middle button of a confirmed question ("scheduled": delete it).
  void confirmed_extra(const std::string& key, const std::string& argument);
  // Uploads one file and sends it to the chat it was chosen for: caption and reply target
  // come along only while that chat is the open one.
  void send_file_to_chat(const std::string& path, const std::string& chat_id) {
    composer_.send_file_to_chat(path, chat_id);
  }
  // Sends a finished recording to the open chat (the reply target goes with it).
  void send_voice_note(VoiceNote note) { composer_.send_voice_note(std::move(note)); }
  // The sticker grid again (a picture of it was decoded since).
  void refresh_sticker_grid() { sharing_.refresh_sticker_grid(); }
  // Rebuilds, one row at a time, the rows whose pictures `shows` names (one was decoded since).
  void refresh_rows_showing(const std::function<bool(const std::string& url, PictureUse use)>& shows) {
    timeline_.refresh_rows_showing(shows);
  }
  const std::vector<model::StickerPack>& sticker_packs() const { return sharing_.sticker_packs(); }
  const std::optional<model::MessageEntry>& forward_message() const { return sharing_.forward_message(); }

  // What the feature keeps (tests read it).
  const Timeline::MessageList& messages() const { return timeline_.messages(); }
  const std::optional<std::string>& open_chat_id() const { return open_chat_id_; }
  // The header's avatar: the open chat's picture (its image-store key), or the letter.
  void show_header_avatar(const std::optional<std::string>& image_key);
  const std::optional<ReplyTarget>& reply_target() const { return composer_.reply_target(); }
  const std::optional<std::string>& edited_message_id() const { return composer_.edited_message_id(); }
  const std::optional<PendingMarkRead>& pending_mark_read() const { return timeline_.pending_mark_read(); }
  const std::map<std::string, std::string, std::less<>>& drafts() const { return composer_.drafts(); }
  bool detached() const { return timeline_.detached(); }
  std::uint32_t unseen_while_detached() const { return timeline_.unseen_while_detached(); }
  std::uint64_t history_generation() const { return timeline_.history_generation(); }
  // Files or voice notes still uploading (an update waits for them).
  bool uploads_running() const { return composer_.uploads_running(); }

  // window::MessagesCallbacks
  void on_composer_escape() override { composer_.escape(); }
  void on_composer_edited(const std::string& text) override { composer_.edited(text); }
  void on_emoji_chosen(const std::string& emoji) override { composer_.emoji_chosen(emoji); }
  void on_edit_last_message() override { composer_.edit_last_message(); }
  void on_jump_to_latest() override { timeline_.jump_to_latest(); }
  void on_jump_to_message(const std::string& message_id) override { timeline_.jump_to(message_id); }
  void on_load_older_messages() override { timeline_.load_older(); }
  void on_message_menu_action(const std::string& message_id, const std::string& action) override;
  void on_react(const std::string& message_id, const std::string& emoji) override;
  void on_send_text(const std::string& text) override { composer_.send_text(text); }
  void on_send_sticker(const std::string& sticker) override { composer_.send_sticker(sticker); }
  void on_unpin_message(const std::string& message_id) override;
  void on_poll_vote(const std::string& message_id, int option) override;
  void on_schedule_menu(const std::string& action) override { scheduled_.menu(action); }
  void on_open_sticker_panel(int tab) override { sharing_.open_sticker_panel(tab); }
  void on_open_chat_search() override { sharing_.open_chat_search(); }
  void on_send_files() override { composer_.send_files(); }
  void on_voice_record_start() override { voice_.record_start(); }
  void on_voice_record_stop() override { voice_.record_stop(); }
  void on_voice_record_cancel() override { voice_.record_cancel(); }
  void on_voice_play_toggle(const std::string& message_id) override { voice_.play_toggle(message_id); }

  // Voice state (tests read it).
  bool voice_recording() const { return voice_.recording(); }
  std::string playing_voice_id() const { return voice_.playing_id(); }
  void on_attachment_open(const std::string& message_id) override { sharing_.open_attachment(message_id); }
  void on_photo_open_externally() override { sharing_.open_photo_externally(); }
  void on_media_viewer_close() override { sharing_.close_viewer(); }
  bool on_clipboard_paste() override { return composer_.paste(); }

 private:
  using Outcome = api::ApiResult<Json>;

  // The header's title, second line, letter and call button from the open chat's record.
  void show_header(const model::ChatEntry& chat);
  void message_menu_action(const std::string& action, const std::string& message_id);
  // Whether the open chat's pinned list holds the message.
  bool open_chat_pins(const std::string& message_id) const;
  void refresh_typing_indicator();
  // TimelineOwner: the voice and download state of the rows.
  void add_row_state(RowContext& ctx) const override;

  window::MessagesView& view_;
  // The open chat: written here alone, read by the parts through the context.
  std::optional<std::string> open_chat_id_;
  MessagesContext ctx_;
  std::string subtitle_;
  std::map<std::string, TypingActivity, std::less<>> typing_;

  Timeline timeline_{ctx_, view_, *this};
  Composer composer_{ctx_, view_, timeline_};
  MessageSharing sharing_{ctx_, view_, timeline_};
  VoiceMessages voice_{ctx_, view_, timeline_, composer_};
  ScheduledMessages scheduled_{ctx_, composer_};
};

}  // namespace zz::messages
