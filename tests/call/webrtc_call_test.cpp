// Two call sessions in one process negotiate over webrtcbin through an in-memory signalling
// channel, on loopback, each with a test sound card that plays a tone into its microphone and
// records its speaker: each tone must come out at the far end, and hanging up frees both
// devices.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <numbers>
#include <string_view>
#include <thread>

#include "call/call_elements.h"
#include "call/webrtc_session.h"
#include "call/tone_measure.h"
#include "call/tone_judge.h"

namespace zz::call {
namespace {

using test::rms_of;

using namespace std::chrono_literals;

// A sound card in real time: the microphone plays a tone in 10 ms buffers, the speaker is
// pulled in 10 ms buffers and recorded. Streams count while they are open.
class ToneCard : public audio::DeviceLayer {
 public:
  explicit ToneCard(double hz) : hz_(hz) {}

  class Stream : public audio::Stream {
   public:
    Stream(ToneCard& card, std::function<void()> step) : card_(card), step_(std::move(step)) { ++card_.open; }
    ~Stream() override {
      stop_ = true;
      if (thread_.joinable()) thread_.join();
      --card_.open;
    }
    std::optional<std::string> start() override {
      thread_ = std::thread([this] {
        auto next = std::chrono::steady_clock::now();
        while (!stop_) {
          step_();
          next += 10ms;
          std::this_thread::sleep_until(next);
        }
      });
      return std::nullopt;
    }

   private:
    ToneCard& card_;
    std::function<void()> step_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
  };

  std::optional<audio::Device> default_input() override { return audio::Device{"tone", {48'000, 1, audio::SampleFormat::f32, 0}}; }
  std::optional<audio::Device> default_output() override { return audio::Device{"rec", {48'000, 1, audio::SampleFormat::f32, 0}}; }
  audio::StreamResult build_input(const audio::Device&, const audio::DeviceConfig&, audio::InputCallback data,
                                  audio::StreamErrorCallback) override {
    return std::make_unique<Stream>(*this, [this, data = std::get<audio::InputF32>(data)] {
      std::vector<float> buffer(480);
      for (float& s : buffer) s = float(0.5 * std::sin(2 * std::numbers::pi * hz_ * double(phase_++) / 48'000.0));
      data(buffer);
    });
  }
  audio::StreamResult build_output(const audio::Device&, const audio::DeviceConfig&, audio::OutputCallback data,
                                   audio::StreamErrorCallback) override {
    return std::make_unique<Stream>(*this, [this, data = std::get<audio::OutputF32>(data)] {
      std::vector<float> buffer(480);
      data(buffer);
      std::lock_guard lock(mutex);
      heard.insert(heard.end(), buffer.begin(), buffer.end());
    });
  }

  std::vector<float> take_heard() {
    std::lock_guard lock(mutex);
    return std::exchange(heard, {});
  }

  std::atomic<int> open{0};
  std::mutex mutex;
  std::vector<float> heard;

 private:
  double hz_;
  std::uint64_t phase_ = 0;
};

// The two ends and the signalling between them, routed on the test's thread.
struct Call {
  ToneCard card_a{440}, card_b{660};
  WebrtcCallSessions sessions_a{{&card_a, "127.0.0.1", false, tracer('a')}};
  WebrtcCallSessions sessions_b{{&card_b, "127.0.0.1", false, tracer('b')}};
  std::unique_ptr<CallCommandSender> a, b;
  std::vector<Json> early_for_b;

  std::mutex mutex;
  std::condition_variable cv;
  std::deque<std::pair<char, CallEvent>> events;
  bool connected_a = false, connected_b = false;
  std::vector<std::string> failures;
  std::vector<float> levels_a;
  std::vector<std::string> trace_a, trace_b;  // under `mutex`

  std::function<void(const std::string&)> tracer(char side) {
    return [this, side](const std::string& line) {
      std::lock_guard lock(mutex);
      (side == 'a' ? trace_a : trace_b).push_back(line);
    };
  }
  // One side's trace lines that begin with `prefix`, without it.
  std::vector<std::string> traced(char side, std::string_view prefix) {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (const std::string& line : side == 'a' ? trace_a : trace_b)
      if (line.starts_with(prefix)) out.push_back(line.substr(prefix.size()));
    return out;
  }

  std::function<void(CallEvent)> sink(char side) {
    return [this, side](CallEvent e) {
      {
        std::lock_guard lock(mutex);
        events.emplace_back(side, std::move(e));
      }
      cv.notify_one();
    };
  }

  void start() {
    auto started = sessions_a.start({"userB", "chat1", "sess1", nullptr, false}, std::nullopt, {}, sink('a'));
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<CallCommandSender>>(started));
    a = std::move(std::get<std::unique_ptr<CallCommandSender>>(started));
  }

  void route(char side, CallEvent& e) {
    if (auto* s = std::get_if<CallEvent::Signal>(&e.body)) {
      if (s->name == "call_offer") {
        EXPECT_EQ(side, 'a');
        auto started = sessions_b.start({"userA", "chat1", "sess1", nullptr, false},
                                        s->payload["offer"]["sdp"].get<std::string>(), std::move(early_for_b), sink('b'));
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<CallCommandSender>>(started));
        b = std::move(std::get<std::unique_ptr<CallCommandSender>>(started));
      } else if (s->name == "call_answer") {
        a->send({CallCommand::RemoteAnswer{s->payload["answer"]["sdp"].get<std::string>()}});
      } else if (s->name == "ice_candidate") {
        EXPECT_EQ(s->payload["callSessionId"], "sess1");
        Json candidate = s->payload["candidate"];
        if (side == 'a') {
          if (b) {
            b->send({CallCommand::RemoteCandidate{candidate}});
          } else {
            early_for_b.push_back(candidate);
          }
        } else {
          a->send({CallCommand::RemoteCandidate{candidate}});
        }
      }
    } else if (std::holds_alternative<CallEvent::Connected>(e.body)) {
      (side == 'a' ? connected_a : connected_b) = true;
    } else if (auto* f = std::get_if<CallEvent::Failed>(&e.body)) {
      failures.push_back(std::string(1, side) + ": " + f->reason);
    } else if (auto* l = std::get_if<CallEvent::RemoteLevel>(&e.body)) {
      if (side == 'a') levels_a.push_back(l->level);
    }
  }

  // Routes events until `done` holds or the time is up.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && failures.empty()) {
      std::unique_lock lock(mutex);
      if (!cv.wait_until(lock, end, [&] { return !events.empty(); })) return done();
      auto [side, e] = std::move(events.front());
      events.pop_front();
      lock.unlock();
      route(side, e);
    }
    return done();
  }
};

TEST(CallWebrtc, TwoSessionsNegotiateAndCarryTheirTones) {
  const std::string missing = missing_call_elements();
  ASSERT_EQ(missing, "") << "GStreamer elements missing";
  prepare_call_certificate();
  Call call;
  call.start();
  ASSERT_TRUE(call.pump_until([&] { return call.connected_a && call.connected_b; }, 20s))
      << (call.failures.empty() ? std::string("no connection") : call.failures.front());
  // Let the audio settle, then listen for at least two seconds: until each side has heard a
  // clean half second, as a busy machine starves the audio threads now and then (at most 12 s).
  call.pump_until([] { return false; }, 1s);
  call.card_a.take_heard();
  call.card_b.take_heard();
  std::vector<float> at_b, at_a;
  auto listen = [&] {
    call.pump_until([] { return false; }, 1s);
    for (auto [card, heard] : {std::pair{&call.card_b, &at_b}, std::pair{&call.card_a, &at_a}}) {
      const std::vector<float> more = card->take_heard();
      heard->insert(heard->end(), more.begin(), more.end());
    }
  };
  listen();
  listen();
  for (int more = 0; more < 10 && call.failures.empty() &&
                     !(test::tone_in_some_half_second(at_b, 440, 660) && test::tone_in_some_half_second(at_a, 660, 440));
       ++more)
    listen();
  ASSERT_TRUE(call.failures.empty()) << call.failures.front();
  ASSERT_GT(at_b.size(), 48'000u);
  ASSERT_GT(at_a.size(), 48'000u);
  // Each far end hears the other's tone, clearly above its neighbours and its own tone. Both
  // talk, so each side's microphone is ducked to a quarter while it hears the other.
  for (auto [heard, tone, other] : {std::tuple{&at_b, 440.0, 660.0}, std::tuple{&at_a, 660.0, 440.0}}) {
    EXPECT_TRUE(test::tone_in_some_half_second(*heard, tone, other));
    EXPECT_NEAR(rms_of(test::cleanest_half_second(*heard, tone, other)), 0.354 / 4, 0.04) << tone;
  }
  EXPECT_FALSE(call.levels_a.empty());
  // Each side's trace tells of the peer's one track, the voice.
  EXPECT_EQ(call.traced('a', "remote track: "), std::vector<std::string>{"audio"});
  EXPECT_EQ(call.traced('b', "remote track: "), std::vector<std::string>{"audio"});

  // B mutes: A hears silence, and A's microphone, no longer ducked, reaches B at full level.
  call.b->send({CallCommand::SetMuted{true}});
  call.pump_until([] { return false; }, 1s);
  call.card_a.take_heard();
  call.card_b.take_heard();
  call.pump_until([] { return false; }, 1s);
  const std::vector<float> alone_at_b = call.card_b.take_heard(), muted_at_a = call.card_a.take_heard();
  EXPECT_NEAR(rms_of(alone_at_b), 0.354, 0.05);
  EXPECT_LT(rms_of(muted_at_a), 0.01);

  // Hanging up (the UI lets the senders go) frees both devices.
  const auto hung_up = std::chrono::steady_clock::now();
  call.a.reset();
  call.b.reset();
  while ((call.card_a.open > 0 || call.card_b.open > 0) && std::chrono::steady_clock::now() < hung_up + 2s)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(call.card_a.open, 0);
  EXPECT_EQ(call.card_b.open, 0);
  // How long that took is a figure for the report (the goal is 100 ms), not a check here.
  ::testing::Test::RecordProperty(
      "devices_freed_ms",
      std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - hung_up).count()));
}

TEST(CallWebrtc, AnswerThatIsNotSdpFailsTheSession) {
  ToneCard card(440);
  WebrtcCallSessions sessions({&card, "127.0.0.1", false, {}});
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<CallEvent> events;
  auto started = sessions.start({"p", "c", "s", nullptr, false}, std::nullopt, {}, [&](CallEvent e) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(e));
    cv.notify_one();
  });
  auto sender = std::move(std::get<std::unique_ptr<CallCommandSender>>(started));
  auto has = [&](auto pred) {
    for (auto& e : events)
      if (pred(e)) return true;
    return false;
  };
  std::unique_lock lock(mutex);
  ASSERT_TRUE(cv.wait_for(lock, 10s, [&] {
    return has([](CallEvent& e) { return std::holds_alternative<CallEvent::Signal>(e.body); });
  }));
  lock.unlock();
  sender->send({CallCommand::RemoteAnswer{"not a description"}});
  lock.lock();
  ASSERT_TRUE(cv.wait_for(lock, 10s, [&] {
    return has([](CallEvent& e) { return std::holds_alternative<CallEvent::Failed>(e.body); });
  }));
  for (auto& e : events) {
    if (auto* f = std::get_if<CallEvent::Failed>(&e.body)) {
      EXPECT_TRUE(f->reason.starts_with("ответ собеседника не принят: ")) << f->reason;
    }
  }
  lock.unlock();
  // The failed session lets its devices go by itself, before this test's card goes away.
  sender.reset();
  const auto end = std::chrono::steady_clock::now() + 2s;
  while (card.open > 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(card.open, 0);
}

}  // namespace
}  // namespace zz::call
