#pragma once

// A call's sound through Opus (libopus, 48 kHz mono, 20 ms frames): the sender takes each
// frame the microphone gives from the capture ring, applies mute and echo ducking and encodes
// it; the receiver decodes each packet into the playback ring, keeps the far end's loudness
// for the ducking and spaces the level reports for the call screen.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "call/audio_ring.h"

struct OpusEncoder;
struct OpusDecoder;

namespace zz::call {

inline constexpr float kDuckingThreshold = 0.02f;
inline constexpr float kDuckingGain = 0.25f;
inline constexpr auto kFramePeriod = std::chrono::milliseconds(20);
inline constexpr auto kLevelSpacing = std::chrono::milliseconds(150);
// The encoder's effort. Speech is coded as SILK (with CELT above 8 kHz at this bitrate), whose
// cost grows with the complexity: at libopus's default of 10 the encoder alone takes about
// 20 ms of a core per second of speech, at 5 about half. 5 keeps SILK's pitch search and noise
// shaping, which is what speech needs; the steps above it search harder for little gain.
inline constexpr int kEncoderComplexity = 5;

// What the sender and receiver of one call share: the far end's last RMS and the mute switch.
struct CallAudioShared {
  std::atomic<float> far_end_level{0.0f};
  std::atomic<bool> muted{false};
};

class OpusSender {
 public:
  // Nothing when the encoder cannot be made.
  static std::unique_ptr<OpusSender> create(std::shared_ptr<AudioRing> capture, std::shared_ptr<CallAudioShared> shared);
  ~OpusSender();
  // One tick: the next frame (silence while the ring holds less than 960 samples or while
  // muted, a quarter of it while the far end talks), encoded; nothing when encoding failed.
  // A backlog the ring keeps through a whole window is dropped (`BacklogTrim`): ticks missed
  // while the call thread stalled are not made up, so it would otherwise stay as delay.
  // The packet lies in the sender's own buffer, valid until the next call: nothing is
  // allocated per packet.
  std::optional<std::span<const std::uint8_t>> next_packet();

 private:
  OpusSender() = default;
  OpusEncoder* encoder_ = nullptr;
  std::shared_ptr<AudioRing> capture_;
  std::shared_ptr<CallAudioShared> shared_;
  std::vector<float> frame_ = std::vector<float>(kFrameSamples);
  std::vector<std::uint8_t> packet_ = std::vector<std::uint8_t>(1500);
  BacklogTrim trim_;
};

// A call's send side, driven by the microphone: the whole frames of each captured buffer are
// encoded and handed on at once, on the microphone's thread. No thread wakes only to send (a
// 20 ms tick on the call thread woke it 50 times a second), and a frame does not wait in the
// ring for the next tick. While the microphone delivers nothing (there is none, or it stalled)
// the call thread's ticks send instead, silence when the ring is empty: the peer takes a call
// that sends no packets for a lost one.
class MicrophoneSend {
 public:
  // Takes the packet's bytes while it runs (they are the sender's buffer).
  using Push = std::function<void(std::span<const std::uint8_t> packet)>;
  // How long without a captured buffer makes the ticks send. Longer than any device's period.
  static constexpr auto kMicrophoneQuiet = std::chrono::milliseconds(200);

  // A null sender (no encoder) sends nothing.
  MicrophoneSend(std::unique_ptr<OpusSender> sender, std::shared_ptr<AudioRing> capture);
  // Where packets go from now on, called under this object's lock; empty while nothing can be
  // sent (not connected yet, reconnecting, closing): the microphone's sound is dropped then,
  // so that the first frame sent is the newest sound. Once it returns, the old `push` is
  // called no more.
  void set_output(Push push);
  // On the microphone's thread, after each buffer went into the ring.
  void captured(std::chrono::steady_clock::time_point now);
  // On the call thread at a tick: sends one frame when the microphone has been quiet; whether
  // it did (so the ticks must go on every 20 ms).
  bool tick(std::chrono::steady_clock::time_point now);
  // When the microphone counts as quiet unless it captures again; nothing before its first
  // buffer. The ticks take over from then on.
  std::optional<std::chrono::steady_clock::time_point> quiet_at();

 private:
  std::mutex mutex_;
  std::unique_ptr<OpusSender> sender_;
  std::shared_ptr<AudioRing> capture_;
  Push push_;
  std::optional<std::chrono::steady_clock::time_point> last_captured_;
};

// The stream times of the frames sent, in nanoseconds of the pipeline's running time. Each
// frame is stamped one frame after the last, not at the moment it is pushed: a late wake-up
// would otherwise stretch one RTP timestamp step and shrink the next, and a receiver that
// plays by timestamps (a browser) fills the stretch with concealed sound. The frames of a
// burst (a microphone catching up after a stall) go on from the last one and may run ahead of
// the running time; a stamp never goes back, as a receiver drops a frame from its past. Only
// when the frames fall behind the running time by more than kSlack (the microphone lost sound,
// or it was quiet while the ticks sent silence) does the next one start again from it.
class FrameStamps {
 public:
  static constexpr std::uint64_t kFrameNs = 20'000'000;
  static constexpr std::uint64_t kSlack = 3 * kFrameNs;
  std::uint64_t stamp(std::uint64_t now);

 private:
  std::optional<std::uint64_t> next_;
};

class OpusReceiver {
 public:
  static std::unique_ptr<OpusReceiver> create(std::shared_ptr<AudioRing> playback, std::shared_ptr<CallAudioShared> shared,
                                              std::chrono::steady_clock::time_point now);
  ~OpusReceiver();
  // Decodes one packet's payload into the playback ring; the level to report (min(4 x RMS,
  // 1.0)) when more than 150 ms have passed since the last report.
  std::optional<float> receive(std::span<const std::uint8_t> payload, std::chrono::steady_clock::time_point now);

 private:
  OpusReceiver() = default;
  OpusDecoder* decoder_ = nullptr;
  std::shared_ptr<AudioRing> playback_;
  std::shared_ptr<CallAudioShared> shared_;
  std::vector<float> decoded_ = std::vector<float>(5760);
  std::chrono::steady_clock::time_point last_level_;
};

// The RMS of a block of samples (0 for none).
float rms(std::span<const float> samples);

// The send grid: the first tick at `start`, then every 20 ms; a late tick is not made up, the
// next falls on the grid after `now`.
std::chrono::steady_clock::time_point next_tick(std::chrono::steady_clock::time_point start,
                                               std::chrono::steady_clock::time_point now);

}  // namespace zz::call
