#include <gst/base/gstbasesink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/sound_player_qt.h"

namespace {

namespace fs = std::filesystem;

// A silent 16-bit mono WAV of the given length.
void write_wav(const fs::path& p, int millis) {
  const std::uint32_t rate = 8000;
  const std::uint32_t samples = rate * static_cast<std::uint32_t>(millis) / 1000;
  const std::uint32_t data = samples * 2;
  std::ofstream out(p, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out << "RIFF";
  u32(36 + data);
  out << "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  out << "data";
  u32(data);
  out << std::string(data, '\0');
}

// A sound device that a test holds while it is being opened, as a sound server that answers
// late does: its opening waits until the test lets it go (or 20 s). Each opening is counted and
// the thread it ran on kept. It plays in real time (a sink in sync with the clock).
struct HeldDevice {
  std::mutex mutex;
  std::condition_variable released;
  bool open_allowed = false;
  std::atomic<int> openings{0};
  std::atomic<bool> played{false};
  std::thread::id opened_on;
};
HeldDevice g_held;

struct HeldSink {
  GstBaseSink parent;
};
struct HeldSinkClass {
  GstBaseSinkClass parent_class;
};
G_DEFINE_TYPE(HeldSink, held_sink, GST_TYPE_BASE_SINK)

gboolean held_sink_start(GstBaseSink*) {
  std::unique_lock lock(g_held.mutex);
  g_held.opened_on = std::this_thread::get_id();
  ++g_held.openings;
  g_held.released.wait_for(lock, std::chrono::seconds(20), [] { return g_held.open_allowed; });
  return TRUE;
}

GstFlowReturn held_sink_render(GstBaseSink*, GstBuffer*) {
  g_held.played = true;
  return GST_FLOW_OK;
}

void held_sink_class_init(HeldSinkClass* klass) {
  static GstStaticPadTemplate any = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  gst_element_class_add_static_pad_template(element, &any);
  gst_element_class_set_static_metadata(element, "held sink", "Sink/Audio", "a device opened late", "tests");
  GST_BASE_SINK_CLASS(klass)->start = held_sink_start;
  GST_BASE_SINK_CLASS(klass)->render = held_sink_render;
}

void held_sink_init(HeldSink*) {}

class Sounds : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zz-sounds-XXXXXX";
    root_ = ::mkdtemp(pattern);
    theme_ = root_ / "sounds/freedesktop/stereo";
    fs::create_directories(theme_);
    ::setenv("XDG_DATA_DIRS", root_.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
  }
  void TearDown() override { fs::remove_all(root_); }
  bool wait_until(const std::function<bool()>& f, int ms = 20000) {
    for (int i = 0; i < ms / 20; ++i) {
      if (f()) return true;
      QTest::qWait(20);
    }
    return f();
  }
  fs::path root_, theme_;
};

TEST_F(Sounds, MessageSoundDoesNotCutTheRing) {
  write_wav(theme_ / "phone-incoming-call.wav", 300);
  write_wav(theme_ / "message-new-instant.wav", 100);
  zz::platform::SoundPlayer player({"fakesink"}, nullptr);
  ASSERT_TRUE(player.play_ring_sound(true));
  EXPECT_EQ(player.ring_file(), theme_ / "phone-incoming-call.wav");
  ASSERT_TRUE(wait_until([&] { return player.ring_playing(); }));
  ASSERT_TRUE(player.play_message_sound());
  EXPECT_TRUE(player.ring_playing());
  // The message ends; the ring goes on, looping past its own end many times.
  ASSERT_TRUE(wait_until([&] { return !player.message_playing(); }));
  QTest::qWait(400);
  EXPECT_TRUE(player.ring_playing());
  player.stop_ring();
  EXPECT_FALSE(player.ring_playing());
}

// The message sound's device is opened (and closed) off the thread that asks for it: a window
// thread doing it for each message of a burst waited on the sound server each time. Messages
// asked for while it is opened or plays are told by that one sound, not each by a new one.
TEST_F(Sounds, MessageSoundOpensItsDeviceElsewhereOnceForABurst) {
  write_wav(theme_ / "message-new-instant.wav", 600);
  ASSERT_TRUE(gst_init_check(nullptr, nullptr, nullptr));
  ASSERT_TRUE(gst_element_register(nullptr, "zz-held-sink", GST_RANK_NONE, held_sink_get_type()));
  zz::platform::SoundPlayer player({"zz-held-sink"}, nullptr);
  ASSERT_TRUE(player.play_message_sound());
  // It came back while the device was still being opened, on another thread.
  ASSERT_TRUE(wait_until([] { return g_held.openings.load() == 1; }));
  {
    std::lock_guard lock(g_held.mutex);
    ASSERT_NE(g_held.opened_on, std::this_thread::get_id());
  }
  for (int k = 0; k < 20; ++k) EXPECT_TRUE(player.play_message_sound());
  EXPECT_TRUE(player.message_playing());
  {
    std::lock_guard lock(g_held.mutex);
    g_held.open_allowed = true;
  }
  g_held.released.notify_all();
  ASSERT_TRUE(wait_until([] { return g_held.played.load(); }));
  for (int k = 0; k < 20; ++k) EXPECT_TRUE(player.play_message_sound());
  ASSERT_TRUE(wait_until([&] { return !player.message_playing(); }));
  EXPECT_EQ(g_held.openings.load(), 1);
  // A message after the sound ended is a sound of its own.
  ASSERT_TRUE(player.play_message_sound());
  ASSERT_TRUE(wait_until([&] { return !player.message_playing(); }));
  EXPECT_EQ(g_held.openings.load(), 2);
}

TEST_F(Sounds, MissingRingFiles) {
  struct Case {
    const char* what;
    bool incoming;
    bool alert_file;
    bool plays;
  };
  const Case cases[] = {
      {"incoming without its ring: the alert once", true, true, true},
      {"incoming without any sound", true, false, false},
      {"outgoing without its ring: silent", false, true, false},
  };
  for (const Case& c : cases) {
    fs::remove_all(theme_);
    fs::create_directories(theme_);
    if (c.alert_file) write_wav(theme_ / "dialog-warning.wav", 100);
    zz::platform::SoundPlayer player({"fakesink"}, nullptr);
    EXPECT_EQ(player.play_ring_sound(c.incoming), c.plays) << c.what;
    if (c.plays) {
      EXPECT_EQ(player.ring_file(), theme_ / "dialog-warning.wav") << c.what;
      // Played once, not looped: it ends by itself.
      EXPECT_TRUE(wait_until([&] { return !player.ring_playing(); })) << c.what;
    }
  }
  zz::platform::SoundPlayer player({"fakesink"}, nullptr);
  EXPECT_FALSE(player.play_message_sound());  // no message sound file at all
}

}  // namespace
