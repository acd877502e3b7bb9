/*
 * Puts a test in control of what surrounds a call: its requests, sessions, workers, ringing and
 * clock. A step goes in through with(), receive(), raise() or tick(), and the work it hands off
 * waits in the worker queue until run_workers() runs it together with what it posts to the loop.
 * The effects are then read back from the recorded requests, sessions, rings and emits. The
 * recorders are shared with the installed feature, so the fixture can read them while the feature
 * goes on using them.
 */
#pragma once

// The call feature wired into the shell as start-up wires it, on the fake loop's clock: a
// scripted "/turn-credentials", workers held until the test lets them run, sessions that
// record what they were started with and the commands they get, and the socket's emits.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "call/call_feature.h"
#include "messages/messages_feature.h"
#include "shell/app_state.h"
#include "shell/call_wiring.h"
#include "shell/shell_fakes.h"
#include "shell/socket_dispatch.h"
#include "socket/command_channel.h"

namespace zz::test {

using call::Json;

struct ApiCall {
  std::string method, path;
  Json body;
};

class ScriptedCallApi : public call::CallApi {
 public:
  api::ApiResult<Json> request(const std::string& method, const std::string& path, const Json& body) override {
    std::lock_guard lock(mutex);
    calls.push_back({method, path, body});
    // Other paths get the 500 below even when an answer is set, but they are already recorded, so
    // a test can still check them.
    if (path == "/turn-credentials" && !turn_answer.is_null()) return turn_answer;
    return api::ApiError::http(500, Json());
  }
  std::mutex mutex;
  std::vector<ApiCall> calls;
  Json turn_answer;  // null: the request fails
};

struct StartedSession {
  call::CallSetup setup;
  std::optional<std::string> offer;
  std::vector<Json> candidates;
  std::function<void(call::CallEvent)> sink;
  // Shared with the Sender the feature holds: the log stays readable after that sender is gone,
  // and it stays valid when a later start makes the started vector reallocate.
  std::shared_ptr<std::vector<call::CallCommand>> commands = std::make_shared<std::vector<call::CallCommand>>();
};

class RecordingSessions : public call::CallSessions {
 public:
  class Sender : public call::CallCommandSender {
   public:
    explicit Sender(std::shared_ptr<std::vector<call::CallCommand>> to) : to_(std::move(to)) {}
    void send(call::CallCommand command) override { to_->push_back(std::move(command)); }

   private:
    std::shared_ptr<std::vector<call::CallCommand>> to_;
  };
  Started start(call::CallSetup setup, std::optional<std::string> offer, std::vector<Json> candidates,
                std::function<void(call::CallEvent)> sink) override {
    // Recorded before the failure check, so a refused start also takes an index in started.
    started.push_back({std::move(setup), std::move(offer), std::move(candidates), std::move(sink)});
    if (fail_with) return *fail_with;
    return std::make_unique<Sender>(started.back().commands);
  }
  void prepare() override { ++prepared; }
  std::vector<StartedSession> started;
  int prepared = 0;  // prepare() calls
  std::optional<std::string> fail_with;
};

struct CallFixture : ShellFixture {
  std::shared_ptr<ScriptedCallApi> call_api = std::make_shared<ScriptedCallApi>();
  // Not owned: the constructor takes the address before install_call receives the object.
  RecordingSessions* sessions = nullptr;
  std::deque<std::function<void()>> workers;
  std::vector<std::string> rings;  // "incoming", "outgoing", "stop"
  int window_raises = 0;
  socket::SocketCommandReceiver socket;

  CallFixture() {
    auto owned = std::make_unique<RecordingSessions>();
    sessions = owned.get();
    auto [sender, receiver] = socket::make_socket_command_channel();
    socket = std::move(receiver);
    call::CallThreads threads = shell::call_threads();
    threads.run_worker = [this](std::function<void()> work) { workers.push_back(std::move(work)); };
    threads.now = [loop = loop] { return std::chrono::steady_clock::time_point(loop->now()); };
    // Fixed, and part of the call's session id: 1'700'000'000 s is the 1700000000000000
    // (microseconds) in "m-1700000000000000-zazi-123456", whose tail comes from the chat id. A
    // redial from the same chat therefore gets the same id.
    threads.wall_now = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000)); };
    on_state([&, sender = sender](shell::AppState& s) {
      s.socket_sender = sender;
      s.session = store::Session{"tok", std::nullopt, "me", "Я"};
      // Only the first chat can be called; the group and the private chat without a partner are
      // there for the refusals.
      s.chats.replace_all({chat("c-private-123456", "private", "peer1", "Анна"), chat("g1", "group", "", "Группа"),
                 chat("c2", "private", "", "Без собеседника")});
      shell::install_call(s, call_api, std::move(owned), std::move(threads));
      // The three hooks are replaced after install_call, so that its wiring cannot take their
      // place.
      s.call_services->ring = [this](bool incoming) { rings.push_back(incoming ? "incoming" : "outgoing"); };
      s.call_services->ring_stop = [this] { rings.push_back("stop"); };
      s.call_services->raise_window = [this] { ++window_raises; };
    });
  }

  static model::ChatEntry chat(std::string id, std::string kind, std::string partner, std::string title) {
    model::ChatEntry c;
    c.id = std::move(id);
    c.kind = std::move(kind);
    c.partner_id = std::move(partner);
    c.title = std::move(title);
    return c;
  }

  // Runs the held workers (and what they post back).
  void run_workers() {
    while (!workers.empty()) {
      auto w = std::move(workers.front());
      // Removed before it runs, since a worker or what it posts may queue more; the loop then runs
      // those too, in the order they were queued.
      workers.pop_front();
      w();
      loop->run_posted();
    }
  }
  void with(const std::function<void(shell::AppState&, call::CallFeature&)>& action) {
    on_state([&](shell::AppState& s) { action(s, *s.call); });
  }
  void open_chat(const std::string& id) {
    on_state([&](shell::AppState& s) { s.messages->open_chat(id); });
  }
  // An outgoing call from the private chat, its session started.
  void start_outgoing() {
    open_chat("c-private-123456");
    with([](auto&, call::CallFeature& c) { c.on_call_start(false); });
    run_workers();
  }
  void receive(const std::string& name, const Json& payload) {
    on_state([&](shell::AppState& s) {
      shell::dispatch_socket_message(s, socket::SocketMessage{0, socket::SocketMessage::Event{name, payload}});
    });
  }
  // The emits since the last call, as "name payload".
  std::vector<std::pair<std::string, Json>> emitted() {
    std::vector<std::pair<std::string, Json>> out;
    for (;;) {
      auto got = socket.try_receive();
      if (got.kind != socket::SocketCommandReceiver::Received::Kind::Command) break;
      // Commands other than emits are taken off the channel and dropped.
      if (auto* e = std::get_if<socket::SocketCommand::Emit>(&got.command.value)) out.emplace_back(e->name, e->payload);
    }
    return out;
  }
  // Drains the same channel as emitted(), so the payloads cannot be read afterwards.
  std::vector<std::string> emitted_names() {
    std::vector<std::string> out;
    for (auto& [name, payload] : emitted()) out.push_back(name);
    return out;
  }
  // The session's event, as the call thread raises it.
  void raise(std::size_t session, call::CallEvent event) {
    // Sessions are numbered from 0 in start order, and an ended one keeps its sink, so a test can
    // raise its late events. An index that never started throws.
    sessions->started.at(session).sink(std::move(event));
    loop->run_posted();
  }
  // Unlike emitted(), this returns the whole history again on each call. A request shows up only
  // once run_workers() has run its worker.
  std::vector<ApiCall> posts() {
    std::vector<ApiCall> out;
    for (const ApiCall& c : call_api->calls)
      if (c.method == "POST") out.push_back(c);
    return out;
  }
  void tick() {
    on_state([](shell::AppState& s) { shell::call_supervision_tick(s); });
  }
  // Moves the clock on one second at a time, ticking as the program's timer does.
  void run_for(std::chrono::seconds seconds) {
    for (auto i = 0; i < seconds.count(); ++i) {
      // The clock moves first, so the last tick sees the full span: run_for(30s) ticks at 1 to 30
      // s, and a limit that must be exceeded, such as the 30 s for connecting, trips only on the
      // next tick.
      loop->advance(std::chrono::seconds(1));
      tick();
    }
  }
};

}  // namespace zz::test
