/*
 * Carries one start report between threads, and sound from decoder to device. The resampler turns
 * source chunks into device-rate samples, which append puts in the queue and fill takes out. The
 * channel and the queue each guard their state with their own mutex; the resampler has none and
 * keeps state between pushes.
 */
#include "audio/audio_stream.h"

#include <algorithm>
#include <cmath>

namespace zz::audio {

bool StartChannel::send(StartReport report) {
  {
    std::lock_guard lock(mutex_);
    if (report_ || abandoned_ || closed_) return false;
    report_ = std::move(report);
  }
  cv_.notify_all();
  return true;
}

void StartChannel::abandon() {
  std::lock_guard lock(mutex_);
  abandoned_ = true;
}

void StartChannel::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  cv_.notify_all();
}

std::optional<StartReport> wait_audio_start(StartChannel& channel, std::chrono::milliseconds limit) {
  std::unique_lock lock(channel.mutex_);
  channel.cv_.wait_for(lock, limit, [&] { return channel.report_.has_value() || channel.closed_; });
  // A report wins over a close that followed it. Otherwise abandoned_ is set under the mutex send
  // takes, so a report is either returned here or refused there.
  if (channel.report_) return channel.report_;
  channel.abandoned_ = true;
  return std::nullopt;
}

std::size_t PlaybackQueue::size() {
  std::lock_guard lock(mutex);
  return samples.size();
}

void PlaybackQueue::append(std::span<const float> more) {
  std::lock_guard lock(mutex);
  samples.insert(samples.end(), more.begin(), more.end());
}

std::int16_t to_i16(float x) {
  // NaN passes through clamp, and converting it to an integer is undefined. Otherwise 0.5 gives
  // 16383 and -1 gives -32767.
  if (std::isnan(x)) return 0;
  return static_cast<std::int16_t>(std::trunc(std::clamp(std::clamp(x, -1.0f, 1.0f) * 32767.0f, -32768.0f, 32767.0f)));
}

namespace {

template <typename T, typename Convert>
void fill_from(PlaybackQueue& q, std::span<T> out, std::size_t channels, Convert convert) {
  std::lock_guard lock(q.mutex);
  std::size_t taken = 0;
  for (T& slot : out) {
    if (q.samples.empty()) {
      slot = T{};
      continue;
    }
    slot = convert(q.samples.front());
    q.samples.pop_front();
    ++taken;
  }
  // Silence is not counted: 960 samples taken for two channels add 480 frames.
  q.played += taken / std::max<std::size_t>(channels, 1);
}

}  // namespace

void PlaybackQueue::fill(std::span<float> out, std::size_t channels) {
  fill_from(*this, out, channels, [](float x) { return x; });
}

void PlaybackQueue::fill(std::span<std::int16_t> out, std::size_t channels) {
  fill_from(*this, out, channels, to_i16);
}

VoiceResampler::VoiceResampler(double source_rate, double device_rate, std::size_t source_channels,
                               std::size_t device_channels)
    : ratio_(source_rate / device_rate),
      source_channels_(std::max<std::size_t>(source_channels, 1)),
      device_channels_(device_channels) {}

void VoiceResampler::push(std::span<const float> interleaved, std::vector<float>& out) {
  const std::size_t c = source_channels_, d = device_channels_;
  pending_.insert(pending_.end(), interleaved.begin(), interleaved.end());
  const std::size_t frames = pending_.size() / c;
  // Strictly greater, so frame m + 1 exists for the interpolation.
  while (double(frames) > position_ + 1) {
    const auto m = static_cast<std::size_t>(std::floor(position_));
    const float f = static_cast<float>(position_ - double(m));
    for (std::size_t j = 0; j < d; ++j) {
      if (c == 1)
        out.push_back(pending_[m + 1] * f + pending_[m] * (1 - f));
      else if (j < c)
        out.push_back(pending_[(m + 1) * c + j] * f + pending_[m * c + j] * (1 - f));
      else
        out.push_back(0.0f);
    }
    position_ += ratio_;
  }
  // Keeps at least the last whole frame, and avoids frames - 1 wrapping at zero.
  const std::size_t k = frames == 0 ? 0 : std::min(static_cast<std::size_t>(std::floor(position_)), frames - 1);
  pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(k * c));
  // Rebased to the kept frames. At ratio 3 with two frames, position_ reaches 3, one frame is
  // erased and 2 remains, so the skip carries into the next chunk.
  position_ -= double(k);
}

}  // namespace zz::audio
