// The voice player over GStreamer's decoders and the tests' audio layer: files of every kind
// a voice message comes in play at their pitch and length, refusals and breaks end with their
// texts, and a stop ends the playback at once.

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "audio/voice_player.h"
#include "support/test_audio_layer.h"

namespace zz::audio {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A 16-bit PCM WAV of a 440 Hz tone; `declared_seconds` in the header may claim more than the
// data holds (a cut file).
std::string tone_wav(std::uint32_t rate, std::uint16_t channels, double seconds, double declared_seconds = 0) {
  const auto frames = static_cast<std::uint32_t>(rate * seconds);
  const auto declared = static_cast<std::uint32_t>(rate * (declared_seconds > 0 ? declared_seconds : seconds));
  std::string out;
  auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF); };
  auto u16 = [&](std::uint16_t v) { out += char(v & 0xFF); out += char(v >> 8); };
  const std::uint32_t data = declared * channels * 2;
  out += "RIFF"; u32(36 + data); out += "WAVE";
  out += "fmt "; u32(16); u16(1); u16(channels); u32(rate); u32(rate * channels * 2); u16(channels * 2); u16(16);
  out += "data"; u32(data);
  for (std::uint32_t k = 0; k < frames; ++k)
    for (std::uint16_t c = 0; c < channels; ++c)
      u16(static_cast<std::uint16_t>(std::int16_t(12000 * std::sin(2 * M_PI * 440.0 * k / rate))));
  return out;
}

// An encoded 440 Hz tone made by GStreamer's own encoders.
std::string encoded_tone(const std::string& encode, std::uint32_t rate, int channels, double seconds) {
  gst_init(nullptr, nullptr);
  const fs::path file = fs::temp_directory_path() / ("zz_voice_" + std::to_string(::getpid()) + "_" +
                                                     std::to_string(std::hash<std::string>{}(encode)));
  const int buffers = int(rate * seconds / 1024);
  const std::string line = "audiotestsrc num-buffers=" + std::to_string(buffers) +
                           " samplesperbuffer=1024 freq=440 volume=0.4 ! audio/x-raw,rate=" + std::to_string(rate) +
                           ",channels=" + std::to_string(channels) + " ! audioconvert ! " + encode +
                           " ! filesink location=" + file.string();
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(line.c_str(), &error);
  if (!pipeline) {
    ADD_FAILURE() << line << ": " << (error ? error->message : "?");
    return {};
  }
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* done =
      gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  EXPECT_TRUE(done && GST_MESSAGE_TYPE(done) == GST_MESSAGE_EOS) << line;
  if (done) gst_message_unref(done);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  fs::remove(file);
  return bytes.str();
}

struct Played {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::pair<float, float>> progress;
  std::optional<std::optional<std::string>> end;
  std::chrono::steady_clock::time_point ended_at;
};

// Runs the player on its own thread as the program does; the reports are collected.
std::shared_ptr<Played> play(DeviceLayer& layer, std::string bytes, std::string extension,
                             std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false)) {
  auto played = std::make_shared<Played>();
  VoicePlayerReports reports;
  reports.progress = [played](float position, float total) {
    std::lock_guard lock(played->mutex);
    played->progress.emplace_back(position, total);
  };
  reports.end = [played](const std::optional<std::string>& failure) {
    std::lock_guard lock(played->mutex);
    played->end = failure;
    played->ended_at = std::chrono::steady_clock::now();
    played->cv.notify_all();
  };
  std::thread([&layer, bytes = std::move(bytes), extension = std::move(extension), stop, reports] {
    voice_player_main(layer, bytes, extension, stop, reports);
  }).detach();
  return played;
}

std::optional<std::string> wait_end(Played& played, std::chrono::seconds limit = 30s) {
  std::unique_lock lock(played.mutex);
  if (!played.cv.wait_for(lock, limit, [&] { return played.end.has_value(); })) {
    ADD_FAILURE() << "the player never ended";
    return std::string("no end");
  }
  return *played.end;
}

// Polls until the condition holds or the limit passes.
bool eventually_within(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The tone's pitch on one device channel: zero crossings over the frames that carry sound.
double pitch_of(const std::vector<float>& interleaved, std::size_t channels, std::size_t channel, double rate) {
  std::size_t first = interleaved.size(), last = 0;
  for (std::size_t i = channel; i < interleaved.size(); i += channels)
    if (std::fabs(interleaved[i]) > 0.02f) {
      first = std::min(first, i / channels);
      last = i / channels;
    }
  if (last <= first) return 0;
  std::size_t crossings = 0;
  for (std::size_t k = first + 1; k <= last; ++k)
    if ((interleaved[(k - 1) * channels + channel] < 0) != (interleaved[k * channels + channel] < 0)) ++crossings;
  return double(crossings) / 2.0 / (double(last - first) / rate);
}

TEST(VoicePlayer, EveryVoiceFormatPlaysAtItsPitchAndLength) {
  struct Case {
    const char* what;
    std::function<std::string()> file;
    const char* extension;
    DeviceConfig device;
  };
  const DeviceConfig stereo48{48000, 2, SampleFormat::f32, 0};
  const Case cases[] = {
      {"WAV 16 kHz mono", [] { return tone_wav(16000, 1, 1.0); }, "wav", stereo48},
      {"WAV 44.1 kHz stereo", [] { return tone_wav(44100, 2, 1.0); }, "wav", stereo48},
      {"WAV 48 kHz mono on six 16-bit channels", [] { return tone_wav(48000, 1, 1.0); }, "wav",
       {44100, 6, SampleFormat::i16, 0}},
      {"Ogg Opus", [] { return encoded_tone("opusenc ! oggmux", 48000, 1, 1.0); }, "ogg", stereo48},
      {"Ogg Vorbis", [] { return encoded_tone("vorbisenc ! oggmux", 44100, 2, 1.0); }, "ogg", stereo48},
      {"MP3", [] { return encoded_tone("lamemp3enc ! id3v2mux", 44100, 1, 1.0); }, "mp3", stereo48},
      {"MP4 AAC", [] { return encoded_tone("voaacenc ! mp4mux", 48000, 2, 1.0); }, "m4a", stereo48},
  };
  for (const auto& c : cases) {
    const std::string file = c.file();
    ASSERT_FALSE(file.empty()) << c.what;
    test::TestAudioLayer layer;
    layer.set_speed(4);
    layer.set_output(Device{"speaker", c.device});
    auto played = play(layer, file, c.extension);
    EXPECT_EQ(wait_end(*played), std::nullopt) << c.what;
    const std::vector<float> out = layer.played();
    for (std::size_t ch = 0; ch < c.device.channels; ++ch)
      EXPECT_NEAR(pitch_of(out, c.device.channels, ch, c.device.sample_rate), 440.0, 12.0) << c.what << " channel " << ch;
    std::lock_guard lock(played->mutex);
    ASSERT_FALSE(played->progress.empty()) << c.what;
    const auto [position, total] = played->progress.back();
    EXPECT_NEAR(total, 1.0, 0.12) << c.what;
    EXPECT_NEAR(position, total, 0.15) << c.what;
    for (std::size_t i = 1; i < played->progress.size(); ++i)
      EXPECT_GE(played->progress[i].first, played->progress[i - 1].first) << c.what;
  }
}

TEST(VoicePlayer, RefusalsAndBreaksEndWithTheirTexts) {
  struct Case {
    const char* what;
    std::string file;
    std::function<void(test::TestAudioLayer&)> set_up;
    std::string text;
  };
  const std::string wav = tone_wav(16000, 1, 3.0);
  const Case cases[] = {
      {"not audio", "<html><body>not found</body></html>", [](test::TestAudioLayer&) {},
       "формат голосового не поддерживается"},
      {"empty", "", [](test::TestAudioLayer&) {}, "формат голосового не поддерживается"},
      {"no output device", wav, [](test::TestAudioLayer& l) { l.set_output(std::nullopt); },
       "нет устройства вывода звука"},
      {"output not built", wav, [](test::TestAudioLayer& l) { l.fail_build(false, "busy"); }, "звук: busy"},
      {"output not started", wav, [](test::TestAudioLayer& l) { l.fail_start(false, "denied"); }, "звук: denied"},
      {"a WAV cut after half a second of two", tone_wav(16000, 1, 0.5, 2.0), [](test::TestAudioLayer&) {},
       kVoiceFileDamaged},
  };
  for (const auto& c : cases) {
    test::TestAudioLayer layer;
    layer.set_speed(4);
    c.set_up(layer);
    auto played = play(layer, c.file, "wav");
    EXPECT_EQ(wait_end(*played), std::optional<std::string>(c.text)) << c.what;
    EXPECT_EQ(layer.open_streams(), 0) << c.what;
  }
}

// A device that stops taking samples mid-play (pulled out) ends the playback with its error
// instead of leaving the message playing for ever.
TEST(VoicePlayer, ADeviceThatStopsTakingSamplesEndsThePlayback) {
  test::TestAudioLayer layer;
  auto played = play(layer, tone_wav(16000, 1, 10.0), "wav");
  // The error is raised on a stream that is really playing, however slowly the machine starts it.
  ASSERT_TRUE(eventually_within([&] { return layer.played().size() > 4800; }, 10s));
  layer.raise_stream_error("device unplugged");
  std::this_thread::sleep_for(50ms);
  layer.stall_output(true);
  const auto stalled_at = std::chrono::steady_clock::now();
  EXPECT_EQ(wait_end(*played), std::optional<std::string>("звук: device unplugged"));
  std::lock_guard lock(played->mutex);
  EXPECT_GE(played->ended_at - stalled_at, kOutputStallLimit - 100ms);
  EXPECT_LT(played->ended_at - stalled_at, kOutputStallLimit + 4000ms);  // a loaded machine answers late
}

// A stop ends the sound without playing out what is queued. The bound is what would still be
// heard (the file's rest, at the device's real pace) less a margin, capped at a second: a
// loaded machine may notice the stop late, but never as late as a drain would end.
TEST(VoicePlayer, AStopEndsPlayingAndDrainingAtOnce) {
  for (const double seconds : {10.0, 1.7}) {  // the queue full, then draining its last 1.5 s
    test::TestAudioLayer layer;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto played = play(layer, tone_wav(16000, 1, seconds), "wav", stop);
    std::this_thread::sleep_for(400ms);
    {
      std::lock_guard lock(played->mutex);
      ASSERT_FALSE(played->end.has_value());
    }
    const auto stopped_at = std::chrono::steady_clock::now();
    // The test output is 48 kHz stereo: what is left of the file at the moment of the stop.
    const auto remaining = std::chrono::duration<double>(seconds - double(layer.played().size()) / (48000.0 * 2));
    stop->store(true);
    EXPECT_EQ(wait_end(*played), std::nullopt);
    std::lock_guard lock(played->mutex);
    const auto bound = std::min<std::chrono::duration<double>>(remaining - 250ms, 1000ms);
    EXPECT_LT(std::chrono::duration<double>(played->ended_at - stopped_at), bound) << seconds;
    EXPECT_EQ(layer.open_streams(), 0);
    const auto heard = layer.played().size();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(layer.played().size(), heard) << "the sound stops with the player";
  }
}

}  // namespace
}  // namespace zz::audio
