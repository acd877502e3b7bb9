/*
 * Carries a call's samples between device buffers and the 48 kHz mono rings. Captured buffers are
 * averaged to mono, interpolated to 48 kHz and appended to a ring; playback pulls samples from a
 * ring one at a time, interpolates them to the device's rate and writes the value to every
 * channel. Each stream's state carries its fractional position and neighbouring samples from one
 * buffer to the next, so a stream's buffers must be handled in order, one at a time. The queue
 * does no locking itself; the ring's mutex guards it.
 */
#include "call/audio_ring.h"

#include <algorithm>
#include <cmath>

namespace zz::call {

void SampleQueue::push_back(std::span<const float> samples) {
  const std::size_t capacity = data_.size();
  if (capacity == 0) return;
  // Input that fills the whole store replaces what is held, and only its newest samples stay.
  // After this the input fits, so the copy below wraps at most once.
  if (samples.size() >= capacity) {
    samples = samples.last(capacity);
    clear();
  }
  // Room is made before writing: with 14,000 of 14,400 held, a push of 960 first drops the oldest
  // 560.
  drop_front(size_ + samples.size() > capacity ? size_ + samples.size() - capacity : 0);
  std::size_t end = head_ + size_;
  if (end >= capacity) end -= capacity;
  const std::size_t first = std::min(samples.size(), capacity - end);
  std::copy_n(samples.begin(), first, data_.begin() + static_cast<std::ptrdiff_t>(end));
  std::copy(samples.begin() + static_cast<std::ptrdiff_t>(first), samples.end(), data_.begin());
  size_ += samples.size();
}

std::size_t SampleQueue::copy_front(std::span<float> out) const {
  const std::size_t n = std::min(out.size(), size_);
  const std::size_t first = std::min(n, data_.size() - head_);
  std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(head_), first, out.begin());
  std::copy_n(data_.begin(), n - first, out.begin() + static_cast<std::ptrdiff_t>(first));
  return n;
}

void SampleQueue::drop_front(std::size_t n) {
  n = std::min(n, size_);
  head_ += n;
  if (head_ >= data_.size()) head_ -= data_.size();
  size_ -= n;
}

std::vector<float> SampleQueue::to_vector() const {
  std::vector<float> out(size_);
  copy_front(out);
  return out;
}

AudioRing::AudioRing() = default;

void AudioRing::append(std::span<const float> samples) {
  std::lock_guard lock(mutex_);
  samples_.push_back(samples);
}

bool AudioRing::take_frame(std::span<float, kFrameSamples> frame) {
  std::lock_guard lock(mutex_);
  // A partial frame stays queued: with 959 samples held, nothing is taken and `frame` is left
  // untouched.
  if (samples_.size() < kFrameSamples) return false;
  samples_.copy_front(frame);
  samples_.drop_front(kFrameSamples);
  return true;
}

std::size_t AudioRing::size() const {
  std::lock_guard lock(mutex_);
  return samples_.size();
}

void AudioRing::drop_oldest(std::size_t n) {
  std::lock_guard lock(mutex_);
  samples_.drop_front(n);
}

// With takes of 2,880 periods, the ninth closes the window (25,920). If the lowest level seen was
// 4,000, 2,560 samples are dropped; at 1,440 or less, none. The next window starts from zero,
// without the overshoot.
std::size_t BacklogTrim::after_take(std::size_t held, std::size_t periods) {
  lowest_ = std::min(lowest_, held);
  periods_ += periods;
  if (periods_ < kBacklogWindow) return 0;
  const std::size_t drop = lowest_ > kBacklogLimit ? lowest_ - kBacklogLimit : 0;
  periods_ = 0;
  lowest_ = SIZE_MAX;
  return drop;
}

CaptureState::CaptureState(std::shared_ptr<AudioRing> r, std::uint32_t device_rate, std::uint16_t ch)
    : ring(std::move(r)), step(device_rate / 48'000.0), channels(ch ? ch : 1) {}

// A rate of 0 counts as 48,000, giving step 1, and 0 channels count as one, so the loop that
// advances by `channels` always moves on.
PlaybackState::PlaybackState(std::shared_ptr<AudioRing> r, std::uint32_t device_rate, std::uint16_t ch)
    : ring(std::move(r)), channels(ch ? ch : 1), step(48'000.0 / (device_rate ? device_rate : 48'000)) {}

// Divides by the device's channel count, not the frame's length, so a cut-off last frame counts
// its absent channels as silence.
float downmix_frame(std::span<const float> frame, std::uint16_t channels) {
  float sum = 0.0f;
  for (float s : frame) sum += s;
  return sum / static_cast<float>(channels);
}

float downmix_frame(std::span<const std::int16_t> frame, std::uint16_t channels) {
  float sum = 0.0f;
  for (std::int16_t s : frame) sum += static_cast<float>(s) * (1.0f / 32768.0f);
  return sum / static_cast<float>(channels);
}

namespace {

template <class T>
void capture(CaptureState& state, std::span<const T> interleaved) {
  state.mono.clear();
  state.mono.reserve(interleaved.size() / state.channels + 1);
  for (std::size_t i = 0; i < interleaved.size(); i += state.channels) {
    const std::size_t n = std::min<std::size_t>(state.channels, interleaved.size() - i);
    state.mono.push_back(downmix_frame(interleaved.subspan(i, n), state.channels));
  }
  push_capture(state, state.mono);
}

// The next device frame's value, stepping through the ring (the caller holds its lock);
// counts the 48 kHz sample periods passed.
float next_playback_value(PlaybackState& state, SampleQueue& ring, std::size_t& periods) {
  // At 96 kHz the step is 0.5: every second call takes a sample, and the calls between give the
  // midpoint of two. An empty ring supplies 0, so the sound slides to silence, and the period
  // still counts towards the trim window.
  state.position += state.step;
  while (state.position >= 1.0) {
    ++periods;
    state.previous = state.current;
    state.position -= 1.0;
    if (ring.empty()) {
      state.current = 0.0f;
    } else {
      state.current = ring.front();
      ring.pop_front();
    }
  }
  return state.previous + static_cast<float>(state.position) * (state.current - state.previous);
}

template <class T, class Convert>
void playback(PlaybackState& state, std::span<T> interleaved, Convert convert) {
  // The lock is already held inside, so the trim drops from the queue directly;
  // AudioRing::drop_oldest would lock the same mutex again.
  state.ring->with_locked([&](SampleQueue& ring) {
    std::size_t periods = 0;
    for (std::size_t i = 0; i < interleaved.size(); i += state.channels) {
      const T value = convert(next_playback_value(state, ring, periods));
      const std::size_t n = std::min<std::size_t>(state.channels, interleaved.size() - i);
      for (std::size_t c = 0; c < n; ++c) interleaved[i + c] = value;
    }
    if (const std::size_t drop = state.trim.after_take(ring.size(), periods)) ring.drop_front(drop);
  });
}

}  // namespace

void capture_f32(CaptureState& state, std::span<const float> interleaved) { capture(state, interleaved); }
void capture_i16(CaptureState& state, std::span<const std::int16_t> interleaved) { capture(state, interleaved); }

void push_capture(CaptureState& state, std::span<const float> mono) {
  const std::size_t n = mono.size();
  state.out.clear();
  state.out.reserve(static_cast<std::size_t>(n / state.step) + 2);
  for (;;) {
    const double whole = std::floor(state.position);
    const std::size_t c = whole < 0 ? 0 : static_cast<std::size_t>(whole);
    if (c >= n) break;
    // The first sample of a buffer is interpolated from the last one of the buffer before, which
    // keeps the joint free of a jump.
    const float a = c == 0 ? state.last_sample : mono[c - 1];
    const float b = mono[c];
    const float f = static_cast<float>(state.position - static_cast<double>(c));
    state.out.push_back(a + f * (b - a));
    state.position += state.step;
  }
  // Carries the remainder over: at 96 kHz (step 2), three frames give outputs at 0 and 2, and
  // position 4 becomes 1 in the next buffer.
  state.position -= static_cast<double>(n);
  if (n > 0) state.last_sample = mono[n - 1];
  state.ring->append(state.out);
}

// Clamping keeps loud input from wrapping round. 1.0 becomes 32767, -1.0 becomes -32767, and the
// cast cuts the fraction, so 0.5 becomes 16383.
std::int16_t to_i16(float value) {
  const float clamped = std::clamp(value, -1.0f, 1.0f) * 32767.0f;
  return static_cast<std::int16_t>(std::clamp(clamped, -32768.0f, 32767.0f));
}

void playback_f32(PlaybackState& state, std::span<float> interleaved) {
  playback(state, interleaved, [](float v) { return v; });
}

void playback_i16(PlaybackState& state, std::span<std::int16_t> interleaved) {
  playback(state, interleaved, [](float v) { return to_i16(v); });
}

}  // namespace zz::call
