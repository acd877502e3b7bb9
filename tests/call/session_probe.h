#pragma once

// One end of a call on our webrtcbin session, with a test sound card (mono, 48 kHz): what the
// session raises is kept for the test's thread to wait on, and the signals can be handed on
// as they come (to a socket, or to another session).

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "call/webrtc_session.h"
#include "call/tone_judge.h"
#include "support/test_audio_layer.h"

namespace zz::test {

// A tone at `hz` with amplitude 0.5 (RMS 0.354), mono 48 kHz.
inline std::vector<float> tone(double hz, std::chrono::seconds length) {
  std::vector<float> out(static_cast<std::size_t>(48'000 * length.count()));
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * hz * double(i) / 48'000.0));
  return out;
}

class SessionProbe {
 public:
  // `tone_hz` plays into the microphone for a minute.
  explicit SessionProbe(double tone_hz, call::WebrtcOptions options = {}) {
    audio.set_input(audio::Device{"test microphone", {48'000, 1, audio::SampleFormat::f32, 0}});
    audio.set_output(audio::Device{"test speaker", {48'000, 1, audio::SampleFormat::f32, 0}});
    audio.set_input_samples(tone(tone_hz, std::chrono::seconds(60)));
    options.devices = &audio;
    if (options.default_stun_host == call::WebrtcOptions{}.default_stun_host) options.default_stun_host = "127.0.0.1";
    sessions_ = std::make_unique<call::WebrtcCallSessions>(std::move(options));
  }
  // Lets the session go and waits for it to free the sound card the session was given.
  ~SessionProbe() {
    audio.hold_starts(false);  // a device opening held by the test would hold the session's end
    hang_up();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (audio.open_streams() > 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  // Called on the session's thread for each signal, besides keeping it. Set before start().
  void on_signal(std::function<void(const call::CallEvent::Signal&)> forward) { state_->forward = std::move(forward); }

  ::testing::AssertionResult start(call::CallSetup setup, std::optional<std::string> offer = std::nullopt,
                                   std::vector<call::Json> candidates = {}) {
    // The sink may outlive this probe by a moment (the session ends on its own thread).
    auto started = sessions_->start(std::move(setup), std::move(offer), std::move(candidates),
                                    [state = state_](call::CallEvent e) {
                                      auto* s = std::get_if<call::CallEvent::Signal>(&e.body);
                                      if (s && state->forward) state->forward(*s);
                                      std::lock_guard lock(state->mutex);
                                      state->events.push_back(std::move(e));
                                      state->times.push_back(std::chrono::steady_clock::now());
                                      state->cv.notify_all();
                                    });
    if (auto* error = std::get_if<std::string>(&started)) return ::testing::AssertionFailure() << *error;
    sender_ = std::move(std::get<std::unique_ptr<call::CallCommandSender>>(started));
    return ::testing::AssertionSuccess();
  }

  void send(call::CallCommand command) {
    if (sender_) sender_->send(std::move(command));
  }
  // Lets the session go (as the UI does on hang-up).
  void hang_up() { sender_.reset(); }

  // Waits until `done` holds for the events so far.
  bool wait(const std::function<bool(const std::vector<call::CallEvent>&)>& done, std::chrono::milliseconds limit) {
    std::unique_lock lock(state_->mutex);
    return state_->cv.wait_for(lock, limit, [&] { return done(state_->events); });
  }
  template <class T>
  bool wait_for(std::chrono::milliseconds limit) {
    return wait([](const auto& events) { return count<T>(events) > 0; }, limit);
  }

  template <class T>
  static std::size_t count(const std::vector<call::CallEvent>& events) {
    std::size_t n = 0;
    for (const call::CallEvent& e : events) n += std::holds_alternative<T>(e.body);
    return n;
  }

  std::vector<call::CallEvent> events() {
    std::lock_guard lock(state_->mutex);
    return state_->events;
  }
  // When each event of kind T arrived, in order.
  template <class T>
  std::vector<std::chrono::steady_clock::time_point> arrivals() {
    std::lock_guard lock(state_->mutex);
    std::vector<std::chrono::steady_clock::time_point> out;
    for (std::size_t i = 0; i < state_->events.size(); ++i)
      if (std::holds_alternative<T>(state_->events[i].body)) out.push_back(state_->times[i]);
    return out;
  }
  // The payloads of the signals named `name`, in order.
  std::vector<call::Json> signals(const std::string& name) {
    std::vector<call::Json> out;
    for (const call::CallEvent& e : events())
      if (auto* s = std::get_if<call::CallEvent::Signal>(&e.body); s && s->name == name) out.push_back(s->payload);
    return out;
  }
  std::vector<std::string> failures() {
    std::vector<std::string> out;
    for (const call::CallEvent& e : events())
      if (auto* f = std::get_if<call::CallEvent::Failed>(&e.body)) out.push_back(f->reason);
    return out;
  }

  // What the speaker played after `skip` samples (mono).
  std::vector<float> heard_since(std::size_t skip) const {
    std::vector<float> all = audio.played();
    return skip < all.size() ? std::vector<float>(all.begin() + static_cast<std::ptrdiff_t>(skip), all.end())
                             : std::vector<float>{};
  }

  TestAudioLayer audio;

 private:
  std::unique_ptr<call::WebrtcCallSessions> sessions_;
  std::unique_ptr<call::CallCommandSender> sender_;
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<call::CallEvent> events;
    std::vector<std::chrono::steady_clock::time_point> times;  // of each event
    std::function<void(const call::CallEvent::Signal&)> forward;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace zz::test
