// Calls between two of our call stacks through the service double, one after another:
//   set-up  — from the callee's accept until both ends are connected;
//   latency — from the capture callback that first carries the caller's tone until the far
//             speaker's callback first plays it.
// p50 and p95 of each are reported as counters; the run fails (exit status 1) when a p95 is
// above its goal (2 s, 400 ms). ZZ_CALL_BENCH_CALLS sets the number of calls (20); the CTest
// smoke run makes three and sets ZZ_CALL_BENCH_SMOKE, which reports the figures without
// judging them (a shared machine's figures are not the program's).
// Run by hand: build/tests/call/call_setup_bench

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <thread>

#include "call/call_peer.h"
#include "call/webrtc_session.h"
#include "support/isolated_home.h"
#include "support/service_double.h"
#include "support/test_audio_layer.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using zz::test::CallPeer;
using zz::test::TestAudioLayer;

constexpr double kSetupGoalMs = 2000;
constexpr double kLatencyGoalMs = 400;
bool g_goal_missed = false;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(q * double(v.size())))];
}

// A sound card at 48 kHz mono whose microphone is silent until a tone is switched on.
void prepare_card(TestAudioLayer& card) {
  card.set_input(zz::audio::Device{"microphone", {48'000, 1, zz::audio::SampleFormat::f32, 0}});
  card.set_output(zz::audio::Device{"speaker", {48'000, 1, zz::audio::SampleFormat::f32, 0}});
  card.set_input_tone(440, 0.0f);
}

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

void CallSetupAndLatency(benchmark::State& state) {
  zz::test::isolated_home();
  auto service = zz::test::ServiceDouble::start();
  if (!service) {
    state.SkipWithError("the service double did not start");
    return;
  }
  ::setenv("DUVUVURA_ZAZI_CA_FILE", service->ca_file().c_str(), 1);
  zz::call::prepare_call_certificate();
  auto account = [&](const char* email) {
    auto tokens = service->control("/__control/issue-tokens", {{"email", email}});
    return CallPeer::Account{service->host(), tokens.body["user"].value("_id", ""),
                             tokens.body.value("accessToken", ""), tokens.body.value("refreshToken", "")};
  };
  const CallPeer::Account demo_account = account("demo@zazi.test"), anna_account = account("anna@zazi.test");
  const std::string chat = "6650b0000000000000000001";
  TestAudioLayer demo_card, anna_card;
  prepare_card(demo_card);
  prepare_card(anna_card);
  CallPeer demo(demo_account, {chat, "private", anna_account.user_id, "Анна Смирнова", ""}, demo_card);
  CallPeer anna(anna_account, {chat, "private", demo_account.user_id, "Демо Пользователь", ""}, anna_card);
  if (!wait_for([&] { return demo.socket_connected() && anna.socket_connected(); }, 20s)) {
    state.SkipWithError("the peers did not connect to the double");
    return;
  }

  using Feature = zz::call::CallFeature;
  using View = zz::window::RecordingRootView;
  std::vector<double> setups, latencies;
  for (auto _ : state) {
    demo.on_ui([](Feature& f, const View&) { f.on_call_start(false); });
    if (!wait_for([&] { return anna.call_state() == "incoming"; }, 20s)) {
      state.SkipWithError("the call did not ring");
      return;
    }
    const auto accepted = Clock::now();
    anna.on_ui([](Feature& f, const View&) { f.on_call_accept(); });
    if (!wait_for([&] { return demo.call_state() == "connected" && anna.call_state() == "connected"; }, 20s)) {
      state.SkipWithError("the call did not connect");
      return;
    }
    const double setup = ms(Clock::now() - accepted);
    setups.push_back(setup);
    state.SetIterationTime(setup / 1000);

    // Let the first packets through, then the caller starts to speak.
    std::this_thread::sleep_for(300ms);
    demo_card.set_input_tone(440, 0.5f);
    std::optional<Clock::time_point> heard;
    const bool spoke = wait_for([&] { return demo_card.tone_captured_at().has_value(); }, 2s) &&
                       wait_for(
                           [&] {
                             heard = anna_card.first_output(*demo_card.tone_captured_at(), [](float p) { return p > 0.1f; });
                             return heard.has_value();
                           },
                           3s);
    demo_card.set_input_tone(440, 0.0f);
    if (!spoke) {
      state.SkipWithError("the tone did not reach the far speaker");
      return;
    }
    latencies.push_back(ms(*heard - *demo_card.tone_captured_at()));

    demo.on_ui([](Feature& f, const View&) { f.on_call_hangup(); });
    if (!wait_for([&] { return anna.call_state().empty() && demo_card.open_streams() == 0 &&
                               anna_card.open_streams() == 0; }, 10s)) {
      state.SkipWithError("the call did not end on both sides");
      return;
    }
    demo_card.take_played();
    anna_card.take_played();
  }
  if (setups.empty()) return;
  state.counters["calls"] = double(setups.size());
  state.counters["setup_p50_ms"] = percentile(setups, 0.50);
  state.counters["setup_p95_ms"] = percentile(setups, 0.95);
  state.counters["latency_p50_ms"] = percentile(latencies, 0.50);
  state.counters["latency_p95_ms"] = percentile(latencies, 0.95);
  // Also on standard error: a run that misses a goal reports an error instead of counters.
  std::fprintf(stderr, "calls %zu  set-up p50 %.0f ms p95 %.0f ms  latency p50 %.0f ms p95 %.0f ms\n", setups.size(),
               percentile(setups, 0.50), percentile(setups, 0.95), percentile(latencies, 0.50),
               percentile(latencies, 0.95));
  if (std::getenv("ZZ_CALL_BENCH_SMOKE")) return;
  if (percentile(setups, 0.95) > kSetupGoalMs || percentile(latencies, 0.95) > kLatencyGoalMs) {
    g_goal_missed = true;
    state.SkipWithError("a p95 is above its goal (set-up 2 s, latency 400 ms)");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* calls = std::getenv("ZZ_CALL_BENCH_CALLS");
  const int n = calls ? std::max(1, std::atoi(calls)) : 20;
  benchmark::RegisterBenchmark("CallSetupAndLatency", CallSetupAndLatency)
      ->Iterations(n)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return g_goal_missed ? 1 : 0;
}
