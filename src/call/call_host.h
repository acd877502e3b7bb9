#pragma once

// What the call feature asks of the rest of the program: the service, the threads and
// clocks, the shell's open chat, socket, toasts, rings and window, and the session that
// carries a call's media on its own thread.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "api/api_error.h"
#include "api/rest_calls.h"
#include "call/call_types.h"

namespace zz::call {

// Blocking service calls, made on worker threads.
class CallApi {
 public:
  virtual ~CallApi() = default;
  // Authenticated request; a null body sends none.
  virtual api::ApiResult<Json> request(const std::string& method, const std::string& path, const Json& body) = 0;
  api::ApiResult<Json> request(const api::RestCall& call) { return request(call.method, call.path, call.body); }
};

struct CallThreads {
  std::function<void(std::function<void()>)> run_worker;  // starts the work off the UI thread
  std::function<void(std::function<void()>)> post_to_ui;  // hands a closure back to the UI thread
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  std::function<std::chrono::system_clock::time_point()> wall_now = [] { return std::chrono::system_clock::now(); };
};

// The chat the call buttons act on.
struct CallableChat {
  std::string id;
  std::string kind;  // "private", "group", ...
  std::string partner_id;
  std::string title;
  std::string avatar_url;
};

class CallHost {
 public:
  virtual ~CallHost() = default;
  virtual std::string own_user_id() const = 0;
  // The open chat's entry in the chat list; nothing when no chat is open or it is not listed.
  virtual std::optional<CallableChat> open_chat() const = 0;
  // Sends one event over the real-time connection; dropped when there is none.
  virtual void emit_socket_event(const std::string& name, const Json& payload) = 0;
  virtual void show_toast(const std::string& text) = 0;
  // The looping ring (incoming) or ringback (outgoing); stop_ring ends either.
  virtual void play_ring(bool incoming) = 0;
  virtual void stop_ring() = 0;
  virtual void show_main_window() = 0;
  // A tray balloon, only asked for while the user's notifications are on.
  virtual bool notifications_on() const = 0;
  virtual void show_tray_balloon(const std::string& title, const std::string& body) = 0;
  // The image-store key of the photo at this URL while its picture is in memory; nothing
  // otherwise (a load starts; the call view is refreshed when the picture arrives).
  virtual std::optional<std::string> photo_key(const std::string& url) = 0;
  // One line of the program's trace.
  virtual void trace(const std::string& line) = 0;
};

// The sending end of a running session's commands: never blocks; a command to an ended
// session is dropped. Releasing it tells the session to end.
class CallCommandSender {
 public:
  virtual ~CallCommandSender() = default;
  virtual void send(CallCommand command) = 0;
};

// Starts a call's session on its own thread. Events come back through `sink` on any thread
// (the feature hands them to the UI thread). The error text when the thread cannot start.
class CallSessions {
 public:
  virtual ~CallSessions() = default;
  using Started = std::variant<std::unique_ptr<CallCommandSender>, std::string>;
  virtual Started start(CallSetup setup, std::optional<std::string> remote_offer, std::vector<Json> candidates,
                        std::function<void(CallEvent)> sink) = 0;
  // A call has begun (dialled, or ringing): what its session will need can be made in the
  // background now, while the servers are fetched or the user answers. Never blocks.
  virtual void prepare() {}
};

}  // namespace zz::call
