/*
 * Turns captured audio into 16 kHz mono samples and a finished recording into a WAV file with its
 * display data. During capture, push_recorded_frames runs the Decimator, publishes the peak
 * through an atomic and appends the samples under the recording's mutex. Afterwards take() hands
 * the samples over, and make_voice_note derives the bars and duration and writes the file. The
 * folder functions provide a private place for such files and clear old notes from it.
 */
#include "recorder/voice_samples.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include "api/api_error.h"
#include "platform/folders.h"

namespace zz::recorder {

namespace fs = std::filesystem;

// The float travels as its bit pattern in a 32-bit atomic, so a level meter can read it without
// taking the mutex.
float SharedRecording::peak() const { return std::bit_cast<float>(peak_bits.load()); }
void SharedRecording::set_peak(float peak) { peak_bits.store(std::bit_cast<std::uint32_t>(peak)); }

void SharedRecording::append(std::span<const std::int16_t> more) {
  std::lock_guard lock(mutex);
  if (samples.size() >= kMaxVoiceSamples) return;
  // Cannot wrap, since a full buffer has returned above. With 4,799,000 samples held and 1,600
  // arriving, room is 1,000 and the last 600 are dropped.
  const std::size_t room = kMaxVoiceSamples - samples.size();
  samples.insert(samples.end(), more.begin(), more.begin() + std::ptrdiff_t(std::min(room, more.size())));
}

std::vector<std::int16_t> SharedRecording::take() {
  std::lock_guard lock(mutex);
  std::vector<std::int16_t> out;
  // The swap hands over the buffer without copying, so the lock is held only briefly. The
  // recording is left empty, without its reserved capacity.
  out.swap(samples);
  return out;
}

namespace {

template <typename T, typename Scale>
std::vector<float> mix(std::span<const T> in, std::size_t channels, Scale scale) {
  std::vector<float> out;
  if (channels == 0) return out;
  // Rounded up to count a trailing partial frame: 5 samples in 2 channels make 3 values.
  out.reserve((in.size() + channels - 1) / channels);
  for (std::size_t at = 0; at < in.size(); at += channels) {
    float sum = 0;
    for (std::size_t c = at; c < std::min(at + channels, in.size()); ++c) sum += scale(in[c]);
    out.push_back(sum / float(channels));
  }
  return out;
}

}  // namespace

std::vector<float> mix_to_mono(std::span<const float> interleaved, std::size_t channels) {
  return mix(interleaved, channels, [](float x) { return x; });
}

std::vector<float> mix_to_mono(std::span<const std::int16_t> interleaved, std::size_t channels) {
  return mix(interleaved, channels, [](std::int16_t x) { return float(x) * (1.0f / 32768.0f); });
}

// Takes the frame at the whole part of `position`, then moves on by `step`. At 44,100 Hz the step
// is 2.75625, so 10 frames yield frames 0, 2, 5 and 8; position ends at 11.025 and carries over as
// 1.025, so the next call starts at its frame 1. A device rate below 16,000 gives a step under 1
// and repeats frames.
std::vector<std::int16_t> Decimator::push(std::span<const float> mono, float& peak) {
  std::vector<std::int16_t> out;
  peak = 0;
  const std::size_t n = mono.size();
  auto whole = [](double p) { return p <= 0 ? std::size_t(0) : std::size_t(p); };
  for (std::size_t i = whole(position); i < n; i = whole(position)) {
    const float x = mono[i];
    // 0.5 becomes 16383.5 and is cut to 16383; -1 becomes -32767. NaN passes through both clamps
    // and is stored as 0 below, because converting it to an integer is undefined.
    const float scaled = std::clamp(std::clamp(x, -1.0f, 1.0f) * 32767.0f, -32768.0f, 32767.0f);
    out.push_back(static_cast<std::int16_t>(std::isnan(scaled) ? 0.0f : std::trunc(scaled)));
    // Measured before clamping, so the peak can exceed 1. A NaN fails the comparison and leaves it
    // unchanged.
    if (std::fabs(x) > peak) peak = std::fabs(x);
    position += step;
  }
  position -= double(n);
  return out;
}

void push_recorded_frames(SharedRecording& shared, Decimator& decimator, std::span<const float> mono) {
  float peak = 0;
  const auto samples = decimator.push(mono, peak);
  // Published apart from the append, so the level keeps moving even when the recording is full.
  shared.set_peak(peak);
  shared.append(samples);
}

std::string recording_time_text(std::uint64_t seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                static_cast<unsigned long long>(seconds % 60));
  return buf;
}

float recording_level(float peak) { return std::min(3.0f * peak, 1.0f); }

std::array<float, kWaveformBars> voice_waveform(std::span<const std::int16_t> samples) {
  std::array<float, kWaveformBars> bars{};
  const std::size_t n = samples.size();
  // Whole division leaves up to 47 trailing samples outside the bars: 8,000 samples give buckets
  // of 166, covering 7,968. Fewer than 48 samples give all-zero bars.
  const std::size_t q = n / kWaveformBars;
  if (q == 0) return bars;
  for (std::size_t i = 0; i < kWaveformBars; ++i) {
    float sum = 0;
    const std::size_t end = std::min((i + 1) * q, n);
    for (std::size_t k = i * q; k < end; ++k) {
      const float v = float(samples[k]) / 32768.0f;
      sum += v * v;
    }
    bars[i] = std::sqrt(sum / float(end - i * q));
  }
  float m = 0;
  for (float b : bars)
    if (!std::isnan(b) && b > m) m = b;
  // The floor avoids dividing silence by zero and keeps near-silence low: a loudest bar of 0.00005
  // becomes 0.5, not 1.
  const float divisor = std::max(m, 0.0001f);
  for (float& b : bars) b = std::round(b / divisor * 100.0f) / 100.0f;
  return bars;
}

std::uint64_t voice_duration_seconds(std::size_t samples) {
  // Halves round up: 24,000 samples are 1.5 s and count as 2. The minimum of 1 matters only below
  // 8,000 samples.
  const float seconds = std::round(float(samples) / float(kVoiceRate));
  return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(seconds));
}

std::string voice_duration_text(std::uint64_t seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                static_cast<unsigned long long>(seconds % 60));
  return buf;
}

std::string wav_bytes(std::span<const std::int16_t> samples) {
  std::string out;
  out.reserve(44 + samples.size() * 2);
  auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF); };
  auto u16 = [&](std::uint16_t v) { out += char(v & 0xFF); out += char(v >> 8); };
  const auto data = static_cast<std::uint32_t>(samples.size() * 2);
  // The RIFF size leaves out its own 8 leading bytes, hence 36 of the 44 header bytes plus the
  // data. 8,000 samples give 16,000 data bytes, a RIFF size of 16,036 and a file of 16,044.
  out += "RIFF"; u32(36 + data); out += "WAVE";
  // In order: chunk length, PCM, one channel, sample rate, bytes per second, bytes per frame, bits
  // per sample.
  out += "fmt "; u32(16); u16(1); u16(1); u32(kVoiceRate); u32(kVoiceRate * 2); u16(2); u16(16);
  out += "data"; u32(data);
  for (std::int16_t s : samples) u16(static_cast<std::uint16_t>(s));
  return out;
}

namespace {

// A folder that is ours alone: made 0700 if missing; refused when it is a link, another
// user's, or open to others.
bool ensure_private_dir(const fs::path& dir) {
  // An existing entry is no failure yet; the checks below decide whether it is acceptable.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  // lstat describes a link itself rather than its target, so a link fails the directory test.
  if (::lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

fs::path private_temp_dir() {
  // A variable that is unset, empty or relative is passed over, and so is a folder that fails its
  // checks; both lead to the local data folder.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
    fs::path dir = fs::path(runtime) / "DuvuvuraZazi";
    if (ensure_private_dir(dir)) return dir;
  }
  const fs::path base = platform::local_data_dir() / "DuvuvuraZazi";
  // mkdir creates only the last path component, so the parent has to come before "tmp".
  platform::make_private_folder(base);
  const fs::path dir = base / "tmp";
  return ensure_private_dir(dir) ? dir : fs::path();
}

// The prefix and suffix have to match the name that make_voice_note builds.
void remove_leftover_voice_notes(const fs::path& dir) { platform::remove_files_named(dir, "voice_", ".wav"); }

std::variant<VoiceNote, std::string> make_voice_note(std::span<const std::int16_t> samples, const fs::path& dir,
                                                     std::uint64_t now_ms) {
  if (samples.size() < kMinVoiceSamples) return std::string("слишком короткая запись");
  VoiceNote note;
  note.waveform = voice_waveform(samples);
  note.file_name = "voice_" + std::to_string(now_ms) + ".wav";
  note.path = dir / note.file_name;
  // O_EXCL makes a second note with the same millisecond fail instead of overwriting the first;
  // 0600 keeps the audio readable by this user only.
  const int fd = ::open(note.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  // The reasons in the user's words, as every failure of this computer's disk: the system's
  // text is English.
  if (fd < 0) return api::local_file_reason(errno);
  const std::string bytes = wav_bytes(samples);
  std::size_t done = 0;
  // write may take only part of the bytes, so the loop goes on from `done`; an interrupted call is
  // simply repeated.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The text is made before close and remove, which may change errno.
      const std::string text = api::local_file_reason(n < 0 ? errno : ENOSPC);  // nothing taken: full
      ::close(fd);
      // The partial file is removed. The error_code form does not throw, so the reason for the
      // write failure is still what the caller gets.
      std::error_code ec;
      fs::remove(note.path, ec);
      return text;
    }
    done += std::size_t(n);
  }
  ::close(fd);
  note.duration_seconds = voice_duration_seconds(samples.size());
  note.duration_text = voice_duration_text(note.duration_seconds);
  return note;
}

}  // namespace zz::recorder
