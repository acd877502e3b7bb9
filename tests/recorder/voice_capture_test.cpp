// The recorder thread and the start handshake on the tests' audio layer: what the device
// captures becomes 16 kHz samples, failures become the recording's texts, and no start leaves
// a microphone open behind it.

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <system_error>
#include <thread>

#include "platform/threads.h"
#include "recorder/voice_capture.h"
#include "support/test_audio_layer.h"

namespace zz::recorder {
namespace {

using namespace std::chrono_literals;

bool start_thread(const char* name, std::function<void()> body) {
  return platform::start_detached_thread(name, std::move(body));
}

template <typename Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 2s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(VoiceCapture, StartFailuresAreTheirTexts) {
  struct Case {
    const char* what;
    std::function<void(test::TestAudioLayer&)> set_up;
    std::string text;
  };
  const Case cases[] = {
      {"no microphone", [](test::TestAudioLayer& l) { l.set_input(std::nullopt); }, "микрофон не найден"},
      {"stream not built", [](test::TestAudioLayer& l) { l.fail_build(true, "device busy"); }, "микрофон: device busy"},
      {"stream not started", [](test::TestAudioLayer& l) { l.fail_start(true, "no access"); }, "микрофон: no access"},
  };
  for (const auto& c : cases) {
    test::TestAudioLayer layer;
    c.set_up(layer);
    const auto result = start_voice_capture(layer, start_thread, 2s);
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.what;
    EXPECT_EQ(std::get<std::string>(result), c.text) << c.what;
    EXPECT_TRUE(eventually([&] { return layer.open_streams() == 0; })) << c.what;
  }
  // A thread the system refuses tells the system's reason, as the microphone's failures do.
  test::TestAudioLayer layer;
  const auto refused = [](const char*, std::function<void()>) {
    errno = EAGAIN;
    return false;
  };
  EXPECT_EQ(std::get<std::string>(start_voice_capture(layer, refused, 2s)),
            "поток записи не запустился: " + std::generic_category().message(EAGAIN));
  const auto no_reason = [](const char*, std::function<void()>) {
    errno = 0;
    return false;
  };
  EXPECT_EQ(std::get<std::string>(start_voice_capture(layer, no_reason, 2s)), "поток записи не запустился");
}

// A microphone that opens after the wait gave up closes again: it neither runs unseen nor
// stays open until the program ends.
TEST(VoiceCapture, AStartThatTimesOutLeavesNoCapture) {
  test::TestAudioLayer layer;
  layer.set_start_delay(300ms);
  const auto result = start_voice_capture(layer, start_thread, 50ms);
  EXPECT_EQ(std::get<std::string>(result), "микрофон не ответил");
  EXPECT_TRUE(eventually([&] { return layer.started_streams() == 1; }));
  EXPECT_TRUE(eventually([&] { return layer.open_streams() == 0; }));
  EXPECT_EQ(layer.capturing_streams(), 0);
}

// What each device delivers: 48 kHz stereo float takes every third frame, the mean of both
// channels; 44.1 kHz mono 16-bit takes frames 0, 2, 5, 8, 11, 13, … across callbacks.
TEST(VoiceCapture, DeviceFramesBecomeSixteenKilohertzSamples) {
  struct Case {
    audio::DeviceConfig config;
  };
  const Case cases[] = {{{48000, 2, audio::SampleFormat::f32, 480}}, {{44100, 1, audio::SampleFormat::i16, 441}}};
  for (const auto& c : cases) {
    test::TestAudioLayer layer;
    layer.set_speed(4);
    layer.set_input(audio::Device{"mic", c.config});
    const std::size_t frames = c.config.sample_rate;  // one second
    std::vector<float> input;
    for (std::size_t k = 0; k < frames; ++k)
      for (std::size_t ch = 0; ch < c.config.channels; ++ch)
        input.push_back(std::sin(float(k) * 0.01f) * (ch == 0 ? 0.8f : 0.4f));
    layer.set_input_samples(input);
    const auto result = start_voice_capture(layer, start_thread, 2s);
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<SharedRecording>>(result)) << std::get<std::string>(result);
    const auto shared = std::get<std::shared_ptr<SharedRecording>>(result);
    EXPECT_TRUE(eventually([&] {
      std::lock_guard lock(shared->mutex);
      return shared->samples.size() >= 16000;
    }));
    shared->stop = true;
    EXPECT_TRUE(eventually([&] { return layer.capturing_streams() == 0; }));
    const std::vector<std::int16_t> got = shared->take();
    const double step = double(c.config.sample_rate) / 16000.0;
    for (std::size_t j = 0; j < 16000; ++j) {
      const auto k = static_cast<std::size_t>(std::floor(double(j) * step + 1e-9));
      float mono = 0;
      for (std::size_t ch = 0; ch < c.config.channels; ++ch) {
        const float x = input[k * c.config.channels + ch];
        mono += c.config.format == audio::SampleFormat::i16 ? float(audio::to_i16(x)) / 32768.0f : x;
      }
      mono /= float(c.config.channels);
      const auto want = static_cast<std::int16_t>(std::trunc(mono * 32767.0f));
      ASSERT_NEAR(got[j], want, 1) << c.config.sample_rate << " sample " << j << " frame " << k;
    }
  }
}

}  // namespace
}  // namespace zz::recorder
