#include <cmath>

#include "audio/voice_player.h"
#include "messages/voice_messages.h"

#include "messages/composer.h"
#include "messages/timeline.h"
#include "recorder/voice_capture.h"
#include "window/messages_view.h"

namespace zz::messages {

namespace {

constexpr std::uint64_t kLongestRecordingSeconds = 300;
constexpr std::chrono::milliseconds kCaptureHandOver{80};

}  // namespace

// --- Recording -------------------------------------------------------------------------------

void VoiceMessages::record_start() {
  if (recording_ || !ctx_.open_chat_id()) return;
  std::variant<std::shared_ptr<recorder::SharedRecording>, std::string> started = std::string("микрофон не найден");
  if (voice_.layer && voice_.start_thread)
    started = recorder::start_voice_capture(*voice_.layer, voice_.start_thread, voice_.start_wait);
  if (auto* failure = std::get_if<std::string>(&started)) {
    ctx_.host.show_toast("Не удалось включить микрофон: " + *failure);
    return;
  }
  recording_ = std::make_unique<VoiceRecording>(std::get<std::shared_ptr<recorder::SharedRecording>>(started),
                                                ctx_.threads.now());
  view_.set_voice_elapsed("0:00");
  view_.set_voice_level(0.0f);
  view_.set_voice_recording(true);
  composer_.emit_typing_stop();
  ctx_.host.emit_socket_event("typing_start", Json{{"chatId", *ctx_.open_chat_id()}, {"action", "recording_voice"}});
}

void VoiceMessages::record_tick() {
  if (!recording_) return;
  const auto now = ctx_.threads.now();
  const auto elapsed = now < recording_->started ? std::chrono::steady_clock::duration::zero()
                                                 : now - recording_->started;
  const auto seconds =
      static_cast<std::uint64_t>(std::trunc(std::chrono::duration<float>(elapsed).count()));
  view_.set_voice_elapsed(recorder::recording_time_text(seconds));
  view_.set_voice_level(recorder::recording_level(recording_->shared->peak()));
  if (seconds >= kLongestRecordingSeconds) finish_recording();
}

void VoiceMessages::record_cancel() {
  recording_.reset();  // the capture ends, the samples go with it
  view_.set_voice_recording(false);
  composer_.announce_typing_stop();
}

void VoiceMessages::record_stop() { finish_recording(); }

void VoiceMessages::finish_recording() {
  if (!recording_) return;
  std::unique_ptr<VoiceRecording> recording = std::move(recording_);
  view_.set_voice_recording(false);
  composer_.announce_typing_stop();
  if (!ctx_.open_chat_id()) return;
  // The capture looks at its flag every 30 ms; what it appends later lands in the emptied
  // buffer and goes with it.
  recording->shared->stop.store(true);
  voice_.pause(kCaptureHandOver);
  const std::vector<std::int16_t> samples = recording->shared->take();
  recording.reset();

  std::variant<recorder::VoiceNote, std::string> note = std::string("слишком короткая запись");
  if (samples.size() >= recorder::kMinVoiceSamples) {
    const std::filesystem::path dir = voice_.temp_dir ? voice_.temp_dir() : std::filesystem::path();
    if (dir.empty()) {
      note = std::string("нет папки для временных файлов");
    } else {
      note = recorder::make_voice_note(samples, dir, voice_.now_ms ? voice_.now_ms() : 0);
    }
  }
  if (auto* failure = std::get_if<std::string>(&note)) {
    ctx_.host.show_toast("Голосовое не записано: " + *failure);
    return;
  }
  recorder::VoiceNote& done = std::get<recorder::VoiceNote>(note);
  composer_.send_voice_note(VoiceNote{done.path.string(), done.file_name,
                                      std::vector<float>(done.waveform.begin(), done.waveform.end()), samples.size()});
}

void VoiceMessages::drop() {
  if (recording_) {
    recording_.reset();
    view_.set_voice_recording(false);
  }
  playback_.reset();
  ++presses_;  // downloads for the chat left start no player
  // A note cut off in the chat left starts from the beginning when it is shown again.
  positions_.clear();
}

// --- Playback --------------------------------------------------------------------------------

void VoiceMessages::play_toggle(const std::string& message_id) {
  if (playback_) {
    const std::string playing = playback_->message_id;
    playback_.reset();  // its player stops
    timeline_.refresh_row(playing);
    if (playing == message_id) return;
  }
  const std::optional<std::size_t> index = timeline_.index_of(message_id);
  if (!index) return;
  const model::MessageEntry& m = timeline_.messages()[*index];
  const std::optional<std::string> url = ctx_.media.absolute_file_url ? ctx_.media.absolute_file_url(m.file_url)
                                                                      : std::optional<std::string>();
  if (!url) return;
  // Its file is still coming: this press changes nothing.
  if (downloading_.contains(message_id)) return;
  const std::uint64_t press = ++presses_;
  downloading_.insert(message_id);
  timeline_.refresh_row(message_id);
  const std::string extension = ctx_.media.attachment_extension
                                    ? ctx_.media.attachment_extension(m.file_name, m.file_url)
                                    : std::string();
  platform::run_then_apply(
      ctx_.threads.run_worker, ctx_.threads.post_to_ui, life_,
      [download = voice_.download, url = *url] {
        return download ? download(url, kVoiceFileLimit)
                        : api::ApiResult<std::string>(api::ApiError::transport("нет загрузки"));
      },
      [id = message_id, extension, press, this](api::ApiResult<std::string> result) {
        start_player(id, extension, press, std::move(result));
      });
}

void VoiceMessages::start_player(const std::string& id, const std::string& extension, std::uint64_t press,
                                         api::ApiResult<std::string> result) {
  downloading_.erase(id);
  if (!result) {
    timeline_.refresh_row(id);
    ctx_.host.show_toast("Голосовое не загрузилось: " + api::api_error_text(result.error()));
    return;
  }
  // Another message was pressed since (or the chat left): this file is not played.
  if (press != presses_) {
    timeline_.refresh_row(id);
    return;
  }
  auto playback = std::make_unique<VoicePlayback>(id);
  // The player's thread may still report after these voice messages are gone.
  auto post = life_.poster(ctx_.threads.post_to_ui);
  std::weak_ptr<std::atomic<bool>> mine = playback->stop;
  audio::VoicePlayerReports reports;
  reports.progress = [post, id, mine, this](float position, float total) {
    post([id, mine, position, total, this] {
      // A stopped player's last reports (the chat was left since) leave no bar behind.
      if (playback_ && playback_->stop == mine.lock()) apply_progress(id, position, total);
    });
  };
  reports.end = [post, id, mine, this](const std::optional<std::string>& failure) {
    post([id, mine, failure, this] {
      // Only this player's own record is cleared (a newer play of the same message stays).
      // A record taken out or replaced before is a stop: a press on this message or another.
      const bool ran_out = playback_ && playback_->stop == mine.lock();
      if (ran_out) playback_.reset();
      player_ended(id, failure, ran_out);
    });
  };
  bool started = false;
  if (voice_.layer && voice_.start_thread) {
    started = voice_.start_thread("voice-player", [layer = voice_.layer, bytes = std::move(result.value()), extension,
                                                   stop = playback->stop, reports]() mutable {
      audio::voice_player_main(*layer, std::move(bytes), extension, stop, reports);
    });
  }
  if (!started) {
    // A player that cannot start leaves no row showing "playing".
    timeline_.refresh_row(id);
    ctx_.host.show_toast(std::string("Не удалось воспроизвести: ") +
                         (voice_.layer ? "поток не запустился" : "нет устройства вывода звука"));
    return;
  }
  playback_ = std::move(playback);  // a player it replaces stops
  timeline_.refresh_row(id);
}

void VoiceMessages::apply_progress(const std::string& id, float position, float total) {
  positions_[id] = VoicePosition{position, total};
  timeline_.refresh_row(id);
}

void VoiceMessages::player_ended(const std::string& id, const std::optional<std::string>& failure, bool ran_out) {
  // A message played to its end (or broken off) starts again from the beginning; one the
  // user stopped keeps its bar where it stood, as the last progress report left it.
  if (auto it = positions_.find(id); ran_out && it != positions_.end()) it->second.position = 0;
  timeline_.refresh_row(id);
  if (failure) ctx_.host.show_toast("Не удалось воспроизвести: " + *failure);
}

VoiceMessages::VoiceMessages(MessagesContext& ctx, window::MessagesView& view, Timeline& timeline, Composer& composer)
    : ctx_(ctx), view_(view), timeline_(timeline), composer_(composer) {}

void VoiceMessages::session_ended() {
  drop();
  positions_.clear();
  downloading_.clear();
}

void VoiceMessages::add_row_state(RowContext& ctx) const {
  if (playback_) ctx.playing_voice_id = playback_->message_id;
  ctx.voice_positions = positions_;
  ctx.voice_loading.insert(downloading_.begin(), downloading_.end());
}

}  // namespace zz::messages
