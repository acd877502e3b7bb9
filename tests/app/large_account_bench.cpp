// The real program restarted over a large account (Arg: chats added to the demo account of the
// service double, which makes them with POST /__control/chats/many): from the start of its
// process to the first frame that shows the whole chat list, and its resident size then and
// two seconds later. The double's own time to serve that list (GET /chats over HTTPS, read by
// the program's HTTPS agent and dropped) is measured before each start: the list is to be
// painted within 1.5 times that, and the process to keep under a size per account.
// Run by hand on quiet cores: build/tests/app/large_account_bench [--benchmark_filter=/100000]
// (a missed goal fails the run). The CTest smoke run (--smoke, judging no figure) starts the
// program over 2 000 chats more, and reloads them there. ZZ_BENCH_PROGRAM names
// another build of the program to time (one from before the painted frame was traced is timed
// to its "chats loaded" line, loaded_at_ms, alone). ZZ_BENCH_ECHO=1 echoes the program's trace
// until the painted frame, each line with its time since the start.

#include <benchmark/benchmark.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/http_agent.h"
#include "app/bench_display.h"
#include "store/session.h"
#include "support/bench_run.h"
#include "support/isolated_home.h"
#include "support/service_double.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The double with the demo account grown by `added` chats; its chats in all, 0 when it failed.
struct LargeAccount {
  std::unique_ptr<zz::test::ServiceDouble> service;
  std::string access_token;
  std::string user_id;
  int chats = 0;
};

LargeAccount& account_with(int added) {
  static LargeAccount account;
  static int made = -1;
  if (made == added) return account;
  made = added;
  account = LargeAccount();
  account.service = zz::test::ServiceDouble::start();
  if (!account.service) return account;
  ::setenv("DUVUVURA_ZAZI_HOST", account.service->host().c_str(), 1);
  ::setenv("DUVUVURA_ZAZI_CA_FILE", account.service->ca_file().c_str(), 1);
  // In steps, each well within the control request's time limit on a busy machine.
  nlohmann::json answer;
  for (int left = added; left > 0; left -= 20000) {
    auto reply = account.service->control("/__control/chats/many", {{"count", std::min(left, 20000)}});
    if (reply.status != 200) return account;
    answer = reply.body;
  }
  auto tokens = account.service->control("/__control/issue-tokens", {{"email", "demo@zazi.test"}});
  if (tokens.status != 200) return account;
  account.access_token = tokens.body.value("accessToken", "");
  account.user_id = tokens.body["user"].value("_id", "");
  zz::store::save_session(zz::store::Session{account.access_token, tokens.body.value("refreshToken", ""),
                                             tokens.body["user"].value("_id", ""), "Демо"});
  account.chats = answer.value("chats", 0);
  return account;
}

// The account grown by `added` chats; nothing when the double could not be seeded (the
// benchmark is told so).
LargeAccount* seeded_account(benchmark::State& state, int added) {
  LargeAccount& account = account_with(added);
  if (account.chats >= added) return &account;
  state.SkipWithError("the double could not be seeded with the large account");
  return nullptr;
}

// The account's chat list asked of the double as the program asks it, its body handed to
// `sink` as it arrives.
zz::api::HttpResponse chat_list_of(const LargeAccount& account, const zz::api::BodySink& sink) {
  zz::api::AgentSettings settings;
  settings.extra_ca_file = account.service->ca_file();
  const zz::api::HttpAgent agent(settings);
  zz::api::HttpRequest request;
  request.url = "https://" + account.service->host() + "/api/chats";
  request.headers = {"Accept: application/json", "Authorization: Bearer " + account.access_token};
  return agent.perform(request, sink);
}

// The double's time to serve the account's list, in ms; nothing when it failed.
std::optional<double> serving_ms(const LargeAccount& account) {
  std::size_t bytes = 0;
  const auto started = Clock::now();
  const zz::api::HttpResponse r = chat_list_of(account, [&bytes](std::uint16_t, std::string_view data) {
    bytes += data.size();
    return true;
  });
  if (r.status != 200 || !r.failure.empty() || bytes == 0) return std::nullopt;
  return ms_since(started);
}

// /proc/<pid>/status's value of `key` in MB.
double status_mb(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size())) / 1024.0;
  return 0;
}

struct Start {
  double painted_ms = 0;    // from fork to the trace line of the frame with every chat
  double loaded_at_ms = 0;  // from fork to the program's "chats loaded" line
  double loaded_ms = 0;     // that line's own figure: the list's request to its rows
  double rss_mb = 0;        // at the painted frame (or the loaded line)
  double rss_after_mb = 0;  // two seconds later
  double peak_mb = 0;
  double loaded_held_ms = 0;      // with stall traces: the longest hold from the "chats loaded" line to a
  double loaded_held_cpu_ms = 0;  // second after the painted frame, and its processor time
  double reload_ms = 0;           // with a reload: from the dropped connection to its "chats loaded" line
  double reload_held_ms = 0;      // the longest the window thread was held meanwhile and a second after
  double reload_held_cpu_ms = 0;  // the most processor time of one such hold
  std::string error;
};

// The next line of `fd` within `limit`; nothing at its end or when the time is over.
std::optional<std::string> line_within(int fd, Clock::time_point limit) {
  std::string line;
  char c = 0;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0 || ::read(fd, &c, 1) != 1) return std::nullopt;
    if (c == '\n') return line;
    line.push_back(c);
  }
}

const char* program_path() {
  const char* other = std::getenv("ZZ_BENCH_PROGRAM");
  return other != nullptr && *other != '\0' ? other : ZZ_PROGRAM;
}

// The longest time the program says its window thread was held ("window thread held: N ms")
// in the lines of `fd` until `done` matches a line (then a second more) or `limit`; false
// when `done` never came.
// `held_cpu` gets the longest hold's processor time, which a busy machine stretches less.
bool echoed() { return std::getenv("ZZ_BENCH_ECHO") != nullptr; }

// A line of the trace told of a hold: the longest so far in `held`, and the most processor
// time of one in `held_cpu`. A hold of the program's own work has the processor time; one where
// it waited for a processor (a busy machine) says so after it, which goes to stderr. With
// `blocked`, the most of one hold that was neither run nor waiting for a processor: the window
// thread waited on something (a file, a device, a lock, another process).
void take_hold(const std::string& line, double& held, double& held_cpu, double* blocked = nullptr) {
  const std::string mark = "window thread held: ";
  if (const auto at = line.find(mark); at != std::string::npos) {
    const double ms = std::atof(line.c_str() + at + mark.size());
    held = std::max(held, ms);
    const auto cpu = line.find('(', at);
    const double cpu_ms = cpu != std::string::npos ? std::atof(line.c_str() + cpu + 1) : 0;
    held_cpu = std::max(held_cpu, cpu_ms);
    if (const auto queued = line.find(", ", cpu); blocked != nullptr && queued != std::string::npos)
      *blocked = std::max(*blocked, ms - cpu_ms - std::atof(line.c_str() + queued + 2));
    if (ms >= 50 && !echoed()) std::fprintf(stderr, "held: %s\n", line.c_str() + at + mark.size());
  }
}

bool longest_hold_until(int fd, const std::string& done, Clock::time_point limit, double& held, double& held_cpu,
                        double* blocked = nullptr) {
  bool seen = false;
  const auto started = Clock::now();
  while (const auto line = line_within(fd, limit)) {
    if (echoed()) std::fprintf(stderr, "%8.0f ms after  %s\n", ms_since(started), line->c_str());
    take_hold(*line, held, held_cpu, blocked);
    if (!seen && line->find(done) != std::string::npos) {
      seen = true;
      limit = std::min(limit, Clock::now() + std::chrono::seconds(1));
    }
  }
  return seen;
}

// What the start left in the trace's pipe, read and passed over: the holds measured next are
// of what follows.
void drain_trace(int fd) {
  double held = 0, held_cpu = 0;
  longest_hold_until(fd, "\n", Clock::now() + std::chrono::milliseconds(200), held, held_cpu);
}

// Starts the program with its trace on stderr and waits for the frame painted with `chats`
// rows (a build without that line: 3 s past its "chats loaded" line); it is stopped when
// measured. With `service`, the double then drops the program's real-time connection, on which
// the program loads its chat list again, and the window thread's longest hold is measured.
Start start_program(int chats, zz::test::ServiceDouble* service = nullptr,
                    const std::function<void(pid_t, int)>& settled_step = {}) {
  Start out;
  int err[2];
  if (::pipe(err) != 0) {
    out.error = "no pipe";
    return out;
  }
  const char* program = program_path();
  const auto started = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(err[1], 2);
    ::close(err[0]);
    ::close(err[1]);
    ::execl(program, program, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(err[1]);
  const std::string painted = "chat list painted: " + std::to_string(chats) + " rows";
  const std::string loaded = "chats loaded: " + std::to_string(chats) + " in ";
  auto limit = started + std::chrono::minutes(3);
  while (const auto line = line_within(err[0], limit)) {
    if (echoed()) std::fprintf(stderr, "%8.0f ms  %s\n", ms_since(started), line->c_str());
    if (out.loaded_at_ms > 0) take_hold(*line, out.loaded_held_ms, out.loaded_held_cpu_ms);
    if (const auto at = line->find(loaded); at != std::string::npos) {
      out.loaded_at_ms = ms_since(started);
      out.loaded_ms = std::atof(line->c_str() + at + loaded.size());
      out.rss_mb = status_mb(pid, "VmRSS:");
      limit = std::min(limit, Clock::now() + std::chrono::seconds(3));
    }
    if (line->find(painted) != std::string::npos) {
      out.painted_ms = ms_since(started);
      out.rss_mb = status_mb(pid, "VmRSS:");
      break;
    }
  }
  if (out.loaded_at_ms > 0) {
    const auto settled = Clock::now() + std::chrono::seconds(2);
    // The frame that shows the rows is told held when it is over, after the painted line.
    if (service != nullptr)
      longest_hold_until(err[0], painted, Clock::now() + std::chrono::seconds(1), out.loaded_held_ms,
                         out.loaded_held_cpu_ms);
    // The rest of the trace is read by nobody: the pipe is left to fill, which it does not
    // in two seconds of an idle program.
    std::this_thread::sleep_until(settled);
    out.rss_after_mb = status_mb(pid, "VmRSS:");
    out.peak_mb = status_mb(pid, "VmHWM:");
    if (settled_step) {
      settled_step(pid, err[0]);
    } else if (service != nullptr) {
      drain_trace(err[0]);
      const auto dropped = Clock::now();
      service->control("/__control/close-websockets", nlohmann::json::object());
      if (longest_hold_until(err[0], loaded, dropped + std::chrono::minutes(2), out.reload_held_ms,
                             out.reload_held_cpu_ms))
        out.reload_ms = ms_since(dropped);
      else
        out.error = "the program did not load its chats again after the connection dropped";
    }
  } else {
    out.error = "the program did not load " + std::to_string(chats) + " chats";
  }
  if (out.painted_ms == 0 && std::string(program) == ZZ_PROGRAM)
    out.error = "the program did not paint " + std::to_string(chats) + " chats";
  ::close(err[0]);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return out;
}

void BM_RestartToListPainted(benchmark::State& state) {
  const auto added = static_cast<int>(state.range(0));
  LargeAccount* seeded = seeded_account(state, added);
  if (seeded == nullptr) return;
  LargeAccount& account = *seeded;
  double serve_total = 0, painted_total = 0, loaded_at_total = 0, loaded_total = 0;
  double rss = 0, rss_after = 0, peak = 0;
  int runs = 0;
  for (auto _ : state) {
    const auto serve = serving_ms(account);
    if (!serve) {
      state.SkipWithError("the double did not serve the list");
      return;
    }
    const Start s = start_program(account.chats);
    if (!s.error.empty()) {
      state.SkipWithError(s.error.c_str());
      return;
    }
    state.SetIterationTime((s.painted_ms > 0 ? s.painted_ms : s.loaded_at_ms) / 1000.0);
    serve_total += *serve;
    painted_total += s.painted_ms;
    loaded_at_total += s.loaded_at_ms;
    loaded_total += s.loaded_ms;
    rss = std::max(rss, s.rss_mb);
    rss_after = std::max(rss_after, s.rss_after_mb);
    peak = std::max(peak, s.peak_mb);
    ++runs;
  }
  const double serve_ms = serve_total / runs, painted_ms = painted_total / runs;
  state.counters["chats"] = account.chats;
  state.counters["serve_ms"] = serve_ms;
  state.counters["painted_ms"] = painted_ms;
  state.counters["loaded_at_ms"] = loaded_at_total / runs;
  state.counters["loaded_ms"] = loaded_total / runs;
  state.counters["rss_mb"] = rss;
  state.counters["rss_after_mb"] = rss_after;
  state.counters["peak_mb"] = peak;
  // The goals per account size; the smoke run's small account only has to be painted whole,
  // and another build timed to its loaded line is judged by nothing.
  // Also printed: a missed goal skips the counters in the benchmark's table.
  std::fprintf(stderr,
               "%d chats: serve %.0f ms, painted %.0f ms, loaded line %.0f ms (its own figure %.0f ms), RSS %.1f MB at "
               "the frame, %.1f MB after, peak %.1f MB\n",
               account.chats, serve_ms, painted_ms, loaded_at_total / runs, loaded_total / runs, rss, rss_after, peak);
  if (painted_ms == 0) return;
  std::string missed;
  if (added >= 100000) {
    if (painted_ms > 1.5 * serve_ms) missed += " painted later than 1.5 times the double's serving time;";
    if (rss_after > 300) missed += " over 300 MB resident after;";
  } else if (added >= 20000) {
    if (painted_ms > 1500) missed += " painted later than 1.5 s;";
    if (rss_after > 180) missed += " over 180 MB resident after;";
  }
  if (!missed.empty()) zz::test::goal_missed(state, missed.substr(1));
}
BENCHMARK(BM_RestartToListPainted)
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(100000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A reconnect over a large account: the program loads its chat list again while its window
// shows the list, and its window thread is to be held under 50 ms at any one time (its own
// trace reports each hold from 24 ms, DUVUVURA_ZAZI_TRACE_STALLS); so is it when the list
// first arrives, up to a second after the frame that shows it. Manual time: the reload's
// longest hold; counters: the reload's time and the holds in ms.
void BM_ReloadLongestHold(benchmark::State& state) {
  const auto added = static_cast<int>(state.range(0));
  LargeAccount* seeded = seeded_account(state, added);
  if (seeded == nullptr) return;
  LargeAccount& account = *seeded;
  ::setenv("DUVUVURA_ZAZI_TRACE_STALLS", "1", 1);
  double held = 0, held_cpu = 0, reload = 0, loaded_held = 0, loaded_held_cpu = 0;
  int runs = 0;
  for (auto _ : state) {
    const Start s = start_program(account.chats, account.service.get());
    if (!s.error.empty()) {
      state.SkipWithError(s.error.c_str());
      break;
    }
    state.SetIterationTime(s.reload_held_ms / 1000.0);
    held = std::max(held, s.reload_held_ms);
    held_cpu = std::max(held_cpu, s.reload_held_cpu_ms);
    loaded_held = std::max(loaded_held, s.loaded_held_ms);
    loaded_held_cpu = std::max(loaded_held_cpu, s.loaded_held_cpu_ms);
    std::fprintf(stderr,
                 "first load: the window thread held at most %.0f ms (%.0f ms processor time); reload: %.0f ms (%.0f "
                 "ms)\n",
                 s.loaded_held_ms, s.loaded_held_cpu_ms, s.reload_held_ms, s.reload_held_cpu_ms);
    reload += s.reload_ms;
    ++runs;
  }
  ::unsetenv("DUVUVURA_ZAZI_TRACE_STALLS");
  if (runs == 0) return;
  state.counters["reload_ms"] = reload / runs;
  state.counters["longest_hold_ms"] = held;
  state.counters["longest_hold_cpu_ms"] = held_cpu;
  state.counters["first_load_hold_ms"] = loaded_held;
  state.counters["first_load_hold_cpu_ms"] = loaded_held_cpu;
  std::fprintf(stderr,
               "%d chats reloaded: %.0f ms, the window thread held at most %.0f ms (%.0f ms processor time); after the "
               "first load at most %.0f ms (%.0f ms)\n",
               account.chats, reload / runs, held, held_cpu, loaded_held, loaded_held_cpu);
  if (added >= 20000 && held >= 50) zz::test::goal_missed(state, "the window thread held 50 ms or more");
  if (added >= 20000 && loaded_held >= 50)
    zz::test::goal_missed(state, "the window thread held 50 ms or more after the first load");
}
BENCHMARK(BM_ReloadLongestHold)->Arg(2000)->Arg(20000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The processor time of the program's window thread (its main thread) so far, in ms.
double window_thread_cpu_ms(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The fields after the name in parentheses (which may hold spaces): utime and stime are the
  // 12th and 13th of them.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int k = 1; k <= 13 && fields >> field; ++k)
    if (k >= 12) ticks += std::atof(field.c_str());
  return 1000.0 * ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A chat of the account and the other member, who writes in it.
struct Writer {
  std::string chat_id;
  nlohmann::json sender;
};

// `count` chats of the account's list spread over all of it (97 apart, wrapping round), each
// with a member other than the account's user; empty when the list could not be read.
std::vector<Writer> spread_writers(const LargeAccount& account, int count) {
  std::string body;
  const zz::api::HttpResponse r = chat_list_of(account, [&body](std::uint16_t, std::string_view data) {
    body.append(data);
    return true;
  });
  std::vector<Writer> writers;
  if (r.status != 200 || !r.failure.empty()) return writers;
  const nlohmann::json list = nlohmann::json::parse(body, nullptr, false);
  const nlohmann::json& chats = list.is_object() && list.contains("chats") ? list["chats"] : list;
  if (!chats.is_array() || chats.empty()) return writers;
  const std::size_t n = chats.size();
  for (int k = 0; k < count; ++k) {
    const nlohmann::json& chat = chats[(static_cast<std::size_t>(k) * 97 + 13) % n];
    if (!chat.contains("participants")) continue;
    for (const nlohmann::json& p : chat["participants"])
      if (p.is_object() && p.value("_id", "") != account.user_id) {
        writers.push_back({chat.value("_id", ""), {{"_id", p.value("_id", "")}, {"name", p.value("name", "")}}});
        break;
      }
  }
  return writers;
}

// The window thread's time waiting for a processor so far (the scheduler's second figure of
// /proc/<pid>/task/<pid>/schedstat), in ms: what a busy machine adds to its holds.
double window_thread_queued_ms(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat");
  unsigned long long ran = 0, waited = 0;
  stat >> ran >> waited;
  return static_cast<double>(waited) / 1e6;
}

// The window as the burst finds it: shown with the keyboard, or minimised by the window
// manager (not exposed, not active: the program tells each message to the desktop).
enum BurstWindow { kShown = 0, kMinimised = 1 };

// The display the bursts run on, started with the first.
zz::test::BenchDisplay* burst_display() {
  static const std::unique_ptr<zz::test::BenchDisplay> display = zz::test::BenchDisplay::start();
  return display.get();
}

// How long the program took to answer its window manager's pings over a stretch.
struct Answers {
  std::vector<double> ms;
  int unanswered = 0;
};

// Pings `window` every 100 ms (each after the last one's answer, or its 5 s limit) until `stop`.
Answers ping_until(zz::test::BenchDisplay& display, std::uint32_t window, const std::atomic<bool>& stop) {
  Answers answers;
  constexpr auto kLimit = std::chrono::seconds(5);
  while (!stop.load()) {
    const auto next = Clock::now() + std::chrono::milliseconds(100);
    if (const auto ms = display.ping(window, kLimit))
      answers.ms.push_back(*ms);
    else
      ++answers.unanswered;
    std::this_thread::sleep_until(next);
  }
  return answers;
}

// A busy account after a night away, on the program as run: over the account's list, shown or
// minimised, the double sends `messages` messages in `messages` / 100 seconds, each into
// another chat spread over the whole list. The program runs on an X display of the benchmark's
// own, where the benchmark stands in for its window manager (bench_display.h).
// Figures from outside the program: the window thread's processor time against the burst's
// planned length and its time waiting for a processor (the scheduler's), and how long the
// program took to answer its window manager's pings, sent every 100 ms through the burst and
// the second after (a window manager's "not responding" comes of such a ping unanswered; a
// minimised window is restored at the end and pinged at once). From its stall trace: its
// longest hold (each from 24 ms told), that hold's processor time, and the most of one hold
// that was neither run nor waiting for a processor (blocked).
// The burst's own length is measured too (from its start to the last message's delivery): a
// machine too busy to send it in time gives figures of another burst, which are told and not
// judged. Goals at 20 000 chats and more, shown or minimised: under 30 % of a processor, no
// hold of 50 ms or more of processor time, every ping answered within 100 ms.
// Run by hand on quiet cores: build/tests/app/large_account_bench --benchmark_filter=Burst.*/100000
void BM_BurstOnTheProgram(benchmark::State& state) {
  const auto added = static_cast<int>(state.range(0));
  const int messages = static_cast<int>(state.range(1));
  const bool minimised = state.range(2) == kMinimised;
  LargeAccount* seeded = seeded_account(state, added);
  if (seeded == nullptr) return;
  LargeAccount& account = *seeded;
  const std::vector<Writer> writers = spread_writers(account, messages);
  if (static_cast<int>(writers.size()) != messages) {
    state.SkipWithError("the account's chats could not be read");
    return;
  }
  zz::test::BenchDisplay* display = burst_display();
  if (display == nullptr) {
    state.SkipWithError("no X display of the benchmark's own could be started (Xvfb)");
    return;
  }
  ::setenv("DUVUVURA_ZAZI_TRACE_STALLS", "1", 1);
  ::setenv("DISPLAY", display->name().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  const double planned = messages * 10.0;
  double share = 0, held = 0, held_cpu = 0, blocked = 0, cpu = 0, queued = 0, elapsed = 0, burst = 0;
  double restore_answer = 0;
  Answers answers;
  int failed = 0;
  std::string error;
  for (auto _ : state) {
    const Start s = start_program(account.chats, nullptr, [&](pid_t pid, int trace) {
      const std::uint32_t window = display->window_of(pid, std::chrono::seconds(10));
      if (window == 0 || !(minimised ? display->minimise(window) : display->restore(window))) {
        error = "the program's window was not found on the display";
        return;
      }
      // The program takes the window's new state in before the burst.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      drain_trace(trace);
      const double cpu_start = window_thread_cpu_ms(pid);
      const double queued_start = window_thread_queued_ms(pid);
      const auto start = Clock::now();
      const auto length = std::chrono::milliseconds(messages * 10);
      std::atomic<int> errors{0};
      std::atomic<bool> over{false};
      Answers pinged;
      std::thread pinger([&] { pinged = ping_until(*display, window, over); });
      // Four senders, each message sent at its time: one request to the double takes a few
      // milliseconds, which one sender would add to the spacing. Each keeps when its last
      // message was delivered.
      std::vector<double> delivered(4, 0.0);
      std::vector<std::thread> senders;
      for (int t = 0; t < 4; ++t)
        senders.emplace_back([&, t] {
          for (int k = t; k < messages; k += 4) {
            std::this_thread::sleep_until(start + length * k / messages);
            const Writer& w = writers[static_cast<std::size_t>(k)];
            const nlohmann::json message = {{"_id", "f1" + std::to_string(1000000000 + k) + "00000000000000"},
                                            {"chatId", w.chat_id},
                                            {"type", "text"},
                                            {"sender", w.sender},
                                            {"content", "ночью " + std::to_string(k)},
                                            {"createdAt", "2030-01-01T00:00:00.000Z"},
                                            {"readBy", nlohmann::json::array()},
                                            {"reactions", nlohmann::json::array()}};
            const auto reply = account.service->control(
                "/__control/emit",
                {{"userId", account.user_id}, {"event", "message"}, {"payload", {{"message", message}}}});
            // Delivered to no socket: the program was not connected, and the message is lost.
            if (reply.status != 200 || !reply.body.is_object() || reply.body.value("delivered", 0) < 1) ++errors;
            delivered[static_cast<std::size_t>(t)] = ms_since(start);
          }
        });
      // The trace is read while the burst lasts and a second after it, its holds taken.
      longest_hold_until(trace, "\x01never\x01", start + length + std::chrono::seconds(1), held, held_cpu, &blocked);
      for (std::thread& t : senders) t.join();
      // A late burst is read for a second after its own end too.
      burst = std::max(burst, *std::max_element(delivered.begin(), delivered.end()));
      longest_hold_until(trace, "\x01never\x01",
                         start + std::chrono::milliseconds(static_cast<int>(burst)) + std::chrono::seconds(1), held,
                         held_cpu, &blocked);
      const double spent = window_thread_cpu_ms(pid) - cpu_start;
      queued = std::max(queued, window_thread_queued_ms(pid) - queued_start);
      over = true;
      pinger.join();
      answers.ms.insert(answers.ms.end(), pinged.ms.begin(), pinged.ms.end());
      answers.unanswered += pinged.unanswered;
      if (minimised) {
        display->restore(window);
        restore_answer = std::max(restore_answer, display->ping(window, std::chrono::seconds(5)).value_or(5000));
      }
      const double took = ms_since(start);
      cpu += spent;
      elapsed += took;
      // Against the burst's planned length: the work it leaves for the second after counts too.
      share = std::max(share, 100.0 * spent / planned);
      failed += errors.load();
    });
    if (s.error.empty() && !error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    if (!s.error.empty()) {
      state.SkipWithError(s.error.c_str());
      break;
    }
    state.SetIterationTime(elapsed / 1000.0);
  }
  ::unsetenv("DUVUVURA_ZAZI_TRACE_STALLS");
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::unsetenv("DISPLAY");
  const double answer_median = zz::test::median(answers.ms);
  const double answer_max = answers.ms.empty() ? 0 : *std::max_element(answers.ms.begin(), answers.ms.end());
  // A tenth more than planned is a burst the machine could not send in time.
  const bool late = burst > planned * 1.1;
  const std::string restored = !minimised               ? ""
                               : restore_answer >= 5000 ? ", restored at the end: no answer within 5 s"
                                                        : ", restored at the end: answered in " +
                                                              std::to_string(std::lround(restore_answer)) + " ms";
  state.counters["window_cpu_percent"] = share;
  state.counters["window_queued_ms"] = queued;
  state.counters["longest_hold_ms"] = held;
  state.counters["longest_hold_cpu_ms"] = held_cpu;
  state.counters["longest_blocked_ms"] = blocked;
  state.counters["burst_ms"] = burst;
  state.counters["planned_ms"] = planned;
  state.counters["burst_late"] = late ? 1 : 0;
  state.counters["wm_answer_median_ms"] = answer_median;
  state.counters["wm_answer_max_ms"] = answer_max;
  state.counters["wm_unanswered"] = answers.unanswered;
  if (minimised) state.counters["restore_answer_ms"] = restore_answer;
  std::fprintf(stderr,
               "burst of %d over %d chats, the window %s, the program as run: the burst took %.1f s of a planned "
               "%.1f s%s\n"
               "  from outside: the window thread ran %.1f %% of the planned burst (%.0f ms over the burst and the "
               "second after it, %.0f ms) and waited %.0f ms for a processor; it answered its window manager in "
               "%.0f ms (median of %zu pings), %.0f ms at worst, %d unanswered within 5 s%s\n"
               "  its stall trace: held at most %.0f ms (%.0f ms processor time), at most %.0f ms of one hold "
               "blocked (holds under 24 ms are not told)\n",
               messages, account.chats, minimised ? "minimised" : "shown", burst / 1000, planned / 1000,
               late ? ": LATE, the machine could not send it in time; its figures are of another burst and are not "
                      "judged"
                    : "",
               share, cpu, elapsed, queued, answer_median, answers.ms.size(), answer_max, answers.unanswered,
               restored.c_str(), held, held_cpu, blocked);
  if (failed > 0) {
    state.SkipWithError((std::to_string(failed) + " messages did not reach the program's connection").c_str());
    return;
  }
  if (added < 20000 || late) return;
  if (share >= 30) zz::test::goal_missed(state, "the window thread took 30 % of a processor or more");
  if (held_cpu >= 50) zz::test::goal_missed(state, "the window thread held 50 ms or more");
  if (answer_max >= 100 || answers.unanswered > 0)
    zz::test::goal_missed(state, "a ping of the window manager waited 100 ms or more for its answer");
}
BENCHMARK(BM_BurstOnTheProgram)
    ->ArgsProduct({{2000}, {100}, {kShown, kMinimised}})
    ->ArgsProduct({{20000, 100000}, {1000}, {kShown, kMinimised}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The program and the double in a home of their own, off screen.
const bool g_environment = [] {
  zz::test::isolated_home();
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("QT_QUICK_BACKEND", "software", 1);
  ::setenv("DUVUVURA_ZAZI_TRACE", "1", 1);
  return true;
}();

}  // namespace
