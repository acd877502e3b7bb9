// The GStreamer device layer on its stand-in devices and on a machine without a sound server,
// and the tests' own layer that the recorder and player tests run on.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio/gst_device_layer.h"
#include "support/test_audio_layer.h"

namespace zz::audio {
namespace {

using namespace std::chrono_literals;

// Polls until `done` holds; a loaded machine may take its time to run the stream's thread.
template <class F>
bool eventually(F done, std::chrono::milliseconds limit = 20s) {
  for (const auto end = std::chrono::steady_clock::now() + limit; !done();) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

TEST(GstDeviceLayer, TestDeviceSetting) {
  struct Case {
    const char* setting;
    std::optional<DeviceConfig> config;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"0", std::nullopt},
      {"1", DeviceConfig{48000, 2, SampleFormat::f32, 0}},
      {"44100:1:i16", DeviceConfig{44100, 1, SampleFormat::i16, 0}},
      {"16000:6:f32", DeviceConfig{16000, 6, SampleFormat::f32, 0}},
      {"48000:1:f32:96000", DeviceConfig{48000, 1, SampleFormat::f32, 96000}},
      {"44100:1:s24", std::nullopt},
      {"44100:1:f32:9999999", std::nullopt},
      {"44100:0:f32", std::nullopt},
      {"100:2:f32", std::nullopt},
      {"yes", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = parse_test_devices(c.setting);
    ASSERT_EQ(got.has_value(), c.config.has_value()) << c.setting;
    if (!got) continue;
    EXPECT_EQ(got->sample_rate, c.config->sample_rate) << c.setting;
    EXPECT_EQ(got->channels, c.config->channels) << c.setting;
    EXPECT_EQ(got->format, c.config->format) << c.setting;
    EXPECT_EQ(got->buffer_frames, c.config->buffer_frames) << c.setting;
  }
}


// A sound server's source gives any channel count (it converts on its side); taken as stereo,
// each 20 ms buffer of a call's microphone carried twice the bytes through the server's
// connection and the capture, only to be mixed down to one channel here. A microphone is opened
// mono where its device gives mono; a card that gives stereo alone, and every speaker, keep
// their channels.
TEST(GstDeviceLayer, AMicrophoneIsOpenedMonoWhereItsDeviceGivesMono) {
  struct Case {
    const char* caps;
    bool input;
    DeviceConfig config;
  };
  const char* server = "audio/x-raw,format={F32LE,S16LE},rate=[1,384000],channels=[1,32],layout=interleaved";
  const Case cases[] = {
      {server, true, DeviceConfig{48000, 1, SampleFormat::f32, 0}},
      {server, false, DeviceConfig{48000, 2, SampleFormat::f32, 0}},
      {"audio/x-raw,format=S16LE,rate=44100,channels=2", true, DeviceConfig{44100, 2, SampleFormat::i16, 0}},
      {"audio/x-raw,format=S16LE,rate={16000,48000},channels=[2,8]", true,
       DeviceConfig{48000, 2, SampleFormat::i16, 0}},
      {"audio/x-raw,format=F32LE,rate=96000,channels=[1,2]", true, DeviceConfig{96000, 1, SampleFormat::f32, 0}},
      {"audio/x-raw,format=F32LE,rate=96000,channels=[1,2]", false, DeviceConfig{96000, 2, SampleFormat::f32, 0}},
  };
  for (const auto& c : cases) {
    const DeviceConfig got = device_config_of(c.caps, c.input);
    SCOPED_TRACE(std::string(c.caps) + (c.input ? " (microphone)" : " (speaker)"));
    EXPECT_EQ(got.sample_rate, c.config.sample_rate);
    EXPECT_EQ(got.channels, c.config.channels);
    EXPECT_EQ(got.format, c.config.format);
  }
}
// Zero crossings of one channel over a second of frames: twice the tone's pitch.
double pitch_of(const std::vector<float>& interleaved, std::size_t channels, double rate) {
  std::size_t crossings = 0;
  const std::size_t frames = interleaved.size() / channels;
  for (std::size_t i = 1; i < frames; ++i)
    if ((interleaved[(i - 1) * channels] < 0) != (interleaved[i * channels] < 0)) ++crossings;
  return double(crossings) / 2.0 / (double(frames) / rate);
}

TEST(GstDeviceLayer, StandInMicrophoneDeliversAToneAtTheDevicePaceInEitherFormat) {
  for (const char* setting : {"48000:2:f32", "44100:1:i16"}) {
    auto layer = make_gst_device_layer(parse_test_devices(setting));
    const auto device = layer->default_input();
    ASSERT_TRUE(device) << setting;
    const DeviceConfig config = device->config;
    std::mutex mutex;
    std::vector<float> got;
    std::atomic<int> calls{0};
    InputCallback data;
    if (config.format == SampleFormat::f32)
      data = InputF32([&](std::span<const float> s) {
        std::lock_guard lock(mutex);
        got.insert(got.end(), s.begin(), s.end());
        ++calls;
      });
    else
      data = InputI16([&](std::span<const std::int16_t> s) {
        std::lock_guard lock(mutex);
        for (auto x : s) got.push_back(float(x) / 32768.0f);
        ++calls;
      });
    auto built = layer->build_input(*device, config, std::move(data), [](const std::string&) {});
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Stream>>(built)) << std::get<std::string>(built);
    auto stream = std::move(std::get<std::unique_ptr<Stream>>(built));
    ASSERT_EQ(stream->start(), std::nullopt) << setting;
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(600ms);
    stream.reset();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const int after = calls;
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(calls, after) << "no callback after the stream is gone";
    std::lock_guard lock(mutex);
    const double frames = double(got.size()) / config.channels;
    // A live source: about the elapsed time's worth, never a burst ahead of the clock.
    EXPECT_GT(frames, 0.3 * seconds * config.sample_rate) << setting;
    EXPECT_LT(frames, 1.3 * seconds * config.sample_rate) << setting;
    EXPECT_NEAR(pitch_of(got, config.channels, config.sample_rate), 440.0, 15.0) << setting;
  }
}

TEST(GstDeviceLayer, StandInSpeakerTakesSamplesAtTheDevicePace) {
  for (const char* setting : {"48000:2:f32", "16000:1:i16"}) {
    auto layer = make_gst_device_layer(parse_test_devices(setting));
    const auto device = layer->default_output();
    ASSERT_TRUE(device);
    const DeviceConfig config = device->config;
    std::atomic<std::size_t> taken{0};
    OutputCallback data;
    if (config.format == SampleFormat::f32)
      data = OutputF32([&](std::span<float> s) {
        std::fill(s.begin(), s.end(), 0.25f);
        taken += s.size();
      });
    else
      data = OutputI16([&](std::span<std::int16_t> s) {
        std::fill(s.begin(), s.end(), std::int16_t(100));
        taken += s.size();
      });
    auto built = layer->build_output(*device, config, std::move(data), [](const std::string&) {});
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Stream>>(built)) << std::get<std::string>(built);
    auto stream = std::move(std::get<std::unique_ptr<Stream>>(built));
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(stream->start(), std::nullopt) << setting;
    std::this_thread::sleep_for(700ms);
    stream.reset();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const std::size_t after = taken;
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(taken, after) << "no callback after the stream is gone";
    const double frames = double(after) / config.channels;
    // Real time plus the few buffers queued ahead, not as fast as the callback can fill.
    EXPECT_GT(frames, 0.3 * seconds * config.sample_rate) << setting;
    EXPECT_LT(frames, 1.0 * seconds * config.sample_rate + 0.2 * config.sample_rate) << setting;
  }
}

// What a microphone stream handed over: when, and how many frames each time.
struct Deliveries {
  std::mutex mutex;
  std::vector<std::pair<std::chrono::steady_clock::time_point, std::size_t>> calls;
  InputF32 callback(std::size_t channels) {
    return [this, channels](std::span<const float> s) {
      std::lock_guard lock(mutex);
      calls.emplace_back(std::chrono::steady_clock::now(), s.size() / channels);
    };
  }
  std::size_t frames() {
    std::lock_guard lock(mutex);
    std::size_t n = 0;
    for (const auto& c : calls) n += c.second;
    return n;
  }
};

std::unique_ptr<Stream> started_input(DeviceLayer& layer, const Device& device, const DeviceConfig& config,
                                      Deliveries& got) {
  auto built = layer.build_input(device, config, got.callback(config.channels), [](const std::string&) {});
  if (!std::holds_alternative<std::unique_ptr<Stream>>(built)) {
    ADD_FAILURE() << std::get<std::string>(built);
    return nullptr;
  }
  auto stream = std::move(std::get<std::unique_ptr<Stream>>(built));
  if (auto error = stream->start()) {
    ADD_FAILURE() << *error;
    return nullptr;
  }
  return stream;
}

// A source that delivers its sound in blocks of seconds (as a sound server's source of a fixed
// latency does) reaches the callback in pieces of the period asked for, one period apart, with
// nothing lost; and a stream stopped in the middle of a block stops at once.
TEST(GstDeviceLayer, AMicrophoneDeliveringBlocksIsHandedOverOnePeriodAtATime) {
  auto layer = make_gst_device_layer(parse_test_devices("48000:1:f32:96000"));
  const auto device = layer->default_input();
  ASSERT_TRUE(device);
  DeviceConfig config = device->config;
  config.buffer_frames = 960;
  Deliveries got;
  auto stream = started_input(*layer, *device, config, got);
  ASSERT_TRUE(stream);
  ASSERT_TRUE(eventually([&] { return got.frames() >= 96'000 + 960; }, 20s)) << "less than a block arrived";
  const auto stopping = std::chrono::steady_clock::now();
  stream.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 1s) << "stopping waited for the block's end";
  std::lock_guard lock(got.mutex);
  std::vector<double> gaps_ms;
  for (std::size_t i = 0; i < got.calls.size(); ++i) {
    EXPECT_LE(got.calls[i].second, 960u) << "call " << i;
    if (i > 0)
      gaps_ms.push_back(std::chrono::duration<double, std::milli>(got.calls[i].first - got.calls[i - 1].first).count());
  }
  ASSERT_GE(gaps_ms.size(), 100u);
  std::sort(gaps_ms.begin(), gaps_ms.end());
  EXPECT_NEAR(gaps_ms[gaps_ms.size() / 2], 20.0, 5.0) << "the median gap between hand-overs";
}

// The sound server's default microphone, where there is one, at a call's 20 ms period: about
// the elapsed time's worth of sound arrives, whatever latency the source keeps (a sine source
// of a sound server hands over 2 s at once; GStreamer's own 200 ms hold lost the rest of each),
// and it keeps arriving to the end: a source that stops is a call's far end hearing silence.
// The pieces of a block come a period apart, so no healthy source leaves a long gap.
TEST(GstDeviceLayer, TheSoundServersMicrophoneLosesNoSound) {
  auto layer = make_gst_device_layer(std::nullopt);
  const auto device = layer->default_input();
  if (!device) GTEST_SKIP() << "no sound server's microphone here";
  DeviceConfig config = device->config;
  config.format = SampleFormat::f32;
  config.buffer_frames = config.sample_rate / 50;
  Deliveries got;
  auto stream = started_input(*layer, *device, config, got);
  if (!stream) GTEST_SKIP() << "the sound server's microphone did not start";
  // Past the first block, then 6 s watched from the first sound.
  ASSERT_TRUE(eventually([&] { return got.frames() > 0; }, 10s));
  std::this_thread::sleep_for(6s);
  const auto stopped = std::chrono::steady_clock::now();
  stream.reset();
  std::lock_guard lock(got.mutex);
  const double span = std::chrono::duration<double>(got.calls.back().first - got.calls.front().first).count();
  std::size_t frames = 0;
  for (const auto& c : got.calls) frames += c.second;
  EXPECT_GE(double(frames), 0.9 * span * config.sample_rate)
      << frames << " frames over " << span << " s from " << device->name;
  // The longest wait for sound, the one from the last hand-over to the stop included.
  double longest_ms = std::chrono::duration<double, std::milli>(stopped - got.calls.back().first).count();
  for (std::size_t i = 1; i < got.calls.size(); ++i)
    longest_ms = std::max(
        longest_ms, std::chrono::duration<double, std::milli>(got.calls[i].first - got.calls[i - 1].first).count());
  EXPECT_LT(longest_ms, 500.0) << "sound stopped for " << longest_ms << " ms; " << frames << " frames in "
                               << got.calls.size() << " hand-overs over the " << span
                               << " s from the first to the last, of "
                               << std::chrono::duration<double>(stopped - got.calls.front().first).count()
                               << " s watched, from " << device->name;
}

// A call opens its devices while another call stack, or the voice player, opens or closes its
// streams: each stream that comes or goes is news to the sound server's device providers. Looking
// devices up meanwhile must not break the process (a provider stopped at the end of each
// look-up while such news came in crashed it).
TEST(GstDeviceLayer, DevicesAreLookedUpWhileStreamsComeAndGo) {
  if (!make_gst_device_layer(std::nullopt)->default_input()) GTEST_SKIP() << "no sound server's microphone here";
  std::atomic<bool> done{false};
  std::thread streams([&] {
    auto layer = make_gst_device_layer(std::nullopt);
    const auto device = layer->default_input();
    while (device && !done) {
      auto built = layer->build_input(*device, device->config, InputF32([](std::span<const float>) {}),
                                      [](const std::string&) {});
      if (auto* stream = std::get_if<std::unique_ptr<Stream>>(&built)) (void)(*stream)->start();
    }
  });
  std::vector<std::thread> lookups;
  std::atomic<int> found{0};
  constexpr int kThreads = 3, kRounds = 15;
  for (int t = 0; t < kThreads; ++t) {
    lookups.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        auto layer = make_gst_device_layer(std::nullopt);
        if (layer->default_input() && layer->default_output()) ++found;
      }
    });
  }
  for (auto& t : lookups) t.join();
  done = true;
  streams.join();
  EXPECT_EQ(found.load(), kThreads * kRounds);
}

// Without a sound server (a headless machine) the desktop's devices are missing or fail to
// start with a text: the layer answers quickly either way.
TEST(GstDeviceLayer, WithoutASoundServerDevicesAreMissingOrFailWithATextQuickly) {
  auto answer = std::async(std::launch::async, [] {
    auto layer = make_gst_device_layer(std::nullopt);
    std::vector<std::string> outcomes;
    for (bool input : {true, false}) {
      const auto device = input ? layer->default_input() : layer->default_output();
      if (!device) {
        outcomes.push_back("missing");
        continue;
      }
      auto built = input ? layer->build_input(*device, device->config, InputF32([](std::span<const float>) {}),
                                              [](const std::string&) {})
                         : layer->build_output(*device, device->config, OutputF32([](std::span<float> s) {
                                                 std::fill(s.begin(), s.end(), 0.0f);
                                               }),
                                               [](const std::string&) {});
      if (auto* text = std::get_if<std::string>(&built)) {
        EXPECT_FALSE(text->empty());
        outcomes.push_back("build: " + *text);
        continue;
      }
      const auto started = std::get<std::unique_ptr<Stream>>(built)->start();
      if (started) {
        EXPECT_FALSE(started->empty());
      }
      outcomes.push_back(started ? "start: " + *started : "started");
    }
    return outcomes;
  });
  ASSERT_EQ(answer.wait_for(20s), std::future_status::ready) << "the layer hangs without a sound server";
  for (const auto& o : answer.get()) std::printf("device: %s\n", o.c_str());
}

TEST(TestAudioLayer, InputDeliversItsSamplesThenSilenceAndOutputCollects) {
  test::TestAudioLayer layer;
  layer.set_speed(10);
  layer.set_input(Device{"mic", {1000, 2, SampleFormat::i16, 5}});
  layer.set_input_samples({0.5f, -0.5f, 1.5f, 0.0f});
  std::mutex mutex;
  std::vector<std::int16_t> got;
  auto in = layer.build_input(*layer.default_input(), layer.default_input()->config,
                              InputI16([&](std::span<const std::int16_t> s) {
                                std::lock_guard lock(mutex);
                                got.insert(got.end(), s.begin(), s.end());
                              }),
                              {});
  auto stream = std::move(std::get<std::unique_ptr<Stream>>(in));
  EXPECT_EQ(layer.capturing_streams(), 0);
  ASSERT_EQ(stream->start(), std::nullopt);
  EXPECT_EQ(layer.capturing_streams(), 1);
  EXPECT_TRUE(eventually([&] {
    std::lock_guard lock(mutex);
    return got.size() >= 20u;
  }));
  stream.reset();
  EXPECT_EQ(layer.capturing_streams(), 0);
  EXPECT_EQ(layer.open_streams(), 0);
  std::lock_guard lock(mutex);
  ASSERT_GE(got.size(), 20u);
  EXPECT_EQ(got[0], 16383);
  EXPECT_EQ(got[1], -16383);
  EXPECT_EQ(got[2], 32767);
  EXPECT_EQ(got[3], 0);
  EXPECT_EQ(got[9], 0);

  layer.set_output(Device{"speaker", {1000, 1, SampleFormat::f32, 4}});
  int n = 0;
  auto out = layer.build_output(*layer.default_output(), layer.default_output()->config,
                                OutputF32([&](std::span<float> s) {
                                  for (float& x : s) x = float(++n);
                                }),
                                {});
  auto speaker = std::move(std::get<std::unique_ptr<Stream>>(out));
  ASSERT_EQ(speaker->start(), std::nullopt);
  EXPECT_TRUE(eventually([&] { return layer.played().size() >= 8u; }));
  layer.stall_output(true);
  std::this_thread::sleep_for(20ms);
  const auto stalled = layer.played().size();
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(layer.played().size(), stalled);
  speaker.reset();
  const auto played = layer.played();
  ASSERT_GE(played.size(), 8u);
  for (std::size_t i = 0; i < played.size(); ++i) EXPECT_EQ(played[i], float(i + 1));
}

TEST(TestAudioLayer, FailuresAndStreamErrors) {
  test::TestAudioLayer layer;
  layer.fail_build(true, "busy");
  EXPECT_EQ(std::get<std::string>(layer.build_input(*layer.default_input(), {}, InputF32{}, {})), "busy");
  layer.fail_start(false, "gone");
  auto out = layer.build_output(*layer.default_output(), {}, OutputF32([](std::span<float>) {}), {});
  EXPECT_EQ(std::get<std::unique_ptr<Stream>>(out)->start(), std::optional<std::string>("gone"));
  layer.set_input(std::nullopt);
  EXPECT_FALSE(layer.default_input());

  test::TestAudioLayer other;
  std::promise<std::string> error;
  auto in = other.build_input(*other.default_input(), {}, InputF32([](std::span<const float>) {}),
                              [&](const std::string& e) { error.set_value(e); });
  auto stream = std::move(std::get<std::unique_ptr<Stream>>(in));
  ASSERT_EQ(stream->start(), std::nullopt);
  other.raise_stream_error("unplugged");
  auto f = error.get_future();
  ASSERT_EQ(f.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(f.get(), "unplugged");
}

}  // namespace
}  // namespace zz::audio

// Where libpipewire looks for its server's socket, and so whether PipeWire's device provider
// may take part in a look-up: failing to reach a server, its start was seen never to return.
TEST(PipewireServer, MayListenWhereLibpipewireLooksForItsSocket) {
  std::error_code error;
  if (std::filesystem::exists("/run/pipewire/pipewire-0", error))
    GTEST_SKIP() << "a system-wide PipeWire server listens here";
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("zz-pipewire-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "xdg");
  std::filesystem::create_directories(dir / "own");
  const char* names[] = {"PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR", "XDG_RUNTIME_DIR", "USERPROFILE"};
  std::vector<std::optional<std::string>> saved;
  for (const char* name : names) {
    const char* value = std::getenv(name);
    saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
  }
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, std::string>> env;
    std::vector<std::string> sockets;  // files made under dir
    bool may_listen;
  };
  const std::string xdg = (dir / "xdg").string(), own = (dir / "own").string();
  const std::vector<Case> cases = {
      {"no runtime folder at all", {}, {}, false},
      {"a runtime folder without the socket", {{"XDG_RUNTIME_DIR", xdg}}, {}, false},
      {"the socket in the runtime folder", {{"XDG_RUNTIME_DIR", xdg}}, {"xdg/pipewire-0"}, true},
      {"PipeWire's own runtime folder",
       {{"XDG_RUNTIME_DIR", xdg}, {"PIPEWIRE_RUNTIME_DIR", own}},
       {"own/pipewire-0"},
       true},
      {"a remote of another name",
       {{"XDG_RUNTIME_DIR", xdg}, {"PIPEWIRE_REMOTE", "studio"}},
       {"xdg/pipewire-0"},
       false},
      {"a remote of another name that is there",
       {{"XDG_RUNTIME_DIR", xdg}, {"PIPEWIRE_REMOTE", "studio"}},
       {"xdg/studio"},
       true},
      {"a remote named by its path", {{"PIPEWIRE_REMOTE", "/somewhere/socket"}}, {}, true},
  };
  for (const Case& c : cases) {
    for (const char* name : names) ::unsetenv(name);
    for (const auto& [name, value] : c.env) ::setenv(name, value.c_str(), 1);
    for (const char* sub : {"xdg", "own"})
      for (const auto& entry : std::filesystem::directory_iterator(dir / sub)) std::filesystem::remove(entry.path());
    for (const std::string& socket : c.sockets) std::ofstream(dir / socket).put('\n');
    EXPECT_EQ(zz::audio::pipewire_server_may_listen(), c.may_listen) << c.what;
  }
  for (std::size_t i = 0; i < saved.size(); ++i) {
    if (saved[i]) {
      ::setenv(names[i], saved[i]->c_str(), 1);
    } else {
      ::unsetenv(names[i]);
    }
  }
  std::filesystem::remove_all(dir);
}
