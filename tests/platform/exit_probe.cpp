// Started by threads_test: ends the way the program does, with workers that may still be
// running.
//   zz_exit_probe slow-requests <host> <ca file>   workers stuck in HTTPS requests and a sleep
//   zz_exit_probe finished                          workers that end in time
//   zz_exit_probe pool-finished                     more pool tasks than its threads, let go
//                                                   just before the end: all run before it
//   zz_exit_probe pool-stuck                        a pool task that never returns
//   zz_exit_probe call-certificate                  a worker inside the crypto library: the call
//                                                   certificate, then keys made until the end
// Prints one line before it ends, so the test sees that the streams were flushed.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "api/api_client.h"
#include "api/http_agent.h"
#include "call/call_elements.h"
#include "platform/threads.h"

using namespace std::chrono_literals;

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "slow-requests") == 0) {
    zz::api::ApiClientOptions options;
    options.host = argv[2];
    options.agent.extra_ca_file = argv[3];
    auto client = std::make_shared<zz::api::ApiClient>(std::string(64, 'a'), "probe-pc", options);
    std::atomic<int> begun{0};
    for (int i = 0; i < 3; ++i) {
      zz::platform::start_detached_thread("probe.request", [client, &begun] {
        ++begun;
        (void)zz::api::api_request(*client, "GET", "/test/slow?ms=20000");
      });
    }
    zz::platform::start_detached_thread("probe.sleep", [&begun] {
      ++begun;
      std::this_thread::sleep_for(20s);
    });
    while (begun < 4) std::this_thread::sleep_for(1ms);
    // Ends only once the service has all three requests, so the workers are waiting inside
    // the HTTP client for the answers (a fixed pause was too short on a loaded machine).
    zz::api::AgentSettings settings;
    settings.extra_ca_file = argv[3];
    const zz::api::HttpAgent control(settings);
    zz::api::HttpRequest log_request;
    log_request.url = "https://" + std::string(argv[2]) + "/__control/requests";
    for (const auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
      std::string log;
      control.perform(log_request, [&log](std::uint16_t, std::string_view data) {
        log.append(data);
        return true;
      });
      std::size_t seen = 0;
      for (auto at = log.find("/api/test/slow"); at != std::string::npos; at = log.find("/api/test/slow", at + 1))
        ++seen;
      if (seen >= 3) break;
      std::this_thread::sleep_for(20ms);
    }
    std::printf("workers running: %zu\n", zz::platform::running_workers());
    return zz::platform::finish_process(0, 200ms);
  }
  if (argc >= 2 && std::strcmp(argv[1], "finished") == 0) {
    for (int i = 0; i < 3; ++i) zz::platform::start_detached_thread(nullptr, [] { std::this_thread::sleep_for(50ms); });
    std::printf("workers running: %zu\n", zz::platform::running_workers());
    return zz::platform::finish_process(3, 5000ms);
  }
  if (argc >= 2 && std::strcmp(argv[1], "pool-finished") == 0) {
    // Never destroyed, like the pool: tasks may use them while the process ends.
    static auto* mutex = new std::mutex;
    static auto* opened = new std::condition_variable;
    static bool go = false;
    static std::atomic<int> ran{0};
    for (int i = 0; i < 20; ++i) {
      zz::platform::WorkerPool::program().submit(nullptr, [] {
        std::unique_lock lock(*mutex);
        opened->wait(lock, [] { return go; });
        ++ran;
      });
    }
    std::printf("workers running: %zu\n", zz::platform::running_workers());
    {
      std::lock_guard lock(*mutex);
      go = true;
    }
    opened->notify_all();
    const int code = zz::platform::finish_process(3, 20000ms);
    std::printf("tasks run: %d\n", ran.load());
    return code;
  }
  if (argc >= 2 && std::strcmp(argv[1], "pool-stuck") == 0) {
    zz::platform::WorkerPool::program().submit("probe.stuck", [] {
      for (;;) std::this_thread::sleep_for(1h);
    });
    std::printf("workers running: %zu\n", zz::platform::running_workers());
    return zz::platform::finish_process(0, 200ms);
  }
  if (argc >= 2 && std::strcmp(argv[1], "call-certificate") == 0) {
    // The program's call certificate, made on a thread that its shutdown waits for only
    // briefly; here the thread then goes on making keys, so that it is surely inside the
    // crypto library when the process ends.
    std::atomic<bool> in_crypto{false};
    zz::platform::JoinableThread certificate;
    if (!certificate.start("call-cert", [&in_crypto] {
          zz::call::prepare_call_certificate();
          for (;;) {
            in_crypto = true;
            EVP_PKEY_free(EVP_RSA_gen(1024));
          }
        }))
      return 2;
    while (!in_crypto) std::this_thread::sleep_for(1ms);
    if (!certificate.join_for(1ms)) certificate.detach();
    std::printf("workers running: %zu\n", zz::platform::running_workers());
    return zz::platform::finish_process(0, 10ms);
  }
  std::fputs("usage: zz_exit_probe slow-requests <host> <ca file> | finished | pool-finished | pool-stuck | call-certificate\n", stderr);
  return 2;
}
