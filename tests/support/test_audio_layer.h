#pragma once

// An audio device layer for tests: an input that delivers given samples and an output that
// collects what it is fed, each stream on its own thread at its device's rate and channel
// count (faster by `speed`). Missing devices, build and start failures, slow starts, stream
// errors and an output that stops taking samples are set per test.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_device.h"

namespace zz::test {

class TestAudioLayer : public audio::DeviceLayer {
 public:
  struct State;

  TestAudioLayer();
  ~TestAudioLayer() override;

  // The devices (nothing: no such device). Both 48 kHz stereo float at first.
  void set_input(std::optional<audio::Device> device);
  void set_output(std::optional<audio::Device> device);
  // What the microphone captures, interleaved at the input's channel count (a 16-bit input
  // delivers their 16-bit forms); silence after them.
  void set_input_samples(std::vector<float> interleaved);
  // From the next input buffer on, the microphone captures a steady sine of this frequency
  // and peak on every channel (instead of the given samples); a peak of 0 is silence.
  void set_input_tone(double hz, float peak);
  void fail_build(bool input, std::string error);
  void fail_start(bool input, std::string error);
  // start() takes this long before it answers (a slow device).
  void set_start_delay(std::chrono::milliseconds delay);
  // While held, start() answers only once let go (a device that has not answered yet, for as
  // long as the test needs, not for a time that a busy machine may outlast).
  void hold_starts(bool held);
  // Callbacks come this many times faster than the device's real pace.
  void set_speed(double speed);
  // The output stops asking for samples (a device pulled out), or asks again.
  void stall_output(bool stalled);
  // The input hands over no buffers (a microphone whose thread stalls), or does again.
  void stall_input(bool stalled);
  // Every running stream reports this error on its thread.
  void raise_stream_error(const std::string& error);

  // Everything the outputs were fed, as floats (16-bit samples / 32767).
  std::vector<float> played() const;
  // Forgets what was played so far; returns it.
  std::vector<float> take_played();
  // When an input buffer first carried the tone of the last set_input_tone (nothing yet).
  std::optional<std::chrono::steady_clock::time_point> tone_captured_at() const;
  // When each input buffer was handed to its stream's callback, oldest first: the capture
  // clock as the program saw it (late when the machine is busy). On the wall clock, which the
  // kernel stamps packets with: set beside those stamps with no clock's offset to guess.
  std::vector<std::chrono::system_clock::time_point> input_buffer_times() const;
  // How much sound each buffer of the last input stream started carried (its frames at its
  // rate), whatever pace a busy machine let its thread keep; 0 before one started.
  std::chrono::microseconds input_buffer_sound() const;
  // When the first output buffer at or after `since` whose peak (largest magnitude) meets
  // `wanted` was taken from the stream's callback; nothing when none has yet.
  std::optional<std::chrono::steady_clock::time_point> first_output(std::chrono::steady_clock::time_point since,
                                                                    const std::function<bool(float peak)>& wanted) const;
  // Streams built and not destroyed yet; streams started so far.
  int open_streams() const;
  int capturing_streams() const;
  int started_streams() const;

  std::optional<audio::Device> default_input() override;
  std::optional<audio::Device> default_output() override;
  audio::StreamResult build_input(const audio::Device& device, const audio::DeviceConfig& config,
                                  audio::InputCallback data, audio::StreamErrorCallback error) override;
  audio::StreamResult build_output(const audio::Device& device, const audio::DeviceConfig& config,
                                   audio::OutputCallback data, audio::StreamErrorCallback error) override;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace zz::test
