#pragma once

// Voice messages of the open chat: recording one from the microphone and sending it, and
// playing one back from its row. What they borrow from lower modules and the desktop (the
// sound card, named threads, the cached download of a voice file and the folder finished
// recordings are written to) the shell fills; tests give their own audio layer and stand-ins.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <memory>
#include <string>
#include <thread>

#include "api/api_error.h"
#include "audio/audio_device.h"
#include "messages/message_row.h"
#include "messages/messages_context.h"
#include "platform/owner_results.h"
#include "recorder/voice_capture.h"
#include "recorder/voice_samples.h"

namespace zz::window {
class MessagesView;
}  // namespace zz::window

namespace zz::messages {

// The largest voice file played.
inline constexpr std::uint64_t kVoiceFileLimit = 52'428'800;

struct MessagesVoice {
  audio::DeviceLayer* layer = nullptr;  // nothing: no sound card (recording and playback fail)
  recorder::StartThread start_thread;   // "voice-recorder", "voice-player"
  // The voice file's bytes from the media cache, else downloaded into it (on a worker).
  std::function<api::ApiResult<std::string>(const std::string& url, std::uint64_t limit)> download;
  std::function<std::filesystem::path()> temp_dir;
  // The wall clock in milliseconds since 1970 (names the recording's file).
  std::function<std::uint64_t()> now_ms;
  // The pause between raising a recording's stop flag and taking its samples.
  std::function<void(std::chrono::milliseconds)> pause = [](std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d);
  };
  std::chrono::milliseconds start_wait = audio::kAudioStartWait;
};

// A running recording in the open chat; forgetting it ends its capture.
struct VoiceRecording {
  std::shared_ptr<recorder::SharedRecording> shared;
  std::chrono::steady_clock::time_point started;
  VoiceRecording(std::shared_ptr<recorder::SharedRecording> s, std::chrono::steady_clock::time_point t)
      : shared(std::move(s)), started(t) {}
  VoiceRecording(const VoiceRecording&) = delete;
  VoiceRecording& operator=(const VoiceRecording&) = delete;
  ~VoiceRecording() { shared->stop.store(true); }
};

// The playing voice message; forgetting it stops its player.
struct VoicePlayback {
  std::string message_id;
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  explicit VoicePlayback(std::string id) : message_id(std::move(id)) {}
  VoicePlayback(const VoicePlayback&) = delete;
  VoicePlayback& operator=(const VoicePlayback&) = delete;
  ~VoicePlayback() { stop->store(true); }
};

class Timeline;
class Composer;

// The recording and the playing voice message of the open chat, and where each voice row's
// playback stands. A part of the messages feature: it reads the open chat's list, sends
// finished recordings through the composer and alone writes the recording bar's properties.
class VoiceMessages {
 public:
  VoiceMessages(MessagesContext& ctx, window::MessagesView& view, Timeline& timeline, Composer& composer);
  VoiceMessages(const VoiceMessages&) = delete;
  VoiceMessages& operator=(const VoiceMessages&) = delete;

  void set_voice(MessagesVoice voice) { voice_ = std::move(voice); }
  const MessagesVoice& voice() const { return voice_; }

  void record_start();
  // The 100 ms tick of a running recording: the bar's time and level, the send at 300 s.
  void record_tick();
  void record_stop();
  void record_cancel();
  void play_toggle(const std::string& message_id);
  // Ends the recording and the playback of the chat left and forgets how far each note was
  // played (no "typing_stop" is sent).
  void drop();
  void session_ended();

  bool recording() const { return recording_ != nullptr; }
  std::string playing_id() const { return playback_ ? playback_->message_id : std::string(); }
  // The voice rows' state for the row builder: the playing one, positions, files loading.
  void add_row_state(RowContext& ctx) const;

 private:
  void finish_recording();
  void start_player(const std::string& id, const std::string& extension, std::uint64_t press,
                    api::ApiResult<std::string> result);
  void apply_progress(const std::string& id, float position, float total);
  // The player's end report; `ran_out`: it ended by itself (played through, or a failure),
  // not stopped by a press.
  void player_ended(const std::string& id, const std::optional<std::string>& failure, bool ran_out);

  MessagesContext& ctx_;
  window::MessagesView& view_;
  Timeline& timeline_;
  Composer& composer_;
  MessagesVoice voice_;
  std::unique_ptr<VoiceRecording> recording_;
  std::unique_ptr<VoicePlayback> playback_;
  std::map<std::string, VoicePosition, std::less<>> positions_;
  std::set<std::string, std::less<>> downloading_;
  // Counts presses on voice messages: a download starts its player only when no other press
  // came since.
  std::uint64_t presses_ = 0;
  platform::OwnerLife life_;
};

}  // namespace zz::messages
