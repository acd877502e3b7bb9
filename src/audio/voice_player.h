#pragma once

// The voice player: the body of the thread "voice-player", which decodes one downloaded voice
// file (any container and codec the desktop's GStreamer decodes: Ogg Opus and Vorbis, WAV,
// MP3, MP4/AAC), fits it to the default output's rate and channels with VoiceResampler, and
// feeds the PlaybackQueue the output callback drains, at most 1.5 s ahead of the device.
// Progress and the one end report go to the caller's functions, from the player's thread.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "audio/audio_device.h"

namespace zz::audio {

struct VoicePlayerReports {
  // Seconds played so far and the file's length (0 when it does not tell).
  std::function<void(float position, float total)> progress;
  // Once, last: nothing when the file played to its end or was stopped, else the failure.
  std::function<void(const std::optional<std::string>& failure)> end;
};

// How long a device may take nothing before the playback ends as broken (a device pulled out).
inline constexpr std::chrono::milliseconds kOutputStallLimit{2000};

// The text of a file that ended early or broke off mid-way.
inline constexpr const char* kVoiceFileDamaged = "файл голосового повреждён";

void voice_player_main(DeviceLayer& layer, std::string bytes, std::string extension,
                       std::shared_ptr<std::atomic<bool>> stop, const VoicePlayerReports& reports);

}  // namespace zz::audio
