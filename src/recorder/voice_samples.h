#pragma once

// A voice recording's samples: device frames mixed to mono and reduced to 16 kHz, the
// shared buffer the capture fills, and the finished note (bars, duration, WAV file).
// Qt-free; the capture itself runs on the audio layer's thread (src/audio).

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace zz::recorder {

inline constexpr std::uint32_t kVoiceRate = 16'000;
inline constexpr std::size_t kMaxVoiceSamples = 4'800'000;  // 300 s
inline constexpr std::size_t kMinVoiceSamples = 8'000;      // 0.5 s
inline constexpr std::size_t kWaveformBars = 48;

// What the recorder thread, the capture callback and the UI thread share. Discarding a
// recording raises `stop`, which ends its capture.
struct SharedRecording {
  std::mutex mutex;
  std::vector<std::int16_t> samples;  // guarded by mutex
  std::atomic<std::uint32_t> peak_bits{0};
  std::atomic<bool> stop{false};

  SharedRecording() { samples.reserve(480'000); }
  float peak() const;
  void set_peak(float peak);
  // Appends what fits under kMaxVoiceSamples.
  void append(std::span<const std::int16_t> more);
  std::vector<std::int16_t> take();
};

// One mono value per interleaved frame: the sum of its samples over the channel count (a
// trailing partial frame is divided by the full count too). 16-bit samples count as x/32768.
std::vector<float> mix_to_mono(std::span<const float> interleaved, std::size_t channels);
std::vector<float> mix_to_mono(std::span<const std::int16_t> interleaved, std::size_t channels);

// The capture callback's own state: every step of 1/16000 s takes the nearest earlier
// device frame (no filter), the fractional position carrying over to the next callback.
struct Decimator {
  double step = 3.0;       // device rate / 16000
  double position = 0.0;   // into the next callback's frames
  explicit Decimator(double device_rate) : step(device_rate / double(kVoiceRate)) {}
  // The 16 kHz samples of these mono frames and the largest |x| among the frames taken.
  std::vector<std::int16_t> push(std::span<const float> mono, float& peak);
};

// One capture callback: mix, decimate, publish the peak, append under the cap.
void push_recorded_frames(SharedRecording& shared, Decimator& decimator, std::span<const float> mono);

// "m:ss" of whole seconds (0:07, 1:05, 5:00).
std::string recording_time_text(std::uint64_t seconds);
// The bar's level: min(3 × peak, 1).
float recording_level(float peak);

// 48 bars: RMS of equal buckets of n/48 samples, normalised to the loudest, two decimals.
std::array<float, kWaveformBars> voice_waveform(std::span<const std::int16_t> samples);
// max(1, round(n / 16000)).
std::uint64_t voice_duration_seconds(std::size_t samples);
// "MM:SS".
std::string voice_duration_text(std::uint64_t seconds);
// A 16 kHz mono 16-bit PCM WAV file: 44-byte header, then the samples.
std::string wav_bytes(std::span<const std::int16_t> samples);

struct VoiceNote {
  std::filesystem::path path;
  std::string file_name;
  std::uint64_t duration_seconds = 1;
  std::string duration_text;
  std::array<float, kWaveformBars> waveform{};
};

// A per-user folder for temporary files (voice notes, pasted pictures): "DuvuvuraZazi" in
// $XDG_RUNTIME_DIR, else "DuvuvuraZazi/tmp" in the local data folder; mode 0700, owned by
// this user, never through a link another user planted. Empty when it cannot be had.
std::filesystem::path private_temp_dir();

// Removes the voice notes ("voice_*.wav") an earlier run left in `dir` (it ended before
// their upload did). Other files stay.
void remove_leftover_voice_notes(const std::filesystem::path& dir);

// The note of a finished recording written as "voice_{ms}.wav" into `dir` (a new file,
// created exclusively). A failure is its text: "слишком короткая запись" or the disk's reason in
// the user's words (api::local_file_reason).
std::variant<VoiceNote, std::string> make_voice_note(std::span<const std::int16_t> samples,
                                                     const std::filesystem::path& dir, std::uint64_t now_ms);

}  // namespace zz::recorder
