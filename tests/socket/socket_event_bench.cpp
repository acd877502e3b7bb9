// Throughput and latency of the socket thread against the service double, not part of the
// test suite: events per second from the double to the thread's posted messages, the same
// count read by node's socket.io-client for reference, and Emit-to-wire latency.
//
//   socket_event_bench [event count, default 20000] [emit count, default 500]

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "socket_test_support.h"
#include "support/service_double.h"
#include "support/test_paths.h"

using namespace zz;
using namespace zz::test;
using nlohmann::json;
using std::chrono::milliseconds;

namespace {

// Nearest-rank percentile: p of 0 to 1 is scaled to the last index and rounded. With 500 samples,
// p 0.99 gives 0.99 * 499 + 0.5 = 494.51, so index 494 of the sorted values. The vector is taken
// by value, so sorting leaves the caller's order alone; an empty one gives 0.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

long long now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int events = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int emits = argc > 2 ? std::atoi(argv[2]) : 500;
  auto service = ServiceDouble::start();
  if (!service) return 1;
  // Set before the socket thread starts, so that its TLS handshake accepts the double's
  // certificate.
  setenv("DUVUVURA_ZAZI_CA_FILE", service->ca_file().c_str(), 1);
  auto tokens = service->control("/__control/issue-tokens", {{"email", "demo@zazi.test"}});
  std::string token = tokens.body.value("accessToken", "");
  std::string user = tokens.body["user"].value("_id", "");

  // 1. Events from the double to the posted messages of the socket thread.
  std::atomic<int> seen{0};
  std::mutex m;
  std::condition_variable cv;
  Inbox inbox;
  auto inbox_post = inbox.poster();
  zz::socket::SocketMessagePoster post = [&](zz::socket::SocketMessage msg) {
    // Flood events are only counted and never stored, so the inbox's own work stays out of the
    // measured time. Everything else goes on to the inbox, where the wait for Connected finds it.
    if (auto* e = std::get_if<zz::socket::SocketMessage::Event>(&msg.body); e && e->name == "zz_flood") {
      if (++seen == events) cv.notify_all();
      return;
    }
    inbox_post(std::move(msg));
  };
  double ours_ms = 0;
  {
    // `post` refers to the counter, the condition variable and the inbox, so they are declared
    // outside this block and outlive the run.
    SocketThreadRun run(token, service->host(), 1, post);
    if (!inbox.wait_for(is<zz::socket::SocketMessage::Connected>(), milliseconds(5000))) {
      std::fprintf(stderr, "socket thread did not connect\n");
      return 1;
    }
    // The clock starts before the control request, so the result includes that request's own time.
    auto t0 = Clock::now();
    service->control("/__control/flood", {{"userId", user}, {"count", events}, {"event", "zz_flood"}});
    std::unique_lock lock(m);
    // The predicate is checked before sleeping, so a flood that has already finished by now ends
    // the wait at once.
    if (!cv.wait_for(lock, std::chrono::seconds(120), [&] { return seen.load() >= events; })) {
      std::fprintf(stderr, "socket thread saw only %d events\n", seen.load());
      return 1;
    }
    ours_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();

    // 2. Emit-to-wire latency: command sent -> packet arrived at the server (same clock).
    service->control("/__control/socket-log/clear");
    std::vector<long long> sent;
    // The fixed seed repeats the same pauses of 500 to 9999 microseconds on every run.
    std::mt19937 rng(7);
    for (int i = 0; i < emits; ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(500 + rng() % 9500));
      // Stamped before the send, so the latency includes handing the command to the thread. The
      // payload `i` is also the index of its stamp in `sent`.
      sent.push_back(now_ns());
      run.send({zz::socket::SocketCommand::Emit{"zz_latency", i}});
    }
    std::vector<double> lat;
    for (int tries = 0; tries < 100 && static_cast<int>(lat.size()) < emits; ++tries) {
      std::this_thread::sleep_for(milliseconds(50));
      // Each poll reads the whole log again, so samples of the previous poll must go or they would
      // count twice.
      lat.clear();
      json log = service->request("GET", "/__control/socket-log").body;
      for (auto& e : log["events"]) {
        if (e["event"] != "zz_latency") continue;
        auto i = static_cast<std::size_t>(e["args"][0].get<int>());
        lat.push_back(static_cast<double>(std::stoll(e["at"].get<std::string>()) - sent[i]) / 1e6);
      }
    }
    std::printf("emit-to-wire latency over %zu emits: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", lat.size(),
                percentile(lat, 0.5), percentile(lat, 0.99), percentile(lat, 1.0));
  }

  // 3. The same flood read by node's socket.io-client.
  std::string cmd = "node " + zz::test::source_dir() + "/tests/socket/bench_node_client.js " +
                    std::to_string(service->port()) + " " + service->ca_file() + " " + token + " " + user + " " +
                    std::to_string(events);
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[256];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  int rc = p ? pclose(p) : -1;
  // With exceptions off, bad output gives a discarded value that fails the is_object check below.
  json node = json::parse(out, nullptr, false);
  if (rc != 0 || !node.is_object()) {
    std::fprintf(stderr, "node client failed: %s\n", out.c_str());
    return 1;
  }
  double node_ms = node.value("ms", 0.0);
  double ours_rate = events / (ours_ms / 1000.0);
  double node_rate = events / (node_ms / 1000.0);
  std::printf("events: %d\n", events);
  std::printf("socket thread: %.1f ms, %.0f events/s\n", ours_ms, ours_rate);
  std::printf("socket.io-client: %.1f ms, %.0f events/s\n", node_ms, node_rate);
  // Above 1 means the socket thread was faster: 40000 against 20000 events/s prints 2.00.
  std::printf("ratio (socket thread / socket.io-client): %.2f\n", ours_rate / node_rate);
  return 0;
}
