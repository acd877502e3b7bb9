/*
 * Encodes the microphone's frames and decodes the peer's packets with libopus. Captured sound
 * leaves the capture ring in `next_packet` and goes to the push callback, under one lock, whether
 * `captured` or `tick` drives it; received payloads are decoded into the playback ring. The two
 * directions meet in the shared far-end level, which `receive` stores and `next_packet` reads for
 * ducking.
 */
#include "call/opus_audio.h"

#include <opus.h>

#include <algorithm>
#include <cmath>

namespace zz::call {

std::unique_ptr<OpusSender> OpusSender::create(std::shared_ptr<AudioRing> capture,
                                               std::shared_ptr<CallAudioShared> shared) {
  int error = 0;
  OpusEncoder* encoder = opus_encoder_create(48'000, 1, OPUS_APPLICATION_VOIP, &error);
  if (!encoder || error != OPUS_OK) return nullptr;
  opus_encoder_ctl(encoder, OPUS_SET_BITRATE(32'000));
  opus_encoder_ctl(encoder, OPUS_SET_INBAND_FEC(1));
  opus_encoder_ctl(encoder, OPUS_SET_COMPLEXITY(kEncoderComplexity));
  std::unique_ptr<OpusSender> sender(new OpusSender());
  sender->encoder_ = encoder;
  sender->capture_ = std::move(capture);
  sender->shared_ = std::move(shared);
  return sender;
}

OpusSender::~OpusSender() {
  if (encoder_) opus_encoder_destroy(encoder_);
}

std::optional<std::span<const std::uint8_t>> OpusSender::next_packet() {
  std::span<float, kFrameSamples> frame(frame_.data(), kFrameSamples);
  if (!capture_->take_frame(frame)) std::fill(frame_.begin(), frame_.end(), 0.0f);
  if (const std::size_t drop = trim_.after_take(capture_->size(), kFrameSamples)) capture_->drop_oldest(drop);
  // Mute comes after the frame is taken, so the ring keeps draining; otherwise sound from the
  // muted time would be sent on unmuting.
  if (shared_->muted.load(std::memory_order_relaxed)) {
    std::fill(frame_.begin(), frame_.end(), 0.0f);
  } else if (shared_->far_end_level.load(std::memory_order_relaxed) > kDuckingThreshold) {
    for (float& s : frame_) s *= kDuckingGain;
  }
  const opus_int32 n = opus_encode_float(encoder_, frame_.data(), static_cast<int>(kFrameSamples), packet_.data(),
                                         static_cast<opus_int32>(packet_.size()));
  // The frame has already left the ring, so a failed encode loses it and is not retried; the loop
  // in `captured` therefore still ends.
  if (n < 0) return std::nullopt;
  return std::span<const std::uint8_t>(packet_.data(), static_cast<std::size_t>(n));
}

MicrophoneSend::MicrophoneSend(std::unique_ptr<OpusSender> sender, std::shared_ptr<AudioRing> capture)
    : sender_(std::move(sender)), capture_(std::move(capture)) {}

void MicrophoneSend::set_output(Push push) {
  std::lock_guard lock(mutex_);
  push_ = std::move(push);
}

void MicrophoneSend::captured(std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(mutex_);
  last_captured_ = now;
  if (!push_ || !sender_) {
    capture_->drop_oldest(capture_->size());
    return;
  }
  // A buffer need not hold whole frames: 2400 samples in the ring make two packets of 960, and the
  // other 480 wait for the next buffer.
  while (capture_->size() >= kFrameSamples) {
    if (std::optional<std::span<const std::uint8_t>> packet = sender_->next_packet()) push_(*packet);
  }
}

bool MicrophoneSend::tick(std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (!push_ || !sender_) return false;
  // Before the first captured buffer there is no time to compare, so ticks send from the start.
  if (last_captured_ && now - *last_captured_ < kMicrophoneQuiet) return false;
  if (std::optional<std::span<const std::uint8_t>> packet = sender_->next_packet()) push_(*packet);
  return true;
}

std::optional<std::chrono::steady_clock::time_point> MicrophoneSend::quiet_at() {
  std::lock_guard lock(mutex_);
  if (!last_captured_) return std::nullopt;
  return *last_captured_ + kMicrophoneQuiet;
}

std::uint64_t FrameStamps::stamp(std::uint64_t now) {
  // With the next stamp due at 100 ms, a `now` of 160 ms still gets 100, while 161 ms restarts the
  // series at 161.
  if (!next_ || *next_ + kSlack < now) next_ = now;
  const std::uint64_t at = *next_;
  *next_ += kFrameNs;
  return at;
}

std::unique_ptr<OpusReceiver> OpusReceiver::create(std::shared_ptr<AudioRing> playback,
                                                   std::shared_ptr<CallAudioShared> shared,
                                                   std::chrono::steady_clock::time_point now) {
  int error = 0;
  OpusDecoder* decoder = opus_decoder_create(48'000, 1, &error);
  if (!decoder || error != OPUS_OK) return nullptr;
  std::unique_ptr<OpusReceiver> receiver(new OpusReceiver());
  receiver->decoder_ = decoder;
  receiver->playback_ = std::move(playback);
  receiver->shared_ = std::move(shared);
  receiver->last_level_ = now;
  return receiver;
}

OpusReceiver::~OpusReceiver() {
  if (decoder_) opus_decoder_destroy(decoder_);
}

std::optional<float> OpusReceiver::receive(std::span<const std::uint8_t> payload,
                                           std::chrono::steady_clock::time_point now) {
  if (payload.empty()) return std::nullopt;
  // The buffer's 5760 samples are 120 ms at 48 kHz, the longest an Opus packet can last.
  const int n = opus_decode_float(decoder_, payload.data(), static_cast<opus_int32>(payload.size()), decoded_.data(),
                                  static_cast<int>(decoded_.size()), 0);
  if (n < 0) return std::nullopt;
  const std::span<const float> samples(decoded_.data(), static_cast<std::size_t>(n));
  const float level = rms(samples);
  // Stored for each decoded packet, before the spacing check, so ducking does not wait for a
  // report. It is the plain RMS; the returned level is scaled, 0.1 becoming 0.4.
  shared_->far_end_level.store(level, std::memory_order_relaxed);
  playback_->append(samples);
  if (now - last_level_ <= kLevelSpacing) return std::nullopt;
  last_level_ = now;
  return std::min(4.0f * level, 1.0f);
}

float rms(std::span<const float> samples) {
  float sum = 0.0f;
  for (float s : samples) sum += s * s;
  return std::sqrt(sum / static_cast<float>(std::max<std::size_t>(samples.size(), 1)));
}

std::chrono::steady_clock::time_point next_tick(std::chrono::steady_clock::time_point start,
                                               std::chrono::steady_clock::time_point now) {
  if (now < start) return start;
  // The division rounds down: 45 ms after `start` gives 2 + 1 periods, so 60 ms. Exactly on the
  // grid at 40 ms it also gives 60, never `now` itself.
  const auto periods = (now - start) / kFramePeriod + 1;
  return start + periods * kFramePeriod;
}

}  // namespace zz::call
