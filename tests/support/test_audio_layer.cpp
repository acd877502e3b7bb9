/*
 * Stands in for a sound card: a stream built here runs a thread that, once per buffer period,
 * hands over captured samples or asks for output and keeps what it gets. The layer and its streams
 * share one State through a shared_ptr, so a stream can outlive the layer. Tests change State
 * under its mutex, and running threads see the change at a later buffer, except for the speed,
 * which a thread reads once as it begins. Locks nest in one order, State's mutex and then a
 * stream's own, so never take State's while holding a stream's.
 */
#include "support/test_audio_layer.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <condition_variable>
#include <set>
#include <thread>
#include <utility>
#include <variant>

#include "audio/audio_stream.h"

namespace zz::test {

class TestStream;

// The mutex guards the plain fields; the two stall flags are atomic because stream threads read
// them without it.
struct TestAudioLayer::State {
  mutable std::mutex mutex;
  std::optional<audio::Device> input = audio::Device{"test microphone", {}};
  std::optional<audio::Device> output = audio::Device{"test speaker", {}};
  std::vector<float> input_samples;
  // Indexed by the stream's `input` flag itself, so output must stay first. An error once set
  // stays, and fails later builds or starts of that direction too.
  std::optional<std::string> build_error[2], start_error[2];  // [0] output, [1] input
  std::chrono::milliseconds start_delay{0};
  bool starts_held = false;
  std::condition_variable starts_let_go;
  double speed = 1.0;
  std::atomic<bool> stalled{false};
  std::atomic<bool> input_stalled{false};
  std::vector<float> played;
  // The tone the microphone plays instead of the samples, and when it first went out.
  std::optional<std::pair<double, float>> tone;
  // Goes up with each set_input_tone, so a stream thread can tell a new tone from the last one
  // even when pitch and peak are equal.
  std::uint64_t tone_serial = 0;
  std::optional<std::chrono::steady_clock::time_point> tone_captured_at;
  // Each output buffer's time and peak, oldest first.
  std::vector<std::pair<std::chrono::steady_clock::time_point, float>> output_peaks;
  std::vector<std::chrono::system_clock::time_point> input_buffers;  // when each was handed over
  std::chrono::microseconds input_buffer_sound{0};                   // the sound in each of them
  // `capturing` counts input streams started and not yet destroyed; `started` never goes down.
  int open = 0, capturing = 0, started = 0;
  // Raw pointers, valid because a stream enters at the end of start() and leaves in its destructor
  // before its members go.
  std::set<TestStream*> running;
};

// The thread begins in start() and is joined in the destructor, so no callback runs once the
// stream is gone. A stream must therefore not be destroyed from its own callback, where the thread
// would join itself.
class TestStream : public audio::Stream {
 public:
  TestStream(std::shared_ptr<TestAudioLayer::State> state, bool input, audio::DeviceConfig config,
             audio::InputCallback in, audio::OutputCallback out, audio::StreamErrorCallback error)
      : state_(std::move(state)), input_(input), config_(config), in_(std::move(in)), out_(std::move(out)),
        error_(std::move(error)) {
    std::lock_guard lock(state_->mutex);
    ++state_->open;
  }

  ~TestStream() override {
    {
      // Set under the lock the thread waits with, so the wake-up cannot fall between its check of
      // stop_ and its sleep.
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    // Joined before State's mutex is taken: the thread may need that mutex to finish its current
    // buffer, and would otherwise never end.
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(state_->mutex);
    state_->running.erase(this);
    --state_->open;
    if (started_ && input_) --state_->capturing;
  }

  // Blocks the caller for the delay and then for as long as starts are held. The failure is read
  // before the delay, so an error set meanwhile does not touch this call. A failed start changes
  // no count and makes no thread. Call it once per stream, since assigning over a running
  // std::thread ends the process.
  std::optional<std::string> start() override {
    std::chrono::milliseconds delay;
    std::optional<std::string> failure;
    {
      std::lock_guard lock(state_->mutex);
      delay = state_->start_delay;
      failure = state_->start_error[input_];
    }
    // Sleeps without the lock, so the test and other streams can go on using the layer.
    std::this_thread::sleep_for(delay);
    std::unique_lock lock(state_->mutex);
    state_->starts_let_go.wait(lock, [&] { return !state_->starts_held; });
    if (failure) return failure;
    ++state_->started;
    if (input_) ++state_->capturing;
    started_ = true;
    state_->running.insert(this);
    thread_ = std::thread([this] { run(); });
    return std::nullopt;
  }

  // Only queues the text; run() passes it to the error callback at its next wake-up, so the
  // callback runs on the stream's thread with no lock held.
  void report_error(const std::string& text) {
    std::lock_guard lock(mutex_);
    pending_errors_.push_back(text);
  }

 private:
  void run() {
    // Named apart from the thread that opened the stream (a call's), whose name it would keep:
    // per-thread CPU figures then tell the stand-in card from the program.
    pthread_setname_np(pthread_self(), input_ ? "test-mic" : "test-speaker");
    // With no buffer size given, a buffer is 10 ms: 48000 / 100 = 480 frames, or 960 samples in
    // stereo. The lower bound of 1 keeps rates under 100 from giving an empty buffer.
    const std::size_t frames = config_.buffer_frames ? config_.buffer_frames : std::max(config_.sample_rate / 100, 1u);
    const std::size_t samples = frames * config_.channels;
    double speed;
    {
      std::lock_guard lock(state_->mutex);
      speed = state_->speed;
    }
    // 480 frames at 48000 Hz give 10 ms, or 1 ms at a speed of 10. The sound per buffer noted
    // below leaves speed out and stays 10000 µs.
    const auto period = std::chrono::duration<double>(double(frames) / config_.sample_rate / speed);
    if (input_) {
      std::lock_guard lock(state_->mutex);
      state_->input_buffer_sound = std::chrono::microseconds(frames * 1'000'000 / config_.sample_rate);
    }
    auto next = std::chrono::steady_clock::now();
    std::size_t at = 0;  // into the input samples
    std::uint64_t phase = 0, tone_serial = 0;  // the tone's sample count, and which tone
    std::vector<float> f(samples);
    std::vector<std::int16_t> s(samples);
    for (;;) {
      std::vector<std::string> errors;
      {
        std::unique_lock lock(mutex_);
        // True only when stopping; reaching `next` gives false and the buffer goes out. As `next`
        // starts at now, the first buffer goes out at once.
        if (cv_.wait_until(lock, next, [&] { return stop_; })) return;
        errors.swap(pending_errors_);
      }
      // Counted from the last deadline, not from now, so a thread that woke late sends the overdue
      // buffers back to back and keeps the average rate.
      next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
      for (const auto& e : errors)
        if (error_) error_(e);
      if (input_) {
        // Skips the buffer but not the wait, so errors and stopping still work. The place in the
        // samples does not move, and capture resumes where it stopped.
        if (state_->input_stalled) continue;
        {
          std::lock_guard lock(state_->mutex);
          if (state_->tone) {
            const auto [hz, peak] = *state_->tone;
            const std::size_t channels = std::max<std::size_t>(config_.channels, 1);
            // Steps by whole frames, with one phase step per frame and the same value on its
            // channels. The phase runs on across buffers, so the sine has no jump where they meet.
            for (std::size_t k = 0; k < samples; k += channels, ++phase) {
              const float v = float(peak * std::sin(2 * std::numbers::pi * hz * double(phase) / config_.sample_rate));
              for (std::size_t c = 0; c < channels && k + c < samples; ++c) f[k + c] = v;
            }
            // The first buffer of a new tone stamps the time, unless another input stream did so
            // already. A silent tone is marked as seen but leaves no time.
            if (tone_serial != state_->tone_serial) {
              tone_serial = state_->tone_serial;
              if (peak > 0 && !state_->tone_captured_at) state_->tone_captured_at = std::chrono::steady_clock::now();
            }
          } else {
            // `at` belongs to this thread, so each input stream plays the samples from their
            // start. With 100 samples left, a 960-sample buffer gets those and 860 zeros.
            for (std::size_t k = 0; k < samples; ++k, ++at)
              f[k] = at < state_->input_samples.size() ? state_->input_samples[at] : 0.0f;
          }
          state_->input_buffers.push_back(std::chrono::system_clock::now());
        }
        // Called with no lock held, so the callback may use the layer itself.
        if (const auto* cb = std::get_if<audio::InputF32>(&in_)) {
          (*cb)(f);
        } else if (const auto* cb16 = std::get_if<audio::InputI16>(&in_)) {
          std::transform(f.begin(), f.end(), s.begin(), audio::to_i16);
          (*cb16)(s);
        }
      } else {
        if (state_->stalled) continue;
        // The buffers are reused without clearing, so the callback has to fill all of it or old
        // samples are recorded again.
        if (const auto* cb = std::get_if<audio::OutputF32>(&out_)) {
          (*cb)(f);
        } else if (const auto* cb16 = std::get_if<audio::OutputI16>(&out_)) {
          (*cb16)(s);
          // 32767 becomes 1.0 and -32768 about -1.00003, so a peak can lie just above 1.
          std::transform(s.begin(), s.end(), f.begin(), [](std::int16_t x) { return float(x) / 32767.0f; });
        }
        float peak = 0;
        for (float x : f) peak = std::max(peak, std::abs(x));
        std::lock_guard lock(state_->mutex);
        state_->played.insert(state_->played.end(), f.begin(), f.end());
        state_->output_peaks.emplace_back(std::chrono::steady_clock::now(), peak);
      }
    }
  }

  std::shared_ptr<TestAudioLayer::State> state_;
  bool input_;
  audio::DeviceConfig config_;
  audio::InputCallback in_;
  audio::OutputCallback out_;
  audio::StreamErrorCallback error_;
  std::mutex mutex_;
  std::condition_variable cv_;
  // mutex_ guards this flag and pending_errors_.
  bool stop_ = false;
  bool started_ = false;
  std::vector<std::string> pending_errors_;
  std::thread thread_;
};

TestAudioLayer::TestAudioLayer() : state_(std::make_shared<State>()) {}
TestAudioLayer::~TestAudioLayer() = default;

void TestAudioLayer::set_input(std::optional<audio::Device> device) {
  std::lock_guard lock(state_->mutex);
  state_->input = std::move(device);
}
void TestAudioLayer::set_output(std::optional<audio::Device> device) {
  std::lock_guard lock(state_->mutex);
  state_->output = std::move(device);
}
void TestAudioLayer::set_input_samples(std::vector<float> interleaved) {
  std::lock_guard lock(state_->mutex);
  state_->input_samples = std::move(interleaved);
}
// The new serial and the cleared time change under one lock, so no buffer of the old tone can be
// stamped as the new one. Once set, a tone keeps replacing the samples.
void TestAudioLayer::set_input_tone(double hz, float peak) {
  std::lock_guard lock(state_->mutex);
  state_->tone = std::pair{hz, peak};
  ++state_->tone_serial;
  state_->tone_captured_at.reset();
}
void TestAudioLayer::fail_build(bool input, std::string error) {
  std::lock_guard lock(state_->mutex);
  state_->build_error[input] = std::move(error);
}
void TestAudioLayer::fail_start(bool input, std::string error) {
  std::lock_guard lock(state_->mutex);
  state_->start_error[input] = std::move(error);
}
void TestAudioLayer::set_start_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(state_->mutex);
  state_->start_delay = delay;
}
void TestAudioLayer::hold_starts(bool held) {
  {
    std::lock_guard lock(state_->mutex);
    state_->starts_held = held;
  }
  // Wakes every waiting start(); each checks the flag again, so a call with `held` true lets none
  // through.
  state_->starts_let_go.notify_all();
}
void TestAudioLayer::set_speed(double speed) {
  std::lock_guard lock(state_->mutex);
  state_->speed = speed;
}
void TestAudioLayer::stall_output(bool stalled) { state_->stalled = stalled; }
void TestAudioLayer::stall_input(bool stalled) { state_->input_stalled = stalled; }

// Holding State's mutex keeps streams from leaving the set during the loop. A stream still inside
// start() is not in it yet and gets no error.
void TestAudioLayer::raise_stream_error(const std::string& error) {
  std::lock_guard lock(state_->mutex);
  for (TestStream* s : state_->running) s->report_error(error);
}

std::vector<float> TestAudioLayer::played() const {
  std::lock_guard lock(state_->mutex);
  return state_->played;
}
// Reads and empties in one locked step, so no buffer is lost in between. The peaks that
// first_output searches are kept.
std::vector<float> TestAudioLayer::take_played() {
  std::lock_guard lock(state_->mutex);
  return std::exchange(state_->played, {});
}
std::optional<std::chrono::steady_clock::time_point> TestAudioLayer::tone_captured_at() const {
  std::lock_guard lock(state_->mutex);
  return state_->tone_captured_at;
}
// `wanted` runs with State's mutex held, so it must not call back into the layer, which would
// deadlock.
std::optional<std::chrono::steady_clock::time_point> TestAudioLayer::first_output(
    std::chrono::steady_clock::time_point since, const std::function<bool(float peak)>& wanted) const {
  std::lock_guard lock(state_->mutex);
  for (const auto& [at, peak] : state_->output_peaks)
    if (at >= since && wanted(peak)) return at;
  return std::nullopt;
}
std::vector<std::chrono::system_clock::time_point> TestAudioLayer::input_buffer_times() const {
  std::lock_guard lock(state_->mutex);
  return state_->input_buffers;
}
std::chrono::microseconds TestAudioLayer::input_buffer_sound() const {
  std::lock_guard lock(state_->mutex);
  return state_->input_buffer_sound;
}
int TestAudioLayer::open_streams() const {
  std::lock_guard lock(state_->mutex);
  return state_->open;
}
int TestAudioLayer::capturing_streams() const {
  std::lock_guard lock(state_->mutex);
  return state_->capturing;
}
int TestAudioLayer::started_streams() const {
  std::lock_guard lock(state_->mutex);
  return state_->started;
}

std::optional<audio::Device> TestAudioLayer::default_input() {
  std::lock_guard lock(state_->mutex);
  return state_->input;
}
std::optional<audio::Device> TestAudioLayer::default_output() {
  std::lock_guard lock(state_->mutex);
  return state_->output;
}

// Ignores the device; the config alone sets rate, channels and buffer size.
audio::StreamResult TestAudioLayer::build_input(const audio::Device&, const audio::DeviceConfig& config,
                                                audio::InputCallback data, audio::StreamErrorCallback error) {
  {
    // Released before the stream is made, because TestStream's constructor locks the same mutex to
    // count itself as open.
    std::lock_guard lock(state_->mutex);
    if (state_->build_error[1]) return *state_->build_error[1];
  }
  return std::unique_ptr<audio::Stream>(new TestStream(state_, true, config, std::move(data), {}, std::move(error)));
}

audio::StreamResult TestAudioLayer::build_output(const audio::Device&, const audio::DeviceConfig& config,
                                                 audio::OutputCallback data, audio::StreamErrorCallback error) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->build_error[0]) return *state_->build_error[0];
  }
  return std::unique_ptr<audio::Stream>(new TestStream(state_, false, config, {}, std::move(data), std::move(error)));
}

}  // namespace zz::test
