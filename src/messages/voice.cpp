// Voice messages of the open chat: recording one from the microphone and sending it, and
// playing one back from its row.

#include <cmath>

#include "audio/voice_player.h"
#include "messages/messages_feature.h"
#include "recorder/voice_capture.h"

namespace zz::messages {

namespace {

constexpr std::uint64_t kLongestRecordingSeconds = 300;
// Must stay longer than the capture's 30 ms look at its stop flag: 80 ms leaves room for two looks
// (60 ms) and 20 ms for the last append.
constexpr std::chrono::milliseconds kCaptureHandOver{80};

}  // namespace

// --- Recording -------------------------------------------------------------------------------

void MessagesFeature::on_voice_record_start() {
  // A second start during a recording is ignored, and one without an open chat never touches the
  // microphone.
  if (recording_ || !open_chat_id_) return;
  // Starts out as a failure, so a missing sound layer or thread starter ends in the same toast as
  // a capture that could not start.
  std::variant<std::shared_ptr<recorder::SharedRecording>, std::string> started = std::string("микрофон не найден");
  if (voice_.layer && voice_.start_thread)
    started = recorder::start_voice_capture(*voice_.layer, voice_.start_thread, voice_.start_wait);
  if (auto* failure = std::get_if<std::string>(&started)) {
    host_.show_toast("Не удалось включить микрофон: " + *failure);
    return;
  }
  recording_ = std::make_unique<VoiceRecording>(std::get<std::shared_ptr<recorder::SharedRecording>>(started),
                                                threads_.now());
  view_.set_voice_elapsed("0:00");
  view_.set_voice_level(0.0f);
  view_.set_voice_recording(true);
  // The stop goes out before the start below; the other way round it would follow the recording
  // announcement.
  emit_typing_stop();
  host_.emit_socket_event("typing_start", Json{{"chatId", *open_chat_id_}, {"action", "recording_voice"}});
}

void MessagesFeature::voice_record_tick() {
  if (!recording_) return;
  const auto now = threads_.now();
  // A clock reading earlier than the start counts as zero, since a negative duration must not
  // reach the unsigned cast.
  const auto elapsed = now < recording_->started ? std::chrono::steady_clock::duration::zero()
                                                 : now - recording_->started;
  // Part seconds are cut off, not rounded: 59.9 s shows as 59.
  const auto seconds =
      static_cast<std::uint64_t>(std::trunc(std::chrono::duration<float>(elapsed).count()));
  view_.set_voice_elapsed(recorder::recording_time_text(seconds));
  view_.set_voice_level(recorder::recording_level(recording_->shared->peak()));
  // Reaching the limit sends the recording just as the stop button does. Finishing empties
  // recording_, so later ticks return at the guard above.
  if (seconds >= kLongestRecordingSeconds) finish_voice_recording();
}

void MessagesFeature::on_voice_record_cancel() {
  recording_.reset();  // the capture ends, the samples go with it
  view_.set_voice_recording(false);
  typing_sent_at_ = threads_.now();
  emit_typing_stop();
}

void MessagesFeature::on_voice_record_stop() { finish_voice_recording(); }

void MessagesFeature::finish_voice_recording() {
  if (!recording_) return;
  // Taking the recording out of the member first makes a repeated stop or tick a no-op. On the
  // early return below, the local's destructor raises the stop flag and the samples are dropped
  // unsent.
  std::unique_ptr<VoiceRecording> recording = std::move(recording_);
  view_.set_voice_recording(false);
  typing_sent_at_ = threads_.now();
  emit_typing_stop();
  if (!open_chat_id_) return;
  // The capture looks at its flag every 30 ms; what it appends later lands in the emptied
  // buffer and goes with it.
  recording->shared->stop.store(true);
  // The calling thread waits here, so that the capture can append its last samples before they are
  // taken.
  voice_.pause(kCaptureHandOver);
  const std::vector<std::int16_t> samples = recording->shared->take();
  recording.reset();

  // The failure text for a recording under the minimum length; it stands unless the branch below
  // replaces it with a note or another failure.
  std::variant<recorder::VoiceNote, std::string> note = std::string("слишком короткая запись");
  if (samples.size() >= recorder::kMinVoiceSamples) {
    const std::filesystem::path dir = voice_.temp_dir ? voice_.temp_dir() : std::filesystem::path();
    if (dir.empty()) {
      note = std::string("нет папки для временных файлов");
    } else {
      // Without a clock callback the note gets time 0 and is still made.
      note = recorder::make_voice_note(samples, dir, voice_.now_ms ? voice_.now_ms() : 0);
    }
  }
  if (auto* failure = std::get_if<std::string>(&note)) {
    host_.show_toast("Голосовое не записано: " + *failure);
    return;
  }
  recorder::VoiceNote& done = std::get<recorder::VoiceNote>(note);
  send_voice_note(VoiceNote{done.path.string(), done.file_name,
                            std::vector<float>(done.waveform.begin(), done.waveform.end()), samples.size()});
}

// Unlike cancel, this leaves the typing state alone and touches the recording bar only if a
// recording was running.
void MessagesFeature::drop_voice_state() {
  if (recording_) {
    recording_.reset();
    view_.set_voice_recording(false);
  }
  playback_.reset();
  ++voice_presses_;  // downloads for the chat left start no player
}

// --- Playback --------------------------------------------------------------------------------

void MessagesFeature::on_voice_play_toggle(const std::string& message_id) {
  if (playback_) {
    // Copied, because the reset destroys the record that holds the id, and the row must be
    // refreshed after playback_ is empty.
    const std::string playing = playback_->message_id;
    playback_.reset();  // its player stops
    refresh_row(playing);
    // Pressing the playing message only stops it; pressing another one goes on to start that one.
    if (playing == message_id) return;
  }
  const std::optional<std::size_t> index = index_of(message_id);
  if (!index) return;
  const model::MessageEntry& m = messages_[*index];
  const std::optional<std::string> url =
      media_.absolute_file_url ? media_.absolute_file_url(m.file_url) : std::optional<std::string>();
  if (!url) return;
  // Its file is still coming: this press changes nothing.
  if (voice_downloading_.contains(message_id)) return;
  // Counted only after the check for a running download, so an impatient second press on the same
  // row leaves the number its download carries valid.
  const std::uint64_t press = ++voice_presses_;
  voice_downloading_.insert(message_id);
  refresh_row(message_id);
  // Worked out before the worker starts, so the worker gets copies and never reads the message
  // list.
  const std::string extension =
      media_.attachment_extension ? media_.attachment_extension(m.file_name, m.file_url) : std::string();
  std::weak_ptr<bool> alive = alive_;
  threads_.run_worker([download = voice_.download, url = *url, id = message_id, extension, press, alive,
                       post = threads_.post_to_ui, this] {
    // A missing download callback becomes an ordinary error result, because calling an empty
    // std::function would throw.
    api::ApiResult<std::string> result =
        download ? download(url, kVoiceFileLimit) : api::ApiResult<std::string>(api::ApiError::transport("нет загрузки"));
    post([result = std::move(result), id, extension, press, alive, this]() mutable {
      // The feature may be gone by the time this runs, so the token is checked before any member
      // is used.
      if (!alive.lock()) return;
      start_voice_player(id, extension, press, std::move(result));
    });
  });
}

void MessagesFeature::start_voice_player(const std::string& id, const std::string& extension, std::uint64_t press,
                                         api::ApiResult<std::string> result) {
  // Cleared first, on every outcome, so each refresh below shows the row as no longer loading and
  // a new press can download again.
  voice_downloading_.erase(id);
  if (!result) {
    refresh_row(id);
    host_.show_toast("Голосовое не загрузилось: " + api::api_error_text(result.error()));
    return;
  }
  // Another message was pressed since (or the chat left): this file is not played.
  if (press != voice_presses_) {
    refresh_row(id);
    return;
  }
  auto playback = std::make_unique<VoicePlayback>(id);
  std::weak_ptr<bool> alive = alive_;
  auto post = threads_.post_to_ui;
  // The stop flag doubles as the player's identity: two plays of one message share an id but never
  // a flag.
  std::weak_ptr<std::atomic<bool>> mine = playback->stop;
  audio::VoicePlayerReports reports;
  // Reports arrive on the player's thread, so they only post; members are touched in the posted
  // task.
  reports.progress = [post, alive, id, this](float position, float total) {
    post([alive, id, position, total, this] {
      if (alive.lock()) apply_voice_progress(id, position, total);
    });
  };
  reports.end = [post, alive, id, mine, this](const std::optional<std::string>& failure) {
    post([alive, id, mine, failure, this] {
      if (!alive.lock()) return;
      // Only this player's own record is cleared (a newer play of the same message stays).
      if (playback_ && playback_->stop == mine.lock()) playback_.reset();
      voice_player_ended(id, failure);
    });
  };
  bool started = false;
  if (voice_.layer && voice_.start_thread) {
    // The thread owns the file's bytes and shares the stop flag, so both outlive the playback
    // record. The layer is a bare pointer and must outlive the thread.
    started = voice_.start_thread("voice-player", [layer = voice_.layer, bytes = std::move(result.value()), extension,
                                                   stop = playback->stop, reports]() mutable {
      audio::voice_player_main(*layer, std::move(bytes), extension, stop, reports);
    });
  }
  if (!started) {
    // A player that cannot start leaves no row showing "playing".
    refresh_row(id);
    host_.show_toast(std::string("Не удалось воспроизвести: ") +
                     (voice_.layer ? "поток не запустился" : "нет устройства вывода звука"));
    return;
  }
  // Stored only once the thread has started; on the failure path above, the local record is simply
  // destroyed.
  playback_ = std::move(playback);  // a player it replaces stops
  refresh_row(id);
}

void MessagesFeature::apply_voice_progress(const std::string& id, float position, float total) {
  voice_positions_[id] = VoicePosition{position, total};
  refresh_row(id);
}

void MessagesFeature::voice_player_ended(const std::string& id, const std::optional<std::string>& failure) {
  // Only the position goes back to zero; the total length stays known. A message that never
  // reported progress gets no entry.
  if (auto it = voice_positions_.find(id); it != voice_positions_.end()) it->second.position = 0;
  refresh_row(id);
  if (failure) host_.show_toast("Не удалось воспроизвести: " + *failure);
}

}  // namespace zz::messages
