// Voice messages in the open chat on the tests' audio layer: recording from the start
// handshake to the sent note, and playing a message from its row, with the real recorder
// and player threads and the feature's own clock driven by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "messages_harness.h"
#include "platform/threads.h"
#include "support/test_audio_layer.h"

namespace zz::messages::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class VoiceTempDir {
 public:
  VoiceTempDir() : path_(fs::temp_directory_path() / ("zz_voice_msg_" + std::to_string(::getpid()) + "_" +
                                                std::to_string(counter()++))) {
    fs::create_directories(path_);
  }
  ~VoiceTempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  fs::path path_;
};

// A 16 kHz mono 16-bit WAV of a 440 Hz tone.
std::string tone_wav(double seconds) {
  const auto n = static_cast<std::uint32_t>(16000 * seconds);
  std::string out;
  auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF); };
  auto u16 = [&](std::uint16_t v) { out += char(v & 0xFF); out += char(v >> 8); };
  out += "RIFF"; u32(36 + 2 * n); out += "WAVE";
  out += "fmt "; u32(16); u16(1); u16(1); u32(16000); u32(32000); u16(2); u16(16);
  out += "data"; u32(2 * n);
  for (std::uint32_t k = 0; k < n; ++k) u16(std::uint16_t(std::int16_t(9000 * std::sin(2 * M_PI * 440.0 * k / 16000))));
  return out;
}

Json voice_message(const std::string& id, const std::string& url, int second) {
  Json m = message_json(id, "c1", "anna", "", second);
  m["type"] = "voice";
  m["fileUrl"] = url;
  m["fileName"] = id + ".wav";
  m["duration"] = "3";
  return m;
}

// The feature over the hand-driven loop, except that results posted from the recorder and
// player threads queue safely and the test pumps them.
struct VoiceFixture : MessagesFixture {
  zz::test::TestAudioLayer layer;
  VoiceTempDir temp;
  std::mutex mutex;
  std::deque<std::function<void()>> posted;
  std::map<std::string, api::ApiResult<std::string>> files;
  std::vector<std::string> downloads;

  VoiceFixture() {
    MessagesThreads t = loop.threads();
    t.post_to_ui = [this](std::function<void()> fn) {
      std::lock_guard lock(mutex);
      posted.push_back(std::move(fn));
    };
    feature = std::make_unique<MessagesFeature>(api, view, host, t);
    MessagesMedia media;
    media.absolute_file_url = [](const std::string& url) -> std::optional<std::string> {
      if (url.empty() || url.starts_with("data:")) return std::nullopt;
      return "http://files.test" + url;
    };
    media.attachment_extension = [](const std::string& name, const std::string&) {
      return fs::path(name).extension().string().substr(1);
    };
    feature->set_media(media);
    MessagesVoice voice;
    voice.layer = &layer;
    voice.start_thread = [](const char* name, std::function<void()> body) {
      return platform::start_detached_thread(name, std::move(body));
    };
    voice.download = [this](const std::string& url, std::uint64_t limit) -> api::ApiResult<std::string> {
      EXPECT_EQ(limit, 52'428'800u);
      std::lock_guard lock(mutex);
      downloads.push_back(url);
      auto it = files.find(url);
      if (it == files.end()) return api::ApiError::http(404, Json{{"error", "нет файла"}});
      return it->second;
    };
    voice.temp_dir = [this] { return temp.path(); };
    voice.now_ms = [] { return std::uint64_t(1'765'000'000'123); };
    feature->set_voice(voice);
    layer.set_speed(4);
  }

  void pump() {
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard lock(mutex);
        if (posted.empty()) break;
        fn = std::move(posted.front());
        posted.pop_front();
      }
      fn();
    }
    loop.run_posted();
  }
  // Pumps the posted results until `pred` holds (or a few seconds pass).
  template <typename Pred>
  bool pump_until(Pred pred, std::chrono::milliseconds limit = 8s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      pump();
      if (pred()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(5ms);
    }
  }
  // By value: message_model() answers a copy, which is gone once the loop ends.
  window::MessageRow row(const std::string& id) {
    for (const auto& r : view.message_model())
      if (r.id == id) return r;
    ADD_FAILURE() << "no row " << id;
    return {};
  }
  void tick_after(std::chrono::milliseconds by) {
    loop.advance(by);
    feature->voice_record_tick();
  }
};

std::vector<float> sine(std::size_t frames, std::size_t channels, float amplitude) {
  std::vector<float> out;
  for (std::size_t k = 0; k < frames; ++k)
    for (std::size_t c = 0; c < channels; ++c) out.push_back(amplitude * std::sin(2 * float(M_PI) * 440.0f * float(k) / 48000.0f));
  return out;
}

// --- Recording -------------------------------------------------------------------------------

TEST(VoiceRecording, StartsOnlyInAChatAndTellsWhyTheMicrophoneDidNot) {
  struct Case {
    const char* what;
    bool open_chat;
    std::function<void(zz::test::TestAudioLayer&)> set_up;
    std::vector<std::string> toasts;
  };
  const Case cases[] = {
      {"no open chat", false, [](zz::test::TestAudioLayer&) {}, {}},
      {"no microphone", true, [](zz::test::TestAudioLayer& l) { l.set_input(std::nullopt); },
       {"Не удалось включить микрофон: микрофон не найден"}},
      {"refused", true, [](zz::test::TestAudioLayer& l) { l.fail_start(true, "доступ запрещён"); },
       {"Не удалось включить микрофон: микрофон: доступ запрещён"}},
  };
  for (const auto& c : cases) {
    VoiceFixture f;
    if (c.open_chat) f.open_with("c1", page_json("m", 1, 1));
    c.set_up(f.layer);
    f.feature->on_voice_record_start();
    EXPECT_EQ(f.host.toasts, c.toasts) << c.what;
    EXPECT_FALSE(f.view.voice_recording()) << c.what;
    EXPECT_FALSE(f.feature->voice_recording()) << c.what;
    EXPECT_EQ(f.host.emitted_names(), std::vector<std::string>{}) << c.what;
  }
}

TEST(VoiceRecording, RecordsTicksAndSendsTheNote) {
  VoiceFixture f;
  f.open_with("c1", page_json("m", 1, 1));
  f.layer.set_input_samples(sine(48000 * 2, 2, 0.2f));
  f.api->reply("POST /messages", Json::object());
  std::string uploaded;
  f.api->on_upload([&](const MessagesApi::FileUpload& up) -> api::ApiResult<Json> {
    std::ifstream in(up.path, std::ios::binary);
    uploaded.assign(std::istreambuf_iterator<char>(in), {});
    return Json{{"url", "/uploads/v/" + up.file_name}};
  });
  f.feature->on_voice_record_start();
  ASSERT_TRUE(f.feature->voice_recording()) << (f.host.toasts.empty() ? "" : f.host.toasts.back());
  EXPECT_TRUE(f.view.voice_recording());
  EXPECT_EQ(f.view.voice_elapsed(), "0:00");
  ASSERT_EQ(f.host.emitted.size(), 1u);
  EXPECT_EQ(f.host.emitted[0].name, "typing_start");
  EXPECT_EQ(f.host.emitted[0].payload, (Json{{"chatId", "c1"}, {"action", "recording_voice"}}));
  // A second start while recording changes nothing.
  f.feature->on_voice_record_start();
  EXPECT_EQ(f.layer.started_streams(), 1);

  std::this_thread::sleep_for(300ms);  // about 1.2 s of the tone at four times the pace
  f.tick_after(59'900ms);
  EXPECT_EQ(f.view.voice_elapsed(), "0:59");
  EXPECT_NEAR(f.view.voice_level(), 0.6f, 0.03f);  // 3 × the tone's peak of 0.2
  f.tick_after(100ms);
  EXPECT_EQ(f.view.voice_elapsed(), "1:00");

  f.feature->on_voice_record_stop();
  EXPECT_FALSE(f.view.voice_recording());
  EXPECT_FALSE(f.feature->voice_recording());
  EXPECT_EQ(f.host.emitted.back().name, "typing_stop");
  EXPECT_TRUE(f.pump_until([&] { return f.layer.capturing_streams() == 0; }));
  f.pump();
  ASSERT_EQ(f.api->uploads().size(), 1u);
  EXPECT_EQ(f.api->uploads()[0].file_name, "voice_1765000000123.wav");
  EXPECT_EQ(f.api->uploads()[0].content_type, "audio/wav");
  ASSERT_GT(uploaded.size(), 44u + 2 * 8000);
  EXPECT_EQ(uploaded.substr(0, 4), "RIFF");
  const std::size_t samples = (uploaded.size() - 44) / 2;
  EXPECT_GT(samples, 12000u);
  EXPECT_FALSE(fs::exists(f.api->uploads()[0].path)) << "the note's file goes after its upload";
  const Json body = f.api->sent().back().body;
  EXPECT_EQ(body["type"], "voice");
  EXPECT_EQ(body["chatId"], "c1");
  ASSERT_EQ(body["waveform"].size(), 48u);
  EXPECT_TRUE(f.host.toasts.empty());
}

TEST(VoiceRecording, TooShortAndAtTheLimit) {
  {
    VoiceFixture f;
    f.layer.set_speed(1);
    f.open_with("c1", page_json("m", 1, 1));
    f.feature->on_voice_record_start();
    f.feature->on_voice_record_stop();  // far less than half a second
    EXPECT_EQ(f.host.toasts, std::vector<std::string>{"Голосовое не записано: слишком короткая запись"});
    EXPECT_TRUE(f.api->uploads().empty());
    EXPECT_TRUE(fs::is_empty(f.temp.path()));
  }
  {
    VoiceFixture f;
    f.open_with("c1", page_json("m", 1, 1));
    f.layer.set_input_samples(sine(48000, 2, 0.5f));
    f.api->reply("POST /messages", Json::object());
    f.feature->on_voice_record_start();
    std::this_thread::sleep_for(200ms);
    f.tick_after(299'000ms);
    EXPECT_TRUE(f.feature->voice_recording());
    f.tick_after(1'000ms);  // 300 s: sent as if the user pressed send
    EXPECT_FALSE(f.feature->voice_recording());
    EXPECT_FALSE(f.view.voice_recording());
    f.pump();
    EXPECT_EQ(f.api->uploads().size(), 1u);
  }
}

// A note whose file cannot be written is told why in the user's words, and nothing is sent.
TEST(VoiceRecording, ANoteThatCannotBeWrittenIsToldInTheUsersWords) {
  VoiceFixture f;
  f.open_with("c1", page_json("m", 1, 1));
  f.layer.set_input_samples(sine(48000, 2, 0.5f));
  f.feature->on_voice_record_start();
  std::this_thread::sleep_for(300ms);  // about 1.2 s of the tone at four times the pace
  fs::remove_all(f.temp.path());       // the folder for temporary files went meanwhile
  f.feature->on_voice_record_stop();
  EXPECT_EQ(f.host.toasts, std::vector<std::string>{"Голосовое не записано: папка не найдена"});
  EXPECT_TRUE(f.api->uploads().empty());
}

TEST(VoiceRecording, CancelAndOpeningAnotherChatEndTheCaptureWithoutSending) {
  {
    VoiceFixture f;
    f.open_with("c1", page_json("m", 1, 1));
    f.feature->on_voice_record_cancel();  // idle: the bar hides and typing stops anyway
    EXPECT_EQ(f.host.emitted_names(), std::vector<std::string>{"typing_stop"});
    f.feature->on_voice_record_start();
    EXPECT_EQ(f.layer.capturing_streams(), 1);
    f.feature->on_voice_record_cancel();
    EXPECT_FALSE(f.view.voice_recording());
    EXPECT_EQ(f.host.emitted_names(), (std::vector<std::string>{"typing_stop", "typing_start", "typing_stop"}));
    EXPECT_TRUE(f.pump_until([&] { return f.layer.capturing_streams() == 0; }));
    EXPECT_TRUE(f.api->uploads().empty());
  }
  {
    VoiceFixture f;
    f.open_with("c1", page_json("m", 1, 1));
    f.feature->on_voice_record_start();
    f.host.emitted.clear();
    f.open_with("c2", page_json("n", 1, 1, "c2"));
    EXPECT_FALSE(f.view.voice_recording());
    EXPECT_FALSE(f.feature->voice_recording());
    EXPECT_EQ(f.host.emitted_names(), std::vector<std::string>{});
    EXPECT_TRUE(f.pump_until([&] { return f.layer.capturing_streams() == 0; }));
    f.feature->on_voice_record_stop();
    EXPECT_TRUE(f.api->uploads().empty());
  }
}

// --- Playback --------------------------------------------------------------------------------

struct PlaybackFixture : VoiceFixture {
  PlaybackFixture() {
    files.insert_or_assign("http://files.test/uploads/a.wav", api::ApiResult<std::string>(tone_wav(1.0)));
    files.insert_or_assign("http://files.test/uploads/b.wav", api::ApiResult<std::string>(tone_wav(1.0)));
    files.insert_or_assign("http://files.test/uploads/long.wav", api::ApiResult<std::string>(tone_wav(20.0)));
    files.insert_or_assign("http://files.test/uploads/page.wav", api::ApiResult<std::string>(std::string("<html>не звук</html>")));
    Json page = Json::array({voice_message("a", "/uploads/a.wav", 1), voice_message("b", "/uploads/b.wav", 2),
                             voice_message("long", "/uploads/long.wav", 3),
                             voice_message("page", "/uploads/page.wav", 4),
                             voice_message("gone", "/uploads/gone.wav", 5), voice_message("inline", "data:x", 6)});
    open_with("c1", page);
    pump();  // the page comes back through the posted results
  }
};

TEST(VoicePlayback, PlaysFromTheRowWithProgressThenReturnsToIdle) {
  PlaybackFixture f;
  f.loop.hold_workers = true;
  f.feature->on_voice_play_toggle("a");
  EXPECT_TRUE(f.row("a").voice_loading);
  EXPECT_FALSE(f.row("a").voice_playing);
  f.loop.run_workers();
  f.pump();
  EXPECT_FALSE(f.row("a").voice_loading);
  EXPECT_TRUE(f.row("a").voice_playing);
  EXPECT_EQ(f.feature->playing_voice_id(), "a");
  float seen = 0;
  ASSERT_TRUE(f.pump_until([&] {
    seen = std::max(seen, f.row("a").voice_progress);
    return f.feature->playing_voice_id().empty();
  }));
  EXPECT_GT(seen, 0.5f);
  EXPECT_FALSE(f.row("a").voice_playing);
  EXPECT_EQ(f.row("a").voice_progress, 0.0f);  // back to the start, the length kept
  EXPECT_EQ(f.row("a").voice_label, "0:03");
  EXPECT_TRUE(f.host.toasts.empty());
  EXPECT_GT(f.layer.played().size(), 48000u);
}

TEST(VoicePlayback, FailuresToastAndLeaveNoRowPlaying) {
  struct Case {
    const char* id;
    std::vector<std::string> toasts;
    std::size_t downloads;
  };
  const Case cases[] = {
      {"gone", {"Голосовое не загрузилось: нет файла"}, 1},
      {"page", {"Не удалось воспроизвести: формат голосового не поддерживается"}, 1},
      {"inline", {}, 0},
      {"missing", {}, 0},
  };
  for (const auto& c : cases) {
    PlaybackFixture f;
    f.feature->on_voice_play_toggle(c.id);
    ASSERT_TRUE(f.pump_until([&] { return f.host.toasts.size() == c.toasts.size() && f.feature->playing_voice_id().empty(); }))
        << c.id;
    f.pump();
    EXPECT_EQ(f.host.toasts, c.toasts) << c.id;
    EXPECT_EQ(f.downloads.size(), c.downloads) << c.id;
    for (const auto& r : f.view.message_model()) {
      EXPECT_FALSE(r.voice_playing) << c.id << " " << r.id;
      EXPECT_FALSE(r.voice_loading) << c.id << " " << r.id;
    }
  }
}

TEST(VoicePlayback, PressingAgainStopsAndPressingAnotherSwitches) {
  PlaybackFixture f;
  f.feature->on_voice_play_toggle("long");
  f.pump();
  ASSERT_EQ(f.feature->playing_voice_id(), "long");
  EXPECT_TRUE(f.pump_until([&] { return f.layer.open_streams() == 1; }));
  const float at_stop = f.row("long").voice_progress;
  f.feature->on_voice_play_toggle("long");  // a stop
  EXPECT_EQ(f.feature->playing_voice_id(), "");
  EXPECT_FALSE(f.row("long").voice_playing);
  EXPECT_TRUE(f.pump_until([&] { return f.layer.open_streams() == 0; }));
  EXPECT_EQ(f.row("long").voice_progress, at_stop);  // the bar stays where the stop found it

  f.feature->on_voice_play_toggle("long");
  f.pump();
  ASSERT_EQ(f.feature->playing_voice_id(), "long");
  f.loop.hold_workers = true;
  f.feature->on_voice_play_toggle("b");  // long stops, b loads
  EXPECT_FALSE(f.row("long").voice_playing);
  EXPECT_TRUE(f.row("b").voice_loading);
  f.loop.run_workers();
  f.pump();
  EXPECT_EQ(f.feature->playing_voice_id(), "b");
  EXPECT_TRUE(f.pump_until([&] { return f.feature->playing_voice_id().empty(); }));
  EXPECT_EQ(f.host.toasts, std::vector<std::string>{});
}

// Where a note's bar stands once it stops: a stop (the note pressed again, or another one)
// leaves it where the last report put it, with the plain length under it; a note played to
// its end starts again from the beginning. The next play of a stopped note starts from the
// beginning too, and its bar follows.
TEST(VoicePlayback, AStopKeepsTheBarWhereItStoodAndAnEndEmptiesIt) {
  struct Case {
    const char* name;
    std::string played;
    std::string pressed;  // pressed while it plays; empty: it plays to its end
  };
  const Case cases[] = {
      {"pressed again", "long", "long"},
      {"another one pressed", "long", "a"},
      {"played to its end", "long", ""},
  };
  for (const Case& c : cases) {
    PlaybackFixture f;
    // The long note lasts 2 s; its player reports every 200 ms, 0.1 of it.
    f.layer.set_speed(10);
    f.feature->on_voice_play_toggle(c.played);
    f.pump();
    ASSERT_EQ(f.feature->playing_voice_id(), c.played) << c.name;
    if (c.pressed.empty()) {
      float seen = 0;
      ASSERT_TRUE(f.pump_until([&] {
        seen = std::max(seen, f.row(c.played).voice_progress);
        return f.feature->playing_voice_id().empty();
      })) << c.name;
      EXPECT_GT(seen, 0.5f) << c.name;
      EXPECT_EQ(f.row(c.played).voice_progress, 0.0f) << c.name;
      EXPECT_EQ(f.row(c.played).voice_label, "0:03") << c.name;
      continue;
    }
    ASSERT_TRUE(f.pump_until([&] { return f.row(c.played).voice_progress > 0.4f; })) << c.name;
    const float at_stop = f.row(c.played).voice_progress;
    f.feature->on_voice_play_toggle(c.pressed);
    if (c.pressed != c.played) {
      ASSERT_TRUE(f.pump_until([&] { return f.feature->playing_voice_id() == c.pressed; })) << c.name;
    }
    // The stopped player hands in its end (and the other note plays to its end).
    ASSERT_TRUE(f.pump_until([&] { return f.feature->playing_voice_id().empty() && f.layer.open_streams() == 0; }))
        << c.name;
    f.pump_until([] { return false; }, 200ms);
    EXPECT_FALSE(f.row(c.played).voice_playing) << c.name;
    EXPECT_EQ(f.row(c.played).voice_progress, at_stop) << c.name;
    EXPECT_EQ(f.row(c.played).voice_label, "0:03") << c.name;

    f.feature->on_voice_play_toggle(c.played);
    EXPECT_TRUE(f.pump_until([&] {
      return f.feature->playing_voice_id() == c.played && f.row(c.played).voice_progress < at_stop;
    })) << c.name;
    // It plays on to its end: its player's last report is in before the fixture goes.
    EXPECT_TRUE(f.pump_until([&] { return f.feature->playing_voice_id().empty(); })) << c.name;
    EXPECT_EQ(f.row(c.played).voice_progress, 0.0f) << c.name;
    EXPECT_TRUE(f.host.toasts.empty()) << c.name;
  }
}

// Leaving a chat while a note plays stops it; coming back shows every note from its start,
// not the bar where it was cut off.
TEST(VoicePlayback, OpeningAChatStartsEveryBarAgain) {
  PlaybackFixture f;
  f.feature->on_voice_play_toggle("long");
  f.pump();
  ASSERT_EQ(f.feature->playing_voice_id(), "long");
  ASSERT_TRUE(f.pump_until([&] { return f.row("long").voice_progress > 0.05f; }));
  f.open_with("c2", Json::array());
  // The player stops and hands in its last reports before the chat comes back.
  EXPECT_TRUE(f.pump_until([&] { return f.layer.open_streams() == 0; }));
  f.pump_until([] { return false; }, 200ms);
  f.open_with("c1", Json::array({voice_message("long", "/uploads/long.wav", 3)}));
  f.pump();
  EXPECT_EQ(f.feature->playing_voice_id(), "");
  EXPECT_EQ(f.row("long").voice_progress, 0.0f);
  EXPECT_FALSE(f.row("long").voice_playing);
  EXPECT_EQ(f.row("long").voice_label, "0:03");
}

// A press while the message's file is still coming is ignored; a download whose message is
// no longer the last pressed starts no player.
TEST(VoicePlayback, OnlyTheLastPressedDownloadPlays) {
  PlaybackFixture f;
  f.loop.hold_workers = true;
  f.feature->on_voice_play_toggle("a");
  f.feature->on_voice_play_toggle("a");
  f.feature->on_voice_play_toggle("b");
  f.loop.run_workers();
  EXPECT_EQ(f.downloads, (std::vector<std::string>{"http://files.test/uploads/a.wav", "http://files.test/uploads/b.wav"}));
  f.pump();
  EXPECT_EQ(f.feature->playing_voice_id(), "b");
  EXPECT_FALSE(f.row("a").voice_loading);
  EXPECT_FALSE(f.row("a").voice_playing);
  EXPECT_TRUE(f.pump_until([&] { return f.feature->playing_voice_id().empty(); }));
  // Only b's player ever built an output.
  EXPECT_EQ(f.layer.started_streams(), 1);
}

}  // namespace
}  // namespace zz::messages::test
