// The start report wait, the output queue and the resampler.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "audio/audio_stream.h"

namespace zz::audio {
namespace {

using namespace std::chrono_literals;

TEST(AudioStart, ReportsSuccessFailureSilenceAndClosing) {
  {
    StartChannel ch;
    std::thread t([&] { ch.send({true, ""}); });
    const auto r = wait_audio_start(ch, 2s);
    // The join comes before the assertion because a failed ASSERT returns at once, and destroying
    // a thread that is still joinable ends the process.
    t.join();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->ok);
  }
  {
    StartChannel ch;
    ch.send({false, "микрофон не найден"});
    // The report is already in the channel, so the short limit is not waited out.
    EXPECT_EQ(wait_audio_start(ch, 10ms)->error, "микрофон не найден");
  }
  {
    StartChannel ch;
    ch.close();
    const auto t0 = std::chrono::steady_clock::now();
    // An empty result alone could also be a timeout; finishing within 1 s of the 2 s limit shows
    // that closing woke the wait.
    EXPECT_FALSE(wait_audio_start(ch, 2s));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
  }
}

TEST(AudioStart, ALateSuccessIsRefusedSoItsThreadStops) {
  StartChannel ch;
  EXPECT_FALSE(wait_audio_start(ch, 20ms));
  // The audio thread learns that nobody waits and must end the capture it opened.
  EXPECT_FALSE(ch.send({true, ""}));
}

TEST(PlaybackQueue, FillsInOrderThenSilenceAndCountsFrames) {
  PlaybackQueue q;
  q.append(std::vector<float>{0.1f, 0.2f, 0.3f, 1.5f, -2.0f});
  std::vector<float> out(4);
  q.fill(std::span<float>(out), 2);
  EXPECT_EQ(out, (std::vector<float>{0.1f, 0.2f, 0.3f, 1.5f}));
  EXPECT_EQ(q.played, 2u);
  // Filled with 7 so that samples the queue leaves unwritten would show up as not silent.
  std::vector<std::int16_t> out16(4, 7);
  q.fill(std::span<std::int16_t>(out16), 2);
  // The four samples before took the queue down to -2.0, which is clamped to -1 and scaled by
  // 32767; the float output above passed 1.5 through unclamped.
  EXPECT_EQ(out16, (std::vector<std::int16_t>{-32767, 0, 0, 0}));
  EXPECT_EQ(q.played, 2u);  // one sample is no whole frame
  EXPECT_EQ(to_i16(1.5f), 32767);
}

TEST(Resampler, Table) {
  struct Case {
    const char* what;
    double src, dev;
    std::size_t c, d;
    std::vector<std::vector<float>> chunks;
    std::vector<float> out;
  };
  // Each output lies between two source frames, so the last one waits for a successor: doubling 0,
  // 1, 2 gives positions 0, 0.5, 1 and 1.5, but not 2.
  const Case cases[] = {
      {"same rate keeps the last frame pending", 1, 1, 1, 1, {{0, 1, 2, 3}}, {0, 1, 2}},
      {"the pending frame continues into the next chunk", 1, 1, 1, 1, {{0, 1}, {2, 3}}, {0, 1, 2}},
      {"doubling interpolates halves", 1, 2, 1, 1, {{0, 1, 2}}, {0, 0.5f, 1, 1.5f}},
      {"a third of the rate takes every third frame", 3, 1, 1, 1, {{0, 1, 2, 3, 4, 5, 6, 7}}, {0, 3, 6}},
      {"mono fills both device channels", 1, 1, 1, 2, {{0.5f, 0.25f}}, {0.5f, 0.5f}},
      {"extra device channels are silent", 1, 1, 2, 3, {{1, 2, 3, 4}}, {1, 2, 0}},
      {"extra source channels are dropped", 1, 1, 2, 1, {{1, 2, 3, 4}}, {1}},
  };
  for (const auto& c : cases) {
    // One resampler serves all chunks of a case, as the pending frame lives in it between pushes.
    VoiceResampler r(c.src, c.dev, c.c, c.d);
    std::vector<float> out;
    for (const auto& chunk : c.chunks) r.push(chunk, out);
    EXPECT_EQ(out, c.out) << c.what;
  }
}

}  // namespace
}  // namespace zz::audio
