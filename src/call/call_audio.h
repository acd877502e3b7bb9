#pragma once

// A call's microphone and speaker through the audio device layer: the default devices at
// their own rate, channels and format (32-bit float or 16-bit), feeding and draining the
// call's two rings. A call without a microphone goes on, sending silence, and says why the
// microphone is missing so that the user can be told; without a speaker it fails.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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

// Opens both devices, the microphone with buffers of one Opus frame (20 ms), the speaker of three; the failure text when the speaker
// cannot play. `captured`, when given, is called on the microphone's thread after each of its
// buffers went into the capture ring.
std::variant<CallAudio, std::string> open_call_audio(audio::DeviceLayer& layer, std::shared_ptr<AudioRing> capture,
                                                     std::shared_ptr<AudioRing> playback,
                                                     std::function<void()> captured = {});

// How long a call waits for its devices to start.
inline constexpr std::chrono::seconds kAudioStartWait{5};

// The device openings still running on their threads: whoever hands them a layer waits here
// before the layer may go (a test's layer; the system's lives for the process).
class DeviceOpenings {
 public:
  void begin();
  void end();
  void wait_until_none();

 private:
  std::mutex mutex_;
  std::condition_variable none_;
  int running_ = 0;
};

// open_call_audio on a thread of its own ("call-audio"), for a call that signals and connects
// meanwhile. `ready` runs on that thread once the devices are open (or failed), unless the call
// gave them up before; what opens after that is closed again at once on that thread. The
// layer must outlive that thread: it counts in `openings` until it is done with the layer.
class PendingCallAudio {
 public:
  using Result = std::variant<CallAudio, std::string>;
  // Nothing when the thread could not start.
  static std::shared_ptr<PendingCallAudio> start(audio::DeviceLayer& layer, std::shared_ptr<AudioRing> capture,
                                                 std::shared_ptr<AudioRing> playback, std::function<void()> captured,
                                                 std::function<void()> ready, std::shared_ptr<DeviceOpenings> openings);
  // What the opening gave, once it is done; nothing before.
  std::optional<Result> take();
  // Nobody takes it any more; what it holds now is closed here.
  void abandon();

 private:
  std::mutex mutex_;
  std::optional<Result> result_;
  bool abandoned_ = false;
};

}  // namespace zz::call
