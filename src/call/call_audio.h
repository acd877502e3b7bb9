#pragma once

// A call's microphone and speaker through the audio device layer: the default devices at
// their own rate, channels and format (32-bit float or 16-bit), feeding and draining the
// call's two rings. A call without a microphone goes on, sending silence, and says why the
// microphone is missing so that the user can be told; without a speaker it fails.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "audio/audio_device.h"
#include "call/audio_ring.h"

namespace zz::call {

class CallAudio {
 public:
  CallAudio() = default;
  CallAudio(CallAudio&&) noexcept = default;
  CallAudio& operator=(CallAudio&&) noexcept;
  ~CallAudio();  // the microphone first, then the speaker
  bool has_microphone() const { return mic_ != nullptr; }
  // Why there is no microphone ("микрофон не найден", "микрофон: <the layer's text>");
  // empty while there is one.
  const std::string& microphone_problem() const { return microphone_problem_; }

 private:
  friend std::variant<CallAudio, std::string> open_call_audio(audio::DeviceLayer&, std::shared_ptr<AudioRing>,
                                                               std::shared_ptr<AudioRing>, std::function<void()>);
  void close();
  std::unique_ptr<audio::Stream> mic_;
  std::unique_ptr<audio::Stream> speaker_;
  std::string microphone_problem_;
};

// Opens both devices, with buffers of three Opus frames (60 ms); the failure text when the speaker
// cannot play. `captured`, when given, is called on the microphone's thread after each of its
// buffers went into the capture ring.
std::variant<CallAudio, std::string> open_call_audio(audio::DeviceLayer& layer, std::shared_ptr<AudioRing> capture,
                                                     std::shared_ptr<AudioRing> playback,
                                                     std::function<void()> captured = {});

// How long a call waits for its devices to start.
inline constexpr std::chrono::seconds kAudioStartWait{5};

// open_call_audio on a thread of its own ("call-audio"), waited for at most `limit`: a layer
// that has not answered by then gives "звуковое устройство не ответило", and what it opens
// later is closed again at once on that thread. The layer must outlive that thread (the
// system's lives for the process).
std::variant<CallAudio, std::string> open_call_audio_within(audio::DeviceLayer& layer, std::shared_ptr<AudioRing> capture,
                                                            std::shared_ptr<AudioRing> playback,
                                                            std::chrono::milliseconds limit,
                                                            std::function<void()> captured = {});

}  // namespace zz::call
