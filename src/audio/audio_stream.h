#pragma once

// What voice messages and calls share of the audio layer that is not a device: the start
// report of an audio thread and the wait for it, the output queue the device callback
// drains, and the linear resampler that fits decoded audio to the device. Qt-free.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zz::audio {

// An audio thread's single word on whether its device started: success, or a failure text.
struct StartReport {
  bool ok = false;
  std::string error;
};

// The channel of one start report: the audio thread sends once; the starter waits.
class StartChannel {
 public:
  // False when a report was already sent or the starter gave up waiting.
  bool send(StartReport report);
  // The starter stops waiting: a later send fails, so the audio thread knows to stop.
  void abandon();
  // The thread ended without a report (its sending end is dropped).
  void close();

 private:
  friend std::optional<StartReport> wait_audio_start(StartChannel& channel, std::chrono::milliseconds limit);
  std::mutex mutex_;
  std::condition_variable cv_;
  std::optional<StartReport> report_;
  bool closed_ = false;
  bool abandoned_ = false;
};

inline constexpr std::chrono::milliseconds kAudioStartWait{5000};

// The report, or nothing when `limit` passes without one or the channel closes empty. On
// nothing the channel is abandoned, so a late success is refused and its thread must end
// the capture it opened.
std::optional<StartReport> wait_audio_start(StartChannel& channel, std::chrono::milliseconds limit = kAudioStartWait);

// Interleaved float samples at the device's rate and channel count, filled by the player
// and drained by the output callback, with the count of device frames taken.
struct PlaybackQueue {
  std::mutex mutex;
  std::deque<float> samples;
  std::atomic<std::uint64_t> played{0};
  std::size_t size();
  void append(std::span<const float> more);
  // Fills every slot from the queue, silence when it runs dry; played += taken / channels.
  void fill(std::span<float> out, std::size_t channels);
  void fill(std::span<std::int16_t> out, std::size_t channels);
};

// Linear interpolation between source frames at ratio = source rate / device rate. A mono
// source fills every device channel; device channels beyond the source's are silent;
// source channels beyond the device's are dropped. The last source frame stays pending so
// the next chunk continues smoothly.
class VoiceResampler {
 public:
  VoiceResampler(double source_rate, double device_rate, std::size_t source_channels, std::size_t device_channels);
  void push(std::span<const float> interleaved, std::vector<float>& out);

 private:
  std::vector<float> pending_;
  double ratio_;
  double position_ = 0;
  std::size_t source_channels_;
  std::size_t device_channels_;
};

// The 16-bit form of a float sample: trunc(clamp(x, -1, 1) × 32767).
std::int16_t to_i16(float x);

}  // namespace zz::audio
