// Calls between two of our call stacks through the service double, one after another:
//   set-up  — from the callee's accept until both ends are connected;
//   latency — from the capture callback that first carries the caller's tone until the far
//             speaker's callback first plays it.
// p50 and p95 of each are reported as counters; the run fails (exit status 1) when a p95 is
// above its goal (2 s, 400 ms). ZZ_CALL_BENCH_CALLS sets the number of calls (20); the CTest
// smoke run makes three and sets ZZ_CALL_BENCH_SMOKE, which reports the figures without
// judging them (a shared machine's figures are not the program's).
// CallThreadsCpu holds one call for ZZ_CALL_CPU_SECONDS (20) and reports the CPU time of each
// thread of the process, by name (utime + stime from /proc/self/task).
// Run by hand: build/tests/call/call_setup_bench [--benchmark_filter=CallThreadsCpu]

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <variant>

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

using Feature = zz::call::CallFeature;
using View = zz::window::RecordingCallView;

// Two signed-in call stacks on the service double, each with its own sound card.
struct TwoStacks {
  std::unique_ptr<zz::test::ServiceDouble> service;
  TestAudioLayer demo_card, anna_card;
  std::unique_ptr<CallPeer> demo, anna;

  // The error text when they could not be made.
  std::optional<std::string> start() {
    zz::test::isolated_home();
    service = zz::test::ServiceDouble::start();
    if (!service) return "the service double did not start";
    ::setenv("DUVUVURA_ZAZI_CA_FILE", service->ca_file().c_str(), 1);
    zz::call::prepare_call_certificate();
    auto account = [&](const char* email) {
      auto tokens = service->control("/__control/issue-tokens", {{"email", email}});
      return CallPeer::Account{service->host(), tokens.body["user"].value("_id", ""),
                               tokens.body.value("accessToken", ""), tokens.body.value("refreshToken", "")};
    };
    const CallPeer::Account demo_account = account("demo@zazi.test"), anna_account = account("anna@zazi.test");
    const std::string chat = "6650b0000000000000000001";
    prepare_card(demo_card);
    prepare_card(anna_card);
    demo = std::make_unique<CallPeer>(demo_account, zz::call::CallableChat{chat, "private", anna_account.user_id, "Анна Смирнова", ""},
                                      demo_card);
    anna = std::make_unique<CallPeer>(anna_account, zz::call::CallableChat{chat, "private", demo_account.user_id, "Демо Пользователь", ""},
                                      anna_card);
    if (!wait_for([&] { return demo->socket_connected() && anna->socket_connected(); }, 20s))
      return "the peers did not connect to the double";
    return std::nullopt;
  }

  // Demo calls, Anna answers as soon as it rings: the times from the call button and from
  // the accept until both ends are connected, or the error text.
  std::variant<std::pair<Clock::duration, Clock::duration>, std::string> call() {
    const auto pressed = Clock::now();
    demo->on_ui([](Feature& f, const View&) { f.on_call_start(false); });
    if (!wait_for([&] { return anna->call_state() == "incoming"; }, 20s)) return std::string("the call did not ring");
    const auto accepted = Clock::now();
    anna->on_ui([](Feature& f, const View&) { f.on_call_accept(); });
    if (!wait_for([&] { return demo->call_state() == "connected" && anna->call_state() == "connected"; }, 20s))
      return std::string("the call did not connect");
    const auto connected = Clock::now();
    return std::pair{connected - pressed, connected - accepted};
  }

  bool hang_up() {
    demo->on_ui([](Feature& f, const View&) { f.on_call_hangup(); });
    return wait_for([&] { return anna->call_state().empty() && demo_card.open_streams() == 0 && anna_card.open_streams() == 0; },
                    10s);
  }
};

void CallSetupAndLatency(benchmark::State& state) {
  TwoStacks stacks;
  if (auto error = stacks.start()) {
    state.SkipWithError(error->c_str());
    return;
  }
  TestAudioLayer& demo_card = stacks.demo_card;
  TestAudioLayer& anna_card = stacks.anna_card;
  std::vector<double> setups, latencies, from_button;
  for (auto _ : state) {
    auto made = stacks.call();
    if (auto* error = std::get_if<std::string>(&made)) {
      state.SkipWithError(error->c_str());
      return;
    }
    const auto [button, accept] = std::get<0>(made);
    from_button.push_back(ms(button));
    const double setup = ms(accept);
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

    if (!stacks.hang_up()) {
      state.SkipWithError("the call did not end on both sides");
      return;
    }
    demo_card.take_played();
    anna_card.take_played();
  }
  if (setups.empty()) return;
  state.counters["calls"] = double(setups.size());
  state.counters["button_to_connected_p50_ms"] = percentile(from_button, 0.50);
  state.counters["setup_p50_ms"] = percentile(setups, 0.50);
  state.counters["setup_p95_ms"] = percentile(setups, 0.95);
  state.counters["latency_p50_ms"] = percentile(latencies, 0.50);
  state.counters["latency_p95_ms"] = percentile(latencies, 0.95);
  // Also on standard error: a run that misses a goal reports an error instead of counters.
  std::fprintf(stderr, "calls %zu  button to connected p50 %.0f ms  set-up p50 %.0f ms p95 %.0f ms  latency p50 %.0f ms p95 %.0f ms\n",
               setups.size(), percentile(from_button, 0.50), percentile(setups, 0.50), percentile(setups, 0.95), percentile(latencies, 0.50),
               percentile(latencies, 0.95));
  if (std::getenv("ZZ_CALL_BENCH_SMOKE")) return;
  if (percentile(setups, 0.95) > kSetupGoalMs || percentile(latencies, 0.95) > kLatencyGoalMs) {
    g_goal_missed = true;
    state.SkipWithError("a p95 is above its goal (set-up 2 s, latency 400 ms)");
  }
}

// CPU time (user + system) of each of this process's threads, by thread id: name, ticks.
std::map<int, std::pair<std::string, long long>> thread_ticks() {
  std::map<int, std::pair<std::string, long long>> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream file(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    std::vector<std::string> fields{std::istream_iterator<std::string>(rest), std::istream_iterator<std::string>()};
    // After the name: state is field 3 of the line, utime 14 and stime 15.
    if (fields.size() < 13) continue;
    out[std::stoi(entry.path().filename().string())] = {text.substr(open + 1, close - open - 1),
                                                        std::stoll(fields[11]) + std::stoll(fields[12])};
  }
  return out;
}

// One call with both ends speaking for ZZ_CALL_CPU_SECONDS (20; the smoke run 2): the CPU
// time its threads took, per thread name (both ends' threads of a name summed), in ms of CPU
// per second of call, on standard error and as counters. Reports only.
void CallThreadsCpu(benchmark::State& state) {
  const char* seconds_setting = std::getenv("ZZ_CALL_CPU_SECONDS");
  const int seconds = seconds_setting ? std::max(1, std::atoi(seconds_setting)) : (std::getenv("ZZ_CALL_BENCH_SMOKE") ? 2 : 20);
  TwoStacks stacks;
  if (auto error = stacks.start()) {
    state.SkipWithError(error->c_str());
    return;
  }
  for (auto _ : state) {
    auto made = stacks.call();
    if (auto* error = std::get_if<std::string>(&made)) {
      state.SkipWithError(error->c_str());
      return;
    }
    stacks.demo_card.set_input_tone(440, 0.5f);
    stacks.anna_card.set_input_tone(660, 0.5f);
    std::this_thread::sleep_for(1s);
    const auto before = thread_ticks();
    const auto from = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const auto after = thread_ticks();
    const double wall = std::chrono::duration<double>(Clock::now() - from).count();
    const bool still = stacks.demo->call_state() == "connected" && stacks.anna->call_state() == "connected";
    stacks.hang_up();
    if (!still) {
      state.SkipWithError("the call did not stay connected");
      return;
    }
    const double tick_ms = 1000.0 / double(sysconf(_SC_CLK_TCK));
    std::map<std::string, std::pair<double, int>> by_name;  // ms of CPU, threads
    double total = 0;
    for (const auto& [tid, now] : after) {
      const auto was = before.find(tid);
      const long long ticks = now.second - (was != before.end() ? was->second.second : 0);
      auto& slot = by_name[now.first];
      slot.first += double(ticks) * tick_ms;
      slot.second += 1;
      total += double(ticks) * tick_ms;
    }
    std::vector<std::pair<std::string, std::pair<double, int>>> rows(by_name.begin(), by_name.end());
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second.first > b.second.first; });
    std::fprintf(stderr, "CPU over %.1f s of one call (both ends in this process), ms of CPU per s of call:\n", wall);
    for (const auto& [name, v] : rows) {
      if (v.first <= 0) continue;
      std::fprintf(stderr, "  %-18s x%-3d %7.1f\n", name.c_str(), v.second, v.first / wall);
      state.counters["cpu_ms_per_s:" + name] = v.first / wall;
    }
    std::fprintf(stderr, "  %-18s      %7.1f\n", "all", total / wall);
    state.counters["cpu_ms_per_s"] = total / wall;
    state.SetIterationTime(wall);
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
  benchmark::RegisterBenchmark("CallThreadsCpu", CallThreadsCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return g_goal_missed ? 1 : 0;
}
