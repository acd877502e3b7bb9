#pragma once

// What voice messages borrow from lower modules and the desktop: the sound card, named
// threads, the cached download of a voice file and the folder finished recordings are
// written to. The shell fills it; tests give their own audio layer and stand-ins.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "api/api_error.h"
#include "audio/audio_device.h"
#include "recorder/voice_capture.h"
#include "recorder/voice_samples.h"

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

}  // namespace zz::messages
