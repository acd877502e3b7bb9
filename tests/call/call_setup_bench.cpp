// Calls between two of our call stacks through the service double, one after another:
//   set-up  — from the callee's accept until both ends are connected;
//   latency — from the capture callback that first carries the caller's tone until the far
//             speaker's callback first plays it.
// p50 and p95 of each are reported as counters; the run fails (exit status 1) when a p95 is
// above its goal (2 s, 400 ms). ZZ_CALL_BENCH_CALLS sets the number of calls (20); the CTest
// smoke run makes three and sets ZZ_CALL_BENCH_SMOKE, which reports the figures without
// judging them (a shared machine's figures are not the program's).
// CallThreadsCpu holds one call for ZZ_CALL_CPU_SECONDS (20) and reports the CPU time of each
// thread of the process, by name, and how often it woke (from /proc/self/task).
// ProgramCallThreadsCpu does the same for the program itself: its window, shell and call
// feature in a process of their own (this program run with --program), on the stand-in sound
// devices of ZZ_AUDIO_TEST_DEVICES, answering a call of the second stack; it also counts the
// window's frames and the level ring's size changes per second of the call.
// With ZZ_CALL_BENCH_SOUND_SERVER=1 every call stack opens the desktop's own default devices
// through the sound server (the program's real device layer) in place of the stand-ins; the
// set-up figures are then the ones a user meets, and the latency (which needs the stand-in
// microphone's tone) is not measured.
// VoiceEncoding reports the encoder's processor time per second of a tone and of a voice-like
// sound: the call figures are taken with tones, which libopus codes more cheaply than speech.
// SrtpProtect reports the processor time of a packet's SRTP both ways, with the system
// library's own crypto and with the calls'.
// Run inside tests/call/in_netns.sh, CallThreadsCpu also reports the gaps between the voice
// packets each side sends on loopback, as a histogram of 5 ms bins, and the longest of them
// beside the longest between the microphones' buffers.
// Run by hand: build/tests/call/call_setup_bench [--benchmark_filter=ProgramCallThreadsCpu]

#include <benchmark/benchmark.h>
#include <srtp2/srtp.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPointer>
#include <QQuickItem>
#include <QSocketNotifier>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>
#include <variant>

#include "app/app.h"
#include "app/window_setup.h"
#include "audio/gst_device_layer.h"
#include "call/call_elements.h"
#include "call/call_peer.h"
#include "call/opus_audio.h"
#include "call/srtp_cipher.h"
#include "loopback_capture.h"
#include "main_window/app_window_base.h"
#include "main_window/call_part.h"
#include "store/session.h"
#include "support/bench_run.h"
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

// Whether the calls run on the sound server's devices (ZZ_CALL_BENCH_SOUND_SERVER=1).
bool on_sound_server() {
  const char* setting = std::getenv("ZZ_CALL_BENCH_SOUND_SERVER");
  return setting && std::string_view(setting) == "1";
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
    zz::audio::DeviceLayer* demo_devices = &demo_card;
    zz::audio::DeviceLayer* anna_devices = &anna_card;
    if (on_sound_server()) demo_devices = anna_devices = &zz::audio::system_device_layer();
    demo = std::make_unique<CallPeer>(
        demo_account, zz::call::CallableChat{chat, "private", anna_account.user_id, "Анна Смирнова", ""},
        *demo_devices);
    anna = std::make_unique<CallPeer>(
        anna_account, zz::call::CallableChat{chat, "private", demo_account.user_id, "Демо Пользователь", ""},
        *anna_devices);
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
    return wait_for(
        [&] {
          return anna->call_state().empty() && demo->call_state().empty() && demo_card.open_streams() == 0 &&
                 anna_card.open_streams() == 0;
        },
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
    if (on_sound_server()) {
      // The sound server's microphone is not ours to switch: set-up alone.
      if (!stacks.hang_up()) return state.SkipWithError("the call did not end on both sides");
      continue;
    }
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
  if (latencies.empty()) latencies.push_back(0);  // not measured on the sound server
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

// CPU time and voluntary context switches (sleeps: wake-ups) of each thread of a process (its
// /proc/<pid>/task folder), by thread id. The time is the scheduler's own count of the time on
// a core, in ns (schedstat), where the kernel keeps it: user + system time are sampled at the
// timer tick, which misjudges threads that run in short bursts on a 20 ms period, as media
// threads do. Without schedstat, utime + stime in ns.
struct ThreadSample {
  std::string name;
  long long ns = 0;
  long long sleeps = 0;
  long long tick_ns = 0;    // utime + stime
  long long preempted = 0;  // involuntary context switches
};
using ThreadTicks = std::map<int, ThreadSample>;
ThreadTicks thread_ticks(const std::filesystem::path& tasks = "/proc/self/task") {
  ThreadTicks out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(tasks, ec)) {
    std::ifstream file(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    std::vector<std::string> fields{std::istream_iterator<std::string>(rest), std::istream_iterator<std::string>()};
    // After the name: state is field 3 of the line, utime 14 and stime 15.
    if (fields.size() < 13) continue;
    const long long ticks = (std::stoll(fields[11]) + std::stoll(fields[12])) * (1'000'000'000 / sysconf(_SC_CLK_TCK));
    ThreadSample sample{text.substr(open + 1, close - open - 1), ticks, 0, ticks, 0};
    std::ifstream schedstat(entry.path() / "schedstat");
    if (long long on_core = -1; schedstat >> on_core && on_core >= 0) sample.ns = on_core;
    std::ifstream status(entry.path() / "status");
    for (std::string line; std::getline(status, line);) {
      constexpr std::string_view key = "voluntary_ctxt_switches:", forced = "nonvoluntary_ctxt_switches:";
      if (line.starts_with(key)) sample.sleeps = std::stoll(line.substr(key.size()));
      if (line.starts_with(forced)) sample.preempted = std::stoll(line.substr(forced.size()));
    }
    out[std::stoi(entry.path().filename().string())] = std::move(sample);
  }
  return out;
}

// The CPU the threads took between two samples `wall` seconds apart, per thread name (the
// threads of a name summed), in ms of CPU per second, and how often they woke, on standard
// error and as counters.
void report_threads(benchmark::State& state, const char* title, const ThreadTicks& before, const ThreadTicks& after,
                    double wall) {
  struct Row {
    double cpu_ms = 0, tick_ms = 0;
    long long sleeps = 0, preempted = 0;
    int threads = 0;
  };
  std::map<std::string, Row> by_name;
  Row all;
  for (const auto& [tid, now] : after) {
    const auto was = before.find(tid);
    const ThreadSample start = was != before.end() ? was->second : ThreadSample{};
    Row step{double(now.ns - start.ns) / 1e6, double(now.tick_ns - start.tick_ns) / 1e6, now.sleeps - start.sleeps,
             now.preempted - start.preempted, 1};
    for (Row* row : {&by_name[now.name], &all}) {
      row->cpu_ms += step.cpu_ms;
      row->tick_ms += step.tick_ms;
      row->sleeps += step.sleeps;
      row->preempted += step.preempted;
      row->threads += 1;
    }
  }
  std::vector<std::pair<std::string, Row>> rows(by_name.begin(), by_name.end());
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second.cpu_ms > b.second.cpu_ms; });
  std::fprintf(stderr,
               "CPU over %.1f s of %s, per s of call: ms of CPU (on core; utime+stime), wake-ups (voluntary; "
               "involuntary switches):\n",
               wall, title);
  auto print = [&](const std::string& name, const Row& row) {
    std::fprintf(stderr, "  %-18s x%-3d %7.1f %7.1f %7.1f %7.1f\n", name.c_str(), row.threads, row.cpu_ms / wall,
                 row.tick_ms / wall, double(row.sleeps) / wall, double(row.preempted) / wall);
  };
  for (const auto& [name, row] : rows) {
    if (row.cpu_ms <= 0 && row.sleeps <= 0) continue;
    print(name, row);
    state.counters["cpu_ms_per_s:" + name] = row.cpu_ms / wall;
  }
  print("all", all);
  state.counters["cpu_ms_per_s"] = all.cpu_ms / wall;
  state.counters["wakeups_per_s"] = double(all.sleeps) / wall;
  state.counters["switches_per_s"] = double(all.sleeps + all.preempted) / wall;
}

// Watches loopback for `seconds` and reports each voice stream's gaps between packets, in 5 ms
// bins, the share within 20 +- 5 ms and its longest gap (as counters per side), beside the
// longest gap between the buffers either microphone handed over meanwhile. How far the
// longest hole on the wire exceeds the capture's is a stall between a buffer and its packet:
// the program's, or the scheduler's on a busy machine, which the pacing test cannot tell
// apart and so leaves to this figure.
void report_gaps(benchmark::State& state, int seconds, const std::vector<const TestAudioLayer*>& microphones) {
  zz::test::LoopbackCapture capture(111);
  if (!capture.open()) return;
  const auto from = std::chrono::system_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const auto to = std::chrono::system_clock::now();
  double capture_gap = 0;
  for (const TestAudioLayer* microphone : microphones) {
    std::optional<std::chrono::system_clock::time_point> last;
    for (const auto t : microphone->input_buffer_times()) {
      if (t < from || t > to) continue;
      if (last) capture_gap = std::max(capture_gap, std::chrono::duration<double, std::milli>(t - *last).count());
      last = t;
    }
  }
  std::fprintf(stderr, "longest gap between a microphone's buffers: %.2f ms\n", capture_gap);
  state.counters["longest_capture_gap_ms"] = capture_gap;
  int side = 0;
  for (const auto& [ssrc, packets] : capture.sent()) {
    std::map<int, int> bins;
    std::size_t paced = 0;
    double longest = 0;
    for (std::size_t i = 1; i < packets.size(); ++i) {
      const double gap = double(packets[i].at - packets[i - 1].at) / 1e6;
      ++bins[static_cast<int>(gap / 5)];
      if (gap >= 15.0 && gap <= 25.0) ++paced;
      longest = std::max(longest, gap);
    }
    const double share = packets.size() > 1 ? double(paced) / double(packets.size() - 1) : 0.0;
    std::fprintf(stderr,
                 "gaps of stream %u over %d s, %zu packets, %.1f %% within 20 +- 5 ms, the longest %.2f ms:", ssrc,
                 seconds, packets.size(), 100 * share, longest);
    for (auto [bin, count] : bins) std::fprintf(stderr, " %d-%d: %d;", bin * 5, bin * 5 + 5, count);
    std::fprintf(stderr, "\n");
    state.counters["paced_share_" + std::to_string(side)] = share;
    state.counters["longest_gap_ms_" + std::to_string(side++)] = longest;
  }
}

int cpu_seconds() {
  const char* setting = std::getenv("ZZ_CALL_CPU_SECONDS");
  return setting ? std::max(1, std::atoi(setting)) : (std::getenv("ZZ_CALL_BENCH_SMOKE") ? 2 : 20);
}

// One call with both ends speaking for ZZ_CALL_CPU_SECONDS (20; the smoke run 2): the CPU
// time its threads took, per thread name (both ends' threads of a name summed), in ms of CPU
// per second of call, on standard error and as counters. Reports only.
void CallThreadsCpu(benchmark::State& state) {
  const int seconds = cpu_seconds();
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
    // The pace on the wire, watched after the CPU window: the watcher is a thread of its own.
    if (zz::test::LoopbackCapture::unavailable().empty())
      report_gaps(state, seconds, {&stacks.demo_card, &stacks.anna_card});
    const bool still = stacks.demo->call_state() == "connected" && stacks.anna->call_state() == "connected";
    stacks.hang_up();
    if (!still) {
      state.SkipWithError("the call did not stay connected");
      return;
    }
    report_threads(state, "one call (both ends in this process)", before, after, wall);
    state.SetIterationTime(wall);
  }
}

// The encoder's processor time per second of sound, for a steady tone (the stand-in
// microphones') and for a speech-like sound: four syllables a second, each a vowel of glottal
// pulses at a gliding pitch through two moving formants, then a hiss of a consonant, then a
// pause. libopus codes the two in different modes: at its default effort it sends a tone as
// CELT, cheap, where speech is coded as SILK with CELT above it, which costs several times
// more. The call figures, taken with tones, do not show what speech costs; this does.
std::vector<float> speech_like(std::size_t samples) {
  std::vector<float> out(samples);
  std::uint32_t noise = 1;
  double phase = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0, peak = 1e-9;
  for (std::size_t i = 0; i < samples; ++i) {
    const double t = double(i) / 48'000, pi = std::numbers::pi;
    const double syllable = std::fmod(t * 4, 1.0);
    phase += (140 + 40 * std::sin(2 * pi * 0.7 * t) + 30 * syllable) / 48'000;
    const double pulse = phase >= 1 ? 4.0 : 0.0;
    if (phase >= 1) phase -= 1;
    noise = noise * 1'664'525u + 1'013'904'223u;
    const double hiss = double(noise) / 4294967296.0 - 0.5;
    const double vowel = syllable < 0.6 ? std::sin(pi * syllable / 0.6) : 0;
    const double consonant = syllable > 0.7 && syllable < 0.85 ? 0.3 : 0;
    const double source = vowel * pulse + consonant * hiss;
    constexpr double r = 0.97;
    const double f1 = 500 + 300 * std::sin(2 * pi * 1.3 * t), f2 = 1500 + 700 * std::sin(2 * pi * 0.9 * t + 1);
    const double a = source + 2 * r * std::cos(2 * pi * f1 / 48'000) * y1 - r * r * y2;
    y2 = y1;
    y1 = a;
    const double b = a + 2 * r * std::cos(2 * pi * f2 / 48'000) * z1 - r * r * z2;
    z2 = z1;
    z1 = b;
    out[i] = float(b + 0.05 * hiss);
    peak = std::max(peak, std::abs(double(out[i])));
  }
  for (float& v : out) v = float(0.5 * v / peak);
  return out;
}

void VoiceEncoding(benchmark::State& state) {
  const bool voice = state.range(0) == 1;
  auto ring = std::make_shared<zz::call::AudioRing>();
  auto sender = zz::call::OpusSender::create(ring, std::make_shared<zz::call::CallAudioShared>());
  if (!sender) return state.SkipWithError("no encoder");
  std::vector<float> sound = speech_like(48'000 * 10);
  if (!voice)
    for (std::size_t i = 0; i < sound.size(); ++i)
      sound[i] = float(0.5 * std::sin(2 * std::numbers::pi * 440 * double(i) / 48'000));
  std::size_t at = 0;
  double cpu_ms = 0;
  std::size_t frames = 0;
  for (auto _ : state) {
    ring->append(std::span<const float>(sound.data() + at, zz::call::kFrameSamples));
    at = (at + zz::call::kFrameSamples) % sound.size();
    timespec from{}, to{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &from);
    benchmark::DoNotOptimize(sender->next_packet());
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &to);
    cpu_ms += double(to.tv_sec - from.tv_sec) * 1e3 + double(to.tv_nsec - from.tv_nsec) / 1e6;
    ++frames;
  }
  // 50 frames a second of sound.
  state.counters["encode_ms_per_s"] = cpu_ms / double(frames) * 50;
  std::fprintf(stderr, "encoding a %s: %.2f ms of processor time per second of sound\n", voice ? "voice" : "tone",
               cpu_ms / double(frames) * 50);
}

// One voice packet (92 octets of RTP) protected and read back with SRTP's default suite, as
// each end of a call does 50 times a second: first with the system library's own crypto, then
// with the calls' (call/srtp_cipher.h) in its place, which lasts for the process; so this
// runs before any call here. Processor time per packet, and per second of a call.
bool g_srtp_replaced = false;

void SrtpProtect(benchmark::State& state) {
  const bool ours = state.range(0) == 1;
  (void)srtp_init();
  if (!ours && g_srtp_replaced) return state.SkipWithError("the library's own crypto was replaced already");
  if (ours && !(g_srtp_replaced = zz::call::use_reused_srtp_counter_mode()))
    return state.SkipWithError("the library refused the replacement");
  std::uint8_t key[SRTP_AES_ICM_128_KEY_LEN_WSALT];
  for (int i = 0; i < SRTP_AES_ICM_128_KEY_LEN_WSALT; ++i) key[i] = std::uint8_t(i * 13 + 1);
  auto session = [&](srtp_ssrc_type_t direction) {
    srtp_policy_t policy;
    std::memset(&policy, 0, sizeof policy);
    srtp_crypto_policy_set_rtp_default(&policy.rtp);
    srtp_crypto_policy_set_rtcp_default(&policy.rtcp);
    policy.ssrc.type = direction;
    policy.key = key;
    policy.window_size = 128;
    srtp_t made = nullptr;
    return srtp_create(&made, &policy) == srtp_err_status_ok ? made : nullptr;
  };
  srtp_t sender = session(ssrc_any_outbound), receiver = session(ssrc_any_inbound);
  if (!sender || !receiver) return state.SkipWithError("no SRTP session");
  std::uint8_t packet[92 + SRTP_MAX_TRAILER_LEN] = {0x80, 111, 0, 0, 0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78};
  std::uint16_t sequence = 0;
  double cpu_ms = 0;
  std::size_t packets = 0;
  for (auto _ : state) {
    packet[2] = std::uint8_t(sequence >> 8);
    packet[3] = std::uint8_t(sequence);
    ++sequence;
    int length = 92;
    timespec from{}, to{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &from);
    const bool done = srtp_protect(sender, packet, &length) == srtp_err_status_ok &&
                      srtp_unprotect(receiver, packet, &length) == srtp_err_status_ok;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &to);
    if (!done) {
      state.SkipWithError("a packet did not go through");
      break;
    }
    cpu_ms += double(to.tv_sec - from.tv_sec) * 1e3 + double(to.tv_nsec - from.tv_nsec) / 1e6;
    ++packets;
  }
  srtp_dealloc(sender);
  srtp_dealloc(receiver);
  if (packets == 0) return;
  state.counters["us_per_packet"] = cpu_ms * 1e3 / double(packets);
  state.counters["call_ms_per_s"] = cpu_ms / double(packets) * 50;
  std::fprintf(stderr, "SRTP with %s: %.2f us a packet protected and read back, %.3f ms per second of a call\n",
               ours ? "the calls' crypto" : "the library's own", cpu_ms * 1e3 / double(packets),
               cpu_ms / double(packets) * 50);
}

// --- The program in a call ----------------------------------------------------------------

// The first visible item of this name at or under `root`.
QQuickItem* find_item(QQuickItem* root, const QString& name) {
  if (!root) return nullptr;
  if (root->objectName() == name && root->isVisible()) return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* found = find_item(child, name)) return found;
  return nullptr;
}

// The child: the program (window, shell, features) with its stored session, which answers
// the first call that rings, says "connected" once it is, and takes "start" (begin counting)
// and "stop" (print "<frames> <ring size changes>" and end) on standard input. Nothing of its
// own polls: the counters ride on the window's signals.
int program_child() {
  if (!zz::app::choose_software_renderer()) return 2;
  int argc = 1;
  char name[] = "duvuvura-zazi";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  zz::app::ShellApp shell;
  if (shell.start({})) return 3;
  auto* window = qobject_cast<zz::ui::AppWindowBase*>(shell.window());
  if (!window) return 4;
  bool counting = false, answered = false, told = false;
  long long frames = 0, ring_moves = 0;
  QPointer<QQuickItem> ring;
  QObject::connect(
      window, &QQuickWindow::frameSwapped, window,
      [&] {
        if (counting) ++frames;
        if (ring || window->call()->call_state().isEmpty()) return;
        ring = find_item(window->contentItem(), QStringLiteral("call_level_ring"));
        if (ring)
          QObject::connect(ring, &QQuickItem::widthChanged, ring, [&] {
            if (counting) ++ring_moves;
          });
      },
      Qt::DirectConnection);
  QObject::connect(window->call(), &zz::ui::CallPart::call_stateChanged, window, [&] {
    const QString state = window->call()->call_state();
    if (state == QLatin1String("incoming") && !answered) {
      answered = true;
      QMetaObject::invokeMethod(window->call(), "on_call_accept", Qt::QueuedConnection);
    }
    if (state == QLatin1String("connected") && !told) {
      told = true;
      std::printf("connected\n");
      std::fflush(stdout);
    }
  });
  QSocketNotifier commands(0, QSocketNotifier::Read);
  QObject::connect(&commands, &QSocketNotifier::activated, &commands, [&] {
    char buf[64];
    const ssize_t n = ::read(0, buf, sizeof buf - 1);
    const std::string text = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string("stop");
    if (text.find("start") != std::string::npos) {
      counting = true;
      frames = ring_moves = 0;
    }
    if (text.find("stop") != std::string::npos) {
      std::printf("%lld %lld\n", frames, ring_moves);
      std::fflush(stdout);
      // The figures are out; the program's own shutdown is not part of them.
      std::_Exit(0);
    }
  });
  app.exec();
  return 5;
}

std::string self_path() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

// The program run as a child of this process, talked to through its standard input and output.
struct ProgramChild {
  pid_t pid = -1;
  int to = -1, from = -1;

  bool start() {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return false;
    pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
      const std::string exe = self_path();
      ::execl(exe.c_str(), exe.c_str(), "--program", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to = in[1];
    from = out[0];
    return true;
  }
  void tell(const char* line) const { (void)!::write(to, line, std::strlen(line)); }
  // Its next line of output, or nothing within the limit.
  std::optional<std::string> line(std::chrono::milliseconds limit) const {
    std::string text;
    const auto end = Clock::now() + limit;
    for (char c; Clock::now() < end;) {
      pollfd p{from, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (::poll(&p, 1, static_cast<int>(std::max<long long>(left, 1))) <= 0) continue;
      if (::read(from, &c, 1) != 1) return std::nullopt;
      if (c == '\n') return text;
      text.push_back(c);
    }
    return std::nullopt;
  }
  ~ProgramChild() {
    if (to >= 0) ::close(to);
    if (from >= 0) ::close(from);
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

// The program signed in as Demo answers a call from Anna's call stack (in this process); both
// microphones play a steady tone: the program's stand-in one 440 Hz at half of full scale,
// Anna's 660 Hz at ZZ_CALL_FAR_AMPLITUDE (0.1: a level in the middle of the ring's range,
// where a steady tone's small changes of loudness would move it). Reports the program's CPU
// per thread, its frames and the ring's size changes per second of the call.
void ProgramCallThreadsCpu(benchmark::State& state) {
  const int seconds = cpu_seconds();
  const char* amplitude_setting = std::getenv("ZZ_CALL_FAR_AMPLITUDE");
  const float amplitude = amplitude_setting ? static_cast<float>(std::atof(amplitude_setting)) : 0.1f;
  zz::test::isolated_home();
  auto service = zz::test::ServiceDouble::start();
  if (!service) return state.SkipWithError("the service double did not start");
  ::setenv("DUVUVURA_ZAZI_HOST", service->host().c_str(), 1);
  ::setenv("DUVUVURA_ZAZI_CA_FILE", service->ca_file().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("QT_QUICK_BACKEND", "software", 1);
  if (on_sound_server())
    ::unsetenv("ZZ_AUDIO_TEST_DEVICES");
  else
    ::setenv("ZZ_AUDIO_TEST_DEVICES", "1", 1);
  zz::call::prepare_call_certificate();
  auto tokens = [&](const char* email) { return service->control("/__control/issue-tokens", {{"email", email}}).body; };
  const auto demo = tokens("demo@zazi.test"), anna = tokens("anna@zazi.test");
  const std::string demo_id = demo["user"].value("_id", "");
  zz::store::save_session(zz::store::Session{demo.value("accessToken", ""), demo.value("refreshToken", ""), demo_id,
                                             demo["user"].value("name", "")});
  TestAudioLayer anna_card;
  prepare_card(anna_card);
  anna_card.set_input_tone(660, amplitude);
  CallPeer peer(CallPeer::Account{service->host(), anna["user"].value("_id", ""), anna.value("accessToken", ""),
                                  anna.value("refreshToken", "")},
                zz::call::CallableChat{"6650b0000000000000000001", "private", demo_id, "Демо Пользователь", ""}, anna_card);
  ProgramChild program;
  if (!program.start()) return state.SkipWithError("the program did not start");
  const bool both_online = wait_for(
      [&] { return peer.socket_connected() && service->request("GET", "/__control/sockets").body.size() >= 2; }, 60s);
  if (!both_online) return state.SkipWithError("the program and the peer did not both connect to the double");
  for (auto _ : state) {
    peer.on_ui([](Feature& f, const View&) { f.on_call_start(false); });
    const auto said = program.line(60s);
    if (!said || *said != "connected" || !wait_for([&] { return peer.call_state() == "connected"; }, 20s))
      return state.SkipWithError("the call did not connect");
    std::this_thread::sleep_for(2s);
    const std::filesystem::path tasks = "/proc/" + std::to_string(program.pid) + "/task";
    program.tell("start\n");
    const auto before = thread_ticks(tasks);
    const auto from = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const auto after = thread_ticks(tasks);
    const double wall = std::chrono::duration<double>(Clock::now() - from).count();
    program.tell("stop\n");
    const auto counts = program.line(20s);
    long long frames = 0, ring_moves = 0;
    const bool counted = counts && std::sscanf(counts->c_str(), "%lld %lld", &frames, &ring_moves) == 2;
    const bool still = peer.call_state() == "connected";
    peer.on_ui([](Feature& f, const View&) { f.on_call_hangup(); });
    if (!still || !counted) return state.SkipWithError("the call did not stay connected to the end");
    report_threads(state, "the program in a call", before, after, wall);
    std::fprintf(stderr, "  frames %.1f a second, level ring size changes %.1f a second\n", double(frames) / wall,
                 double(ring_moves) / wall);
    state.counters["frames_per_s"] = double(frames) / wall;
    state.counters["ring_changes_per_s"] = double(ring_moves) / wall;
    state.SetIterationTime(wall);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--program") == 0) return program_child();
  const char* calls = std::getenv("ZZ_CALL_BENCH_CALLS");
  const int n = calls ? std::max(1, std::atoi(calls)) : 20;
  // Before the calls, which put the calls' SRTP crypto in place for the process.
  benchmark::RegisterBenchmark("SrtpProtect", SrtpProtect)
      ->Arg(0)
      ->Arg(1)
      ->ArgName("ours")
      ->Iterations(std::getenv("ZZ_CALL_BENCH_SMOKE") ? 200 : 20000);
  benchmark::RegisterBenchmark("CallSetupAndLatency", CallSetupAndLatency)
      ->Iterations(n)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("VoiceEncoding", VoiceEncoding)
      ->Arg(0)
      ->Arg(1)
      ->ArgName("voice")
      ->Iterations(std::getenv("ZZ_CALL_BENCH_SMOKE") ? 100 : 3000);
  benchmark::RegisterBenchmark("CallThreadsCpu", CallThreadsCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
  benchmark::RegisterBenchmark("ProgramCallThreadsCpu", ProgramCallThreadsCpu)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kSecond);
  const int checks = zz::test::run_benchmarks(argc, argv);
  return checks != 0 || g_goal_missed ? 1 : 0;
}
