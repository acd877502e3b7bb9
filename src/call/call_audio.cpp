/*
 * Opens a call's microphone and speaker and ties each stream's callback to its ring. A failed
 * microphone is only noted in the result, while a failed speaker makes the whole opening fail. The
 * opening can run on a detached thread, which leaves its result under a mutex for the call to
 * take, or closes it if the call has given up. A separate counter of running openings lets the
 * layer's owner wait until no such thread still uses it.
 */
#include "call/call_audio.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/threads.h"

namespace zz::call {

CallAudio& CallAudio::operator=(CallAudio&& other) noexcept {
  if (this != &other) {
    // The old streams are closed before the new ones move in, in the same order as on destruction.
    close();
    mic_ = std::move(other.mic_);
    speaker_ = std::move(other.speaker_);
    microphone_problem_ = std::move(other.microphone_problem_);
  }
  return *this;
}

CallAudio::~CallAudio() { close(); }

// Left to themselves, the members would be destroyed in reverse order of declaration, the speaker
// first.
void CallAudio::close() {
  mic_.reset();
  speaker_.reset();
}

namespace {

// The microphone's configuration with buffers of one Opus frame (20 ms). Its thread sends each
// frame as its buffer comes, so the device's clock paces the packets: one every 20 ms, as a
// receiver's jitter buffer expects. With buffers of several frames they left together, in
// bursts the far end had to buffer for (delay) and to conceal between (sound made up).
audio::DeviceConfig microphone_config(audio::DeviceConfig config) {
  // A fiftieth of a second: 960 frames at 48,000, 882 at 44,100. The floor of 1 keeps a very low
  // rate from asking for an empty buffer.
  config.buffer_frames = std::max<std::uint32_t>(config.sample_rate / 50, 1);
  return config;
}

// The speaker's, with buffers of three frames (60 ms): its thread wakes 17 times a second, not
// 50. The decoder fills the playback ring as packets come, whatever the speaker's period.
audio::DeviceConfig speaker_config(audio::DeviceConfig config) {
  // Multiplied before dividing, to lose less to rounding: 2,880 frames at 48,000, 2,646 at 44,100.
  config.buffer_frames = std::max<std::uint32_t>(config.sample_rate * 3 / 50, 1);
  return config;
}

// The running input stream, or why there is none.
std::variant<std::unique_ptr<audio::Stream>, std::string> open_microphone(audio::DeviceLayer& layer,
                                                                          std::shared_ptr<AudioRing> ring,
                                                                          std::function<void()> captured) {
  const std::optional<audio::Device> device = layer.default_input();
  if (!device) return std::string("микрофон не найден");
  const audio::DeviceConfig config = microphone_config(device->config);
  // The callback shares ownership of this state, so it lives as long as the callback does, after
  // this function has returned.
  auto state = std::make_shared<CaptureState>(std::move(ring), config.sample_rate, config.channels);
  audio::InputCallback data;
  if (config.format == audio::SampleFormat::f32) {
    data = audio::InputF32([state, captured](std::span<const float> s) {
      capture_f32(*state, s);
      // Runs after the samples are in the ring, so the function called can take them at once. The
      // test is needed because calling an empty std::function throws.
      if (captured) captured();
    });
  } else {
    data = audio::InputI16([state, captured](std::span<const std::int16_t> s) {
      capture_i16(*state, s);
      if (captured) captured();
    });
  }
  audio::StreamResult built = layer.build_input(
      *device, config, std::move(data), [](const std::string& e) { std::fprintf(stderr, "mic error: %s\n", e.c_str()); });
  if (auto* error = std::get_if<std::string>(&built)) return "микрофон: " + *error;
  auto& stream = std::get<std::unique_ptr<audio::Stream>>(built);
  if (!stream) return std::string("микрофон не найден");
  if (std::optional<std::string> error = stream->start()) return "микрофон: " + *error;
  // `stream` is a reference into `built`, so it is not moved implicitly, and a unique_ptr cannot
  // be copied.
  return std::move(stream);
}

}  // namespace

std::variant<CallAudio, std::string> open_call_audio(audio::DeviceLayer& layer, std::shared_ptr<AudioRing> capture,
                                                     std::shared_ptr<AudioRing> playback,
                                                     std::function<void()> captured) {
  CallAudio audio;
  // The microphone is already running while the speaker opens; the capture ring then keeps just
  // the newest 300 ms if nobody takes frames.
  auto mic = open_microphone(layer, std::move(capture), std::move(captured));
  if (auto* stream = std::get_if<std::unique_ptr<audio::Stream>>(&mic)) {
    audio.mic_ = std::move(*stream);
  } else {
    audio.microphone_problem_ = std::get<std::string>(mic);
  }
  const std::optional<audio::Device> device = layer.default_output();
  // From here each failure return destroys `audio`, which also closes a microphone opened above.
  if (!device) return std::string("нет устройства вывода звука");
  const audio::DeviceConfig config = speaker_config(device->config);
  auto state = std::make_shared<PlaybackState>(std::move(playback), config.sample_rate, config.channels);
  audio::OutputCallback data;
  if (config.format == audio::SampleFormat::f32) {
    data = audio::OutputF32([state](std::span<float> s) { playback_f32(*state, s); });
  } else {
    data = audio::OutputI16([state](std::span<std::int16_t> s) { playback_i16(*state, s); });
  }
  audio::StreamResult built = layer.build_output(
      *device, config, std::move(data), [](const std::string& e) { std::fprintf(stderr, "speaker error: %s\n", e.c_str()); });
  if (auto* error = std::get_if<std::string>(&built)) return *error;
  auto& stream = std::get<std::unique_ptr<audio::Stream>>(built);
  if (!stream) return std::string("нет устройства вывода звука");
  if (std::optional<std::string> error = stream->start()) return *error;
  audio.speaker_ = std::move(stream);
  return audio;
}

void DeviceOpenings::begin() {
  std::lock_guard lock(mutex_);
  ++running_;
}

void DeviceOpenings::end() {
  {
    std::lock_guard lock(mutex_);
    --running_;
  }
  // Notifies after unlocking, so this object must outlive the wake-up of a waiter; the opening
  // thread holds its own shared_ptr to it.
  none_.notify_all();
}

void DeviceOpenings::wait_until_none() {
  std::unique_lock lock(mutex_);
  // Returns at once when nothing is running; the condition is checked again after every wake-up.
  none_.wait(lock, [&] { return running_ == 0; });
}

std::shared_ptr<PendingCallAudio> PendingCallAudio::start(audio::DeviceLayer& layer, std::shared_ptr<AudioRing> capture,
                                                          std::shared_ptr<AudioRing> playback,
                                                          std::function<void()> captured, std::function<void()> ready,
                                                          std::shared_ptr<DeviceOpenings> openings) {
  auto pending = std::make_shared<PendingCallAudio>();
  // Counted before the thread exists; counted on the thread, an opening could be missed by a
  // waiter that came in between.
  openings->begin();
  const bool started = platform::start_detached_thread(
      "call-audio", [pending, &layer, capture = std::move(capture), playback = std::move(playback),
                     captured = std::move(captured), ready = std::move(ready), openings]() mutable {
        {
          // This block ends before openings->end(), so devices given up are closed while the layer
          // is still counted as in use. `lock` is declared after `opened` and goes first, so that
          // closing happens outside the mutex.
          Result opened = open_call_audio(layer, std::move(capture), std::move(playback), std::move(captured));
          std::unique_lock lock(pending->mutex_);
          // Given up: `opened` goes out of scope here, closing what it holds.
          if (!pending->abandoned_) {
            pending->result_ = std::move(opened);
            // `ready` may call take(), which locks this mutex. An abandon() can slip in after the
            // unlock, so `ready` may find nothing to take.
            lock.unlock();
            ready();
          }
        }
        openings->end();
      });
  if (!started) {
    // Balances begin(), or wait_until_none() would block for good. `ready` is not called in this
    // case.
    openings->end();
    return nullptr;
  }
  return pending;
}

std::optional<PendingCallAudio::Result> PendingCallAudio::take() {
  std::lock_guard lock(mutex_);
  // The exchange empties the optional, so a second take() gives nothing; a plain move would leave
  // it holding a moved-from result.
  return std::exchange(result_, std::nullopt);
}

void PendingCallAudio::abandon() {
  // Declared outside the lock's block so that the devices close after the mutex is released.
  std::optional<Result> held;
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex the opening thread tests it with: a result is either stored already and
    // closed here, or closed on that thread.
    abandoned_ = true;
    held = std::exchange(result_, std::nullopt);
  }
}

}  // namespace zz::call
