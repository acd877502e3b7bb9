/*
 * Records the default microphone on a thread of its own. start_voice_capture creates the shared
 * recording and a report channel, starts the thread and waits a limited time for its report.
 * voice_recorder_main opens the device, reports success or a failure text, then only sleeps and
 * polls the stop flag while the stream's callback mixes, decimates and stores the samples. Raising
 * that flag is how the other side ends a running capture.
 */
#include "recorder/voice_capture.h"

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <thread>

namespace zz::recorder {

namespace {

// The capture callback's own state; only the device's thread touches it.
struct RecorderState {
  std::shared_ptr<SharedRecording> shared;
  // Keeps its fractional position between callbacks, so one instance has to serve the whole
  // stream.
  Decimator decimator;
  std::size_t channels;
};

}  // namespace

void voice_recorder_main(audio::DeviceLayer& layer, const std::shared_ptr<audio::StartChannel>& report,
                         const std::shared_ptr<SharedRecording>& shared) {
  auto fail = [&](std::string text) { report->send({false, std::move(text)}); };
  const std::optional<audio::Device> device = layer.default_input();
  if (!device) return fail("микрофон не найден");
  const audio::DeviceConfig config{device->config.sample_rate, device->config.channels, device->config.format, 0};
  // A zero rate would make the decimator's step 0, and its loop would never advance; zero channels
  // would leave no frames to mix.
  if (config.sample_rate == 0 || config.channels == 0) return fail("микрофон: нет настроек устройства");

  auto state = std::make_shared<RecorderState>(
      RecorderState{shared, Decimator(double(config.sample_rate)), std::size_t(config.channels)});
  audio::InputCallback data;
  if (config.format == audio::SampleFormat::f32) {
    // The state is held by shared pointer, so copies of the callback keep working on one
    // decimator, and the recording outlives the last of them.
    data = audio::InputF32([state](std::span<const float> buffer) {
      const std::vector<float> mono = mix_to_mono(buffer, state->channels);
      push_recorded_frames(*state->shared, state->decimator, mono);
    });
  } else {
    // Any format other than f32 is requested as 16-bit samples.
    data = audio::InputI16([state](std::span<const std::int16_t> buffer) {
      const std::vector<float> mono = mix_to_mono(buffer, state->channels);
      push_recorded_frames(*state->shared, state->decimator, mono);
    });
  }
  auto error = [](const std::string& text) { std::fprintf(stderr, "recorder error: %s\n", text.c_str()); };
  audio::StreamResult built = layer.build_input(*device, config, std::move(data), error);
  if (auto* text = std::get_if<std::string>(&built)) return fail("микрофон: " + *text);
  // This local owns the stream, so each return below, as well as the end of the polling loop,
  // destroys it.
  std::unique_ptr<audio::Stream> stream = std::move(std::get<std::unique_ptr<audio::Stream>>(built));
  if (std::optional<std::string> failure = stream->start()) return fail("микрофон: " + *failure);
  // Nobody waits any more (the start gave up): the microphone closes now.
  if (!report->send({true, ""})) return;
  while (!shared->stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

// The thread is detached and keeps a reference to `layer`, so the layer has to outlive the capture
// and not just this call. The recording and the channel are shared pointers for the same reason:
// the thread may still use them after a timed-out start.
std::variant<std::shared_ptr<SharedRecording>, std::string> start_voice_capture(audio::DeviceLayer& layer,
                                                                                const StartThread& start_thread,
                                                                                std::chrono::milliseconds wait) {
  auto shared = std::make_shared<SharedRecording>();
  auto report = std::make_shared<audio::StartChannel>();
  // Cleared so that an older error is not taken for the reason the thread did not start; if it is
  // still 0 afterwards, the text goes without a reason.
  errno = 0;
  const bool started = start_thread("voice-recorder", [&layer, report, shared] {
    voice_recorder_main(layer, report, shared);
    report->close();
  });
  if (!started) {
    // The system's reason, as the microphone's own failures give theirs (most often no
    // resources left for another thread).
    const int err = errno;
    shared->stop = true;
    if (err == 0) return std::string("поток записи не запустился");
    return "поток записи не запустился: " + std::generic_category().message(err);
  }
  const std::optional<audio::StartReport> answer = audio::wait_audio_start(*report, wait);
  if (!answer || !answer->ok) {
    shared->stop = true;
    return answer ? answer->error : std::string("микрофон не ответил");
  }
  return shared;
}

}  // namespace zz::recorder
