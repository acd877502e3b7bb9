#pragma once

// A call's sound between the sound card and the codec: two rings of mono 48 kHz samples
// (microphone to encoder, decoder to speaker) and the device callbacks that fill and drain
// them, stepping between the device's own rate and channels and 48 kHz mono.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace zz::call {

inline constexpr std::size_t kRingLimit = 14'400;  // 300 ms at 48 kHz
inline constexpr std::size_t kFrameSamples = 960;  // 20 ms at 48 kHz

class AudioRing {
 public:
  AudioRing();
  // Appends all, then drops the oldest beyond the limit.
  void append(std::span<const float> samples);
  // The oldest 960 samples into `frame`, only when at least 960 are held.
  bool take_frame(std::span<float, kFrameSamples> frame);
  std::size_t size() const;

  // The playback side drains under one lock for a whole device buffer.
  template <class Fn>
  void with_locked(Fn&& fn) {
    std::lock_guard lock(mutex_);
    fn(samples_);
  }

 private:
  mutable std::mutex mutex_;
  std::deque<float> samples_;
};

// One capture stream's state, owned by its data callback.
struct CaptureState {
  CaptureState(std::shared_ptr<AudioRing> ring, std::uint32_t device_rate, std::uint16_t channels);
  std::shared_ptr<AudioRing> ring;
  double step;            // device frames per 48 kHz sample
  double position = 0.0;  // in device frames from the start of the next buffer
  float last_sample = 0.0f;
  std::uint16_t channels;
  std::vector<float> mono;  // reused per buffer
  std::vector<float> out;
};

// One playback stream's state, owned by its data callback.
struct PlaybackState {
  PlaybackState(std::shared_ptr<AudioRing> ring, std::uint32_t device_rate, std::uint16_t channels);
  std::shared_ptr<AudioRing> ring;
  std::uint16_t channels;
  double position = 0.0;
  double step;  // 48 kHz samples per device frame
  float previous = 0.0f;
  float current = 0.0f;
};

float downmix_frame(std::span<const float> frame, std::uint16_t channels);
float downmix_frame(std::span<const std::int16_t> frame, std::uint16_t channels);

// The capture callbacks: downmix, step to 48 kHz, append to the ring.
void capture_f32(CaptureState& state, std::span<const float> interleaved);
void capture_i16(CaptureState& state, std::span<const std::int16_t> interleaved);
// Steps one device buffer's mono samples to 48 kHz and appends them.
void push_capture(CaptureState& state, std::span<const float> mono);

// The playback callbacks: fill the whole buffer, every channel of a frame the same.
void playback_f32(PlaybackState& state, std::span<float> interleaved);
void playback_i16(PlaybackState& state, std::span<std::int16_t> interleaved);
// A float sample as the i16 callback writes it.
std::int16_t to_i16(float value);

}  // namespace zz::call
