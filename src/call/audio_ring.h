#pragma once

// A call's sound between the sound card and the codec: two rings of mono 48 kHz samples
// (microphone to encoder, decoder to speaker) and the device callbacks that fill and drain
// them, stepping between the device's own rate and channels and 48 kHz mono.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace zz::call {

inline constexpr std::size_t kRingLimit = 14'400;  // 300 ms at 48 kHz
inline constexpr std::size_t kFrameSamples = 960;  // 20 ms at 48 kHz
inline constexpr std::size_t kBacklogWindow = 24'000;  // 500 ms at 48 kHz
inline constexpr std::size_t kBacklogLimit = 1'440;   // 30 ms at 48 kHz

// Samples oldest first, in storage of a fixed capacity taken once: adding and taking a frame
// only copies. A deque allocated a block for every 128 samples that came and freed it when
// they went, some fifteen a packet on each side of a call.
class SampleQueue {
 public:
  explicit SampleQueue(std::size_t capacity) : data_(capacity) {}
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  float front() const { return data_[head_]; }
  void pop_front() { drop_front(1); }
  // Appends all, dropping the oldest beyond the capacity.
  void push_back(std::span<const float> samples);
  // The oldest min(out.size(), size()) samples into `out`; how many.
  std::size_t copy_front(std::span<float> out) const;
  // Drops up to `n` of the oldest.
  void drop_front(std::size_t n);
  void clear() { head_ = size_ = 0; }
  std::vector<float> to_vector() const;

 private:
  std::vector<float> data_;
  std::size_t head_ = 0;  // the oldest sample's place
  std::size_t size_ = 0;
};

class AudioRing {
 public:
  AudioRing();
  // Appends all, then drops the oldest beyond the limit.
  void append(std::span<const float> samples);
  // The oldest 960 samples into `frame`, only when at least 960 are held.
  bool take_frame(std::span<float, kFrameSamples> frame);
  std::size_t size() const;
  // Drops up to `n` of the oldest samples.
  void drop_oldest(std::size_t n);

  // The playback side drains under one lock for a whole device buffer.
  template <class Fn>
  void with_locked(Fn&& fn) {
    std::lock_guard lock(mutex_);
    fn(samples_);
  }

 private:
  mutable std::mutex mutex_;
  SampleQueue samples_{kRingLimit};
};

// Audio that stayed queued in a ring through a whole window of taking was never needed to
// ride out a late delivery: it is delay, left by a stall of the taker or a burst of the giver
// (webrtcbin hands over the first packets together, a busy machine stalls threads), and it
// would stay for the rest of the call, up to the ring's 300 ms. The taker reports each take;
// at the end of every 500 ms window, what the ring held at its lowest beyond 30 ms is dropped
// from its oldest end. Those 30 ms stay to ride out the next short stall: every drop is a
// click, so small backlogs are left alone. Nothing is held back or added: an even flow, and
// one whose dips the window saw, loses nothing.
class BacklogTrim {
 public:
  // After a take that stood for `periods` 48 kHz sample periods and left `held` samples in
  // the ring: how many of the oldest to drop now.
  std::size_t after_take(std::size_t held, std::size_t periods);

 private:
  std::size_t periods_ = 0;
  std::size_t lowest_ = SIZE_MAX;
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
  BacklogTrim trim;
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
