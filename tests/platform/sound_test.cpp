#include <gtest/gtest.h>

#include <QTest>
#include <cstdint>
#include <fstream>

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
