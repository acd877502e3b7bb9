#pragma once

// The open chat's composer and what it sends: drafts per chat, the reply and edit bars, text
// and stickers with an optimistic echo, edits, typing announcements, and files and voice
// notes uploaded and then sent. A part of the messages feature: echoes go into its list. It
// alone writes the composer's properties (text, reply and edit bars, the sending flag).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/api_error.h"
#include "messages/messages_context.h"
#include "model/message.h"
#include "platform/owner_results.h"

namespace zz::window {
class MessagesView;
}  // namespace zz::window

namespace zz::messages {

using Json = nlohmann::json;

struct ReplyTarget {
  std::string id;
  std::string author;
  std::string text;
};

// A finished recording, handed over by the recorder: the WAV file (removed after the upload,
// whatever its outcome), the name it is sent under, up to 48 levels from 0 to 1 and its
// length in 16 kHz samples.
struct VoiceNote {
  std::string wav_path;
  std::string file_name;
  std::vector<float> waveform;
  std::uint64_t sample_count = 0;
};

class Timeline;

class Composer {
 public:
  Composer(MessagesContext& ctx, window::MessagesView& view, Timeline& timeline);
  Composer(const Composer&) = delete;
  Composer& operator=(const Composer&) = delete;

  // The window's composer callbacks.
  void edited(const std::string& text);
  void escape();
  void emoji_chosen(const std::string& emoji);
  void send_text(const std::string& text);
  void send_sticker(const std::string& sticker);
  void edit_last_message();
  void send_files();
  bool paste();

  // Uploads one file and sends it to the chat it was chosen for: caption and reply target
  // come along only while that chat is the open one.
  void send_file_to_chat(const std::string& path, const std::string& chat_id);
  // Sends a finished recording to the open chat (the reply target goes with it).
  void send_voice_note(VoiceNote note);
  // Sends to `chat_id` with an echo in the open chat's list when it is that chat. `settled`
  // runs once the send is over: stored, or failed with a word to the user.
  void send_message(const std::string& chat_id, Json body, model::MessageEntry echo,
                    std::function<void()> settled = {});

  // The message menu's "reply" and "edit" of a listed message: the bar, the field, the keys.
  void start_reply(const model::MessageEntry& m);
  // The message the reply bar quotes was edited: the bar shows its new text.
  void quoted_message_edited(const model::MessageEntry& m);
  // The message the reply bar quotes was deleted: the bar closes, a toast says why (an answer
  // to it could never be sent).
  void quoted_message_deleted(const std::string& message_id);
  void start_edit(const model::MessageEntry& m);
  // The temporary folder of the program (a file sent from there is removed after its upload).
  void set_temp_dir(std::function<std::filesystem::path()> temp_dir) { temp_dir_ = std::move(temp_dir); }

  // The open chat's draft kept (switching away), the bars closed, "typing_stop" when
  // "typing_start" was sent.
  void save_draft();
  // The draft of the chat just opened into the field (empty without one).
  void show_draft(const std::string& chat_id);
  void forget_draft(const std::string& chat_id);
  // "typing_stop" for the open chat whether or not the composer announced typing (a
  // recording announced itself).
  void announce_typing_stop();
  // The field's text was scheduled for later: the field empties, the draft goes, and
  // "typing_stop" as after a send.
  void text_scheduled(const std::string& chat_id);
  // The signed-in session ended: drafts, bars and uploads are forgotten.
  void session_ended();
  void clear_reply_and_edit();
  void emit_typing_stop();
  // A failed edit or caption goes back into an empty composer of the same chat.
  void restore(const std::string& chat_id, const std::string& text);
  // Puts `text` in the composer field, whatever the field holds now.
  void show_text(const std::string& text);
  // The field's text as the program knows it (see `text_`).
  const std::string& text() const { return text_; }
  bool uploads_running() const { return uploads_running_ > 0; }
  const std::optional<ReplyTarget>& reply_target() const { return reply_target_; }
  const std::optional<std::string>& edited_message_id() const { return edited_message_id_; }
  const std::map<std::string, std::string, std::less<>>& drafts() const { return drafts_; }

 private:
  using Outcome = api::ApiResult<Json>;

  // What a send that failed gives back: its text and reply target, to its chat.
  struct Unsent {
    std::string chat_id;
    std::string text;
    std::optional<ReplyTarget> reply;
  };

  void send_with_reply(Json body, model::MessageEntry echo);
  void send_result(const std::string& hex, const Unsent& unsent, const Outcome& outcome,
                   const std::function<void()>& settled);
  // Whether the message sent with this client id is listed as the service's own copy.
  bool settled_by_event(const std::string& hex) const;
  // A send that did not reach the service: its echo goes, its text comes back, a toast says so.
  void unsent_back(const std::string& hex, const Unsent& unsent, const api::ApiError& error);
  // Into the composer while its chat is open (before what was typed since), else into that
  // chat's draft; the reply bar again when none is shown.
  void give_back(const Unsent& unsent);
  void edit_result(const std::string& id, const std::string& content, const std::string& chat_id,
                   const Outcome& outcome);
  // The upload answer of a file or voice note: the message goes to `chat_id`, with an echo
  // while it is the open chat, otherwise posted alone.
  // A file's record (its key from upload_started) stays until its message is settled.
  void send_uploaded(const std::string& chat_id, Json body, model::MessageEntry echo, std::uint64_t upload_key = 0);
  // The running uploads as one more starts or one ends (its key from upload_started). An
  // upload that gave a file still to be sent keeps its record (`keep_file`) until
  // forget_running_file: a run ending in between would leave bytes no one sees in the chat.
  std::uint64_t upload_started(RunningUpload upload = {});
  void upload_finished(std::uint64_t key = 0, bool keep_file = false);
  void forget_running_file(std::uint64_t key);
  std::optional<ReplyTarget> take_reply_target();
  void tell_running_files();

  MessagesContext& ctx_;
  window::MessagesView& view_;
  Timeline& timeline_;
  std::function<std::filesystem::path()> temp_dir_;
  // What the composer field holds. The field keeps its own text: the window's composer_text
  // is what the program last put there, not what was typed since. Every edit reports the
  // whole text (`edited`), a send hands it over, and every text the program puts there goes
  // through `show_text`.
  std::string text_;
  std::map<std::string, std::string, std::less<>> drafts_;
  std::optional<ReplyTarget> reply_target_;
  std::optional<std::string> edited_message_id_;
  std::optional<std::chrono::steady_clock::time_point> typing_sent_at_;
  int uploads_running_ = 0;  // the sending flag stays until the last upload has answered
  std::map<std::uint64_t, RunningUpload> running_files_;  // the files among them, by key
  std::uint64_t next_upload_key_ = 0;
  platform::OwnerLife life_;
};

}  // namespace zz::messages
