// Recording arithmetic: channel mixing, the 16 kHz steps across callbacks, the cap, the
// time and level texts, the finished note's bars, duration and WAV file.

#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>

#include "api/temp_files.h"
#include "recorder/voice_samples.h"
#include "support/file_size_limit.h"

namespace zz::recorder {
namespace {

// Frame i holds the value i / 1000, so a taken sample tells which frame it came from.
std::vector<float> numbered(std::size_t from, std::size_t n) {
  // The count goes on from the given start: numbered(10, 8) holds 0.010 to 0.017, the second
  // callback of the first decimation case.
  std::vector<float> v;
  for (std::size_t i = 0; i < n; ++i) v.push_back(float(from + i) / 1000.0f);
  return v;
}

// Undoes the scaling to 16 bits. Frame 3 is 0.003, stored as 98, and 98 / 32767 * 1000 is 2.99,
// which rounds back to 3. The fraction lost in a sample shifts the result by about 0.03 at most,
// so rounding finds the right frame.
std::vector<int> frames_taken(const std::vector<std::int16_t>& samples) {
  std::vector<int> out;
  for (auto s : samples) out.push_back(int(std::lround(double(s) / 32767.0 * 1000.0)));
  return out;
}

// Sample j comes from frame floor(j * rate / 16000). At 44100 the step is 2.75625, so the
// positions 0, 2.76, 5.51, 8.27, 11.03 and 13.78 give frames 0, 2, 5, 8, 11 and 13. At 8000 the
// step is one half and each frame is taken twice.
TEST(Decimation, TakesTheNearestEarlierFrameAcrossCallbacks) {
  struct Case {
    double rate;
    std::vector<std::size_t> callbacks;  // frames per callback
    std::vector<int> taken;
  };
  const Case cases[] = {
      {48000, {10, 8}, {0, 3, 6, 9, 12, 15}},
      {48000, {4, 4, 4}, {0, 3, 6, 9}},
      {44100, {7, 7}, {0, 2, 5, 8, 11, 13}},
      {16000, {3, 2}, {0, 1, 2, 3, 4}},
      {8000, {3, 3}, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5}},
  };
  for (const auto& c : cases) {
    // One decimator serves all callbacks of a case, since it carries the position between them. A
    // new one for the second 44100 callback would begin again at its first frame and take 7, 9 and
    // 12 instead of 8, 11 and 13.
    Decimator d(c.rate);
    std::vector<std::int16_t> all;
    std::size_t from = 0;
    for (std::size_t n : c.callbacks) {
      float peak = 0;
      const auto got = d.push(numbered(from, n), peak);
      all.insert(all.end(), got.begin(), got.end());
      from += n;
    }
    EXPECT_EQ(frames_taken(all), c.taken) << c.rate;
  }
}

TEST(Decimation, ClampsAndReportsThePeakOfTheLatestCallback) {
  Decimator d(16000);
  float peak = 0;
  // Values are held to -1..1 before scaling by 32767, so the lowest sample is -32767 and not
  // -32768. The fraction is cut off, not rounded: 0.25 gives 8191.75 and then 8191. The peak is
  // the largest magnitude before the clamp, hence 2.0.
  EXPECT_EQ(d.push(std::vector<float>{1.5f, -2.0f, 0.25f}, peak), (std::vector<std::int16_t>{32767, -32767, 8191}));
  EXPECT_FLOAT_EQ(peak, 2.0f);
  d.push(std::vector<float>{0.1f}, peak);
  EXPECT_FLOAT_EQ(peak, 0.1f);
}

void expect_near(const std::vector<float>& got, const std::vector<float>& want) {
  // The sizes must agree before the loop indexes both lists. A mismatch leaves this helper only;
  // the calling test goes on.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << i;
}

TEST(Mixing, SumOverChannelsForBothFormats) {
  expect_near(mix_to_mono(std::vector<float>{0.5f, 0.1f, 0.2f, 0.2f}, 2), {0.3f, 0.2f});
  // Mono on six channels: one value per frame; a trailing partial frame counts over six.
  expect_near(mix_to_mono(std::vector<float>{0.6f, 0, 0, 0, 0, 0, 0.6f}, 6), {0.1f, 0.1f});
  // 16-bit input is divided by 32768, so full scale comes out just below 1, and 16384 with -16384
  // cancels to zero.
  expect_near(mix_to_mono(std::vector<std::int16_t>{16384, -16384, 32767, 32767}, 2), {0.0f, 32767.0f / 32768.0f});
}

TEST(SharedRecording, StopsAppendingAtTheCap) {
  SharedRecording shared;
  // Two places are left and four frames arrive at one sample per frame, so two samples are stored
  // and two dropped. The peak is still updated, and take() hands the samples over and leaves the
  // list empty.
  shared.samples.assign(kMaxVoiceSamples - 2, 0);
  Decimator d(16000);
  push_recorded_frames(shared, d, std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f});
  EXPECT_EQ(shared.samples.size(), kMaxVoiceSamples);
  EXPECT_FLOAT_EQ(shared.peak(), 0.5f);
  EXPECT_EQ(shared.take().size(), kMaxVoiceSamples);
  EXPECT_TRUE(shared.samples.empty());
}

TEST(RecordingBar, TimeAndLevel) {
  // Minutes carry no leading zero here, unlike the finished note's text: 65 seconds is "1:05",
  // where a note of 63 seconds says "01:03".
  const std::pair<std::uint64_t, const char*> times[] = {{0, "0:00"}, {7, "0:07"}, {65, "1:05"}, {300, "5:00"}};
  for (const auto& [s, text] : times) EXPECT_EQ(recording_time_text(s), text);
  EXPECT_FLOAT_EQ(recording_level(0.1f), 0.3f);
  EXPECT_FLOAT_EQ(recording_level(0.5f), 1.0f);
}

// A 440 Hz tone at 16 kHz, about 36 samples to a wave. Sample 0 is always zero, so a check of real
// content has to look at a later one.
std::vector<std::int16_t> sine(std::size_t n, double amplitude) {
  std::vector<std::int16_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = std::int16_t(amplitude * 32767 * std::sin(2 * std::numbers::pi * 440 * double(i) / 16000));
  return v;
}

TEST(VoiceNote, DurationTable) {
  struct Case {
    std::size_t n;
    std::uint64_t seconds;
    const char* text;
  };
  // Seconds are rounded to the nearest, with halves going up: 8000 samples are 0.5 s and count as
  // 1, 23999 stay just under 1.5 s and count as 1, and 1'000'000 are 62.5 s and count as 63.
  const Case cases[] = {{8000, 1, "00:01"}, {24000, 2, "00:02"}, {23999, 1, "00:01"}, {4'800'000, 300, "05:00"}, {1'000'000, 63, "01:03"}};
  for (const auto& c : cases) {
    EXPECT_EQ(voice_duration_seconds(c.n), c.seconds) << c.n;
    EXPECT_EQ(voice_duration_text(voice_duration_seconds(c.n)), c.text) << c.n;
  }
}

TEST(VoiceNote, WaveformBars) {
  // Quiet first half, loud second half: bars 0..23 share one value, 24..47 are 1.0.
  auto samples = sine(24000, 0.2);
  const auto loud = sine(24000, 0.8);
  samples.insert(samples.end(), loud.begin(), loud.end());
  const auto bars = voice_waveform(samples);
  // The 48000 samples give 1000 to each bar, so bars 23 and 24 lie on either side of the change at
  // sample 24000 and would show a boundary that slipped.
  EXPECT_FLOAT_EQ(bars[0], 0.25f);
  EXPECT_FLOAT_EQ(bars[23], 0.25f);
  EXPECT_FLOAT_EQ(bars[24], 1.0f);
  EXPECT_FLOAT_EQ(bars[47], 1.0f);
  // Silence has no loudest part to measure against; its bars must be plain zeros, and a NaN would
  // fail the comparison too.
  const auto silent = voice_waveform(std::vector<std::int16_t>(8000, 0));
  for (float b : silent) EXPECT_EQ(b, 0.0f);
}

TEST(VoiceNote, FileIsA16kMonoWavInAPrivateFolder) {
  test::TempDir dir;
  // One sample short of the 8000, half a second, that the next call gets accepted.
  EXPECT_EQ(std::get<std::string>(make_voice_note(std::vector<std::int16_t>(7999, 1), dir.path(), 1)),
            "слишком короткая запись");
  const auto samples = sine(8000, 0.5);
  const auto note = std::get<VoiceNote>(make_voice_note(samples, dir.path(), 1700000000123));
  EXPECT_EQ(note.file_name, "voice_1700000000123.wav");
  EXPECT_EQ(note.duration_text, "00:01");
  std::ifstream in(note.path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A 44-byte header and 8000 samples of two bytes. The test stops here on a wrong size because
  // the checks below read at fixed offsets.
  ASSERT_EQ(bytes.size(), 16'044u);
  // WAV numbers are stored lowest byte first. Each byte goes through uint8_t, as a negative char
  // would otherwise spread its sign over the higher bits.
  auto u32 = [&](std::size_t at) {
    return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
  };
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  // The RIFF size leaves out its own first 8 bytes: 16044 - 8.
  EXPECT_EQ(u32(4), 16'036u);
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(u32(24), 16'000u);
  // Bytes per second: 16000 samples of two bytes on one channel.
  EXPECT_EQ(u32(28), 32'000u);
  EXPECT_EQ(bytes.substr(36, 4), "data");
  EXPECT_EQ(u32(40), 16'000u);
  // Samples begin at byte 44, so sample 1 is at 46 and 47.
  EXPECT_EQ(std::int16_t(std::uint8_t(bytes[46]) | std::uint8_t(bytes[47]) << 8), samples[1]);
  // A planted file of that name is not written through.
  EXPECT_FALSE(std::holds_alternative<VoiceNote>(make_voice_note(samples, dir.path(), 1700000000123)));
}

// A note that cannot be written is told why in the user's words (the system's text, "No such
// file or directory", is English), and leaves no part of its file behind.
TEST(VoiceNote, AFileThatCannotBeWrittenIsToldInTheUsersWords) {
  test::TempDir dir;
  std::ofstream(dir / "plain") << "x";
  std::filesystem::create_directory(dir / "planted");
  std::ofstream(dir / "planted" / "voice_7.wav") << "x";
  struct Case {
    const char* name;
    std::filesystem::path folder;
    rlim_t size_limit;  // 0: none
    std::string told;
  };
  const Case cases[] = {
      {"the folder is gone", dir / "gone", 0, "папка не найдена"},
      {"a file where the folder was", dir / "plain", 0, "на месте папки — файл с тем же именем"},
      {"a file of that name is there", dir / "planted", 0, "файл с таким именем уже есть"},
      {"the disk refuses the write midway", dir.path(), 4096, "файл слишком велик для этого диска"},
  };
  const auto samples = sine(8000, 0.5);
  for (const Case& c : cases) {
    std::optional<test::FileSizeLimit> limit;
    // The limit covers the write alone and is lifted before the checks. The note needs 16044
    // bytes, so 4096 stops it partway.
    if (c.size_limit != 0) limit.emplace(c.size_limit);
    auto note = make_voice_note(samples, c.folder, 7);
    limit.reset();
    ASSERT_TRUE(std::holds_alternative<std::string>(note)) << c.name;
    EXPECT_EQ(std::get<std::string>(note), c.told) << c.name;
  }
  // Only the last case writes straight into this folder, so this looks for the remains of its
  // unfinished file.
  EXPECT_FALSE(std::filesystem::exists(dir / "voice_7.wav"));
}

TEST(VoiceNote, LeftoversOfAnEarlierRunGoOtherFilesStay) {
  test::TempDir dir;
  for (const char* name : {"voice_1.wav", "voice_2.wav", "paste_1.png", "voice_3.txt", "my voice_4.wav"})
    std::ofstream(dir.path() / name) << "x";
  // A folder stays even though its name fits; the other survivors differ in the start or the
  // ending of the name.
  std::filesystem::create_directory(dir.path() / "voice_5.wav");
  remove_leftover_voice_notes(dir.path());
  std::set<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"paste_1.png", "voice_3.txt", "my voice_4.wav", "voice_5.wav"}));
}

TEST(PrivateTemp, IsOursAloneAndRefusesAnOpenFolder) {
  test::TempDir dir;
  // Copied into a string because a later setenv may invalidate the pointer getenv returned.
  const std::string old = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
  ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  const auto made = private_temp_dir();
  EXPECT_EQ(made, dir.path() / "DuvuvuraZazi");
  struct stat st {};
  ASSERT_EQ(::stat(made.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Opened to others (as one another user planted would be): not used.
  ::chmod(made.c_str(), 0777);
  ::setenv("LOCALAPPDATA", (dir.path() / "local").c_str(), 1);
  // With the first folder refused, the choice falls to the one under LOCALAPPDATA, which is
  // pointed into the test's own folder.
  EXPECT_EQ(private_temp_dir(), dir.path() / "local" / "DuvuvuraZazi" / "tmp");
  ::unsetenv("LOCALAPPDATA");
  if (old.empty()) ::unsetenv("XDG_RUNTIME_DIR"); else ::setenv("XDG_RUNTIME_DIR", old.c_str(), 1);
}

}  // namespace
}  // namespace zz::recorder
