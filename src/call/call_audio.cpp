#include "call/call_audio.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>

#include "platform/threads.h"

namespace zz::call {

CallAudio& CallAudio::operator=(CallAudio&& other) noexcept {
  if (this != &other) {
    close();
    mic_ = std::move(other.mic_);
    speaker_ = std::move(other.speaker_);
    microphone_problem_ = std::move(other.microphone_problem_);
  }
  return *this;
}

CallAudio::~CallAudio() { close(); }

void CallAudio::close() {
  mic_.reset();
  speaker_.reset();
}

namespace {

// A device's configuration with buffers of three Opus frames (60 ms): a call's device thread
// then wakes 17 times a second, not 100 as with the layer's 10 ms. A wake-up costs more than the
// sound it moves (a few tenths of a millisecond of CPU on a busy machine, waking and sleeping
// included), and so does each wake-up of the far end's receiving threads, which the frames of
// one buffer reach together: a third fewer than with 40 ms buffers, at the cost of 20 ms more
// delay through each device (50 ms more than the layer's 10 ms). The frames of a buffer go out
// together, which the peer's jitter buffer takes as it takes network jitter.
audio::DeviceConfig call_device_config(audio::DeviceConfig config) {
  config.buffer_frames = std::max<std::uint32_t>(config.sample_rate * 3 / 50, 1);
  return config;
}

// The running input stream, or why there is none.
std::variant<std::unique_ptr<audio::Stream>, std::string> open_microphone(audio::DeviceLayer& layer,
                                                                          std::shared_ptr<AudioRing> ring,
                                                                          std::function<void()> captured) {
  const std::optional<audio::Device> device = layer.default_input();
  if (!device) return std::string("микрофон не найден");
  const audio::DeviceConfig config = call_device_config(device->config);
  auto state = std::make_shared<CaptureState>(std::move(ring), config.sample_rate, config.channels);
  audio::InputCallback data;
  if (config.format == audio::SampleFormat::f32) {
    data = audio::InputF32([state, captured](std::span<const float> s) {
      capture_f32(*state, s);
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
  return std::move(stream);
}

}  // namespace

std::variant<CallAudio, std::string> open_call_audio(audio::DeviceLayer& layer, std::shared_ptr<AudioRing> capture,
                                                     std::shared_ptr<AudioRing> playback,
                                                     std::function<void()> captured) {
  CallAudio audio;
  auto mic = open_microphone(layer, std::move(capture), std::move(captured));
  if (auto* stream = std::get_if<std::unique_ptr<audio::Stream>>(&mic)) {
    audio.mic_ = std::move(*stream);
  } else {
    audio.microphone_problem_ = std::get<std::string>(mic);
  }
  const std::optional<audio::Device> device = layer.default_output();
  if (!device) return std::string("нет устройства вывода звука");
  const audio::DeviceConfig config = call_device_config(device->config);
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

std::variant<CallAudio, std::string> open_call_audio_within(audio::DeviceLayer& layer, std::shared_ptr<AudioRing> capture,
                                                            std::shared_ptr<AudioRing> playback,
                                                            std::chrono::milliseconds limit,
                                                            std::function<void()> captured) {
  struct Pending {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<std::variant<CallAudio, std::string>> result;
    bool abandoned = false;
  };
  auto pending = std::make_shared<Pending>();
  const bool started = platform::start_detached_thread(
      "call-audio", [pending, &layer, capture = std::move(capture), playback = std::move(playback),
                     captured = std::move(captured)]() mutable {
        std::variant<CallAudio, std::string> opened =
            open_call_audio(layer, std::move(capture), std::move(playback), std::move(captured));
        std::unique_lock lock(pending->mutex);
        // Nobody waits any more: `opened` goes out of scope here, closing what it holds.
        if (pending->abandoned) return;
        pending->result = std::move(opened);
        pending->cv.notify_all();
      });
  if (!started) return std::string("поток звука не запустился");
  std::unique_lock lock(pending->mutex);
  if (!pending->cv.wait_for(lock, limit, [&] { return pending->result.has_value(); })) {
    pending->abandoned = true;
    return std::string("звуковое устройство не ответило");
  }
  return std::move(*pending->result);
}

}  // namespace zz::call
