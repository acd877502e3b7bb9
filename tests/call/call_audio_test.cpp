// The call's sound path without a network: the rings and the device callbacks' stepping, the
// devices opened through a test device layer, and Opus frames with generated tones.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <new>
#include <numbers>

#include "call/audio_ring.h"
#include "call/call_audio.h"
#include "call/level_reports.h"
#include "call/opus_audio.h"
#include "call/tone_measure.h"

// Allocations made by the thread that counts them, while it counts.
namespace call_audio_test_allocations {
thread_local bool counting = false;
thread_local long long made = 0;
}  // namespace call_audio_test_allocations

void* operator new(std::size_t n) {
  if (call_audio_test_allocations::counting) ++call_audio_test_allocations::made;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace zz::call {
namespace {

using test::goertzel;

using namespace std::chrono_literals;

std::vector<float> ring_contents(AudioRing& ring) {
  std::vector<float> out;
  ring.with_locked([&](SampleQueue& d) { out = d.to_vector(); });
  return out;
}

std::vector<float> tone(double hz, double amplitude, std::size_t n, std::size_t offset = 0) {
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i)
    out[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * double(i + offset) / 48'000.0));
  return out;
}

TEST(CallRing, KeepsTheNewestThreeHundredMilliseconds) {
  AudioRing ring;
  std::vector<float> many(20'000);
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = float(i);
  ring.append(many);
  ASSERT_EQ(ring.size(), kRingLimit);
  EXPECT_EQ(ring_contents(ring).front(), 5600.0f);
  ring.append(std::vector<float>(100, -1.0f));
  EXPECT_EQ(ring.size(), kRingLimit);
  EXPECT_EQ(ring_contents(ring).front(), 5700.0f);

  AudioRing small;
  small.append(std::vector<float>(959, 0.5f));
  std::array<float, kFrameSamples> frame{};
  EXPECT_FALSE(small.take_frame(frame));
  EXPECT_EQ(small.size(), 959u);
  small.append(std::vector<float>{0.25f});
  EXPECT_TRUE(small.take_frame(frame));
  EXPECT_EQ(frame[959], 0.25f);
  EXPECT_EQ(small.size(), 0u);
}

// Each 20 ms of a call passes both rings: the microphone's buffer is stepped into the capture
// ring and taken as a frame for the encoder, a decoded packet goes into the playback ring and
// the speaker's callback drains it. None of it may allocate: the rings held their samples in
// blocks of 128 that were allocated as samples came and freed as they went, some 15 blocks a
// packet on each side.
TEST(CallRing, AFrameThroughEitherRingAllocatesNothing) {
  auto capture = std::make_shared<AudioRing>();
  auto playback = std::make_shared<AudioRing>();
  CaptureState mic(capture, 48'000, 2);
  PlaybackState speaker(playback, 48'000, 2);
  const std::vector<float> device_buffer = tone(440, 0.5, 2 * kFrameSamples);  // 20 ms, stereo
  const std::vector<float> decoded = tone(660, 0.5, kFrameSamples);
  std::vector<float> speaker_buffer(2 * 3 * kFrameSamples);  // 60 ms, stereo
  std::array<float, kFrameSamples> frame{};
  auto one_round = [&](int packets) {
    for (int i = 0; i < packets; ++i) {
      capture_f32(mic, device_buffer);
      EXPECT_TRUE(capture->take_frame(frame));
      playback->append(decoded);
    }
    playback_f32(speaker, speaker_buffer);
  };
  one_round(3);  // the callbacks' own buffers take their size once
  namespace counted = call_audio_test_allocations;
  counted::made = 0;
  counted::counting = true;
  for (int round = 0; round < 100; ++round) one_round(3);
  counted::counting = false;
  EXPECT_EQ(counted::made, 0) << "allocations over 300 packets each way";
}

// The queue under both rings keeps what a plain list of samples with the same limit keeps,
// through every way round its storage: appends of any length (longer than it holds too),
// frames taken and samples dropped from the front, checked after each step.
TEST(CallRing, TheSampleQueueKeepsWhatAListWouldThroughItsWrapping) {
  constexpr std::size_t kCapacity = 1000;
  SampleQueue queue(kCapacity);
  std::deque<float> expected;
  std::uint32_t seed = 7;
  auto next = [&](std::uint32_t below) {
    seed = seed * 1'664'525u + 1'013'904'223u;
    return (seed >> 8) % below;
  };
  float value = 0;
  for (int step = 0; step < 3000; ++step) {
    const std::uint32_t kind = next(4);
    if (kind <= 1) {
      std::vector<float> more(next(kind == 0 ? 400 : 2500));
      for (float& v : more) v = value++;
      queue.push_back(more);
      expected.insert(expected.end(), more.begin(), more.end());
      while (expected.size() > kCapacity) expected.pop_front();
    } else if (kind == 2) {
      std::vector<float> frame(next(600));
      const std::size_t n = queue.copy_front(frame);
      ASSERT_EQ(n, std::min(frame.size(), expected.size())) << "step " << step;
      ASSERT_TRUE(std::equal(frame.begin(), frame.begin() + std::ptrdiff_t(n), expected.begin())) << "step " << step;
      queue.drop_front(n);
      expected.erase(expected.begin(), expected.begin() + std::ptrdiff_t(n));
    } else {
      const std::size_t n = next(300);
      queue.drop_front(n);
      expected.erase(expected.begin(), expected.begin() + std::ptrdiff_t(std::min(n, expected.size())));
    }
    ASSERT_EQ(queue.to_vector(), std::vector<float>(expected.begin(), expected.end())) << "step " << step;
    if (!expected.empty()) {
      ASSERT_EQ(queue.front(), expected.front()) << "step " << step;
    }
  }
}

TEST(CallRing, CaptureStepping) {
  struct Case {
    const char* name;
    std::uint32_t rate;
    std::vector<std::vector<float>> buffers;  // mono
    std::vector<float> want;
  };
  const Case cases[] = {
      {"48 kHz passes through one frame late", 48'000, {{1, 2, 3}, {4, 5}}, {0, 1, 2, 3, 4}},
      {"96 kHz takes every second", 96'000, {{10, 11, 12, 13, 14, 15, 16, 17}, {20, 21}}, {0, 11, 13, 15, 17}},
      {"24 kHz interpolates", 24'000, {{2, 4}}, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    auto ring = std::make_shared<AudioRing>();
    CaptureState state(ring, c.rate, 1);
    for (const auto& b : c.buffers) capture_f32(state, b);
    EXPECT_EQ(ring_contents(*ring), c.want) << c.name;
  }
  EXPECT_EQ(downmix_frame(std::vector<float>{0.5f, -0.5f}, 2), 0.0f);
  EXPECT_EQ(downmix_frame(std::vector<std::int16_t>{-32768, -32768}, 2), -1.0f);
  EXPECT_EQ(downmix_frame(std::vector<float>{0.5f}, 2), 0.25f);  // a short last frame
  // Stereo i16 at 48 kHz: frames downmixed in order.
  auto ring = std::make_shared<AudioRing>();
  CaptureState stereo(ring, 48'000, 2);
  capture_i16(stereo, std::vector<std::int16_t>{16384, 16384, -16384, 0, 0, 0});
  capture_i16(stereo, std::vector<std::int16_t>{0, 0});
  EXPECT_EQ(ring_contents(*ring), (std::vector<float>{0.0f, 0.5f, -0.25f, 0.0f}));
}

TEST(CallRing, PlaybackStepping) {
  struct Case {
    const char* name;
    std::uint32_t rate;
    std::uint16_t channels;
    std::vector<float> ring;
    std::size_t frames;
    std::vector<float> want;  // first channel of each frame
  };
  const Case cases[] = {
      {"48 kHz one frame late", 48'000, 1, {0.1f, 0.2f, 0.3f}, 5, {0, 0.1f, 0.2f, 0.3f, 0}},
      {"96 kHz halves", 96'000, 2, {0.4f, 0.8f}, 6, {0, 0, 0.2f, 0.4f, 0.6f, 0.8f}},
      {"empty ring falls to silence", 48'000, 1, {}, 3, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    auto ring = std::make_shared<AudioRing>();
    ring->append(c.ring);
    PlaybackState state(ring, c.rate, c.channels);
    std::vector<float> out(c.frames * c.channels, 9.0f);
    playback_f32(state, out);
    for (std::size_t f = 0; f < c.frames; ++f) {
      EXPECT_FLOAT_EQ(out[f * c.channels], c.want[f]) << c.name << " frame " << f;
      for (std::size_t ch = 1; ch < c.channels; ++ch) EXPECT_EQ(out[f * c.channels + ch], out[f * c.channels]) << c.name;
    }
  }
  EXPECT_EQ(to_i16(1.0f), 32767);
  EXPECT_EQ(to_i16(-1.0f), -32767);
  EXPECT_EQ(to_i16(1.5f), 32767);
  EXPECT_EQ(to_i16(0.00002f), 0);
}

// Playback: 20 ms packets given to the playback ring at set times (ms) and a 48 kHz speaker
// taking 10 ms every 10 ms, for `run_ms`. Each sample is numbered, so the output shows what
// was lost; the delay is what the ring holds after the speaker's takes.
struct PlaybackRun {
  std::size_t lost = 0;
  std::size_t worst_late_delay = 0;  // samples held, at most, over the run's last 200 ms
};

PlaybackRun run_playback(const std::vector<int>& arrivals_ms, int run_ms) {
  auto ring = std::make_shared<AudioRing>();
  PlaybackState state(ring, 48'000, 1);
  float next_number = 1;
  std::vector<float> out(480), heard;
  PlaybackRun run;
  std::size_t a = 0;
  for (int t = 0; t < run_ms; t += 10) {
    for (; a < arrivals_ms.size() && arrivals_ms[a] <= t; ++a) {
      std::vector<float> packet(kFrameSamples);
      for (float& s : packet) s = next_number++;
      ring->append(packet);
    }
    playback_f32(state, out);
    for (float s : out)
      if (s != 0.0f) heard.push_back(s);
    if (t >= run_ms - 200) run.worst_late_delay = std::max(run.worst_late_delay, ring->size());
  }
  // Samples given that were neither played nor are still waiting (in the ring, or the one the
  // speaker has taken and plays next).
  const std::size_t given = static_cast<std::size_t>(next_number) - 1;
  run.lost = given - heard.size() - ring->size() - (state.current != 0.0f ? 1 : 0);
  for (std::size_t i = 1; i < heard.size(); ++i) EXPECT_GT(heard[i], heard[i - 1]) << "played out of order";
  return run;
}

std::vector<int> every_20ms(int from, int to) {
  std::vector<int> at;
  for (int t = from; t < to; t += 20) at.push_back(t);
  return at;
}

TEST(CallRing, PlaybackBacklogLeftByAStallDrainsAway) {
  struct Case {
    const char* name;
    std::vector<int> arrivals;
    bool may_lose;
  };
  std::vector<int> stalled = every_20ms(0, 400);
  for (int i = 0; i < 8; ++i) stalled.push_back(560);  // 160 ms late, together
  for (int t : every_20ms(580, 2000)) stalled.push_back(t);
  std::vector<int> first_together(3, 60);  // a stream's first packets come out of webrtcbin together
  for (int t : every_20ms(80, 2000)) first_together.push_back(t);
  std::vector<int> jittery;  // each packet up to 15 ms early or late, on and on
  for (int k = 0; k < 100; ++k) jittery.push_back(20 + k * 20 + (k % 3 == 0 ? 15 : k % 3 == 1 ? -5 : 0));
  const Case cases[] = {
      {"even flow", every_20ms(0, 2000), false},
      {"stall then burst", stalled, true},
      {"first packets together", first_together, true},
      {"steady jitter", jittery, false},
  };
  for (const Case& c : cases) {
    const PlaybackRun run = run_playback(c.arrivals, 2000);
    // At most one packet and the kept 30 ms wait once the backlog is gone.
    EXPECT_LE(run.worst_late_delay, kFrameSamples + kBacklogLimit) << c.name;
    if (!c.may_lose) {
      EXPECT_EQ(run.lost, 0u) << c.name;
    }
  }
}

TEST(CallRing, CaptureBacklogLeftByMissedTicksDrainsAway) {
  struct Case {
    const char* name;
    int stall_from_ms, stall_ms;  // no send ticks in between
  };
  const Case cases[] = {{"no stall", 0, 0}, {"150 ms stall", 300, 150}, {"set-up stall", 0, 280}};
  for (const Case& c : cases) {
    auto ring = std::make_shared<AudioRing>();
    auto sender = OpusSender::create(ring, std::make_shared<CallAudioShared>());
    ASSERT_TRUE(sender);
    std::size_t given = 0, taken = 0, worst_late = 0;
    for (int t = 0; t < 1500; t += 10) {
      ring->append(tone(440, 0.5, 480, given));  // the microphone, every 10 ms
      given += 480;
      const bool stalled = t >= c.stall_from_ms && t < c.stall_from_ms + c.stall_ms;
      if (t % 20 == 10 && !stalled) {
        if (ring->size() >= kFrameSamples) taken += kFrameSamples;
        ASSERT_TRUE(sender->next_packet().has_value());
      }
      if (t >= 1300) worst_late = std::max(worst_late, ring->size());
    }
    EXPECT_LE(worst_late, kFrameSamples + kBacklogLimit) << c.name;
    if (c.stall_ms == 0) {
      EXPECT_EQ(given - taken - ring->size(), 0u) << c.name << ": nothing dropped";
    }
  }
}

// A device layer whose devices and streams the test sets; streams record starts and ends.
class TestLayer : public audio::DeviceLayer {
 public:
  struct TestStream : audio::Stream {
    TestStream(TestLayer& l, std::string n) : layer(l), name(std::move(n)) {}
    ~TestStream() override { layer.events.push_back("close " + name); }
    std::optional<std::string> start() override {
      layer.events.push_back("start " + name);
      return layer.start_error;
    }
    TestLayer& layer;
    std::string name;
  };
  std::optional<audio::Device> default_input() override { return input; }
  std::optional<audio::Device> default_output() override { return output; }
  audio::StreamResult build_input(const audio::Device&, const audio::DeviceConfig&, audio::InputCallback d,
                                  audio::StreamErrorCallback) override {
    if (input_error) return *input_error;
    mic = std::move(d);
    return std::make_unique<TestStream>(*this, "mic");
  }
  audio::StreamResult build_output(const audio::Device&, const audio::DeviceConfig&, audio::OutputCallback d,
                                   audio::StreamErrorCallback) override {
    if (output_error) return *output_error;
    speaker = std::move(d);
    return std::make_unique<TestStream>(*this, "speaker");
  }
  std::optional<audio::Device> input = audio::Device{"mic", {48'000, 2, audio::SampleFormat::i16, 0}};
  std::optional<audio::Device> output = audio::Device{"out", {48'000, 1, audio::SampleFormat::f32, 0}};
  std::optional<std::string> input_error, output_error;
  std::optional<std::string> start_error;
  audio::InputCallback mic;
  audio::OutputCallback speaker;
  std::vector<std::string> events;
};

TEST(CallDevices, OpeningAndClosing) {
  struct Case {
    const char* name;
    bool has_input, has_output;
    std::optional<std::string> output_error;
    std::optional<std::string> failure;
    std::vector<std::string> events;
    std::optional<std::string> input_error = {};
    std::string mic_problem = {};  // what the call tells the user about its microphone
  };
  const Case cases[] = {
      {"both", true, true, {}, {}, {"start mic", "start speaker", "close mic", "close speaker"}},
      {"no microphone goes on", false, true, {}, {}, {"start speaker", "close speaker"}, {}, "микрофон не найден"},
      {"microphone that cannot be built goes on", true, true, {}, {}, {"start speaker", "close speaker"},
       "формат F64 не поддерживается", "микрофон: формат F64 не поддерживается"},
      {"no speaker", true, false, {}, "нет устройства вывода звука", {"start mic", "close mic"}},
      {"speaker fails", true, true, "устройство занято", "устройство занято", {"start mic", "close mic"}},
  };
  for (const Case& c : cases) {
    TestLayer layer;
    if (!c.has_input) layer.input.reset();
    if (!c.has_output) layer.output.reset();
    layer.output_error = c.output_error;
    layer.input_error = c.input_error;
    {
      auto capture = std::make_shared<AudioRing>(), playback = std::make_shared<AudioRing>();
      auto opened = open_call_audio(layer, capture, playback);
      if (c.failure) {
        ASSERT_TRUE(std::holds_alternative<std::string>(opened)) << c.name;
        EXPECT_EQ(std::get<std::string>(opened), *c.failure) << c.name;
      } else {
        ASSERT_TRUE(std::holds_alternative<CallAudio>(opened)) << c.name;
        EXPECT_EQ(std::get<CallAudio>(opened).has_microphone(), c.mic_problem.empty()) << c.name;
        EXPECT_EQ(std::get<CallAudio>(opened).microphone_problem(), c.mic_problem) << c.name;
        if (c.mic_problem.empty()) {
          std::get<audio::InputI16>(layer.mic)(std::vector<std::int16_t>{16384, 16384, 16384, 16384});
          EXPECT_EQ(ring_contents(*capture), (std::vector<float>{0.0f, 0.5f})) << c.name;
        }
        playback->append(std::vector<float>{0.75f});
        std::vector<float> out(2);
        std::get<audio::OutputF32>(layer.speaker)(out);
        EXPECT_EQ(out, (std::vector<float>{0.0f, 0.75f})) << c.name;
      }
    }
    EXPECT_EQ(layer.events, c.events) << c.name;
  }
}

struct OpusPair {
  std::shared_ptr<AudioRing> capture = std::make_shared<AudioRing>(), playback = std::make_shared<AudioRing>();
  std::shared_ptr<CallAudioShared> near = std::make_shared<CallAudioShared>(), far = std::make_shared<CallAudioShared>();
  std::chrono::steady_clock::time_point t0{};
  std::unique_ptr<OpusSender> sender = OpusSender::create(capture, near);
  std::unique_ptr<OpusReceiver> receiver = OpusReceiver::create(playback, far, t0);

  // Sends `frames` frames of a tone through both ends; the decoded samples.
  std::vector<float> carry(double hz, double amplitude, int frames) {
    std::vector<float> out;
    for (int i = 0; i < frames; ++i) {
      capture->append(tone(hz, amplitude, kFrameSamples, std::size_t(i) * kFrameSamples));
      auto packet = sender->next_packet();
      EXPECT_TRUE(packet.has_value());
      if (!packet) continue;
      receiver->receive(*packet, t0 + i * kFramePeriod);
      const auto got = ring_contents(*playback);
      out.insert(out.end(), got.begin(), got.end());
      playback->with_locked([](SampleQueue& d) { d.clear(); });
    }
    return out;
  }
};

TEST(CallOpus, ToneArrivesAndMuteSilencesIt) {
  OpusPair p;
  ASSERT_TRUE(p.sender && p.receiver);
  auto decoded = p.carry(440, 0.5, 50);
  ASSERT_EQ(decoded.size(), 50 * kFrameSamples);
  const std::span<const float> tail(decoded.data() + 10 * kFrameSamples, 40 * kFrameSamples);
  EXPECT_GE(goertzel(tail, 440), 100 * goertzel(tail, 450));
  EXPECT_GE(goertzel(tail, 440), 100 * goertzel(tail, 660));
  EXPECT_NEAR(rms(tail), 0.354, 0.05);
  // The far end's loudness is kept for the ducking.
  EXPECT_NEAR(p.far->far_end_level.load(), 0.354, 0.05);

  p.near->muted = true;
  p.carry(440, 0.5, 5);  // the codec's own tail fades out
  auto muted = p.carry(440, 0.5, 10);
  EXPECT_LT(rms(muted), 0.001);
}

// The send side driven by the microphone: what it sends per captured buffer, and when the
// call thread's ticks send instead.
struct MicrophoneRig {
  OpusPair p;
  std::vector<std::vector<std::uint8_t>> sent;
  MicrophoneSend send{OpusSender::create(p.capture, p.near), p.capture};
  std::chrono::steady_clock::time_point now{1s};
  std::size_t offset = 0;  // samples captured so far: the tone goes on without a jump

  void connect() {
    send.set_output([this](std::span<const std::uint8_t> packet) { sent.emplace_back(packet.begin(), packet.end()); });
  }
  // The microphone hands over `n` samples of a tone; how many packets went out for them.
  std::size_t capture(double hz, std::size_t n) {
    const std::size_t before = sent.size();
    p.capture->append(tone(hz, 0.5, n, offset));
    offset += n;
    send.captured(now);
    return sent.size() - before;
  }
};

TEST(CallMicrophoneSend, EachBufferGoesOutAsItComes) {
  struct Case {
    const char* name;
    std::vector<std::size_t> buffers;  // samples at 48 kHz, one captured buffer each
    std::vector<std::size_t> packets;  // sent after each
    std::size_t left;                  // in the ring at the end
  };
  const Case cases[] = {
      {"20 ms buffers: one frame each", {960, 960, 960}, {1, 1, 1}, 0},
      {"10 ms buffers: a frame every second one", {480, 480, 480, 480}, {0, 1, 0, 1}, 0},
      {"40 ms buffers: two frames each", {1920, 1920}, {2, 2}, 0},
      {"a rate that does not divide: the rest waits", {1000, 1000}, {1, 1}, 80},
  };
  for (const Case& c : cases) {
    MicrophoneRig rig;
    rig.connect();
    std::vector<std::size_t> packets;
    for (std::size_t n : c.buffers) packets.push_back(rig.capture(440, n));
    EXPECT_EQ(packets, c.packets) << c.name;
    EXPECT_EQ(rig.p.capture->size(), c.left) << c.name;
  }
}

TEST(CallMicrophoneSend, SoundFromBeforeTheConnectionIsNotSentLate) {
  MicrophoneRig rig;
  // What the microphone gave while the call was set up is dropped as it comes.
  EXPECT_EQ(rig.capture(660, kRingLimit), 0u);
  EXPECT_EQ(rig.p.capture->size(), 0u);
  rig.connect();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(rig.capture(440, kFrameSamples), 1u);
  std::vector<float> decoded;
  for (std::size_t i = 0; i < rig.sent.size(); ++i) {
    rig.p.receiver->receive(rig.sent[i], rig.p.t0 + i * kFramePeriod);
    const auto got = ring_contents(*rig.p.playback);
    decoded.insert(decoded.end(), got.begin(), got.end());
    rig.p.playback->with_locked([](SampleQueue& d) { d.clear(); });
  }
  ASSERT_EQ(decoded.size(), 20 * kFrameSamples);
  const std::span<const float> tail(decoded.data() + 5 * kFrameSamples, 15 * kFrameSamples);
  EXPECT_GE(goertzel(tail, 440), 100 * goertzel(tail, 660));
}

TEST(CallMicrophoneSend, TheTicksSendOnlyWhileTheMicrophoneIsQuiet) {
  struct Case {
    const char* name;
    bool connected;
    std::optional<std::chrono::milliseconds> since_capture;  // none: no buffer ever came
    bool ticks;
  };
  const Case cases[] = {
      {"the microphone delivers", true, 20ms, false},
      {"just under the quiet time", true, MicrophoneSend::kMicrophoneQuiet - 1ms, false},
      {"the microphone stalled", true, MicrophoneSend::kMicrophoneQuiet, true},
      {"no microphone", true, std::nullopt, true},
      {"not connected", false, std::nullopt, false},
  };
  for (const Case& c : cases) {
    MicrophoneRig rig;
    if (c.since_capture) rig.capture(440, 100);  // less than a frame: nothing sent by it
    if (c.connected) rig.connect();
    const auto at = rig.now + c.since_capture.value_or(0ms);
    EXPECT_EQ(rig.send.tick(at), c.ticks) << c.name;
    EXPECT_EQ(rig.sent.size(), c.ticks ? 1u : 0u) << c.name;
  }
}

TEST(CallMicrophoneSend, NothingGoesToAnOutputTakenAway) {
  MicrophoneRig rig;
  rig.connect();
  EXPECT_EQ(rig.capture(440, kFrameSamples), 1u);
  rig.send.set_output({});
  EXPECT_EQ(rig.capture(440, 3 * kFrameSamples), 0u);
  EXPECT_FALSE(rig.send.tick(rig.now + 1s));
  EXPECT_EQ(rig.sent.size(), 1u);
  EXPECT_EQ(rig.p.capture->size(), 0u);
}

TEST(CallFrameStamps, EvenStepsThatNeverGoBack) {
  struct Case {
    const char* name;
    std::vector<int> pushed_ms;  // the running time at each push
    std::vector<int> want_ms;    // the frames' stamps
  };
  const Case cases[] = {
      {"on time", {1000, 1020, 1040}, {1000, 1020, 1040}},
      {"a late wake-up keeps the steps", {1000, 1031, 1040, 1060}, {1000, 1020, 1040, 1060}},
      {"a burst after a short stall goes on", {1000, 1020, 1070, 1070, 1070, 1080}, {1000, 1020, 1040, 1060, 1080, 1100}},
      {"a burst after a long stall runs ahead and never back",
       {1000, 1140, 1140, 1140, 1140, 1140, 1160},
       {1000, 1140, 1160, 1180, 1200, 1220, 1240}},
      {"sound lost: the next starts from the running time", {1000, 1020, 1500, 1520}, {1000, 1020, 1500, 1520}},
  };
  for (const Case& c : cases) {
    FrameStamps stamps;
    std::vector<int> got;
    for (int at : c.pushed_ms) got.push_back(int(stamps.stamp(std::uint64_t(at) * 1'000'000) / 1'000'000));
    EXPECT_EQ(got, c.want_ms) << c.name;
  }
}

TEST(CallOpus, DuckingAboveTheThreshold) {
  struct Case {
    float far_level;
    double ratio;
  };
  const Case cases[] = {{0.02f, 1.0}, {0.0201f, 0.25}};
  for (const Case& c : cases) {
    OpusPair p;
    p.near->far_end_level = c.far_level;
    auto decoded = p.carry(440, 0.5, 40);
    const std::span<const float> tail(decoded.data() + 10 * kFrameSamples, 30 * kFrameSamples);
    EXPECT_NEAR(rms(tail) / 0.354, c.ratio, 0.1 * c.ratio) << c.far_level;
  }
}

TEST(CallOpus, LevelsAreSpacedAndScaled) {
  OpusPair p;
  auto packet = [&](double amplitude) {
    p.capture->append(tone(440, amplitude, kFrameSamples));
    const auto made = p.sender->next_packet();
    return std::vector<std::uint8_t>(made->begin(), made->end());
  };
  const auto loud = packet(0.9);
  std::vector<std::optional<float>> levels;
  for (auto at : {150ms, 151ms, 300ms, 302ms}) levels.push_back(p.receiver->receive(loud, p.t0 + at));
  EXPECT_FALSE(levels[0].has_value());  // 150 ms exactly is not enough
  ASSERT_TRUE(levels[1].has_value());
  EXPECT_EQ(*levels[1], 1.0f);  // 4 x RMS capped
  EXPECT_FALSE(levels[2].has_value());
  EXPECT_TRUE(levels[3].has_value());
  EXPECT_FALSE(p.receiver->receive({}, p.t0 + 1s).has_value());  // an empty payload is skipped
}

// Reports some 160 ms apart, as the receiver spaces them: what goes on to the window.
TEST(CallLevelReports, OnlyChangesTheRingShowsAndAKeepAlive) {
  struct Case {
    const char* name;
    std::vector<float> levels;
    std::vector<bool> passed;
  };
  const std::vector<Case> cases = {
      {"the first report", {0.3f}, {true}},
      {"a steady voice: the keep-alive only", {0.3f, 0.305f, 0.295f, 0.3f, 0.31f, 0.3f}, {true, false, false, true, false, false}},
      {"silence: the keep-alive only", {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, {true, false, false, true, false}},
      {"a change of 1 px or more", {0.3f, 0.321f, 0.35f, 0.349f}, {true, true, true, false}},
      {"a drift passes once it adds up", {0.3f, 0.31f, 0.321f, 0.33f}, {true, false, true, false}},
      {"onto rest or full size, however small", {0.01f, 0.0f, 0.99f, 1.0f, 1.0f}, {true, true, true, true, false}},
  };
  for (const Case& c : cases) {
    LevelReports reports;
    const std::chrono::steady_clock::time_point t0{1s};
    for (std::size_t i = 0; i < c.levels.size(); ++i)
      EXPECT_EQ(reports.pass(c.levels[i], t0 + i * 160ms), c.passed[i]) << c.name << ", report " << i;
  }
}

TEST(CallOpus, SendGridSkipsMissedTicks) {
  const std::chrono::steady_clock::time_point s{1s};
  EXPECT_EQ(next_tick(s, s), s + 20ms);
  EXPECT_EQ(next_tick(s, s + 19ms), s + 20ms);
  EXPECT_EQ(next_tick(s, s + 20ms), s + 40ms);
  EXPECT_EQ(next_tick(s, s + 75ms), s + 80ms);  // two ticks missed: not made up
  EXPECT_EQ(next_tick(s, s - 5ms), s);
}

}  // namespace
}  // namespace zz::call
