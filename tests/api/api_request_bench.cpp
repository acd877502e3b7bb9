// Request overhead against the local double over TLS: one agent whose connections, DNS answers
// and TLS sessions are shared (the program's setting) versus a fresh connection per request.
// Run by hand: build/tests/api/api_request_bench [--benchmark_min_time=2]

#include <benchmark/benchmark.h>

#include <memory>

#include "api/api_client.h"
#include "support/service_double.h"

namespace {

zz::test::ServiceDouble* service() {
  static std::unique_ptr<zz::test::ServiceDouble> d = zz::test::ServiceDouble::start();
  return d.get();
}

std::shared_ptr<zz::api::ApiClient> client_for(bool share) {
  zz::api::ApiClientOptions options;
  options.host = service()->host();
  options.agent.extra_ca_file = service()->ca_file();
  options.agent.share_connections = share;
  return std::make_shared<zz::api::ApiClient>(std::string(64, '0'), "bench", options);
}

void run(benchmark::State& state, bool share) {
  if (!service()) {
    state.SkipWithError("the service double did not start");
    return;
  }
  auto client = client_for(share);
  for (auto _ : state) {
    auto r = zz::api::api_request(*client, "GET", "/test/ping");
    if (!r.ok()) {
      state.SkipWithError(zz::api::api_error_text(r.error()).c_str());
      break;
    }
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_RequestReusedConnection(benchmark::State& state) { run(state, true); }
void BM_RequestFreshConnection(benchmark::State& state) { run(state, false); }

// Several threads on one shared agent: the share's locks under contention.
void BM_RequestReusedConnectionThreads(benchmark::State& state) {
  static std::shared_ptr<zz::api::ApiClient> shared = service() ? client_for(true) : nullptr;
  if (!shared) {
    state.SkipWithError("the service double did not start");
    return;
  }
  for (auto _ : state) {
    auto r = zz::api::api_request(*shared, "GET", "/test/ping");
    if (!r.ok()) {
      state.SkipWithError(zz::api::api_error_text(r.error()).c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_RequestReusedConnection)->UseRealTime();
BENCHMARK(BM_RequestFreshConnection)->UseRealTime();
BENCHMARK(BM_RequestReusedConnectionThreads)->Threads(4)->UseRealTime();
